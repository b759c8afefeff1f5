#!/usr/bin/env bash
# Configures and builds into build/ (shared by run.sh and test.sh): everything, or with
# --program first only the program, tamberly-preview-browser. The folder is configured the
# same way either time, so one never makes the other configure again. Extra arguments go to
# cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
if [ "${1:-}" = "--program" ]; then
    targets=(--target tamberly-preview-browser)
    shift
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build --parallel "$jobs" "${targets[@]}"

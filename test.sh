#!/usr/bin/env bash
# Installs what is missing for building, running and testing, builds everything, and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
scripts/build.sh
(cd build && ctest --output-on-failure --timeout 600 "$@")
# Then the tests that do not start the engine under the sanitizers, the history fuzzer, and
# the Windows side's compile check.
scripts/test-sanitized.sh "$@"
scripts/test-fuzz.sh
scripts/check-windows.sh

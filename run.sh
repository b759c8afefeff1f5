#!/usr/bin/env bash
# Installs what is missing for the program, builds only the program, and starts the browser.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
scripts/build.sh --program
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
    # The engine refuses to run as root inside its sandbox. The program itself never turns
    # the sandbox off; this is only for starting it as root from a build folder.
    echo "run.sh: running as root, so the browser engine's sandbox is turned off for this run."
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec build/shell/tamberly-preview-browser

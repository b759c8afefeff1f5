# Sourced by the packaging checks: runs the program as a new user would, in a throwaway
# folder and home, and tells whether it is still up. The caller defines fail().

# start_program PROGRAM FOLDER: starts it in its own session, with FOLDER as working folder;
# it is stopped when the script ends.
start_program() {
    local program=$1
    program_folder=$2
    mkdir -p "$program_folder/home" "$program_folder/runtime"
    chmod 700 "$program_folder/runtime"
    export HOME=$program_folder/home XDG_RUNTIME_DIR=$program_folder/runtime
    # A proxy on a closed local port: the start page fails at once instead of leaving the
    # machine.
    export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --proxy-server=127.0.0.1:9"
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
    cd "$program_folder"
    setsid "$program" >"$program_folder/program.log" 2>&1 &
    program_pid=$!
    trap stop_program EXIT
}

stop_program() {
    kill -- -"$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
}

# expect_running MESSAGE: fails with MESSAGE and the program's output once it has ended.
expect_running() {
    kill -0 "$program_pid" 2>/dev/null || {
        cat "$program_folder/program.log"
        fail "$1"
    }
}

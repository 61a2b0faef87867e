# Shared by the test stages.

# Build and test jobs; a developer sharing the machine bounds them.
export TW_JOBS="${TW_JOBS:-$(nproc)}"

# Runs ctest in DIR with the remaining arguments and prints "N passed, M failed".
tw_ctest() {
    local dir=$1
    shift
    local log
    log=$(mktemp)
    (cd "$dir" && ctest --output-on-failure --no-tests=error "$@") 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]}
    local total failed
    total=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/p' "$log" | tail -n 1)
    failed=$(sed -nE 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/p' "$log" | tail -n 1)
    rm -f "$log"
    if [ -z "$total" ]; then
        echo "0 passed, 1 failed"
        return 1
    fi
    echo "$((total - failed)) passed, $failed failed"
    return "$rc"
}

# Runs the tray's end-to-end test files with the built program, each file's tests in
# network namespaces of their own, and prints "N passed, M failed".
tw_tray_e2e() {
    TW_BINARY="$TW_TOP/build/tarnwell-watch" timeout 900 \
        /usr/bin/python3 "$TW_TOP/tests/e2e/tray/run_in_namespace.py" "$@" 2>&1
}

#!/usr/bin/env bash
# Builds and runs every test: the full suite (with the host tests that load the built
# plug-ins) under Xvfb, then the unit tests again with AddressSanitizer and UBSan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"

run_suite() {
    local build="$1"; shift
    # Ninja schedules the whole build at once; a folder made earlier with another generator keeps it.
    local generator=()
    if [ ! -f "$build/CMakeCache.txt" ]; then
        generator=(-G Ninja)
    fi
    cmake -S "$root" -B "$build" "${generator[@]}" "$@"
    cmake --build "$build" --parallel "$jobs"
    (cd "$build" && xvfb-run -a -s "-screen 0 1920x1040x24" \
        ctest --output-on-failure --parallel "$jobs" --timeout 900)
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"

# Line tables are all the tests need of debug information, at half the compile time of full -g.
run_suite "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DMIRRA_SANITIZE=ON

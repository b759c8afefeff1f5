#!/usr/bin/env bash
# Builds the history fuzzer with clang into build-fuzz/ and runs it: for 60 seconds, or for as
# many seconds as the first argument says. It fails on any finding and leaves the input that
# caused it in build-fuzz/tests/fuzz/. The corpus it grows stays in build-fuzz/ as well.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTAMBERLY_FUZZ=ON -DTAMBERLY_FUZZ_SECONDS="$seconds" -DTAMBERLY_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz --target fuzz_addresshistory
cd build-fuzz
status=0
ctest -L fuzz --output-on-failure || status=$?
grep -E '^Done [0-9]+ runs|^stat::(number_of_executed_units|new_units_added)' \
    Testing/Temporary/LastTest.log || true
exit "$status"

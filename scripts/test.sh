#!/usr/bin/env bash
# Builds everything and runs every test: the normal build with all tests
# (unit, golden, end-to-end), then the unit tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the thread tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
run_tree() {  # run_tree DIR CTEST_ARGS... -- CMAKE_ARGS...
  local dir=$1; shift
  local ctest_args=()
  while [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done; shift
  echo "== $dir" >&2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "${ctest_args[@]}"
}

run_tree build --
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_tree build-asan -L unit -- -DSANITIZE=address,undefined -DUNIT_TESTS_ONLY=ON

# The loader's libFuzzer target, where clang with its fuzzer runtime is
# installed (WITH_FUZZ=1 scripts/install-deps.sh): built, then run briefly
# with a fixed seed. The README shows how to fuzz for longer.
if command -v clang++ >/dev/null 2>&1; then
  echo "== build-fuzz" >&2
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNIT_TESTS_ONLY=ON >/dev/null
  if grep -q '^HAVE_LIBFUZZER:INTERNAL=1' build-fuzz/CMakeCache.txt; then
    cmake --build build-fuzz -j "$jobs" --target loader_fuzz
    found=$(mktemp -d)
    build-fuzz/fuzz/loader_fuzz -seed=1 -runs=3000 -max_total_time=60 -max_len=8192 "$found" fuzz/seeds 2>&1 | tail -n 1
    rm -rf "$found"
  else
    echo "clang has no libFuzzer runtime: fuzz target skipped" >&2
  fi
fi

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_tree build-tsan -L thread --no-tests=ignore -- -DSANITIZE=thread -DUNIT_TESTS_ONLY=ON
echo "all tests passed" >&2

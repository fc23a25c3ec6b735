#!/usr/bin/env bash
# Builds and runs every test: the plain build, the ASan+UBSan build, the TSan
# build (threaded tests only) and short libFuzzer runs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
werror=OFF
[ -n "${CI:-}" ] && werror=ON

step() { printf '\n== %s ==\n' "$*"; }

# Runs ctest in a build directory and adds its counts to the totals.
passed=0
failed=0
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  local rc=0
  (cd "$dir" && ctest -j"$jobs" --output-on-failure "$@") 2>&1 | tee "$log" || rc=$?
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + t - f))
    failed=$((failed + f))
  fi
  rm -f "$log"
  return $rc
}

step "plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEMBIT_WERROR=$werror >/dev/null
ninja -C build -j"$jobs"
run_ctest build --timeout 600

step "address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPEMBIT_SANITIZE=address \
  -DPEMBIT_WERROR=$werror -DPEMBIT_BENCH=OFF >/dev/null
ninja -C build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan --timeout 900

step "thread sanitizer (threaded tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPEMBIT_SANITIZE=thread \
  -DPEMBIT_WERROR=$werror -DPEMBIT_BENCH=OFF >/dev/null
ninja -C build-tsan -j"$jobs" threaded_tests
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -L threads --timeout 900 --no-tests=ignore

step "fuzz targets (short runs)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DPEMBIT_FUZZ=ON -DPEMBIT_WERROR=$werror >/dev/null
ninja -C build-fuzz -j"$jobs"
for f in build-fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=fuzz/corpus/${name#fuzz_}
  mkdir -p "build-fuzz/corpus-$name"
  echo "-- $name"
  "$f" -max_total_time="${FUZZ_SECONDS:-20}" -print_final_stats=0 "build-fuzz/corpus-$name" \
    $( [ -d "$corpus" ] && echo "$corpus" ) 2>&1 | tail -n 3
done

step "summary"
echo "tests: $passed passed, $failed failed"

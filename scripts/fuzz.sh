#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs them.
#   scripts/fuzz.sh <target> [seconds]   one entry, for 60 seconds unless told otherwise
#   scripts/fuzz.sh --all [seconds]      every entry in turn (FUZZ_JOBS at once, default 1), then a
#                                        table of executions, rate, coverage and crashes per entry
# Each entry starts from its generated seeds, its text seeds in tests/data/fuzz/<target> and what
# earlier runs kept in build/fuzz/corpus/<target>; a run's crashes are written to build/fuzz/crashes/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build/fuzz}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEKT_SANITIZE=ON -DZEKT_FUZZ=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
python3 tests/fuzz/make_seeds.py "$BUILD/fuzz_seeds/generated"

targets() {
  for f in tests/fuzz/fuzz_*.cmake; do basename "$f" .cmake; done
}

# Runs one entry for $2 seconds; its log goes to $BUILD/logs/<target>.log.
run_one() {
  local t=$1 seconds=$2
  local dirs=("$BUILD/corpus/$t")
  local here
  here=$(pwd)
  mkdir -p "$BUILD/corpus/$t" "$BUILD/crashes/$t" "$BUILD/logs"
  rm -f "$BUILD/crashes/$t"/*  # the table counts this run's crashes only
  [ -d "tests/data/fuzz/$t" ] && dirs+=("$here/tests/data/fuzz/$t")
  [ -d "$BUILD/fuzz_seeds/generated/$t" ] && dirs+=("$BUILD/fuzz_seeds/generated/$t")
  if [ -x "$BUILD/bin/${t}_seeds" ]; then
    "$BUILD/bin/${t}_seeds" "$BUILD/fuzz_seeds/$t" >/dev/null && dirs+=("$BUILD/fuzz_seeds/$t")
  fi
  # Runs in its crash folder so that crash files land there.
  (cd "$BUILD/crashes/$t" && ASAN_OPTIONS=detect_leaks=1 "$BUILD/bin/$t" -max_total_time="$seconds" \
    -print_final_stats=1 "${dirs[@]}") >"$BUILD/logs/$t.log" 2>&1
}

if [ "${1:-}" != "--all" ]; then
  t=${1:?usage: scripts/fuzz.sh <target> [seconds] | --all [seconds]}
  cmake --build "$BUILD" --parallel "${JOBS:-$(nproc)}" --target "$t"
  [ -f "$BUILD/build.ninja" ] && ninja -C "$BUILD" -t targets all 2>/dev/null | grep -q "^${t}_seeds:" &&
    cmake --build "$BUILD" --target "${t}_seeds"
  status=0
  run_one "$t" "${2:-60}" || status=$?
  cat "$BUILD/logs/$t.log"
  exit $status
fi

SECONDS_EACH=${2:-60}
mapfile -t all < <(targets)
extra=()
for t in "${all[@]}"; do
  ninja -C "$BUILD" -t targets all 2>/dev/null | grep -q "^${t}_seeds:" && extra+=("${t}_seeds")
done
cmake --build "$BUILD" --parallel "${JOBS:-$(nproc)}" --target "${all[@]}" "${extra[@]}"

JOBS_AT_ONCE=${FUZZ_JOBS:-1}
running=0
for t in "${all[@]}"; do
  run_one "$t" "$SECONDS_EACH" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS_AT_ONCE" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '%-24s %12s %10s %8s %8s  %s\n' target executions "exec/s" coverage features crashes
for t in "${all[@]}"; do
  log="$BUILD/logs/$t.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | awk '{print $2}' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  ft=$(grep -o 'ft: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  crashes=$(find "$BUILD/crashes/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if grep -q 'ERROR: \(AddressSanitizer\|LeakSanitizer\|libFuzzer\)\|runtime error:\|SUMMARY: ' "$log"; then
    crashes=$((crashes > 0 ? crashes : 1))
  fi
  [ "$crashes" -gt 0 ] && failed=1
  printf '%-24s %12s %10s %8s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$crashes"
done
exit $failed

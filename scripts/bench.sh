#!/usr/bin/env bash
# Builds the benchmarks in release and runs them; each figure is printed beside its reference from the same run.
# A group whose program fails (or whose figures report an error) is named at the end, after the
# others have run, and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${BUILD_DIR:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEKT_TESTS=OFF -DZEKT_BENCH=ON >/dev/null
cmake --build "$BUILD" --parallel "${JOBS:-$(nproc)}"

# Run one group with "scripts/bench.sh <name>"; every group otherwise.
filter=${1:-}
failed=()
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for b in "$BUILD"/bin/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  echo "==== $name"
  status=0
  json=$("$b" --benchmark_min_time=0.2 --benchmark_format=json 2>"$errors") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$name: the program failed (exit status $status); its last messages:"
    # The JSON the program began is left out; what it printed besides is kept.
    { printf '%s\n' "$json" | grep -Ev '^[[:space:]]*([][{}"]|$)' || true; cat "$errors"; } | tail -n 5 | sed 's/^/  /'
    failed+=("$name")
    continue
  fi
  printf '%s\n' "$json" | python3 scripts/bench_ratios.py || failed+=("$name")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "bench.sh: ${#failed[@]} group(s) failed: ${failed[*]}"
  exit 1
fi

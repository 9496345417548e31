#!/usr/bin/env bash
# Builds the benchmarks in release and runs them; each figure is printed beside its reference from the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${BUILD_DIR:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEKT_TESTS=OFF -DZEKT_BENCH=ON >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"

# Run one group with "scripts/bench.sh <name>"; every group otherwise.
filter=${1:-}
for b in "$BUILD"/bin/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  echo "==== $name"
  "$b" --benchmark_min_time=0.2 --benchmark_format=json 2>/dev/null | python3 scripts/bench_ratios.py
done

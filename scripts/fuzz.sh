#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs one for a while: scripts/fuzz.sh <target> [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEKT_SANITIZE=ON -DZEKT_FUZZ=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)" --target "$1"
mkdir -p "$BUILD/corpus/$1"
# Seeds come from tests/data/fuzz, or from the target's seed writer when it has one.
seeds="tests/data/fuzz/$1"
if cmake --build "$BUILD" --target help | grep -q "^${1}_seeds:"; then
  cmake --build "$BUILD" --target "${1}_seeds"
  seeds="$BUILD/fuzz_seeds/$1"
  "$BUILD/bin/${1}_seeds" "$seeds"
fi
"$BUILD/bin/$1" -max_total_time="${2:-60}" "$BUILD/corpus/$1" "$seeds"

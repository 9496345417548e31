#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and UBSan, and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Include edges first: a forbidden one fails in seconds, before the build.
bash scripts/check-layering.sh

BUILD=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEKT_SANITIZE=ON -DZEKT_TESTS=ON >/dev/null
JOBS=${JOBS:-$(nproc)}
cmake --build "$BUILD" --parallel "$JOBS"
cd "$BUILD"
ctest --output-on-failure --parallel "$JOBS" --timeout 300

#!/usr/bin/env bash
# Builds everything under ThreadSanitizer and runs all tests; any report (a data race, a lock-order
# inversion, a misused mutex) makes its test program exit with status 66 and so fails the run.
# Not part of CI: scripts/tsan.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${BUILD_DIR:-build/tsan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEKT_TSAN=ON -DZEKT_TESTS=ON >/dev/null
JOBS=${JOBS:-$(nproc)}
cmake --build "$BUILD" --parallel "$JOBS"
cd "$BUILD"
# Reports do not stop a program at once, so a death test still sees the assertion it expects.
export TSAN_OPTIONS="second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --output-on-failure --parallel "$JOBS" --timeout 600 "$@"

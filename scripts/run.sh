#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the engine's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEKT_TESTS=OFF >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"

# Until the program entry exists, the main job is the libraries' own self-test report.
"$BUILD/bin/zekt_selftest"

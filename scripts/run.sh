#!/usr/bin/env bash
# Installs what is missing, builds everything and starts zekt as a dedicated server with the sample
# game module, in a scratch base and save folder. From a terminal it stays up until "quit" is typed;
# with another standard input it starts up, shuts down and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEKT_TESTS=OFF >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"

# The sample module sits beside the program; data and saves go to the scratch folder. The sample
# game's data (with the file system's marker "fs.chk") is packed from its text sources in the tree.
SCRATCH=$(realpath -m "${ZEKT_SCRATCH:-$BUILD/scratch}")
mkdir -p "$SCRATCH/base/base" "$SCRATCH/save"
bash scripts/make_base_pack.sh samplegame/data "$SCRATCH/base/base/pak000.pk4"

ARGS=(+set net_serverDedicated 1 +set fs_basepath "$SCRATCH/base" +set fs_savepath "$SCRATCH/save" "$@")
if [ ! -t 0 ]; then
  ARGS+=(+quit)
fi
exec "$BUILD/bin/zekt" "${ARGS[@]}"

#!/usr/bin/env bash
# Packs a folder of game data (text sources in the tree) into a ".pk4" with the zip tool:
#   scripts/make_base_pack.sh <data folder> <pack path>
# Entries are sorted and carry no extra attributes or time stamps of the build machine's
# choosing, so the same sources give the same pack checksum.
set -euo pipefail
src=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$(dirname "$out")"
tmp="$out.tmp.$$"
rm -f "$tmp"
cd "$src"
find . -type f ! -name '.*' | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -D "$tmp" -@
mv -f "$tmp" "$out"

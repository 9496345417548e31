#!/usr/bin/env bash
# Packs a folder of game data (text sources in the tree) into a ".pk4" with the zip tool:
#   scripts/make_base_pack.sh <data folder> <pack path>
# A folder whose ".generate" names a script of this repository (relative to its root) gets that
# script's files as well: it is run on a copy of the folder, which is then packed, so generated
# images, fonts and maps never live in the tree.
# With ZEKT_MKCM naming the collision compiler, every map source under maps/ gets its collision
# files written beside it before packing; they are never kept in the tree.
# Entries are sorted and carry no extra attributes or time stamps of the build machine's
# choosing, so the same sources give the same pack checksum.
set -euo pipefail
src=$(realpath "$1")
out=$(realpath -m "$2")
root=$(realpath "$(dirname "$0")/..")
mkdir -p "$(dirname "$out")"
tmp="$out.tmp.$$"
rm -f "$tmp"
stage=""
trap '[ -n "$stage" ] && rm -rf "$stage"' EXIT
if [ -f "$src/.generate" ]; then
  stage=$(mktemp -d)
  cp -R "$src/." "$stage/"
  python3 "$root/$(head -n1 "$src/.generate")" "$stage"
  # Made files get a fixed time, as the zip entries record it.
  find "$stage" -type f -exec touch -d '2020-01-01 00:00:00 UTC' {} +
  src="$stage"
fi
if [ -n "${ZEKT_MKCM:-}" ] && compgen -G "$src/maps/*.world" > /dev/null; then
  if [ -z "$stage" ]; then
    stage=$(mktemp -d)
    cp -R "$src/." "$stage/"
    src="$stage"
  fi
  for world in "$src"/maps/*.world; do
    "$ZEKT_MKCM" "$src" "maps/$(basename "$world" .world)" > /dev/null
  done
  find "$src/maps" -name '*.cm*' -exec touch -d '2020-01-01 00:00:00 UTC' {} +
fi
cd "$src"
find . -type f ! -name '.*' | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -D "$tmp" -@
mv -f "$tmp" "$out"

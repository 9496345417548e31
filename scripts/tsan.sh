#!/usr/bin/env bash
# Builds everything under ThreadSanitizer and runs all tests; any report (a data race, a lock-order
# inversion, a misused mutex) makes its test program exit with status 66 and so fails the run.
# Reports inside Mesa's software rasteriser are suppressed (scripts/tsan.supp) and counted in the
# summary at the end, which also lists every report of ours.
# Not part of CI: scripts/tsan.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

BUILD=${BUILD_DIR:-build/tsan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEKT_TSAN=ON -DZEKT_TESTS=ON >/dev/null
JOBS=${JOBS:-$(nproc)}
cmake --build "$BUILD" --parallel "$JOBS"
LOGS=$(realpath -m "$BUILD/tsan-logs")
rm -rf "$LOGS"
mkdir -p "$LOGS"
# Reports do not stop a program at once, so a death test still sees the assertion it expects. Every
# process writes its reports to a file of its own (tsan.<pid>), the programs the tests start too.
export TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(pwd)/scripts/tsan.supp print_suppressions=1 log_path=$LOGS/tsan ${TSAN_OPTIONS:-}"
status=0
(cd "$BUILD" && ctest --output-on-failure --parallel "$JOBS" --timeout 600 "$@") || status=$?

shopt -s nullglob
logs=("$LOGS"/tsan.*)
ours=0
mesa=0
if [ ${#logs[@]} -gt 0 ]; then
  ours=$(cat "${logs[@]}" | grep -c '^WARNING: ThreadSanitizer' || true)
  mesa=$(cat "${logs[@]}" | awk '$2 == "race:swrast_dri.so" {n += $1} END {print n + 0}')
fi
echo
echo "ThreadSanitizer: $ours report(s) in our code"
if [ "$ours" -gt 0 ]; then
  grep -l '^WARNING: ThreadSanitizer' "${logs[@]}" | sed 's/^/  see /'
  cat "${logs[@]}" | grep '^SUMMARY: ThreadSanitizer' | sort | uniq -c
fi
echo "ThreadSanitizer: $mesa report(s) inside Mesa's swrast_dri.so, not ours (suppressed by scripts/tsan.supp)"
[ "$ours" -gt 0 ] && [ "$status" -eq 0 ] && status=1
exit $status

#!/usr/bin/env bash
# Builds everything under ThreadSanitizer and runs all tests; any report (a data race, a lock-order
# inversion, a misused mutex) makes its test program exit with status 66 and so fails the run.
# Reports inside Mesa's software rasteriser and inside OpenAL are suppressed (scripts/tsan.supp)
# and counted in the summary at the end, which also lists every report of ours.
#   scripts/tsan.sh [ctest arguments]   the tests
#   scripts/tsan.sh --client [seconds]  a client on a virtual X server of its own for 60 seconds unless
#                                       told otherwise, with com_asyncInput 1 and r_useThreadedRenderer
#                                       2, on the sample map, fed mouse motion, keys and video restarts
# Not part of CI.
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

# Prints the reports of ours and the counts of Mesa's and OpenAL's; fails when there is one of ours.
summary() {
  shopt -s nullglob
  local logs=("$LOGS"/tsan.*) ours=0 mesa=0 openal=0
  if [ ${#logs[@]} -gt 0 ]; then
    ours=$(cat "${logs[@]}" | grep -c '^WARNING: ThreadSanitizer' || true)
    mesa=$(cat "${logs[@]}" | awk '$2 == "race:swrast_dri.so" {n += $1} END {print n + 0}')
    openal=$(cat "${logs[@]}" | awk '$2 == "race:libopenal.so" {n += $1} END {print n + 0}')
  fi
  echo
  echo "ThreadSanitizer: $ours report(s) in our code"
  if [ "$ours" -gt 0 ]; then
    grep -l '^WARNING: ThreadSanitizer' "${logs[@]}" | sed 's/^/  see /'
    cat "${logs[@]}" | grep '^SUMMARY: ThreadSanitizer' | sort | uniq -c
  fi
  echo "ThreadSanitizer: $mesa report(s) inside Mesa's swrast_dri.so, not ours (suppressed by scripts/tsan.supp)"
  echo "ThreadSanitizer: $openal report(s) inside OpenAL's libopenal.so, not ours (suppressed by scripts/tsan.supp)"
  [ "$ours" -eq 0 ]
}

if [ "${1:-}" = "--client" ]; then
  seconds=${2:-60}
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/base/base" "$scratch/save" "$scratch/home"
  bash scripts/make_base_pack.sh samplegame/data "$scratch/base/base/pak000.pk4"  # holds the map "test"
  cat >"$scratch/drive.sh" <<DRIVE
#!/usr/bin/env bash
( sleep 8
  end=\$((SECONDS + $seconds - 8))
  i=0
  while [ \$SECONDS -lt \$end ]; do
    i=\$((i + 1))
    xdotool mousemove \$((100 + i % 50 * 9)) \$((100 + i % 40 * 7)) mousemove_relative -- 13 -9 click 1 key w
    [ \$((i % 40)) -eq 10 ] && xdotool key grave sleep 0.5 key grave
    [ \$((i % 60)) -eq 30 ] && echo "r_mode \$((i / 60 % 2 + 3)); vid_restart"
    sleep 0.2
  done
  echo quit ) | HOME="$scratch/home" "$(realpath "$BUILD")/bin/zekt" +set net_serverDedicated 0 +set com_asyncInput 1 \\
    +set r_useThreadedRenderer 2 +set r_fullscreen 0 +set fs_basepath "$scratch/base" +set fs_savepath "$scratch/save" \\
    +devmap test >"$scratch/client.log" 2>&1
DRIVE
  chmod +x "$scratch/drive.sh"
  status=0
  bash tests/support/xvfb-test.sh "$scratch/drive.sh" || status=$?
  echo "client: exit status $status; window modes set: $(grep -c 'RGBA bits' "$scratch/client.log" || true)"
  grep -E '^(Loaded map in|samplegame: Shutdown)' "$scratch/client.log" || true
  summary || status=1
  exit $status
fi

status=0
(cd "$BUILD" && ctest --output-on-failure --parallel "$JOBS" --timeout 600 "$@") || status=$?
summary || status=1
exit $status

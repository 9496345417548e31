#!/usr/bin/env bash
# Runs one test command on a virtual X server of its own (1024x768, 24 bits). Parallel tests and
# other builds on the same machine would race for xvfb-run's first free display number, so the
# number is drawn at random from a wide range, and another is tried when that server cannot start.
set -u
# SDL and the GL driver unload modules that still own allocations, which the leak checker cannot
# tell from ours: leak detection is off for what runs here (the off-screen GL tests keep it).
export ASAN_OPTIONS="${ASAN_OPTIONS:+${ASAN_OPTIONS}:}detect_leaks=0"
for attempt in 1 2 3 4 5 6 7 8; do
  number=$(( 200 + $(od -An -N2 -tu2 /dev/urandom) % 20000 ))
  [ -e "/tmp/.X${number}-lock" ] && continue
  # -noreset: the readiness probe below is the first client, and its leaving must not reset the
  # server under the test that connects next.
  Xvfb ":${number}" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  server=$!
  ready=0
  for wait in $(seq 1 100); do
    if ! kill -0 "$server" 2>/dev/null; then
      break
    fi
    if xdpyinfo -display ":${number}" >/dev/null 2>&1; then
      ready=1
      break
    fi
    sleep 0.1
  done
  if [ "$ready" = 1 ]; then
    DISPLAY=":${number}" "$@"
    status=$?
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    exit "$status"
  fi
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
done
echo "xvfb-test: no virtual X server could be started" >&2
exit 1

#!/usr/bin/env bash
# Runs the layering check over small trees: each forbidden include is reported with its file and
# line and fails the check, and the allowed forms pass.
set -euo pipefail
check="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect <name> <0|1> <file> <include> [<file> <include>]...: the tree of those files must pass (0)
# or fail (1) with a report naming each file listed.
expect() {
  local name="$1" status="$2"
  shift 2
  local root="$scratch/$name"
  local files=()
  while (($#)); do
    mkdir -p "$root/$(dirname "$1")"
    printf '// fixture\n#include "%s"\n' "$2" >>"$root/$1"
    files+=("$1")
    shift 2
  done
  local out rc=0
  out=$(bash "$check" "$root" 2>&1) || rc=$?
  if [[ $status == 0 && $rc != 0 ]]; then
    echo "FAIL $name: expected to pass, got: $out"
    failures=$((failures + 1))
  elif [[ $status == 1 ]]; then
    if [[ $rc == 0 ]]; then
      echo "FAIL $name: expected a report"
      failures=$((failures + 1))
    fi
    for f in "${files[@]}"; do
      if ! grep -q "^$f:2: " <<<"$out"; then
        echo "FAIL $name: no report for $f:2 in: $out"
        failures=$((failures + 1))
      fi
    done
  fi
}

expect renderer_reaches_common_local 1 renderer/world/WorldLoad.cpp framework/common/CommonLocal.h
expect platform_reaches_input_local 1 platform/linux/KeyTables.cpp framework/input/KeyInputManagerLocal.h
expect network_reaches_session_local 1 network/front/Front.cpp framework/session/SessionLocal.h
expect framework_reaches_renderer_local 1 framework/common/Frame.cpp renderer/system/RenderSystemLocal.h
expect interface_header_is_fine 0 renderer/world/WorldLoad.cpp framework/session/Session.h
expect own_folder_local_is_fine 0 renderer/world/WorldLoad.cpp renderer/system/RenderSystemLocal.h
expect tests_assemble_implementations 0 tests/renderer/WorldTest.cpp framework/common/CommonLocal.h
expect benchmarks_assemble_implementations 0 bench/RenderBench.cpp framework/common/CommonLocal.h
expect corelib_reaches_outside 1 corelib/text/Str.cpp framework/common/Common.h
expect only_platform_includes_linux 1 renderer/gui/Font.cpp platform/linux/SysLocal.h
expect network_reaches_online_interface 0 network/server/AsyncServer.cpp zunet/NetService.h
expect network_reaches_online_back_end 1 network/server/AsyncServer.cpp zunet/DemonWare/kit/KitTicket.h
expect platform_reaches_online_reader 1 platform/linux/Net.cpp zunet/ServerInfo.h
expect online_back_end_builds_on_network 0 zunet/ServerInfo.cpp network/server/AsyncServer.h

if ((failures)); then
  echo "$failures layering case(s) failed"
  exit 1
fi
echo "layering cases passed"

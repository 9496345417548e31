#!/usr/bin/env bash
# Fails when a source file includes across a forbidden edge of the layering, printing file:line:
#   corelib/      includes only corelib/ (and system or third-party headers in <>);
#   platform/linux/ is included only from platform/, the platform tests (tests/platform/) and the
#                 fuzz entries (tests/fuzz/);
#   apps/, tests/support/ reach the platform only through the interfaces in corelib/ (no platform/);
#   samplegame/   includes only corelib/, framework/game/ and the interfaces the game import hands the
#                 module (listed in GAME_INTERFACES below), never an implementation or the platform;
#   a subsystem   reaches another top-level folder through its interface headers, never its *Local.h
#                 (the tests, fuzz entries and benchmarks, which assemble the implementations, may);
#   zunet/        is reached from outside only through its interface (ZUNET_INTERFACES below): its
#                 back ends build on network/ and platform/, which never include them.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

GAME_INTERFACES="framework/commands/CmdSystem.h framework/console/GraphManager.h framework/input/KeyInputManager.h
  framework/decls/DeclManager.h renderer/RenderSystem.h renderer/RenderWorld.h renderer/ModelManager.h
  renderer/model/RenderModel.h renderer/Material.h
  renderer/DeviceContext.h sound/SoundSystem.h sound/SoundEmitter.h sound/SoundShader.h network/NetworkSystem.h collision/CollisionModelManager.h
  collision/AASFileManager.h collision/AASFile.h collision/AASSettings.h
  zunet/NetService.h"
ZUNET_INTERFACES="zunet/NetService.h"

# Build trees (build/, build-*) are skipped.
{ grep -rnHE --exclude-dir=.git --exclude-dir='build*' --include='*.h' --include='*.hpp' --include='*.c' \
    --include='*.cc' --include='*.cpp' --include='*.inc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . || true; } |
  awk -v gameInterfaces="$GAME_INTERFACES" -v zunetInterfaces="$ZUNET_INTERFACES" '
    BEGIN {
      n = split(gameInterfaces, list, /[[:space:]]+/)
      for (i = 1; i <= n; i++) if (list[i] != "") gameInterface[list[i]] = 1
      n = split(zunetInterfaces, list, /[[:space:]]+/)
      for (i = 1; i <= n; i++) if (list[i] != "") zunetInterface[list[i]] = 1
    }
    {
      # file:line:text; the path is the first quoted string of the text.
      split($0, parts, ":")
      file = substr(parts[1], 3)
      line = parts[2]
      text = substr($0, length(parts[1]) + length(parts[2]) + 3)
      inc = text
      sub(/^[^"]*"/, "", inc)
      sub(/".*$/, "", inc)
      why = ""
      if (file ~ /^corelib\//) {
        # A quoted include without a folder is beside the file itself.
        if (inc ~ /\// && inc !~ /^corelib\//) why = "corelib/ includes only corelib/"
      } else if (inc ~ /^platform\/linux\// && file !~ /^platform\// && file !~ /^tests\/platform\// && file !~ /^tests\/fuzz\//) {
        why = "only platform/ includes platform/linux/"
      }
      if (why == "" && (file ~ /^apps\// || file ~ /^tests\/support\//) && inc ~ /^platform\//) {
        why = "apps/ and tests/support/ reach the platform through corelib/host/"
      }
      if (why == "" && file ~ /^samplegame\// && inc ~ /\// && inc !~ /^corelib\// && inc !~ /^framework\/game\// && !(inc in gameInterface)) {
        why = "samplegame/ includes only corelib/, framework/game/ and the interfaces handed to the game"
      }
      if (why == "" && file !~ /^(tests|bench)\// && inc ~ /Local\.h$/ && inc ~ /\//) {
        fileTop = file; sub(/\/.*$/, "", fileTop)
        incTop = inc; sub(/\/.*$/, "", incTop)
        if (fileTop != incTop) why = "another subsystem is reached through its interface, not its *Local.h"
      }
      if (why == "" && file !~ /^(zunet|tests|bench)\// && inc ~ /^zunet\// && !(inc in zunetInterface)) {
        why = "the online services are reached through zunet/NetService.h; their back ends sit above network/ and platform/"
      }
      if (why != "") {
        printf "%s:%s: %s: #include \"%s\"\n", file, line, why, inc
        bad++
      }
    }
    END {
      if (bad) {
        printf "layering check: %d forbidden include(s)\n", bad
        exit 1
      }
    }'

#!/usr/bin/env bash
# Fails when a source file includes across a forbidden edge of the layering, printing file:line:
#   corelib/      includes only corelib/ (and system or third-party headers in <>);
#   platform/linux/ is included only from platform/, the platform tests (tests/platform/) and the
#                 fuzz entries (tests/fuzz/);
#   apps/, tests/support/ reach the platform only through the interfaces in corelib/ (no platform/);
#   samplegame/   includes only the game-interface headers (framework/game/) and corelib/.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Build trees (build/, build-*) are skipped.
{ grep -rnHE --exclude-dir=.git --exclude-dir='build*' --include='*.h' --include='*.hpp' --include='*.c' \
    --include='*.cc' --include='*.cpp' --include='*.inc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . || true; } |
  awk '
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
      if (why == "" && file ~ /^samplegame\// && inc ~ /\// && inc !~ /^corelib\// && inc !~ /^framework\/game\//) {
        why = "samplegame/ includes only framework/game/ and corelib/"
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

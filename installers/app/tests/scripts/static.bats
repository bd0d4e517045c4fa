#!/usr/bin/env bats
# Facts about the scripts' text that no run shows: the marker the program
# looks for in a downloaded copy, the interpreter line, the site, and nothing
# that bash 3.2, as macOS ships it, cannot run.

load helper

# Catches a script the program would refuse, or one that needs a newer bash.
@test "both scripts carry the marker and run on bash 3.2" {
  local s
  for s in "$MAC" "$UNINSTALL"; do
    [ "$(head -n 1 "$s")" = "#!/bin/bash" ]
    grep -q VELMORA_UI "$s"
    grep -qx "SITE=\"$SITE_URL\"" "$s"
    # Newer than bash 3.2: associative or name-reference declarations, case
    # conversion, mapfile/readarray, case fall-through, |& and &>>.
    if grep -v '^[[:space:]]*#' "$s" | grep -nE 'declare -[A-Za-z]*[An]|local -[A-Za-z]*[An]|\$\{[A-Za-z_]+(,,|\^\^|,|\^)\}|mapfile|readarray|;;&|;&|\|&|&>>'; then
      echo "$s: construct newer than bash 3.2" >&2
      return 1
    fi
  done
}

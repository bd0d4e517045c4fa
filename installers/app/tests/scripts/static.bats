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

# shared_block script: the text between the markers of the block both scripts
# hold; outside_block script: the rest.
shared_block() {
  awk '/^# --- shared with the other script/ { p = 1 } p { print } /^# --- end of the shared block/ { p = 0 }' "$1"
}
outside_block() {
  awk '/^# --- shared with the other script/ { p = 1 } !p { print } /^# --- end of the shared block/ { p = 0 }' "$1"
}
# defined: the names of the functions a text defines.
defined() {
  sed -n 's/^\([a-z_][a-z_]*\)() {$/\1/p' | sort
}

# Catches a rule that both scripts hold drifting apart in one of them: the
# shared block is the same text in both, and no function of it is defined
# again outside it.
@test "the helpers both scripts hold are one text" {
  local a b s
  a=$(shared_block "$MAC")
  b=$(shared_block "$UNINSTALL")
  [ -n "$a" ]
  if [ "$a" != "$b" ]; then
    diff <(printf '%s\n' "$a") <(printf '%s\n' "$b") >&2 || true
    return 1
  fi
  for s in "$MAC" "$UNINSTALL"; do
    [ -z "$(comm -12 <(printf '%s\n' "$a" | defined) <(outside_block "$s" | defined))" ]
  done
}

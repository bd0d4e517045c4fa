#!/usr/bin/env bats
# The whole round through the program: offline install of everything from the
# embedded payload with the embedded script, detection, removal, detection.

# shellcheck disable=SC2154 # stderr comes from bats' run --separate-stderr
load helper

# Catches a broken road from the program to the script and back: lost or
# malformed event lines, a file not in place or not the embedded one, detection
# that does not read back what was installed or removed.
@test "offline install of all, then uninstall of all" {
  run_setup --detect
  expect_status 0
  expect_same "" "$(installed_ids)" "installed before"

  run_setup --install all --offline
  expect_status 0
  expect_same "" "$stderr" "standard error"
  expect_same "step step step step step" "$(events '.type' | grep -x step | xargs)" "step events"
  expect_same "$(printf '%s\n' \
    '{"id":"word","n":1,"total":5,"type":"step"}' \
    '{"id":"browser","n":2,"total":5,"type":"step"}' \
    '{"id":"wordpress","n":3,"total":5,"type":"step"}' \
    '{"id":"gdocs","n":4,"total":5,"type":"step"}' \
    '{"id":"adobe","n":5,"total":5,"type":"step"}')" \
    "$(printf '%s\n' "$output" | grep '"type":"step"}$')" "step lines"
  expect_same "" "$(events '.type' | grep -xE 'error|warn|log' || true)" "error, warn or log events"
  expect_same '{"type":"done"}' "${lines[${#lines[@]} - 2]}" "line before the end"
  expect_end '{"ok":true,"type":"end"}'
  local id
  for id in $ALL_IDS; do expect_installed "$id"; done
  expect_same "word browser wordpress gdocs adobe" "$(installed_ids)" "installed after install"

  run_setup --uninstall all
  expect_status 0
  expect_same "" "$(events '.type' | grep -xE 'error|warn' || true)" "error or warn events"
  expect_end '{"ok":true,"type":"end"}'
  expect_same "" "$(installed_ids)" "installed after uninstall"
  [ ! -e "$DOCS" ]
  [ -z "$(find "$HOME" -type f)" ]
}

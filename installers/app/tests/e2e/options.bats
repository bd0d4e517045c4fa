#!/usr/bin/env bats
# The command line's edge cases through the program: exact standard output,
# standard error and exit status of each.

# shellcheck disable=SC2154 # stderr comes from bats' run --separate-stderr
load helper

USAGE="Velmora Setup 2026.10.29.0034
  --detect
  --install <ids|all> [--offline]
  --uninstall <ids|all>
  --version
  components: word,browser,wordpress,gdocs,adobe"
VERSION="2026.10.29.0034 2026-10-28"
NONE='{"error":"hech qaysi qism tanlanmagan","ok":false,"type":"end"}'

# unknown id: the end line of a selection that names id.
unknown() {
  # shellcheck disable=SC1112 # the apostrophe is the message's own
  printf '{"error":"noma’lum qism \\"%s\\" (bor qismlar: word,browser,wordpress,gdocs,adobe)","ok":false,"type":"end"}' "$1"
}

# case status stdout stderr -- args...: one row of the table.
case_() {
  local want_status=$1 want_out=$2 want_err=$3
  shift 4
  run_setup "$@"
  local where
  where="args:$(printf ' [%s]' "$@")"
  if [ "$status" -ne "$want_status" ] || [ "$output" != "$want_out" ] || [ "$stderr" != "$want_err" ]; then
    printf '%s\n--- status %s, want %s\n--- stdout\n%s\n--- want\n%s\n--- stderr\n%s\n--- want\n%s\n' \
      "$where" "$status" "$want_status" "$output" "$want_out" "$stderr" "$want_err" >&2
    return 1
  fi
}

# Catches a wrong walk over the options, a value taken or refused wrongly, the
# "-psn_" filter too wide or too narrow, output on the wrong stream, and a wrong
# exit status; none of these cases runs a script. Without arguments (once the
# "-psn_" ones are gone) the program is in window mode, where no display means
# no window: it ends at once with status 0 and writes nothing.
@test "edge cases of the options" {
  case_ 1 "$(unknown batch)" "" -- --install batch
  case_ 1 "$NONE" "" -- --install ""
  case_ 1 "$NONE" "" -- --install ",, ,"
  case_ 1 "$NONE" "" -- --uninstall " , "
  case_ 1 "$(unknown --offline)" "" -- --install --offline
  case_ 1 "$(unknown Word)" "" -- --install word,Word
  case_ 1 "$NONE" "" -- --install -psn_0_42 ","
  case_ 2 "" "$USAGE" -- --install
  case_ 2 "" "$USAGE" -- --detect --uninstall
  case_ 2 "" "$USAGE" -- -psn
  case_ 2 "" "$USAGE" -- -PSN_1
  case_ 2 "" "$USAGE" -- --offline
  case_ 2 "" "$USAGE" -- --detect word
  case_ 2 "" "$USAGE" -- --install=word
  case_ 2 "" "$USAGE" -- -h
  case_ 2 "" "$USAGE" -- ""
  case_ 2 "" "$USAGE" -- --bogus --version
  case_ 0 "$VERSION" "" -- --version
  case_ 0 "$VERSION" "" -- --install word --version
  case_ 0 "$VERSION" "" -- --detect --offline --version --bogus
  case_ 0 "$VERSION" "" -- -psn_0_1 --version
  case_ 0 "" "" -- -psn_0_1
  case_ 0 "" "" --
  [ ! -e "$HOME/Documents" ] && [ ! -e "$HOME/Library" ]
}

# Catches a report that is not the two-blank layout or drops an entry, and
# "--detect" given twice printing twice.
@test "detection report" {
  run_setup --detect --offline --detect
  expect_status 0
  expect_same "" "$stderr" "standard error"
  expect_same "$(printf '%s\n' '[' '  {' '    "id": "word",' '    "found": false,' '    "installed": false,' \
    '    "default": false' '  },')" "$(printf '%s\n' "${lines[@]:0:7}")" "first entry"
  expect_same "word browser wordpress gdocs adobe" "$(printf '%s\n' "$output" | jq -r 'map(.id) | join(" ")')" "ids"
  expect_same "]" "${lines[${#lines[@]} - 1]}" "last line"
  expect_same 1 "$(printf '%s\n' "$output" | grep -c '^\[$')" "reports"

  mkdir -p "$DOCS/Batch"
  : >"$DOCS/Batch/velmora-batch.mjs"
  run_setup --detect
  expect_same '{"id":"batch","found":true,"installed":true,"default":false,"legacy":true}' \
    "$(printf '%s\n' "$output" | jq -c '.[5]')" "legacy entry"
}

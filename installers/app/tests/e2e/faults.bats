#!/usr/bin/env bats
# Faults lose nothing: a staging write that fails half-way, a temporary folder
# that cannot be used, a failing script. Every job fails cleanly with the
# platform's message, and no "velmora-setup-" folder is left (teardown).

load helper

# Catches a half-staged folder left behind, a program killed by the size limit
# rather than failing, or a message other than the platform's.
@test "a staging write that fails part-way" {
  # A file-size limit just below the largest payload file: the files before it
  # are written whole, then its write stops short and the next one fails.
  local largest=0 size name victim="" blocks
  for name in $(payload_names); do
    size=$(stat -c %s "$PAYLOAD/$name")
    if [ "$size" -gt "$largest" ]; then largest=$size; fi
  done
  blocks=$(((largest - 1) / 1024))
  [ "$blocks" -gt 0 ]
  for name in $(payload_names); do
    if [ "$(stat -c %s "$PAYLOAD/$name")" -gt $((blocks * 1024)) ]; then
      victim=$name
      break
    fi
  done
  # shellcheck disable=SC2016 # expanded by that bash
  run --separate-stderr bash -c 'ulimit -f "$1" && exec "$2" --install all --offline' _ "$blocks" "$SETUP"
  expect_status 1
  expect_same 1 "${#lines[@]}" "number of lines"
  [[ "${lines[0]}" =~ ^\{\"error\":\"write\ ${TMPDIR}/velmora-setup-[0-9]+/${victim}:\ File\ too\ large\",\"ok\":false,\"type\":\"end\"\}$ ]]
  [ -z "$(find "$HOME" -mindepth 1)" ]
}

# Catches a job that does not fail, or fails with another message, when the
# temporary folder cannot be made: TMPDIR a file or missing (permissions do not
# stop root, so an unwritable folder would prove nothing here).
@test "an unusable TMPDIR fails every job cleanly" {
  local file="$BATS_TEST_TMPDIR/a file" missing="$BATS_TEST_TMPDIR/missing"
  : >"$file"
  local args dir reason
  for dir in "$file" "$missing"; do
    reason="Not a directory"
    if [ "$dir" = "$missing" ]; then reason="No such file or directory"; fi
    for args in "--install all --offline" "--install word" "--uninstall all"; do
      # shellcheck disable=SC2086 # the options are words
      TMPDIR="$dir" run_setup $args
      expect_status 1
      expect_same 1 "${#lines[@]}" "number of lines ($args)"
      [[ "${lines[0]}" =~ ^\{\"error\":\"mkdir\ ${dir}/velmora-setup-[0-9]+:\ ${reason}\",\"ok\":false,\"type\":\"end\"\}$ ]]
    done
  done
  [ ! -e "$missing" ]
  [ -f "$file" ]
  [ -z "$(find "$HOME" -mindepth 1)" ]
}

# Catches a staged folder kept after a script that fails, is killed, or stops
# without "@@done", and a failure reported as success.
@test "failing scripts leave no folder" {
  local script want
  while IFS='|' read -r script want; do
    stand_in mac.sh "$script"
    VELMORA_SCRIPTS="$SCRIPTS" run_setup --install all --offline
    expect_status 1
    expect_end "$want"
    [ -z "$(ls -A "$TMPDIR")" ]
  done <<'CASES'
echo "@@error <yo‘q> & \"x\""; exit 1|{"error":"\u003cyo‘q\u003e \u0026 \"x\"","ok":false,"type":"end"}
ls "$VELMORA_SRC" >/dev/null; exit 0|{"error":"o‘rnatuvchi oxirigacha yetmay to‘xtadi","ok":false,"type":"end"}
echo @@done; exit 4|{"error":"exit status 4","ok":false,"type":"end"}
kill -TERM $$|{"error":"signal: terminated","ok":false,"type":"end"}
CASES
}

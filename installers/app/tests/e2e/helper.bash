# Shared setup of the end-to-end tests, loaded by every bats file: the built
# program ($VELMORA_SETUP, set by ctest) run with a scratch HOME (with a blank
# in its path) and TMPDIR, in test mode (the scripts then leave Word, the Finder
# and Creative Cloud alone), and no VELMORA_ setting inherited (see
# ../common.bash). A program started in the background writes to $OUT and $ERR.
#
# VELMORA_BUILT_PAYLOAD names the payload folder the program embeds.
#
# The constants are for the bats files; status, output, lines and stderr come
# from bats' run.
# shellcheck disable=SC2034,SC2154

bats_require_minimum_version 1.5.0

load ../common

SETUP="${VELMORA_SETUP:?run through ctest, or set VELMORA_SETUP to the built program}"
PAYLOAD="${VELMORA_BUILT_PAYLOAD:?set VELMORA_BUILT_PAYLOAD to the payload folder of the build}"
# What expect_installed compares with: the program installs what it embeds.
PAYLOAD_SOURCE="$PAYLOAD"
NOT_FETCHED="o‘rnatuvchi ichidagi nusxa"

setup() {
  # No display: a run without arguments finds no window to open and ends.
  unset DISPLAY WAYLAND_DISPLAY
  scratch_env
  export TMPDIR="$WORK_TMP"
  export VELMORA_TEST=1
  OUT="$BATS_TEST_TMPDIR/out"
  ERR="$BATS_TEST_TMPDIR/out.err"
  umask 022
}

# Every job, successful or not, leaves none of its folders behind.
teardown() {
  expect_no_folders_left
}

expect_no_folders_left() {
  if [ -d "$TMPDIR" ]; then
    expect_none_left "$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'velmora-setup-*')"
  fi
}

# The payload files that staging copies, in byte order.
payload_names() {
  local f
  for f in "$PAYLOAD"/*; do
    f=${f##*/}
    if [ "$f" != README.md ]; then printf '%s\n' "$f"; fi
  done | LC_ALL=C sort
}

# run_setup args...: the program, standard output and error apart ($output,
# $stderr), its status in $status.
run_setup() {
  run --separate-stderr "$SETUP" "$@"
}

# expect_same want got what: the two texts are equal.
expect_same() {
  if [ "$1" != "$2" ]; then
    printf '%s differs\n--- want\n%s\n--- got\n%s\n' "$3" "$1" "$2" >&2
    return 1
  fi
}

# The values of one key over the event lines, one a line ("" for a line
# without it); fails when a line is not one JSON object.
events() {
  printf '%s\n' "$output" | jq -r "$1 // \"\""
}

# The event lines end with exactly one "end" line; $1 is what it must say.
expect_end() {
  local ends
  ends=$(printf '%s\n' "$output" | grep -c '"type":"end"}$' || true)
  expect_same 1 "$ends" "number of end lines"
  expect_same "$1" "${lines[${#lines[@]} - 1]}" "last line"
}

# The ids that --detect reports as installed, separated by blanks.
installed_ids() {
  "$SETUP" --detect | jq -r '[.[] | select(.installed) | .id] | join(" ")'
}

# stand_in name text: an override script folder ($SCRIPTS) whose script of that
# name is text.
stand_in() {
  SCRIPTS="$BATS_TEST_TMPDIR/scripts"
  mkdir -p "$SCRIPTS"
  printf '%s\n' "$2" >"$SCRIPTS/$1"
}

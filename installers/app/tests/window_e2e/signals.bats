#!/usr/bin/env bats
# Window mode under stop signals (ctest runs this file inside xvfb-run): during
# a job the signal ends the job as on the command line, then the window closes
# and the program ends with 0; without a job the signal's default action stays.
# Each test has a scratch HOME holding Microsoft Word and a scratch TMPDIR.
#
# VELMORA_SETUP: the built program.

bats_require_minimum_version 1.5.0

load helper

setup() {
  scratch_home
  export GROUP="$BATS_TEST_TMPDIR/group" STARTED="$BATS_TEST_TMPDIR/started"
  SCRIPTS="$BATS_TEST_TMPDIR/scripts"
  mkdir -p "$SCRIPTS"
  # A slow install that rolls back when it is stopped; it writes its process
  # group to $GROUP and marks $STARTED once under way. Its work is a row of
  # short commands, so that a signal that comes while bash starts one still
  # finds the next.
  cat >"$SCRIPTS/mac.sh" <<'SH'
trap 'echo "@@warn rolled back"; exit 130' INT TERM HUP
echo "$$" >"$GROUP"
echo "@@step 1 1 word"
: >"$STARTED"
while :; do sleep 0.1; done
SH
}

teardown() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill -KILL "$PID"; fi
  if [ -s "$GROUP" ]; then kill -KILL -- "-$(cat "$GROUP")" 2>/dev/null || true; fi
}

# Catches a window program killed on the spot by the signal (folders left, the
# script running on, no "end"), one that stays open after it, and a status
# other than window mode's 0.
@test "a stop signal during a job ends the job, then the window, with status 0" {
  local sig description
  while read -r sig description; do
    rm -f "$STARTED" "$GROUP"
    VELMORA_SCRIPTS="$SCRIPTS" VELMORA_AUTORUN=offline VELMORA_DEBUG=1 start_setup
    wait_for "the script to start" test -e "$STARTED"
    kill -s "$sig" "$PID"
    await_exit
    [ "$status" -eq 0 ]
    [ ! -s "$OUT" ]
    grep -qx '{"text":"rolled back","type":"warn"}' "$ERR"
    [ "$(grep -c '"type":"end"' "$ERR")" -eq 1 ]
    [ "$(tail -n 1 "$ERR")" = "{\"error\":\"signal: $description\",\"ok\":false,\"type\":\"end\"}" ]
    wait_for "the script's group to end" group_gone
    expect_none_left "$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'velmora-setup-*')"
  done <<'CASES'
TERM terminated
INT interrupt
HUP hangup
CASES
}

# Catches a signal caught for good: with no job running it ends the program
# as it would any other.
@test "without a job a stop signal ends the program by default" {
  start_setup
  wait_for "the window" shown
  kill -TERM "$PID"
  await_exit
  [ "$status" -eq 143 ]
}

#!/usr/bin/env bats
# The lifeline: under the setup program a script stops, rolling back as a
# stop signal makes it, once the program is gone; by hand (no lifeline, or
# one that names no open descriptor) nothing changes.

load helper
load faults

setup_file() {
  prepare_faults
}

# Catches a lifeline setting that changes a run it should leave alone (a
# watcher on standard input or output, on a closed descriptor, on text), and
# a watcher that outlives the run: every run prints exactly what a run
# without it prints, reads none of its standard input, and leaves no process.
@test "a run with a live lifeline or none prints the same and leaves nothing running" {
  local base value fifo="$BATS_TEST_TMPDIR/lifeline" writer
  run_install VELMORA_ONLY=all
  expect_status 0
  base=$output
  for value in "" x 9 0 1 2 -3 03 "3 "; do
    rm -rf "$HOME" && mkdir -p "$HOME"
    run_install VELMORA_ONLY=all VELMORA_LIFELINE="$value"
    expect_status 0
    [ "$output" = "$base" ] || { echo "lifeline '$value' changed the run" >&2; return 1; }
  done
  rm -rf "$HOME" && mkdir -p "$HOME"
  mkfifo "$fifo"
  sleep 600 >"$fifo" 3>&- &
  writer=$!
  # Standard input holds a line that the caller reads after the script.
  run bash -c 'set -m; "$@" 3<"$0" & p=$!; set +m; wait "$p"; s=$?; pgrep -g "$p" >&2 && s=99; read -r l; echo "$l"; exit "$s"' \
    "$fifo" env HOME="$HOME" TMPDIR="$WORK_TMP" PATH="$STUBS:$PATH" VELMORA_UI=1 VELMORA_TEST=1 \
    VELMORA_SRC="$SRC" VELMORA_ONLY=all VELMORA_LIFELINE=3 /bin/bash "$MAC" <<<"after"
  kill "$writer"
  expect_status 0
  [ "$output" = "$base"$'\n'"after" ]
  expect_clean
}

# Catches a watcher that only stops a script leading its own group: run in
# its caller's group, the script itself is stopped once the lifeline ends,
# and rolls back.
@test "a script in its caller's group stops when the lifeline ends" {
  local k
  for k in 3 9 17 25 33 41; do
    STOP_NO_GROUP=1 stop_run "$MAC" "$k" TERM lifeline
    echo "# kill point $k: status $STOP_STATUS"
    [ "$STOP_STATUS" -eq 143 ]
    [ -z "$(find "$WORK_TMP" -mindepth 1)" ]
    expect_old_or new
    expect_home_clean
  done
  STOP_NO_GROUP=1 stop_run "$UNINSTALL" 5 TERM lifeline
  [ "$STOP_STATUS" -eq 143 ]
  expect_old_or gone
  expect_home_clean
}

# Catches a stopped script that the end of the lifeline never continues (a
# job that hangs and keeps its lock), and a script that dies of SIGPIPE when
# its output has nobody to read it, before its rollback: the stopped script
# rolls back once the program is gone; with its output closed, an install
# fails and rolls back and a removal finishes. Either way nothing is left
# and the job's lock goes.
@test "a stopped script or one whose output is closed still rolls back" {
  local c script who k after want
  for c in "$MAC stopped 9 new 143" "$MAC stopped 25 new 143" "$UNINSTALL stopped 5 gone 143" \
    "$MAC output 9 new 1" "$MAC output 25 new 1" "$UNINSTALL output 5 gone 0"; do
    read -r script who k after want <<<"$c"
    stop_run "$script" "$k" TERM "$who"
    echo "# ${script##*/}, $who at $k: status $STOP_STATUS, lock $STOP_LOCK"
    [ "$STOP_STATUS" -eq "$want" ] || { echo "$STOP_OUTPUT" >&2; return 1; }
    [ -z "$(find "$WORK_TMP" -mindepth 1)" ]
    expect_old_or "$after"
    expect_home_clean
    [ "$STOP_LOCK" = free ]
  done
}

# Catches a helper that a script command leaves running (an application that
# open starts) holding the job's lock, so that every later job is refused:
# once the run has ended, the lock is free while the helper still runs.
@test "a helper left running by a script command does not hold the job's lock" {
  local pidfile="$BATS_TEST_TMPDIR/helper" helper
  run env HOME="$HOME" TMPDIR="$WORK_TMP" PATH="$STUBS:$PATH" STUB_LOG="$STUB_LOG" \
    STUB_OPEN_LINGER="$pidfile" VELMORA_SRC="$SRC" VELMORA_ONLY=gdocs \
    /bin/bash -c 'flock -n 4 && exec "$@"' _ /bin/bash "$MAC" </dev/null 4<"$HOME" 3>&-
  expect_status 0
  [ -n "$(calls open)" ]
  read -r helper <"$pidfile"
  kill -0 "$helper"
  flock -n "$HOME" true || { kill "$helper"; echo "the helper holds the lock" >&2; return 1; }
  kill "$helper"
}

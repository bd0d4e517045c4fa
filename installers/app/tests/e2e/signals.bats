#!/usr/bin/env bats
# The program under signals and beside other runs: a stop signal ends the job
# as the script's own interruption would and leaves nothing behind; two runs in
# one home folder never work at once; a parent that ignores SIGCHLD changes
# nothing. The stand-in scripts mark with files what they have reached, and the
# tests wait for those marks, never for a time.

# The stand-in scripts' texts expand when they run; each test sets up its own
# variables.
# shellcheck disable=SC2016,SC2030,SC2031

load helper

# A slow install that rolls back what it did when it is stopped. It writes its
# process group ($$: the script leads its own) to $GROUP and marks $STARTED
# once its work is under way. The work is an endless row of short commands, so
# that a signal that comes while bash starts one still finds the next.
SLOW='trap '\''rm -f "$HOME/partial"; echo "@@warn rolled back"; exit 130'\'' INT TERM HUP
echo "$$" >"$GROUP"
echo "@@step 1 1 word"
: >"$HOME/partial"
: >"$STARTED"
while :; do sleep 0.1; done'

# Marks $STARTED, then waits for $GATE and succeeds.
GATED=': >"$STARTED"
while [ ! -e "$GATE" ]; do sleep 0.05; done
echo @@done'

# A test that failed half-way leaves no program or script running.
teardown() {
  local p
  for p in ${PIDS:-}; do kill -KILL "$p" 2>/dev/null || true; done
  if [ -n "${GROUP:-}" ] && [ -s "$GROUP" ]; then kill -KILL -- "-$(cat "$GROUP")" 2>/dev/null || true; fi
  if [ -n "${GATE:-}" ]; then : >"$GATE"; fi
  expect_no_folders_left
}

# start_setup args...: the program in the background ($PID), as a shell with
# job control starts it: in a process group of its own that a test can signal
# as a terminal does, and with SIGINT not ignored. Standard output goes to
# $OUT. Descriptor 3 is bats' own and is closed for it.
start_setup() {
  set -m
  "$SETUP" "$@" >"$OUT" 2>"$OUT.err" 3>&- &
  PID=$!
  set +m
  PIDS="$PID"
}

# wait_for what command...: runs the command until it succeeds; fails after two
# minutes. A guard against a hang, not a measure of speed.
wait_for() {
  local what="$1" i
  shift
  for ((i = 0; i < 1200; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  printf 'gave up waiting for %s\n' "$what" >&2
  return 1
}

running() { kill -0 "$PID" 2>/dev/null; }
gone() { ! running; }

# The status of the background program once it has ended ($status), and its
# standard output as bats' run gives it ($output, $lines).
await_exit() {
  wait_for "the program to end" gone
  status=0
  wait "$PID" || status=$?
  PID=""
  output=$(cat "$OUT")
  mapfile -t lines <"$OUT"
}

# No process of the script's group is left alive (one that has ended but is
# not yet collected by its parent does not count).
group_gone() {
  local g
  g=$(cat "$GROUP")
  ! ps -e -o pgid=,stat= | awk -v g="$g" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# Catches a program killed on the spot (no "end" line, folders left, the script
# running on unsupervised), a wrong status for the calling shell, and a lost
# earlier install: for each signal, sent to the program alone or to its whole
# process group as a terminal sends Ctrl-C.
@test "a stop signal ends the job cleanly and then the program" {
  run_setup --install word --offline
  expect_status 0
  expect_installed word
  stand_in mac.sh "$SLOW"
  export GROUP="$BATS_TEST_TMPDIR/group" STARTED="$BATS_TEST_TMPDIR/started"
  OUT="$BATS_TEST_TMPDIR/out"
  local sig whom code description
  while read -r sig whom code description; do
    rm -f "$STARTED" "$GROUP"
    VELMORA_SCRIPTS="$SCRIPTS" start_setup --install word --offline
    wait_for "the script" test -e "$STARTED"
    if [ "$whom" = group ]; then kill -s "$sig" -- "-$PID"; else kill -s "$sig" "$PID"; fi
    await_exit
    expect_status "$code"
    # bash may add its own "Terminated" or "Hangup" line for the killed sleep.
    grep -qxF '{"text":"rolled back","type":"warn"}' <<<"$output"
    expect_end "{\"error\":\"signal: $description\",\"ok\":false,\"type\":\"end\"}"
    [ ! -e "$HOME/partial" ]
    wait_for "the script's group to end" group_gone
    [ -z "$(ls -A "$TMPDIR")" ]
    expect_installed word
  done <<'CASES'
INT alone 130 interrupt
TERM alone 143 terminated
HUP alone 129 hangup
INT group 130 interrupt
CASES
}

# Catches a program that waits for ever on a script that ignores the first
# signal: the second one ends the script's whole group at once.
@test "a second signal ends the script at once" {
  # The trap marks the first signal, and the script goes on working.
  stand_in mac-uninstall.sh 'trap '\'': >"$HOME/first"'\'' TERM
echo "$$" >"$GROUP"
: >"$STARTED"
while :; do sleep 0.1; done'
  export GROUP="$BATS_TEST_TMPDIR/group" STARTED="$BATS_TEST_TMPDIR/started"
  OUT="$BATS_TEST_TMPDIR/out"
  VELMORA_SCRIPTS="$SCRIPTS" start_setup --uninstall word
  wait_for "the script" test -e "$STARTED"
  kill -TERM "$PID"
  wait_for "the first signal to reach the script" test -e "$HOME/first"
  running
  kill -TERM "$PID"
  await_exit
  expect_status 143
  expect_end '{"error":"signal: terminated","ok":false,"type":"end"}'
  wait_for "the script's group to end" group_gone
}

# Catches two runs that work at once in one home folder, a refused run that
# stages or changes anything, and a lock that outlives a killed program (or is
# held by the script it leaves running).
@test "one job per home folder: the second run is refused at once" {
  stand_in mac.sh "$GATED"
  stand_in mac-uninstall.sh "$GATED"
  export STARTED="$BATS_TEST_TMPDIR/started" GATE="$BATS_TEST_TMPDIR/gate"
  local first="$BATS_TEST_TMPDIR/first" second="$BATS_TEST_TMPDIR/second"
  local refused="{\"error\":\"boshqa o‘rnatish yoki o‘chirish allaqachon ishlamoqda\",\"ok\":false,\"type\":\"end\"}"
  # Started together: whichever takes the lock runs, the other ends at once.
  VELMORA_SCRIPTS="$SCRIPTS" "$SETUP" --install word --offline >"$first" 3>&- &
  local a=$!
  VELMORA_SCRIPTS="$SCRIPTS" "$SETUP" --uninstall all >"$second" 3>&- &
  local b=$!
  PIDS="$a $b"
  wait_for "one of the two to end" eval '! kill -0 "$a" 2>/dev/null || ! kill -0 "$b" 2>/dev/null'
  local winner loser loserOut
  if kill -0 "$a" 2>/dev/null; then
    winner=$a loser=$b loserOut=$second
  else
    winner=$b loser=$a loserOut=$first
  fi
  status=0
  wait "$loser" || status=$?
  expect_status 1
  expect_same "$refused" "$(cat "$loserOut")" "the refused run's output"
  wait_for "the script of the other" test -e "$STARTED"
  # Only the running job's folders: the refused one staged nothing.
  local staged
  staged=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'velmora-setup-*' | wc -l)
  if [ "$winner" = "$a" ]; then expect_same 2 "$staged" "staged folders"; else expect_same 1 "$staged" "staged folders"; fi

  # A killed program takes its lock with it, although its script runs on.
  kill -KILL "$winner"
  wait "$winner" || true
  run_setup --uninstall word
  expect_status 0
  expect_end '{"ok":true,"type":"end"}'
  # The orphaned script ends once the gate opens; the killed program's folders
  # are this test's to remove.
  : >"$GATE"
  wait_for "the orphaned script" eval '! pgrep -f "$TMPDIR/velmora-setup-" >/dev/null'
  rm -rf "$TMPDIR"/velmora-setup-*
}

# Catches a wait that fails with ECHILD when the parent ignores SIGCHLD (the
# child is then reaped by the system unless the program restores the default).
@test "a parent that ignores SIGCHLD" {
  run --separate-stderr perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or die' "$SETUP" --install word --offline
  expect_status 0
  expect_end '{"ok":true,"type":"end"}'
  expect_installed word
}

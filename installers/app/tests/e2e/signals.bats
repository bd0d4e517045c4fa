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
  for p in ${PID:-} ${PIDS:-}; do kill -KILL "$p" 2>/dev/null || true; done
  if [ -n "${GROUP:-}" ] && [ -s "$GROUP" ]; then kill -KILL -- "-$(cat "$GROUP")" 2>/dev/null || true; fi
  if [ -n "${GATE:-}" ]; then : >"$GATE"; fi
  expect_no_folders_left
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
  local sig whom code description
  while read -r sig whom code description; do
    rm -f "$STARTED" "$GROUP"
    VELMORA_SCRIPTS="$SCRIPTS" start_setup --install word --offline
    wait_for "the script" test -e "$STARTED"
    if [ "$whom" = group ]; then kill -s "$sig" -- "-$PID"; else kill -s "$sig" "$PID"; fi
    await_exit "$OUT"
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

# Catches a stopped script (a debugger, a sampler, kill -STOP) that holds the
# passed-on signal pending for ever, and with it the job and the home folder's
# lock: the program continues the script's group after the signal. Stopped
# are the script alone or its whole group; the signals go to the program.
@test "a stopped script still takes the stop, and the next job is admitted" {
  stand_in mac.sh "$SLOW"
  stand_in mac-uninstall.sh 'echo @@done'
  export GROUP="$BATS_TEST_TMPDIR/group" STARTED="$BATS_TEST_TMPDIR/started"
  local sigs whom code description sig
  while IFS='|' read -r sigs whom code description; do
    rm -f "$STARTED" "$GROUP"
    VELMORA_SCRIPTS="$SCRIPTS" start_setup --install word --offline
    wait_for "the script" test -e "$STARTED"
    if [ "$whom" = group ]; then kill -STOP -- "-$(cat "$GROUP")"; else kill -STOP "$(cat "$GROUP")"; fi
    wait_for "the script to stop" eval '[[ "$(ps -o stat= -p "$(cat "$GROUP")")" == T* ]]'
    for sig in $sigs; do kill -s "$sig" "$PID"; done
    await_exit "$OUT"
    expect_status "$code"
    grep -qxF '{"text":"rolled back","type":"warn"}' <<<"$output"
    expect_end "{\"error\":\"signal: $description\",\"ok\":false,\"type\":\"end\"}"
    wait_for "the script's group to end" group_gone
    VELMORA_SCRIPTS="$SCRIPTS" run_setup --uninstall word
    expect_status 0
    expect_end '{"ok":true,"type":"end"}'
  done <<'CASES'
TERM|group|143|terminated
HUP|alone|129|hangup
HUP HUP|group|129|hangup
INT|alone|130|interrupt
CASES
}

# Catches an exit status that contradicts the end line: a stop that comes once
# the script has been waited for decides nothing, so the job's "ok":true stands
# and so does status 0. A helper outside the script's group (the runner ends
# the group) sends SIGTERM to the program the moment the script's pid is gone,
# which lands before, during or after the end line; every run must agree. The
# script ends only once the helper is out of its group.
@test "a stop after the script has ended changes neither the end line nor the status" {
  stand_in mac-uninstall.sh 'setsid bash -c '\'': >"$3.out"; while kill -0 "$1" 2>/dev/null; do :; done; kill -TERM "$2"; : >"$3"'\'' _ "$$" "$PPID" "$SENT" </dev/null >/dev/null 2>&1 3>&- 4>&- 5>&- &
until [ -e "$SENT.out" ]; do sleep 0.01; done
echo @@done'
  export SENT="$BATS_TEST_TMPDIR/sent"
  local i
  for ((i = 0; i < 10; i++)); do
    rm -f "$SENT" "$SENT.out"
    VELMORA_SCRIPTS="$SCRIPTS" start_setup --uninstall word
    wait_for "the helper's signal" test -e "$SENT"
    await_exit "$OUT"
    expect_status 0
    expect_same '{"type":"done"}' "${lines[0]}" "first line"
    expect_end '{"ok":true,"type":"end"}'
  done
}

# Catches a repeated signal that cuts the rollback short (a closed terminal's
# second HUP, a service manager's TERM to the group and then to the program, a
# quick second Ctrl-C), and a user who cannot force a stop: a SIGINT a second
# or more after the first signal ends the script's whole group at once.
@test "a repeated signal leaves the rollback be; a later Ctrl-C forces the stop" {
  # The trap counts the signals that reach the script, and it goes on working.
  stand_in mac-uninstall.sh 'trap '\''echo x >>"$HOME/got"'\'' TERM HUP INT
echo "$$" >"$GROUP"
: >"$STARTED"
while :; do sleep 0.1; done'
  export GROUP="$BATS_TEST_TMPDIR/group" STARTED="$BATS_TEST_TMPDIR/started"
  VELMORA_SCRIPTS="$SCRIPTS" start_setup --uninstall word
  wait_for "the script" test -e "$STARTED"
  kill -TERM "$PID"
  wait_for "the first signal to reach the script" test -s "$HOME/got"
  kill -HUP "$PID"
  kill -TERM -- "-$PID"
  kill -INT "$PID"
  # Nothing to wait for when nothing happens: half a second shows it.
  sleep 0.5
  running
  expect_same 1 "$(wc -l <"$HOME/got")" "signals that reached the script"
  sleep 0.6
  kill -INT "$PID"
  await_exit "$OUT"
  expect_status 143
  expect_end '{"error":"signal: terminated","ok":false,"type":"end"}'
  wait_for "the script's group to end" group_gone
}

# Catches a terminal closed during a job that cuts the script's rollback short
# (the shell's SIGHUP and the kernel's), a lost end line, and folders or
# entries left behind: the program run by an interactive shell in a pty whose
# master is then closed.
@test "a closed terminal lets the rollback finish" {
  command -v python3 >/dev/null || skip "needs python3"
  run_setup --install word --offline
  expect_status 0
  # A rollback that takes a while, in steps, as the real scripts' does.
  stand_in mac.sh 'trap '\''for i in 1 2 3 4 5; do sleep 0.2; done; rm -f "$HOME/partial"; echo "@@warn rolled back"; exit 129'\'' HUP INT TERM
echo "$$" >"$GROUP"
: >"$HOME/partial"
: >"$STARTED"
while :; do sleep 0.1; done'
  export GROUP="$BATS_TEST_TMPDIR/group" STARTED="$BATS_TEST_TMPDIR/started"
  # Typed at the prompt: a foreground job that notes its pid and becomes the
  # program.
  local cmd pidfile="$BATS_TEST_TMPDIR/pid"
  cmd="VELMORA_SCRIPTS='$SCRIPTS' sh -c 'echo \$\$ >\"\$0\"; exec \"\$@\"' '$pidfile' '$SETUP' --install word --offline >'$OUT' 2>'$ERR'"
  python3 - "$cmd" "$STARTED" <<'PY' 3>&-
import os, pty, select, sys, time
cmd, started = sys.argv[1], sys.argv[2]
pid, master = pty.fork()
if pid == 0:
    os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])
os.write(master, (cmd + "\n").encode())
deadline = time.monotonic() + 120
while not os.path.exists(started) and time.monotonic() < deadline:
    if select.select([master], [], [], 0.05)[0]:
        try:
            os.read(master, 4096)
        except OSError:
            break
os.close(master)  # the terminal goes away
os.waitpid(pid, 0)
PY
  wait_for "the end line" grep -q '"type":"end"}$' "$OUT"
  wait_for "the script's group to end" group_gone
  read_output "$OUT"
  grep -qxF '{"text":"rolled back","type":"warn"}' <<<"$output"
  expect_end '{"error":"signal: hangup","ok":false,"type":"end"}'
  [ ! -e "$HOME/partial" ]
  [ -s "$pidfile" ]
  wait_for "the program to end" eval '! kill -0 "$(cat "$pidfile")" 2>/dev/null'
  [ -z "$(ls -A "$TMPDIR")" ]
  expect_installed word
}

# Catches a job that runs beside what a killed program left running: its
# script keeps the job's lock, sees the program gone (the lifeline's end) and
# rolls back, and no second job starts until it has ended. The next job then
# finds the disk as the rollback left it, and the killed run's temporary
# folders removed.
@test "a killed program's script keeps the lock until it has ended" {
  stand_in mac.sh 'echo "$$" >"$GROUP"
: >"$HOME/partial"
: >"$STARTED"
read -r -u 3 _ || true
: >"$HOME/orphaned"
while [ ! -e "$GATE" ]; do sleep 0.05; done
rm -f "$HOME/partial"
exit 130'
  export GROUP="$BATS_TEST_TMPDIR/group" STARTED="$BATS_TEST_TMPDIR/started" GATE="$BATS_TEST_TMPDIR/gate"
  local refused="{\"error\":\"boshqa o‘rnatish yoki o‘chirish allaqachon ishlamoqda\",\"ok\":false,\"type\":\"end\"}"
  VELMORA_SCRIPTS="$SCRIPTS" start_setup --install word --offline
  wait_for "the script" test -e "$STARTED"
  kill -KILL "$PID"
  wait "$PID" || true
  PID=""
  # The script learns it at once, and the lock stays with it.
  wait_for "the script to see the program gone" test -e "$HOME/orphaned"
  local args
  for args in "--uninstall all" "--install word --offline"; do
    # shellcheck disable=SC2086 # the options are words
    run_setup $args
    expect_status 1
    expect_same "$refused" "$output" "the refused run's output ($args)"
  done
  [ -e "$HOME/partial" ]
  : >"$GATE"
  wait_for "the script's group to end" group_gone
  # The killed run's folders are still there; the next job removes them.
  [ -n "$(ls -A "$TMPDIR")" ]
  run_setup --uninstall all
  expect_status 0
  expect_end '{"ok":true,"type":"end"}'
  [ ! -e "$HOME/partial" ]
  expect_same "" "$(installed_ids)" "installed"
}

# Catches two runs that work at once in one home folder, and a refused run
# that stages or changes anything.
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

  : >"$GATE"
  wait "$winner"
}

# Catches a wait that fails with ECHILD when the parent ignores SIGCHLD (the
# child is then reaped by the system unless the program restores the default).
@test "a parent that ignores SIGCHLD" {
  run --separate-stderr perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or die' "$SETUP" --install word --offline
  expect_status 0
  expect_end '{"ok":true,"type":"end"}'
  expect_installed word
}

# Catches a Ctrl-C silently lost when the parent starts the program with the
# stop signals blocked: the program unblocks them at start.
@test "a parent that blocks the stop signals" {
  command -v perl >/dev/null || skip "needs perl"
  stand_in mac.sh "$SLOW"
  export GROUP="$BATS_TEST_TMPDIR/group" STARTED="$BATS_TEST_TMPDIR/started"
  set -m
  VELMORA_SCRIPTS="$SCRIPTS" perl -MPOSIX -e \
    'sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGINT, SIGTERM, SIGHUP)) or die; exec @ARGV or die' \
    "$SETUP" --install word --offline >"$OUT" 2>"$ERR" 3>&- &
  PID=$!
  set +m
  wait_for "the script" test -e "$STARTED"
  kill -INT "$PID"
  await_exit "$OUT"
  expect_status 130
  grep -qxF '{"text":"rolled back","type":"warn"}' <<<"$output"
  expect_end '{"error":"signal: interrupt","ok":false,"type":"end"}'
  wait_for "the script's group to end" group_gone
}

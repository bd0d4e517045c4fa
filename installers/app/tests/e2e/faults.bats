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

# Catches a relative TMPDIR whose paths begin with "-": bash took the script's
# path for an option and the job ended "exit status 2".
@test "a relative TMPDIR beginning with a dash works from the working folder" {
  local work="$BATS_TEST_TMPDIR/work"
  mkdir -p "$work/-tmp"
  cd "$work"
  TMPDIR=-tmp run_setup --install wordpress,gdocs --offline
  expect_status 0
  expect_end '{"ok":true,"type":"end"}'
  [ -z "$(ls -A "$work/-tmp")" ]
  [ -f "$DOCS/WordPress/velmora-wordpress.zip" ]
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

# Catches a tidy-up that removes what is not a dead run's own folder (a live
# run's, another user's, a link, a file, a look-alike name) or that leaves a
# killed run's folders for ever; both jobs tidy up.
@test "the next job removes dead runs' folders and nothing else" {
  local live="$TMPDIR/velmora-setup-55" job
  for job in "--uninstall word" "--install word --offline"; do
    mkdir -p "$TMPDIR/velmora-setup-99/sub" "$TMPDIR/velmora-setup-7" "$TMPDIR/velmora-setup-12x" \
      "$TMPDIR/velmora-setup-" "$BATS_TEST_TMPDIR/elsewhere" "$live"
    : >"$TMPDIR/velmora-setup-99/sub/payload.zip"
    : >"$TMPDIR/velmora-setup-8"
    : >"$BATS_TEST_TMPDIR/elsewhere/keep"
    ln -sfn "$BATS_TEST_TMPDIR/elsewhere" "$TMPDIR/velmora-setup-123"
    # Another user's (only root can make one; otherwise it is a look-alike
    # name).
    if [ "$(id -u)" = 0 ]; then
      chown nobody "$TMPDIR/velmora-setup-7"
    else
      mv "$TMPDIR/velmora-setup-7" "$TMPDIR/velmora-setup-7x"
      mkdir "$TMPDIR/velmora-setup-7"
    fi
    # A live run's folder: its lock is held.
    flock -x "$live" sleep 300 3>&- &
    local holder=$!
    live_locked() { ! flock -xn "$live" true; }
    wait_for "the live run's lock" live_locked
    # shellcheck disable=SC2086 # the options are words
    run_setup $job
    kill "$holder"
    wait "$holder" || true
    expect_status 0
    expect_end '{"ok":true,"type":"end"}'
    [ ! -e "$TMPDIR/velmora-setup-99" ]
    local kept
    for kept in "$live" "$TMPDIR/velmora-setup-12x" "$TMPDIR/velmora-setup-" "$TMPDIR/velmora-setup-7"; do
      [ -d "$kept" ]
    done
    [ -f "$TMPDIR/velmora-setup-8" ]
    [ -L "$TMPDIR/velmora-setup-123" ]
    [ -f "$BATS_TEST_TMPDIR/elsewhere/keep" ]
    rm -rf "$TMPDIR"/velmora-setup-*
  done
}

# Catches a job refused, or failed, because the lock cannot be taken for a
# reason other than another job: a home folder that its user may write and
# search but not list (mode 0311). Run as an unprivileged user: permissions do
# not stop root.
@test "a home that cannot be opened for reading is installed into unlocked" {
  command -v setpriv >/dev/null || skip "needs setpriv"
  [ "$(id -u)" = 0 ] || skip "needs root to run as another user"
  local user=nobody group
  group=$(id -gn "$user" 2>/dev/null) || skip "needs the user $user"
  setpriv --reuid="$user" --regid="$group" --clear-groups true 2>/dev/null || skip "cannot switch to $user here"
  # Below a folder that the user can reach (the test's own is private).
  local base
  base=$(mktemp -d /tmp/velmora-unreadable-home.XXXXXX)
  chmod 0755 "$base"
  mkdir -p "$base/home" "$base/tmp"
  chown "$user:$group" "$base/home" "$base/tmp"
  chmod 0311 "$base/home"
  run --separate-stderr setpriv --reuid="$user" --regid="$group" --clear-groups \
    env HOME="$base/home" TMPDIR="$base/tmp" "$SETUP" --install word --offline
  local home_mode
  home_mode=$(stat -c %a "$base/home")
  local left
  left=$(ls -A "$base/tmp")
  chmod 0755 "$base/home"
  local manifest="$base/home/Library/Containers/com.microsoft.Word/Data/Documents/wef/uz-tovra-gondel.xml"
  local same=0
  cmp -s "$PAYLOAD/manifest.xml" "$manifest" || same=1
  rm -rf "$base"
  expect_status 0
  expect_end '{"ok":true,"type":"end"}'
  expect_same 311 "$home_mode" "the home folder's mode"
  expect_same "" "$left" "temporary folders left"
  expect_same 0 "$same" "the manifest installed"
}

# Catches a stop during the fetch of the install script that waits for the
# fetch's 30 s time-out: a proxy on 127.0.0.1 that accepts and never answers.
@test "a stop during a download that never answers ends the job at once" {
  command -v python3 >/dev/null || skip "needs python3"
  local port_file="$BATS_TEST_TMPDIR/port" seen="$BATS_TEST_TMPDIR/connected"
  python3 - "$port_file" "$seen" <<'PY' 3>&- &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
s.settimeout(120)
try:
    while True:
        c, _ = s.accept()
        held.append(c)
        open(sys.argv[2], "w").close()
except OSError:
    pass
time.sleep(1)
PY
  local server=$!
  wait_for "the proxy's port" test -s "$port_file"
  local proxy
  proxy="http://127.0.0.1:$(cat "$port_file")"
  local out="$BATS_TEST_TMPDIR/out"
  set -m
  HTTPS_PROXY="$proxy" https_proxy="$proxy" HTTP_PROXY="$proxy" http_proxy="$proxy" \
    "$SETUP" --install word >"$out" 3>&- &
  local pid=$!
  set +m
  wait_for "the connection to the proxy" test -e "$seen"
  kill -INT "$pid"
  # A generous guard against a hang: the fetch's own time-out is 30 s.
  local i
  for ((i = 0; i < 400; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  local ended_early=0
  kill -0 "$pid" 2>/dev/null || ended_early=1
  status=0
  wait "$pid" || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  read_output "$out"
  expect_same 1 "$ended_early" "ended well before the fetch's time-out"
  expect_status 130
  expect_same 1 "${#lines[@]}" "number of lines"
  expect_end '{"error":"signal: interrupt","ok":false,"type":"end"}'
  [ -z "$(find "$HOME" -mindepth 1)" ]
}

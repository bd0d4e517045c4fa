#!/usr/bin/env bats
# The whole program in window mode, in a real window under a display server
# (ctest runs this file inside xvfb-run). The window is closed as a user closes
# it: wm_close sends the window manager's close request. Each test has a scratch
# HOME (with a blank in its path) holding Microsoft Word, and a scratch TMPDIR;
# the scripts run in test mode.
#
# VELMORA_SETUP: the built program; VELMORA_WM_CLOSE: the wm_close helper;
# VELMORA_BUILT_PAYLOAD: the payload folder the program embeds;
# VELMORA_SHOTS: where the screenshots are kept.

# shellcheck disable=SC2154 # stderr comes from bats' run --separate-stderr
# shellcheck disable=SC2030,SC2031 # status is await_exit's, read by tests and helpers alike
bats_require_minimum_version 1.5.0

SETUP="${VELMORA_SETUP:?run through ctest, or set VELMORA_SETUP to the built program}"
WM_CLOSE="${VELMORA_WM_CLOSE:?set VELMORA_WM_CLOSE to the wm_close helper}"
PAYLOAD="${VELMORA_BUILT_PAYLOAD:?set VELMORA_BUILT_PAYLOAD to the payload folder of the build}"
SHOTS="${VELMORA_SHOTS:?set VELMORA_SHOTS to a folder for the screenshots}"

load helper

setup() {
  scratch_home
  WEF="$HOME/Library/Containers/com.microsoft.Word/Data/Documents/wef"
  GATE=""
  mkdir -p "$SHOTS"
}

teardown() {
  # A test that failed half-way must not leave its program or script behind;
  # the job's folders then go with the killed program, unchecked.
  if [ -n "${GATE:-}" ]; then : >"$GATE"; fi
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then
    kill "$PID"
    wait "$PID" || true
    return 0
  fi
  local left
  left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'velmora-setup-*')
  if [ -n "$left" ]; then
    printf 'left behind:\n%s\n' "$left" >&2
    return 1
  fi
}

# Starts the program in window mode in the background ($PID). Descriptor 3 is
# closed for it, or bats would wait for it.
start_setup() {
  "$SETUP" >"$OUT" 2>"$ERR" 3>&- &
  PID=$!
}

ended() { grep -q '"type":"end"' "$ERR"; }

# Every line on standard error is one event object: window mode writes
# nothing but the debug copies of the events.
expect_only_events() {
  local line
  while IFS= read -r line; do
    if ! jq -e 'type == "object" and (.type | type) == "string"' <<<"$line" >/dev/null 2>&1; then
      printf 'not an event on standard error: %s\n' "$line" >&2
      return 1
    fi
  done <"$ERR"
}

# screenshot name: the window as it is now, kept as $SHOTS/name.png.
screenshot() {
  # shellcheck disable=SC2034 # WINDOW and SCREEN come with the geometry
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
  rm -f "$SHOTS/$1.png"
  scrot --overwrite -a "$X,$Y,$WIDTH,$HEIGHT" "$SHOTS/$1.png"
  [ -s "$SHOTS/$1.png" ]
}

@test "the window installs Word offline by itself and ends with 0 when the user closes it" {
  VELMORA_AUTORUN=offline VELMORA_DEBUG=1 start_setup
  wait_for "the window" shown
  # The page asks for its start data, detects, and starts the offline install
  # of what it pre-selects: Word alone, the only host found.
  wait_for "the end of the install" ended
  [ "$(head -n 1 "$ERR")" = '{"id":"word","n":1,"total":1,"type":"step"}' ]
  [ "$(tail -n 1 "$ERR")" = '{"ok":true,"type":"end"}' ]
  [ "$(grep -c '"type":"end"' "$ERR")" -eq 1 ]
  cmp "$PAYLOAD/manifest.xml" "$WEF/uz-tovra-gondel.xml"

  # Time for the page to show the end message; the picture is not checked here.
  sleep 2
  screenshot window-installed
  running

  "$WM_CLOSE" "$(window_id)"
  await_exit
  [ "$status" -eq 0 ]
  [ ! -s "$OUT" ]
  expect_only_events
  [ "$(tail -n 1 "$ERR")" = '{"ok":true,"type":"end"}' ]
}

# slow_script: an install script that starts, waits for the gate (or two
# minutes), and ends well; $SCRIPTS holds it, $STARTED appears once it runs.
slow_script() {
  SCRIPTS="$BATS_TEST_TMPDIR/scripts"
  STARTED="$BATS_TEST_TMPDIR/started"
  GATE="$BATS_TEST_TMPDIR/gate"
  mkdir -p "$SCRIPTS"
  cat >"$SCRIPTS/mac.sh" <<'EOF'
echo "@@step 1 1 word"
: >"$STARTED"
i=0
while [ ! -e "$GATE" ] && [ "$i" -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
echo "@@ok after the window"
echo "@@done"
EOF
}

# closed_during_a_job closer...: the window, closed by the command given with
# its X id while the slow script runs, goes at once; the program stays until
# the job's end, then ends with 0 having written nothing but the events (no X
# error, no toolkit warning). teardown checks that the job's folders are gone.
closed_during_a_job() {
  slow_script
  GATE="$GATE" STARTED="$STARTED" VELMORA_SCRIPTS="$SCRIPTS" VELMORA_AUTORUN=offline \
    VELMORA_DEBUG=1 start_setup
  wait_for "the script to start" test -e "$STARTED"

  "$@" "$(window_id)"
  wait_for "the window to go" hidden
  # The job is still waiting for the gate, and the program for the job.
  running
  [ "$(grep -c '"type":"end"' "$ERR")" -eq 0 ]

  : >"$GATE"
  await_exit
  [ "$status" -eq 0 ]
  [ ! -s "$OUT" ]
  expect_only_events
  grep -qx '{"text":"after the window","type":"ok"}' "$ERR"
  [ "$(tail -n 1 "$ERR")" = '{"ok":true,"type":"end"}' ]
}

@test "closing the window while a job runs: the window goes, the program stays until the job's end" {
  closed_during_a_job "$WM_CLOSE"
}

@test "a failed job still ends the program with 0 once the user closes the window" {
  # The install script fails: the page is told, the exit status is not.
  local scripts="$BATS_TEST_TMPDIR/scripts"
  mkdir -p "$scripts"
  printf 'echo "@@error broken on purpose"\nexit 3\n' >"$scripts/mac.sh"
  VELMORA_SCRIPTS="$scripts" VELMORA_AUTORUN=offline VELMORA_DEBUG=1 start_setup
  wait_for "the end of the install" ended
  [ "$(tail -n 1 "$ERR")" = '{"error":"broken on purpose","ok":false,"type":"end"}' ]
  wait_for "the window" shown
  "$WM_CLOSE" "$(window_id)"
  await_exit
  [ "$status" -eq 0 ]
  [ ! -s "$OUT" ]
}

@test "a window destroyed by another client ends the program with 0, writing nothing" {
  start_setup
  wait_for "the window" shown
  xdotool windowclose "$(window_id)"
  await_exit
  [ "$status" -eq 0 ]
  [ ! -s "$OUT" ]
  [ ! -s "$ERR" ]
}

@test "a window destroyed by another client during a job: the job runs to its end, then exit 0" {
  closed_during_a_job xdotool windowclose
}

@test "a damaged window module means no window: exit 0, nothing written" {
  # A copy of the program beside a truncated copy of its module.
  local dir="$BATS_TEST_TMPDIR/bin" module
  module="$(dirname "$SETUP")/libvelmora-window.so"
  mkdir -p "$dir"
  cp "$SETUP" "$dir/velmora-setup"
  head -c "$(($(stat -c %s "$module") / 2))" "$module" >"$dir/libvelmora-window.so"
  run --separate-stderr env VELMORA_AUTORUN=offline VELMORA_DEBUG=1 timeout 60 "$dir/velmora-setup"
  [ "$status" -eq 0 ]
  [ "$output" = "" ]
  [ "$stderr" = "" ]
  [ -z "$(ls -A "$TMPDIR")" ]
}

@test "without a display the program ends with 0 at once and writes nothing" {
  # Nothing but HOME tells the toolkit where its folders are.
  run --separate-stderr env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME \
    -u XDG_CONFIG_HOME -u XDG_DATA_HOME VELMORA_AUTORUN=offline VELMORA_DEBUG=1 \
    timeout 60 "$SETUP"
  [ "$status" -eq 0 ]
  [ "$output" = "" ]
  [ "$stderr" = "" ]
  # Nothing in HOME but the application folder made above, nothing in TMPDIR.
  [ "$(cd "$HOME" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./Applications ./Applications/Microsoft Word.app " ]
  [ -z "$(ls -A "$TMPDIR")" ]
}

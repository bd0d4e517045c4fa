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

WM_CLOSE="${VELMORA_WM_CLOSE:?set VELMORA_WM_CLOSE to the wm_close helper}"
PAYLOAD="${VELMORA_BUILT_PAYLOAD:?set VELMORA_BUILT_PAYLOAD to the payload folder of the build}"
SHOTS="${VELMORA_SHOTS:?set VELMORA_SHOTS to a folder for the screenshots}"

load helper

setup() {
  scratch_home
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
  expect_none_left "$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'velmora-setup-*')"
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
  VELMORA_AUTORUN=offline VELMORA_DEBUG=1 start_setup --same-group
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
    VELMORA_DEBUG=1 start_setup --same-group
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
  VELMORA_SCRIPTS="$scripts" VELMORA_AUTORUN=offline VELMORA_DEBUG=1 start_setup --same-group
  wait_for "the end of the install" ended
  [ "$(tail -n 1 "$ERR")" = '{"error":"broken on purpose","ok":false,"type":"end"}' ]
  wait_for "the window" shown
  "$WM_CLOSE" "$(window_id)"
  await_exit
  [ "$status" -eq 0 ]
  [ ! -s "$OUT" ]
}

@test "a window destroyed by another client ends the program with 0, writing nothing" {
  start_setup --same-group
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

@test "a lost X connection during a job (xkill) is a close: the job runs to its end, then exit 0" {
  closed_during_a_job xkill -id
}

# kill_web_process: kills the program's web process (SIGKILL, as the system's
# out-of-memory killer does); the window id it is given is not needed.
kill_web_process() {
  local c
  # shellcheck disable=SC2013 # the file holds pids separated by blanks
  for c in $(cat "/proc/$PID/task/"*/children); do
    if [ "$(cat "/proc/$c/comm")" = WebKitWebProces ]; then kill -KILL "$c"; fi
  done
}

@test "a web process that dies during a job closes the window: the job runs to its end, then exit 0" {
  closed_during_a_job kill_web_process
}

@test "after a window session with a job, HOME holds nothing new" {
  # As a desktop session starts it: only the runtime folder named.
  unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME MESA_SHADER_CACHE_DISABLE
  local before
  before=$(cd "$HOME" && find . | sort)
  VELMORA_AUTORUN=offline VELMORA_DEBUG=1 start_setup --same-group
  wait_for "the end of the install" ended
  sleep 1
  "$WM_CLOSE" "$(window_id)"
  await_exit
  [ "$status" -eq 0 ]
  # The install's own files go to the Documents and Library folders.
  [ "$(cd "$HOME" && find . | grep -v -e '^./Documents' -e '^./Library' | sort)" = "$before" ]
}

@test "a right or middle click on a row changes nothing: the next install has the user's selection" {
  # Word and Chrome found: both rows are picked; the stand-in notes the selection.
  mkdir -p "$HOME/Applications/Google Chrome.app"
  local scripts="$BATS_TEST_TMPDIR/scripts"
  mkdir -p "$scripts"
  # shellcheck disable=SC2016 # expanded by the stand-in script
  printf 'printf "%%s\\n" "$VELMORA_ONLY" >>"$SELECTED"\necho "@@done"\n' >"$scripts/mac.sh"
  SELECTED="$BATS_TEST_TMPDIR/selected" VELMORA_SCRIPTS="$scripts" VELMORA_DEBUG=1 start_setup --same-group
  wait_for "the window" shown
  sleep 2  # the page's first detection
  local id
  id=$(window_id)
  # Rows at 600 x 780: Word at 280, the browser at 338, WordPress at 396.
  xdotool mousemove --window "$id" 300 396 click 3
  xdotool key Escape
  xdotool mousemove --window "$id" 300 338 click 2
  xdotool mousemove --window "$id" 300 280 click 3
  xdotool key Escape
  sleep 0.5
  screenshot window-after-right-clicks
  # The offline card, with the primary button.
  xdotool mousemove --window "$id" 440 165 click 1
  wait_for "the end of the install" ended
  [ "$(cat "$BATS_TEST_TMPDIR/selected")" = "word,browser" ]
  "$WM_CLOSE" "$id"
  await_exit
  [ "$status" -eq 0 ]
}

# module_copy name: a copy of the program in a folder of its own, beside
# which the test puts the module as name ($DIR/libvelmora-window.so).
module_copy() {
  DIR="$BATS_TEST_TMPDIR/$1"
  MODULE="$(dirname "$SETUP")/libvelmora-window.so"
  mkdir -p "$DIR"
  cp "$SETUP" "$DIR/velmora-setup"
}

@test "a stripped window module gives the window" {
  module_copy stripped
  strip --strip-all -o "$DIR/libvelmora-window.so" "$MODULE"
  [ "$(stat -c %s "$DIR/libvelmora-window.so")" -lt "$(stat -c %s "$MODULE")" ]
  "$DIR/velmora-setup" >"$OUT" 2>"$ERR" 3>&- &
  PID=$!
  wait_for "the window" shown
  "$WM_CLOSE" "$(window_id)"
  await_exit
  [ "$status" -eq 0 ]
  [ ! -s "$OUT" ]
  [ ! -s "$ERR" ]
}

# zero_range file offset length: zeros over length bytes of file from offset,
# its size unchanged.
zero_range() {
  dd if=/dev/zero of="$1" bs=64K seek="$2" count="$3" iflag=count_bytes oflag=seek_bytes conv=notrunc status=none
}

@test "a missing, cut, damaged or unfit module means no window: exit 0, no hang, the reason only when debugging" {
  module_copy damaged
  local size module="$DIR/libvelmora-window.so"
  size=$(stat -c %s "$MODULE")
  # Where the module's segments and dynamic section lie and end, as the dynamic
  # loader maps them, and where its code and relocations are.
  local end=0 loads=() dynamic="" type offset filesz rest
  while read -r type offset _ _ filesz rest; do
    if [[ "$type" =~ ^[A-Z_]+$ && "$offset" == 0x* && "$filesz" == 0x* ]]; then
      if ((offset + filesz > end)); then end=$((offset + filesz)); fi
      if [ "$type" = LOAD ]; then loads+=("$((offset))"); fi
      if [ "$type" = DYNAMIC ]; then dynamic="$((offset)) $((filesz))"; fi
    fi
  done < <(readelf -lW "$MODULE")
  [ "$end" -gt 64 ] && [ "${#loads[@]}" -ge 2 ] && [ -n "$dynamic" ]
  local section text="" rela=""
  while read -r section _ _ offset filesz _; do
    case "$section" in
      .text) text="$((0x$offset)) $((0x$filesz))" ;;
      .rela.dyn) rela="$((0x$offset)) $((0x$filesz))" ;;
    esac
  done < <(readelf -SW "$MODULE" | sed -n 's/^ *\[ *[0-9]*\] //p')
  [ -n "$text" ] && [ -n "$rela" ]
  # The crash kills the trial child; under AddressSanitizer its own handler
  # reports the fault and exits with the status the sanitizer run sets.
  local crash="killed by signal "
  if [[ "${ASAN_OPTIONS:-}" == *exitcode=86* ]]; then crash="exit status 86: AddressSanitizer"; fi
  # kind, then the reason after "velmora-setup: no window: ". A zero-filled
  # tail is what an interrupted copy into a file made at full size leaves.
  local cases=(
    "missing|open $module: No such file or directory"
    "half|$module: segment "
    "last-byte|$module: segment "
    "fifo|$module: not a regular file"
    "folder|$module: not a regular file"
    "tail-from-second-segment|$module: dynamic section: empty"
    "tail-from-code-middle|$module: dynamic section: empty"
    "tail-from-last-segment|$module: dynamic section: empty"
    "tail-from-dynamic-section|$module: dynamic section: empty"
    "tail-from-dynamic-second-entry|$module: dynamic section: no "
    "dynamic-section-zeroed|$module: dynamic section: empty"
    "another-machine|$module: header: for machine 243, not this one"
    "code-zeroed|trial load of $module: $crash"
    "relocations-zeroed|trial load of $module: "
  )
  local c kind reason
  for c in "${cases[@]}"; do
    kind="${c%%|*}" reason="${c#*|}"
    rm -rf "$module"
    case "$kind" in
      missing) ;;
      half) head -c "$((end / 2))" "$MODULE" >"$module" ;;
      last-byte) head -c "$((end - 1))" "$MODULE" >"$module" ;;
      fifo) mkfifo "$module" ;;
      folder) mkdir "$module" ;;
      tail-from-*)
        case "$kind" in
          tail-from-second-segment) offset=${loads[1]} ;;
          tail-from-code-middle) offset=$((${text% *} + ${text#* } / 2)) ;;
          tail-from-last-segment) offset=${loads[-1]} ;;
          tail-from-dynamic-section) offset=${dynamic% *} ;;
          tail-from-dynamic-second-entry) offset=$((${dynamic% *} + 16)) ;;
        esac
        cp "$MODULE" "$module"
        truncate -s "$offset" "$module"
        truncate -s "$size" "$module"
        ;;
      dynamic-section-zeroed) cp "$MODULE" "$module" && zero_range "$module" "${dynamic% *}" "${dynamic#* }" ;;
      another-machine) cp "$MODULE" "$module" && printf '\363\000' | dd of="$module" bs=1 seek=18 conv=notrunc status=none ;;
      code-zeroed) cp "$MODULE" "$module" && zero_range "$module" "${text% *}" "${text#* }" ;;
      relocations-zeroed) cp "$MODULE" "$module" && zero_range "$module" "${rela% *}" "${rela#* }" ;;
    esac
    if [[ "$kind" != missing && "$kind" != half && "$kind" != last-byte && -f "$module" ]]; then
      [ "$(stat -c %s "$module")" -eq "$size" ]
    fi
    run --separate-stderr env VELMORA_AUTORUN=offline VELMORA_DEBUG=1 timeout 60 "$DIR/velmora-setup"
    echo "$kind: status $status: $stderr" >&2
    [ "$status" -eq 0 ]
    [ "$output" = "" ]
    [[ "$stderr" == "velmora-setup: no window: $reason"* ]]
    [ "$(wc -l <<<"$stderr")" -eq 1 ]
    run --separate-stderr env VELMORA_AUTORUN=offline timeout 60 "$DIR/velmora-setup"
    [ "$status" -eq 0 ]
    [ "$output" = "" ]
    [ "$stderr" = "" ]
    [ -z "$(ls -A "$TMPDIR")" ]
  done
}

@test "without a display the program ends with 0 at once and writes nothing" {
  # Nothing but HOME tells the toolkit where its folders are.
  # None named, or a Wayland server named that is not there.
  local wayland
  for wayland in "" wayland-velmora-none; do
    run --separate-stderr env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME \
      -u XDG_CONFIG_HOME -u XDG_DATA_HOME ${wayland:+WAYLAND_DISPLAY="$wayland"} \
      VELMORA_AUTORUN=offline VELMORA_DEBUG=1 timeout 60 "$SETUP"
    [ "$status" -eq 0 ]
    [ "$output" = "" ]
    [ "$stderr" = "" ]
    # Nothing in HOME but the application folder made above, nothing in TMPDIR.
    [ "$(cd "$HOME" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./Applications ./Applications/Microsoft Word.app " ]
    [ -z "$(ls -A "$TMPDIR")" ]
  done
}

@test "a display that nobody serves: no window, exit 0, and in debug mode the reason" {
  run --separate-stderr env -u WAYLAND_DISPLAY DISPLAY=:4242 VELMORA_AUTORUN=offline VELMORA_DEBUG=1 \
    timeout 60 "$SETUP"
  [ "$status" -eq 0 ]
  [ "$output" = "" ]
  [ "$stderr" = "velmora-setup: no window: gtk_init_check: cannot open the display (DISPLAY=:4242)" ]
  run --separate-stderr env -u WAYLAND_DISPLAY DISPLAY=:4242 timeout 60 "$SETUP"
  [ "$status" -eq 0 ]
  [ "$stderr" = "" ]
  [ -z "$(ls -A "$TMPDIR")" ]
}

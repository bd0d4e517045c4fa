# What the window-mode bats files share: a scratch home and temporary folder
# for each test, and waiting for the program in the background ($PID).
# shellcheck disable=SC2034 # OUT, ERR and status are read by the test files

# scratch_home: HOME (with a blank in its path) holding Microsoft Word, a
# scratch TMPDIR, and the scripts in test mode; $OUT and $ERR take the
# program's standard output and error.
scratch_home() {
  unset VELMORA_DEBUG VELMORA_LANG VELMORA_AUTORUN VELMORA_SCRIPTS VELMORA_PAYLOAD \
    VELMORA_SRC VELMORA_FALLBACK VELMORA_ONLY VELMORA_UI VELMORA_SCRIPT
  export HOME="$BATS_TEST_TMPDIR/home dir"
  export TMPDIR="$BATS_TEST_TMPDIR/tmp"
  # The web engine's caches and sockets stay in the scratch folder too.
  export XDG_RUNTIME_DIR="$TMPDIR" XDG_CACHE_HOME="$HOME/.cache" \
    XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  # The web engine's helper processes may outlive the program by a moment; a
  # shader cache they still write to would trouble the removal of the folder.
  export MESA_SHADER_CACHE_DISABLE=true
  export VELMORA_TEST=1
  OUT="$BATS_TEST_TMPDIR/stdout"
  ERR="$BATS_TEST_TMPDIR/stderr"
  PID=""
  mkdir -p "$HOME/Applications/Microsoft Word.app" "$TMPDIR"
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
  printf 'gave up waiting for %s\n--- stderr\n%s\n' "$what" "$(cat "$ERR")" >&2
  return 1
}

running() { kill -0 "$PID" 2>/dev/null; }
gone() { ! running; }
# The setup window's X id, when it is shown.
window_id() { xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n 1; }
shown() { [ -n "$(window_id)" ]; }
hidden() { ! shown; }

# The program's exit status once it has ended by itself ($status).
await_exit() {
  wait_for "the program to end" gone
  status=0
  wait "$PID" || status=$?
  PID=""
}

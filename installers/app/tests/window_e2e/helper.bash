# What the window-mode bats files share: the program ($SETUP), a scratch home
# and temporary folder for each test, and waiting for the program in the
# background ($PID); the waiting and the scratch environment are those of
# ../common.bash.
# shellcheck disable=SC2034 # SETUP, OUT, ERR and status are read by the test files

load ../common

SETUP="${VELMORA_SETUP:?run through ctest, or set VELMORA_SETUP to the built program}"

# scratch_home: HOME (with a blank in its path) holding Microsoft Word, a
# scratch TMPDIR, and the scripts in test mode; $OUT and $ERR take the
# program's standard output and error.
scratch_home() {
  scratch_env
  export TMPDIR="$WORK_TMP"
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
  mkdir -p "$HOME/Applications/Microsoft Word.app"
}

# The setup window's X id, when it is shown.
window_id() { xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n 1; }
shown() { [ -n "$(window_id)" ]; }
hidden() { ! shown; }

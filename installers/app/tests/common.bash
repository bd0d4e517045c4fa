# What the bats files of every test folder (e2e, scripts, window_e2e) share: a
# scratch home and environment for each test, what an installed component
# must hold, and waiting for a program started in the background. Each
# folder's helper.bash loads this file and adds what is its own.
#
# The names set here are read by the bats files (SC2034); output, lines,
# status and stderr come from bats' run (SC2154).
# shellcheck shell=bats disable=SC2034,SC2154

ALL_IDS="word browser wordpress gdocs adobe"
# The stand-in commands that a test puts first on PATH: each folder has its
# own bin/, as the program's tests need only a curl that cannot connect and
# the scripts' tests a whole macOS.
STUBS="$BATS_TEST_DIRNAME/bin"

# scratch_env: the test's own HOME (with a blank in its path) and temporary
# folder ($WORK_TMP), both made, and every variable that steers the program,
# the scripts or their requests (VELMORA_*, the proxies) unset. $DOCS and $WEF
# are where the components go.
scratch_env() {
  unset VELMORA_AUTORUN VELMORA_DEBUG VELMORA_FALLBACK VELMORA_LANG VELMORA_LIFELINE \
    VELMORA_ONLY VELMORA_PAYLOAD VELMORA_SCRIPT VELMORA_SCRIPTS VELMORA_SRC VELMORA_TEST \
    VELMORA_UI HTTP_PROXY http_proxy HTTPS_PROXY https_proxy NO_PROXY no_proxy \
    ALL_PROXY all_proxy
  export HOME="$BATS_TEST_TMPDIR/home dir"
  WORK_TMP="$BATS_TEST_TMPDIR/tmp"
  DOCS="$HOME/Documents/Velmora"
  WEF="$HOME/Library/Containers/com.microsoft.Word/Data/Documents/wef"
  mkdir -p "$HOME" "$WORK_TMP"
}

expect_status() {
  if [ "$status" -ne "$1" ]; then
    printf 'status %s, want %s\n--- stdout\n%s\n' "$status" "$1" "$output" >&2
    # Only run --separate-stderr keeps standard error apart.
    if [ -n "${stderr+set}" ]; then printf -- '--- stderr\n%s\n' "$stderr" >&2; fi
    return 1
  fi
}

# expect_none_left listing: the listing of what a run left behind is empty.
expect_none_left() {
  if [ -n "$1" ]; then
    printf 'left behind:\n%s\n' "$1" >&2
    return 1
  fi
}

# The file that detection reads back for a component.
marker() {
  case "$1" in
    word) printf '%s' "$WEF/uz-tovra-gondel.xml" ;;
    browser) printf '%s' "$DOCS/Browser/Chrome-Edge/manifest.json" ;;
    wordpress) printf '%s' "$DOCS/WordPress/velmora-wordpress.zip" ;;
    gdocs) printf '%s' "$DOCS/Google Docs/Code.gs" ;;
    adobe) printf '%s' "$DOCS/Adobe/velmora-adobe-uxp.ccx" ;;
    batch) printf '%s' "$DOCS/Batch/velmora-batch.mjs" ;;
  esac
}

# expect_installed id: what the component's step leaves is byte for byte that
# of the payload it was installed from, $PAYLOAD_SOURCE (archives that are
# unpacked compared with a separate unpacking), and detection finds its
# marker.
expect_installed() {
  local ref="$BATS_TEST_TMPDIR/ref-$1"
  rm -rf "$ref"
  [ -e "$(marker "$1")" ] || { echo "$1: no $(marker "$1")" >&2; return 1; }
  case "$1" in
    word)
      cmp "$PAYLOAD_SOURCE/manifest.xml" "$WEF/uz-tovra-gondel.xml"
      ;;
    browser)
      mkdir -p "$ref/Chrome-Edge"
      unzip -q "$PAYLOAD_SOURCE/velmora-chrome.zip" -d "$ref/Chrome-Edge"
      cp "$PAYLOAD_SOURCE/velmora-firefox.zip" "$ref/velmora-firefox.zip"
      cp "$PAYLOAD_SOURCE/howto-browser.txt" "$ref/README.txt"
      diff -r "$ref" "$DOCS/Browser"
      ;;
    wordpress)
      cmp "$PAYLOAD_SOURCE/velmora-wordpress.zip" "$DOCS/WordPress/velmora-wordpress.zip"
      cmp "$PAYLOAD_SOURCE/howto-wordpress.txt" "$DOCS/WordPress/README.txt"
      ;;
    gdocs)
      mkdir -p "$ref"
      unzip -q "$PAYLOAD_SOURCE/velmora-gdocs.zip" -d "$ref"
      cp "$PAYLOAD_SOURCE/howto-gdocs.txt" "$ref/README.txt"
      diff -r "$ref" "$DOCS/Google Docs"
      ;;
    adobe)
      local f
      for f in velmora-adobe-uxp.ccx velmora-adobe-cep.zip; do
        cmp "$PAYLOAD_SOURCE/$f" "$DOCS/Adobe/$f"
      done
      cmp "$PAYLOAD_SOURCE/howto-adobe.txt" "$DOCS/Adobe/README.txt"
      ;;
  esac
}

# wait_for what command...: runs the command until it succeeds; fails after two
# minutes, with the program's standard error when it is kept in $ERR. A guard
# against a hang, not a measure of speed.
wait_for() {
  local what="$1" i
  shift
  for ((i = 0; i < 1200; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  printf 'gave up waiting for %s\n' "$what" >&2
  if [ -n "${ERR:-}" ] && [ -f "$ERR" ]; then printf -- '--- stderr\n%s\n' "$(cat "$ERR")" >&2; fi
  return 1
}

# start_setup [--same-group] args...: the program ($SETUP) in the background
# ($PID), as a shell with job control starts it: in a process group of its own
# that a test can signal as a terminal does, and with SIGINT not ignored. With
# --same-group, as a script's plain background command instead: in the test's
# own process group. Standard output goes to $OUT, standard error to $ERR.
# Descriptor 3 is bats' own and is closed for it, or bats would wait for it.
start_setup() {
  local own_group=1
  if [ "${1:-}" = --same-group ]; then
    own_group=""
    shift
  fi
  if [ -n "$own_group" ]; then set -m; fi
  "$SETUP" "$@" >"$OUT" 2>"$ERR" 3>&- &
  PID=$!
  set +m
}

# The program started in the background ($PID) is still running, or has ended.
running() { kill -0 "$PID" 2>/dev/null; }
gone() { ! running; }

# await_exit [file]: the status of the background program once it has ended
# by itself ($status); with a file (its standard output), that file's text as
# bats' run gives it ($output, $lines).
await_exit() {
  wait_for "the program to end" gone
  status=0
  wait "$PID" || status=$?
  PID=""
  if [ -n "${1:-}" ]; then read_output "$1"; fi
}

# read_output file: the file's text as bats' run gives a command's output
# ($output, $lines).
read_output() {
  output=$(cat "$1")
  mapfile -t lines <"$1"
}

# group_runs pgid: a process of the group is still running (one that has
# ended but is not yet collected by its parent does not count).
group_runs() {
  ps -e -o pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# No process of the script's group (its leader's pid is in the file $GROUP)
# is left running.
group_gone() {
  ! group_runs "$(cat "$GROUP")"
}

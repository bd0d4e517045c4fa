# Shared setup of the install and uninstall script tests, loaded by every bats
# file. Each test gets a scratch HOME with a blank in its path and a scratch
# folder that each run has as its TMPDIR (see ../common.bash), the stand-in
# macOS commands of bin/ first on PATH, and its own copy of the payload in
# $SRC that it may alter.
#
# PAYLOAD names the built payload folder (set by ctest); without it a small
# payload with the same file names is made for the run.
#
# The names set here are read by the bats files (SC2034); output, lines and
# status come from bats's run (SC2154).
# shellcheck shell=bats disable=SC2034,SC2154

load ../common

EMBED="$BATS_TEST_DIRNAME/../../embed"
MAC="$EMBED/mac.sh"
UNINSTALL="$EMBED/mac-uninstall.sh"
SITE_URL="https://velmora.uz"
PAYLOAD_FILES="howto-adobe.txt howto-browser.txt howto-gdocs.txt howto-wordpress.txt manifest.xml
  velmora-adobe-cep.zip velmora-adobe-uxp.ccx velmora-chrome.zip velmora-firefox.zip
  velmora-gdocs.zip velmora-wordpress.zip"

setup() {
  scratch_env
  STUB_LOG="$BATS_TEST_TMPDIR/calls.log"
  SRC="$BATS_TEST_TMPDIR/payload"
  OFFICE_DIR="$HOME/Library/Group Containers/UBF8T346G9.Office"
  STARTUP="$OFFICE_DIR/User Content/Startup/Word"
  : >"$STUB_LOG"
  payload_source
  mkdir "$SRC"
  local f
  for f in $PAYLOAD_FILES; do cp "$PAYLOAD_SOURCE/$f" "$SRC/$f"; done
}

# Sets PAYLOAD_SOURCE to the built payload, or to a small one made once per file.
payload_source() {
  if [ -n "${PAYLOAD:-}" ]; then
    if [ ! -f "$PAYLOAD/manifest.xml" ]; then
      echo "no payload in $PAYLOAD: build the target velmora_payload first" >&2
      return 1
    fi
    PAYLOAD_SOURCE="$PAYLOAD"
    return 0
  fi
  PAYLOAD_SOURCE="$BATS_FILE_TMPDIR/payload"
  if [ ! -f "$PAYLOAD_SOURCE/manifest.xml" ]; then make_payload "$PAYLOAD_SOURCE"; fi
}

# make_payload folder: the eleven component files, as small as they can be.
make_payload() {
  local d=$1 w="$BATS_FILE_TMPDIR/make"
  rm -rf "$w"
  mkdir -p "$d" "$w/chrome" "$w/firefox" "$w/wp/velmora" "$w/gdocs" "$w/uxp" "$w/cep/CSXS"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<OfficeApp xsi:type="TaskPaneApp">\n</OfficeApp>\n' >"$d/manifest.xml"
  printf '{"manifest_version": 3, "name": "Velmora"}\n' | tee "$w/chrome/manifest.json" >"$w/firefox/manifest.json"
  printf 'chrome.runtime;\n' >"$w/chrome/background.js"
  printf '<?php\n' >"$w/wp/velmora/velmora.php"
  for f in Code.gs Core.gs Api.gs Log.gs Sidebar.html appsscript.json; do printf '// %s\n' "$f" >"$w/gdocs/$f"; done
  printf '{"id": "com.quembrot.velmora"}\n' >"$w/uxp/manifest.json"
  printf '<ExtensionManifest/>\n' >"$w/cep/CSXS/manifest.xml"
  (cd "$w/chrome" && zip -qrX "$d/velmora-chrome.zip" .)
  (cd "$w/firefox" && zip -qrX "$d/velmora-firefox.zip" .)
  (cd "$w/wp" && zip -qrX "$d/velmora-wordpress.zip" .)
  (cd "$w/gdocs" && zip -qrX "$d/velmora-gdocs.zip" .)
  (cd "$w/uxp" && zip -qrX "$d/velmora-adobe-uxp.ccx" .)
  (cd "$w/cep" && zip -qrX "$d/velmora-adobe-cep.zip" .)
  for f in browser wordpress gdocs adobe; do
    printf "Velmora — %s\n=========\n\nO‘rnatish yo’riqnomasi.\n" "$f" >"$d/howto-$f.txt"
  done
  rm -rf "$w"
}

# run_install [NAME=value...]: the install script in UI and test mode, offline
# from $SRC; the settings given override these (NAME= unsets one).
run_install() {
  run env HOME="$HOME" TMPDIR="$WORK_TMP" PATH="$STUBS:$PATH" STUB_LOG="$STUB_LOG" \
    VELMORA_UI=1 VELMORA_TEST=1 VELMORA_SRC="$SRC" "$@" /bin/bash "$MAC" </dev/null
}

# run_uninstall [NAME=value...]: the uninstall script in UI and test mode.
run_uninstall() {
  run env HOME="$HOME" TMPDIR="$WORK_TMP" PATH="$STUBS:$PATH" STUB_LOG="$STUB_LOG" \
    VELMORA_UI=1 VELMORA_TEST=1 "$@" /bin/bash "$UNINSTALL" </dev/null
}

# progress "kinds": the output lines that begin with "@@" and one of the
# kinds, separated by blanks (every "@@" line when kinds is empty).
progress() {
  local line k
  for line in "${lines[@]}"; do
    case "$line" in @@*) ;; *) continue ;; esac
    if [ -z "$1" ]; then
      printf '%s\n' "$line"
      continue
    fi
    for k in $1; do
      case "$line" in "@@$k" | "@@$k "*) printf '%s\n' "$line" ;; esac
    done
  done
}

# expect_progress "kinds" line...: the progress lines of those kinds are
# exactly the lines given.
expect_progress() {
  local kinds=$1 want got
  shift
  want=$(printf '%s\n' "$@")
  got=$(progress "$kinds")
  if [ "$got" != "$want" ]; then
    printf 'progress lines (%s) differ\n--- want\n%s\n--- got\n%s\n--- output\n%s\n' \
      "$kinds" "$want" "$got" "$output" >&2
    return 1
  fi
}

# expect_line text: the output holds that exact line.
expect_line() {
  local line
  for line in "${lines[@]}"; do
    if [ "$line" = "$1" ]; then return 0; fi
  done
  printf 'no line %q in output:\n%s\n' "$1" "$output" >&2
  return 1
}

# The work folder is gone, and no ".part" file nor any folder being
# assembled or moved aside is left anywhere.
expect_clean() {
  expect_none_left "$(find "$WORK_TMP" -mindepth 1; home_leftovers)"
}

# The temporary entries of either script left anywhere in the home: a ".part"
# file, a folder being assembled or one moved aside.
home_leftovers() {
  find "$HOME" -name '*.part' -o -name '*.part.*' -o -name '.velmora-*'
}

# Lists a folder's entries with their contents' checksums, to tell whether a
# failed run changed it.
snapshot() {
  (cd "$1" && find . -type f -exec md5sum {} + | sort)
}

# script_function name script: the text of one function of a script, to be
# run on its own with eval (the scripts run main when sourced).
script_function() {
  awk -v n="$1" '$0 == n "() {" { p = 1 } p { print } p && $0 == "}" { exit }' "$2"
}

# calls name: the recorded calls of one stand-in command.
calls() {
  grep "^$1 " "$STUB_LOG" || true
}

# Folders mounted or made read-only and files made immutable by a test, a
# scratch folder of its own for runs as another user, and the test's web
# server; teardown puts them back, removes it and stops the server.
SERVER_PID=""
USER_DIR=""
MOUNTS=()
LOCKED_DIRS=()
LOCKED_FILES=()

teardown() {
  local i
  # A locked file may have moved with its folder: everything in the home
  # is unlocked.
  if [ "${#LOCKED_FILES[@]}" -gt 0 ]; then chattr -R -i "$HOME" 2>/dev/null || true; fi
  if [ -n "${USER_DIR:-}" ]; then rm -rf "$USER_DIR"; fi
  if [ -n "${SERVER_PID:-}" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount "${MOUNTS[$i]}" 2>/dev/null || umount -l "${MOUNTS[$i]}"; done
  for i in "${LOCKED_DIRS[@]}"; do chmod -R u+w "$i"; done
  MOUNTS=()
  LOCKED_DIRS=()
  LOCKED_FILES=()
}

# immutable file: the file can be neither changed nor unlinked (as a file
# locked in the Finder); skipped where chattr is not allowed.
immutable() {
  chattr +i "$1" 2>/dev/null || skip "chattr +i is not allowed here"
  LOCKED_FILES+=("$1")
}

# mount_tmpfs folder size: a small file system of its own at the folder;
# the test is skipped where mounting is not allowed.
mount_tmpfs() {
  mkdir -p "$1"
  mount -t tmpfs -o "size=$2,mode=0755" velmora-test "$1" 2>/dev/null ||
    skip "mounting a file system is not allowed here"
  MOUNTS+=("$1")
}

# fill folder bytes: fills the folder's file system up to the given number
# of bytes left free.
fill() {
  dd if=/dev/zero of="$1/.filler" bs=4096 2>/dev/null || true
  truncate -s "-$2" "$1/.filler"
}

# read_only folder: nothing in the folder can be changed any more: a
# read-only bind mount as root (whom permissions do not stop), else the
# permissions; skipped where neither is possible.
read_only() {
  if [ "$(id -u)" -ne 0 ]; then
    chmod -R a-w "$1"
    LOCKED_DIRS+=("$1")
    return 0
  fi
  mount --bind "$1" "$1" 2>/dev/null || skip "mounting a file system is not allowed here"
  MOUNTS+=("$1")
  mount -o remount,bind,ro "$1" 2>/dev/null || skip "read-only mounts are not allowed here"
}

# detected id: the setup program's detection (when the build gave its path)
# reports the component installed; otherwise the marker file it reads.
detected() {
  if [ -n "${VELMORA_SETUP:-}" ]; then
    HOME="$HOME" "$VELMORA_SETUP" --detect |
      jq -e --arg id "$1" '.[] | select(.id == $id) | .installed' >/dev/null
  else
    [ -e "$(marker "$1")" ]
  fi
}

# start_slow_server name rate [file]: a web server on 127.0.0.1 whose answer
# for "/downloads/<name>" comes at that many bytes a second (0: a header and
# then nothing); sets SERVER_URL.
start_slow_server() {
  local port_file="$BATS_TEST_TMPDIR/port"
  python3 "$BATS_TEST_DIRNAME/stall_server.py" "$port_file" "$@" 3>&- &
  SERVER_PID=$!
  wait_for "the web server's port" test -s "$port_file"
  SERVER_URL="http://127.0.0.1:$(cat "$port_file")"
}

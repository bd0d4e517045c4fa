# Shared setup of the end-to-end tests, loaded by every bats file: the built
# program ($VELMORA_SETUP, set by ctest) run with a scratch HOME (with a blank
# in its path) and TMPDIR, in test mode (the scripts then leave Word, the Finder
# and Creative Cloud alone), and no VELMORA_ setting inherited.
#
# VELMORA_BUILT_PAYLOAD names the payload folder the program embeds.
#
# The constants are for the bats files; status, output, lines and stderr come
# from bats' run.
# shellcheck disable=SC2034,SC2154

bats_require_minimum_version 1.5.0

SETUP="${VELMORA_SETUP:?run through ctest, or set VELMORA_SETUP to the built program}"
PAYLOAD="${VELMORA_BUILT_PAYLOAD:?set VELMORA_BUILT_PAYLOAD to the payload folder of the build}"
STUBS="$BATS_TEST_DIRNAME/bin"
ALL_IDS="word browser wordpress gdocs adobe"
NOT_FETCHED="o‘rnatuvchi ichidagi nusxa"

setup() {
  # No display: a run without arguments finds no window to open and ends.
  unset DISPLAY WAYLAND_DISPLAY
  unset VELMORA_DEBUG VELMORA_LANG VELMORA_AUTORUN VELMORA_SCRIPTS VELMORA_PAYLOAD \
    VELMORA_SRC VELMORA_FALLBACK VELMORA_ONLY VELMORA_UI VELMORA_SCRIPT
  export HOME="$BATS_TEST_TMPDIR/home dir"
  export TMPDIR="$BATS_TEST_TMPDIR/tmp"
  export VELMORA_TEST=1
  DOCS="$HOME/Documents/Velmora"
  WEF="$HOME/Library/Containers/com.microsoft.Word/Data/Documents/wef"
  mkdir -p "$HOME" "$TMPDIR"
  umask 022
}

# Every job, successful or not, leaves none of its folders behind.
teardown() {
  expect_no_folders_left
}

expect_no_folders_left() {
  if [ -d "$TMPDIR" ]; then
    local left
    left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'velmora-setup-*')
    if [ -n "$left" ]; then
      printf 'left behind:\n%s\n' "$left" >&2
      return 1
    fi
  fi
}

# The payload files that staging copies, in byte order.
payload_names() {
  local f
  for f in "$PAYLOAD"/*; do
    f=${f##*/}
    if [ "$f" != README.md ]; then printf '%s\n' "$f"; fi
  done | LC_ALL=C sort
}

# run_setup args...: the program, standard output and error apart ($output,
# $stderr), its status in $status.
run_setup() {
  run --separate-stderr "$SETUP" "$@"
}

expect_status() {
  if [ "$status" -ne "$1" ]; then
    printf 'status %s, want %s\n--- stdout\n%s\n--- stderr\n%s\n' "$status" "$1" "$output" "$stderr" >&2
    return 1
  fi
}

# expect_same want got what: the two texts are equal.
expect_same() {
  if [ "$1" != "$2" ]; then
    printf '%s differs\n--- want\n%s\n--- got\n%s\n' "$3" "$1" "$2" >&2
    return 1
  fi
}

# The values of one key over the event lines, one a line ("" for a line
# without it); fails when a line is not one JSON object.
events() {
  printf '%s\n' "$output" | jq -r "$1 // \"\""
}

# The event lines end with exactly one "end" line; $1 is what it must say.
expect_end() {
  local ends
  ends=$(printf '%s\n' "$output" | grep -c '"type":"end"}$' || true)
  expect_same 1 "$ends" "number of end lines"
  expect_same "$1" "${lines[${#lines[@]} - 1]}" "last line"
}

# The ids that --detect reports as installed, separated by blanks.
installed_ids() {
  "$SETUP" --detect | jq -r '[.[] | select(.installed) | .id] | join(" ")'
}

# expect_installed id: what the component's step leaves is byte for byte the
# embedded payload's (archives compared with a separate unpacking).
expect_installed() {
  local ref="$BATS_TEST_TMPDIR/ref-$1"
  rm -rf "$ref"
  case "$1" in
    word)
      cmp "$PAYLOAD/manifest.xml" "$WEF/uz-tovra-gondel.xml"
      ;;
    browser)
      mkdir -p "$ref/Chrome-Edge"
      unzip -q "$PAYLOAD/velmora-chrome.zip" -d "$ref/Chrome-Edge"
      cp "$PAYLOAD/velmora-firefox.zip" "$ref/velmora-firefox.zip"
      cp "$PAYLOAD/howto-browser.txt" "$ref/README.txt"
      diff -r "$ref" "$DOCS/Browser"
      ;;
    wordpress)
      cmp "$PAYLOAD/velmora-wordpress.zip" "$DOCS/WordPress/velmora-wordpress.zip"
      cmp "$PAYLOAD/howto-wordpress.txt" "$DOCS/WordPress/README.txt"
      ;;
    gdocs)
      mkdir -p "$ref"
      unzip -q "$PAYLOAD/velmora-gdocs.zip" -d "$ref"
      cp "$PAYLOAD/howto-gdocs.txt" "$ref/README.txt"
      diff -r "$ref" "$DOCS/Google Docs"
      ;;
    adobe)
      cmp "$PAYLOAD/velmora-adobe-uxp.ccx" "$DOCS/Adobe/velmora-adobe-uxp.ccx"
      cmp "$PAYLOAD/velmora-adobe-cep.zip" "$DOCS/Adobe/velmora-adobe-cep.zip"
      cmp "$PAYLOAD/howto-adobe.txt" "$DOCS/Adobe/README.txt"
      ;;
  esac
}

# stand_in name text: an override script folder ($SCRIPTS) whose script of that
# name is text.
stand_in() {
  SCRIPTS="$BATS_TEST_TMPDIR/scripts"
  mkdir -p "$SCRIPTS"
  printf '%s\n' "$2" >"$SCRIPTS/$1"
}

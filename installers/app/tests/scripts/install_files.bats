#!/usr/bin/env bats
# What the install script leaves on disk: each component's files byte for byte
# as the payload holds them, where detection reads them back, and what a
# second run replaces or keeps.

load helper

# Catches a step that writes the wrong file, a wrong name or place, or an
# archive unpacked into a sub-folder; ditto failing must not matter, unzip
# takes over.
@test "each step leaves the payload's files where detection finds them" {
  local ditto
  for ditto in works fail; do
    rm -rf "$HOME" && mkdir -p "$HOME"
    run_install VELMORA_ONLY=all STUB_DITTO="$ditto"
    expect_status 0
    local id
    for id in $ALL_IDS; do expect_installed "$id"; done
    expect_clean
    [ ! -e "$DOCS/Adobe/.upia" ]
    [ ! -e "$DOCS/Batch" ]
  done
}

# Catches wrong result texts or paths in the "ok" lines of a full run.
@test "a full run reports each result with its path" {
  run_install VELMORA_ONLY=all
  expect_status 0
  expect_progress "ok done" \
    "@@ok $WEF/uz-tovra-gondel.xml" \
    "@@ok $DOCS/Browser/Chrome-Edge  (chrome://extensions → Load unpacked)" \
    "@@ok Do‘konlarda hali e’lon qilinmagan: README.txt ga qarang" \
    "@@ok $DOCS/WordPress/velmora-wordpress.zip  (Plugins → Add New → Upload Plugin)" \
    "@@ok $DOCS/Google Docs  (Extensions → Apps Script)" \
    "@@ok $DOCS/Adobe/velmora-adobe-uxp.ccx" \
    "@@ok velmora-adobe-uxp.ccx: ikki marta bosing (Creative Cloud kerak)" \
    "@@done"
  # Test mode never addresses Word, the Finder or Creative Cloud.
  [ -z "$(calls osascript)" ]
  [ -z "$(calls pgrep)" ]
  [ -z "$(calls open)" ]
}

# Catches a reinstall that keeps stale files in the replaced folders or
# deletes the user's own files in the kept ones.
@test "a reinstall replaces Browser and Google Docs whole and keeps user files elsewhere" {
  run_install VELMORA_ONLY=all
  expect_status 0
  local d
  for d in Browser "Browser/Chrome-Edge" "Google Docs" WordPress Adobe; do
    printf 'mine\n' >"$DOCS/$d/notes.txt"
  done
  printf 'stale\n' >"$DOCS/Adobe/README.txt"
  run_install VELMORA_ONLY=all
  expect_status 0
  [ ! -e "$DOCS/Browser/notes.txt" ]
  [ ! -e "$DOCS/Browser/Chrome-Edge/notes.txt" ]
  [ ! -e "$DOCS/Google Docs/notes.txt" ]
  [ "$(cat "$DOCS/WordPress/notes.txt")" = mine ]
  [ "$(cat "$DOCS/Adobe/notes.txt")" = mine ]
  rm "$DOCS/WordPress/notes.txt" "$DOCS/Adobe/notes.txt"
  local id
  for id in $ALL_IDS; do expect_installed "$id"; done
}

# Catches a word step that keeps the manifest name of older manual installs
# or leaves Word's cached task pane in place.
@test "the word step drops the older manifest name and Word's web cache" {
  local cache="$HOME/Library/Containers/com.microsoft.Word/Data/Library/Caches/WebKit/NetworkCache"
  mkdir -p "$WEF" "$cache/Records"
  : >"$WEF/uz-tovra-gondel.manifest.xml"
  : >"$WEF/other-addin.xml"
  run_install
  expect_status 0
  expect_installed word
  [ ! -e "$WEF/uz-tovra-gondel.manifest.xml" ]
  [ ! -e "$cache" ]
  [ -e "$WEF/other-addin.xml" ]
}

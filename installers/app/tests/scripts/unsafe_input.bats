#!/usr/bin/env bats
# A home folder the scripts must not build on, names that a command could
# read as options, and folders that cannot be changed: nothing is written or
# removed by halves, and the result says what happened.

load helper

# Catches an empty, unset, relative or missing HOME that makes the scripts
# aim at the root of the disk or at the working folder.
@test "a HOME that is no absolute folder stops both scripts before anything" {
  local -a cases=(
    "<unset>|HOME o‘rnatilmagan: uy papkasi noma’lum"
    "|HOME o‘rnatilmagan: uy papkasi noma’lum"
    "home|HOME to‘liq yo‘l emas: home"
    "-home|HOME to‘liq yo‘l emas: -home"
    "$BATS_TEST_TMPDIR/missing|HOME papka emas: $BATS_TEST_TMPDIR/missing"
  )
  local c home text script cwd="$BATS_TEST_TMPDIR/cwd"
  mkdir -p "$cwd/home/Documents/Velmora/Browser" "$cwd/-home/Documents/Velmora/Browser"
  for c in "${cases[@]}"; do
    home="${c%%|*}"
    text="${c#*|}"
    for script in "$MAC" "$UNINSTALL"; do
      echo "case: HOME=$home, ${script##*/}"
      if [ "$home" = "<unset>" ]; then
        run bash -c 'cd "$1" && shift && exec env -u HOME "$@"' _ "$cwd" TMPDIR="$WORK_TMP" \
          PATH="$STUBS:$PATH" VELMORA_UI=1 VELMORA_TEST=1 VELMORA_SRC="$SRC" VELMORA_ONLY=all /bin/bash "$script"
      else
        run bash -c 'cd "$1" && shift && exec env "$@"' _ "$cwd" HOME="$home" TMPDIR="$WORK_TMP" \
          PATH="$STUBS:$PATH" VELMORA_UI=1 VELMORA_TEST=1 VELMORA_SRC="$SRC" VELMORA_ONLY=all /bin/bash "$script"
      fi
      expect_status 1
      [ "$output" = "@@error $text" ]
      [ -d "$cwd/home/Documents/Velmora/Browser" ] && [ -d "$cwd/-home/Documents/Velmora/Browser" ]
      [ -z "$(find "$WORK_TMP" "$cwd" -type f)" ]
    done
  done
}

# Catches a relative TMPDIR beginning with "-" read as an option by mktemp,
# rm or unzip.
@test "a TMPDIR beginning with a dash is a folder like any other" {
  local cwd="$BATS_TEST_TMPDIR/cwd"
  mkdir -p "$cwd/-tmp"
  run bash -c 'cd "$1" && shift && exec env "$@"' _ "$cwd" HOME="$HOME" TMPDIR=-tmp \
    PATH="$STUBS:$PATH" VELMORA_UI=1 VELMORA_TEST=1 VELMORA_SRC="$SRC" VELMORA_ONLY=all /bin/bash "$MAC"
  expect_status 0
  local id
  for id in $ALL_IDS; do expect_installed "$id"; done
  [ -z "$(find "$cwd" -mindepth 2)" ]
  expect_clean
}

# Catches an uninstall that says "olib tashlandi" and ends ok although
# nothing could be removed.
@test "an uninstall in a read-only home names what stayed and fails" {
  run_install VELMORA_ONLY=all
  expect_status 0
  mkdir -p "$DOCS/Batch"
  : >"$(marker batch)"
  local before
  before=$(snapshot "$HOME")
  read_only "$HOME"
  run_uninstall
  expect_status 1
  expect_progress "step error done" \
    "@@step 1 6 word" \
    "@@error $WEF/uz-tovra-gondel.xml: olib tashlab bo‘lmadi" \
    "@@step 2 6 batch" \
    "@@error $DOCS/Batch: olib tashlab bo‘lmadi" \
    "@@step 3 6 browser" \
    "@@error $DOCS/Browser: olib tashlab bo‘lmadi" \
    "@@step 4 6 wordpress" \
    "@@error $DOCS/WordPress/velmora-wordpress.zip: olib tashlab bo‘lmadi" \
    "@@error $DOCS/WordPress/README.txt: olib tashlab bo‘lmadi" \
    "@@step 5 6 gdocs" \
    "@@error $DOCS/Google Docs: olib tashlab bo‘lmadi" \
    "@@step 6 6 adobe" \
    "@@error $DOCS/Adobe/velmora-adobe-uxp.ccx: olib tashlab bo‘lmadi" \
    "@@error $DOCS/Adobe/velmora-adobe-cep.zip: olib tashlab bo‘lmadi" \
    "@@error $DOCS/Adobe/README.txt: olib tashlab bo‘lmadi" \
    "@@done"
  [[ "$output" != *"olib tashlandi"* ]]
  [ "$(snapshot "$HOME")" = "$before" ]
}

# Catches an empty folder that may not be changed, which rm removes without
# trouble, keeping the install from replacing its folder or the removal from
# removing it. Permissions do not bind root, so as root the runs are made as
# nobody, in a scratch folder of their own.
@test "an empty folder that may not be changed keeps no folder from going" {
  local home=$HOME tmp=$WORK_TMP src=$SRC script
  local -a as=()
  if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || skip "setpriv is not here"
    USER_DIR=$(mktemp -d /tmp/velmora-test.XXXXXX)
    chmod 0755 "$USER_DIR"
    home="$USER_DIR/home" tmp="$USER_DIR/tmp" src="$USER_DIR/src"
    mkdir -p "$home" "$tmp"
    cp -R "$SRC" "$src"
    chown -R nobody "$home" "$tmp"
    as=(setpriv --reuid=nobody "--regid=$(id -g nobody)" --clear-groups)
  fi
  for script in "$MAC" "$UNINSTALL"; do
    run "${as[@]}" env HOME="$home" TMPDIR="$tmp" PATH="$STUBS:$PATH" VELMORA_UI=1 VELMORA_TEST=1 \
      VELMORA_SRC="$src" VELMORA_ONLY=browser /bin/bash "$MAC" </dev/null
    expect_status 0
    "${as[@]}" mkdir "$home/Documents/Velmora/Browser/empty"
    chmod 0555 "$home/Documents/Velmora/Browser/empty"
    run "${as[@]}" env HOME="$home" TMPDIR="$tmp" PATH="$STUBS:$PATH" VELMORA_UI=1 VELMORA_TEST=1 \
      VELMORA_SRC="$src" VELMORA_ONLY=browser /bin/bash "$script" </dev/null
    expect_status 0
    expect_progress "warn error done" "@@done"
    [ ! -e "$home/Documents/Velmora/Browser/empty" ]
    [ -z "$(find "$home" -name '.velmora-*')" ]
  done
}

# Catches an old folder whose remains
# rm cannot remove (a locked file) left under a hidden name for every later
# run to fail on: the new folder goes in, and the remains come back in sight
# with a warning naming the path that holds them.
@test "an old folder is given up as far as rm can remove it" {
  run_install VELMORA_ONLY=browser
  expect_status 0
  immutable "$DOCS/Browser/Chrome-Edge/manifest.json"
  run_install VELMORA_ONLY=browser
  expect_status 0
  expect_progress "warn error done" \
    "@@warn $DOCS/Browser (eski)/Chrome-Edge/manifest.json: olib tashlab bo‘lmadi" "@@done"
  expect_installed browser
  [ "$(find "$DOCS/Browser (eski)" -type f)" = "$DOCS/Browser (eski)/Chrome-Edge/manifest.json" ]
  expect_clean
  # Nothing hidden is left for the next run to stumble on.
  run_install VELMORA_ONLY=browser
  expect_status 0
  expect_progress "warn error" ""
  [ -e "$DOCS/Browser (eski)/Chrome-Edge/manifest.json" ]
}

# Catches a removal that gives up on a folder that rm could mostly remove,
# hides what stays, or says less than is true: the rest goes, what stays is
# named, the old macro's line stays, and the closing line in a terminal
# names only what went.
@test "a removal removes as far as rm can and says what is true" {
  run_install VELMORA_ONLY=all
  expect_status 0
  mkdir -p "$STARTUP"
  : >"$STARTUP/Velmora.dotm"
  immutable "$DOCS/Browser/Chrome-Edge/manifest.json"
  immutable "$WEF/uz-tovra-gondel.xml"
  run_uninstall
  expect_status 1
  expect_progress "step ok error done" \
    "@@step 1 6 word" \
    "@@error $WEF/uz-tovra-gondel.xml: olib tashlab bo‘lmadi" \
    "@@ok Eski oflayn makros (Velmora.dotm) Word’dan olib tashlandi va Savatga ko‘chirildi." \
    "@@step 2 6 batch" \
    "@@step 3 6 browser" \
    "@@error $DOCS/Browser: olib tashlab bo‘lmadi" \
    "@@ok Brauzerga yuklangan bo‘lsa: chrome://extensions → Velmora → Remove" \
    "@@step 4 6 wordpress" \
    "@@ok WordPress fayllari olib tashlandi" \
    "@@step 5 6 gdocs" \
    "@@ok Google Docs fayllari olib tashlandi" \
    "@@step 6 6 adobe" \
    "@@ok Adobe fayllari olib tashlandi" \
    "@@done"
  expect_line "  $DOCS/Browser/Chrome-Edge/manifest.json: olib tashlab bo‘lmadi"
  [ "$(find "$DOCS" -type f)" = "$DOCS/Browser/Chrome-Edge/manifest.json" ]
  [ -e "$HOME/.Trash/Velmora.dotm" ]
  expect_clean
  # In a terminal the closing line names only the steps that went whole.
  run_uninstall VELMORA_UI=
  expect_status 1
  expect_line "Velmora olib tashlandi: batch, wordpress, gdocs, adobe"
  run_uninstall VELMORA_UI= VELMORA_ONLY=word
  expect_status 1
  [[ "$output" != *"Velmora olib tashlandi"* ]]
}

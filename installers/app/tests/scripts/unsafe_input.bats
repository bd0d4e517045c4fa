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

# Catches an old folder that rm empties half-way and then gives up on: the
# install and the uninstall leave it as it was and say so; the other
# components are still done.
@test "a folder that cannot be removed whole stays as it was" {
  run_install VELMORA_ONLY=all
  expect_status 0
  local before
  before=$(snapshot "$DOCS/Browser")
  read_only "$DOCS/Browser/Chrome-Edge"
  printf 'new\n' >>"$SRC/howto-browser.txt"
  run_install VELMORA_ONLY=browser,gdocs
  expect_status 1
  [[ "${lines[${#lines[@]} - 1]}" == "@@error $DOCS/Browser: eski papkani butunligicha o‘chirib bo‘lmaydi ($DOCS/Browser/Chrome-Edge), u o‘zgarmadi" ]]
  [ "$(snapshot "$DOCS/Browser")" = "$before" ]
  expect_clean
  run_uninstall
  expect_status 1
  expect_progress "error" "@@error $DOCS/Browser: olib tashlab bo‘lmadi"
  expect_line "  $DOCS/Browser/Chrome-Edge: undagi fayllarni o‘chirishga ruxsat yo‘q"
  [ "$(snapshot "$DOCS/Browser")" = "$before" ]
  [ ! -e "$DOCS/Google Docs" ] && [ ! -e "$DOCS/WordPress" ] && [ ! -e "$WEF/uz-tovra-gondel.xml" ]
  expect_clean
}

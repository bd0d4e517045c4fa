#!/usr/bin/env bats
# The uninstall script: which steps run, what each removes and keeps, and
# that it always ends with "@@done" and status 0.

load helper

# Catches a wrong default, order or total, or "vba" handled against its rules.
@test "selection decides the steps and their order" {
  local -a cases=(
    "<unset>|@@step 1 6 word|@@step 2 6 batch|@@step 3 6 browser|@@step 4 6 wordpress|@@step 5 6 gdocs|@@step 6 6 adobe"
    "|@@step 1 6 word|@@step 2 6 batch|@@step 3 6 browser|@@step 4 6 wordpress|@@step 5 6 gdocs|@@step 6 6 adobe"
    "all|@@step 1 6 word|@@step 2 6 batch|@@step 3 6 browser|@@step 4 6 wordpress|@@step 5 6 gdocs|@@step 6 6 adobe"
    "vba|@@step 1 1 vba"
    "vba,word|@@step 1 1 word"
    "browser, vba|@@step 1 2 vba|@@step 2 2 browser"
    "adobe,gdocs,adobe|@@step 1 2 gdocs|@@step 2 2 adobe"
    "all,vba|@@step 1 1 vba"
    "nothing|"
    "ALL|"
  )
  local c only want
  local -a expected
  for c in "${cases[@]}"; do
    only="${c%%|*}"
    want="${c#*|}"
    if [ "$only" = "<unset>" ]; then run_uninstall; else run_uninstall VELMORA_ONLY="$only"; fi
    echo "case: VELMORA_ONLY=$only"
    expect_status 0
    IFS='|' read -r -a expected <<<"$want"
    expect_progress "step error warn wait" "${expected[@]}"
    [ "${lines[${#lines[@]} - 1]}" = "@@done" ]
  done
  run_uninstall VELMORA_ONLY=nothing
  [ "$output" = "@@done" ]
}

# Catches a step that removes too little, too much, or says too much: each
# step's lines when its files are there and when they are not.
@test "each step removes its component and reports it" {
  run_install VELMORA_ONLY=all
  expect_status 0
  mkdir -p "$DOCS/Batch"
  : >"$DOCS/Batch/velmora-batch.mjs"
  : >"$DOCS/Adobe/.upia"
  : >"$WEF/uz-tovra-gondel.manifest.xml"
  local pass
  for pass in first second; do
    run_uninstall
    expect_status 0
    local -a want=(
      "@@step 1 6 word" "@@ok Word qo‘shimchasi olib tashlandi (Word’ni qayta ishga tushiring)"
      "@@step 2 6 batch")
    if [ "$pass" = first ]; then want+=("@@ok $DOCS/Batch olib tashlandi"); fi
    want+=(
      "@@step 3 6 browser" "@@ok $DOCS/Browser olib tashlandi"
      "@@ok Brauzerga yuklangan bo‘lsa: chrome://extensions → Velmora → Remove"
      "@@step 4 6 wordpress" "@@ok WordPress fayllari olib tashlandi"
      "@@step 5 6 gdocs" "@@ok Google Docs fayllari olib tashlandi"
      "@@step 6 6 adobe" "@@ok Adobe fayllari olib tashlandi"
      "@@done")
    expect_progress "" "${want[@]}"
    [ ! -e "$DOCS" ]
    [ -z "$(ls -A "$WEF")" ]
  done
  # Test mode: Creative Cloud is not asked although the marker was there.
  [ -z "$(calls osascript)" ]
}

# Catches the user's own files removed with the component's, folders left
# behind when only the Finder's ".DS_Store" remains, or the product folder
# removed while it still holds a file of the user's.
@test "user files stay, and folders go only when nothing else is in them" {
  run_install VELMORA_ONLY=all
  expect_status 0
  local d
  for d in "$DOCS" "$DOCS/WordPress" "$DOCS/Adobe"; do : >"$d/.DS_Store"; done
  printf 'mine\n' >"$DOCS/WordPress/my-theme.zip"
  printf 'mine\n' >"$DOCS/Adobe/my-panel.zip"
  run_uninstall VELMORA_ONLY=wordpress,adobe
  expect_status 0
  [ "$(ls -A "$DOCS/WordPress")" = my-theme.zip ]
  [ "$(ls -A "$DOCS/Adobe")" = my-panel.zip ]
  [ ! -e "$DOCS/.DS_Store" ]
  rm "$DOCS/WordPress/my-theme.zip"
  run_uninstall VELMORA_ONLY=wordpress,adobe
  [ ! -e "$DOCS/WordPress" ]
  [ "$(ls -A "$DOCS/Adobe")" = my-panel.zip ]
  rm "$DOCS/Adobe/my-panel.zip"
  run_uninstall VELMORA_ONLY=adobe
  [ -e "$DOCS/Browser" ]
  run_uninstall VELMORA_ONLY=nothing
  [ -e "$DOCS/Browser" ]
  run_uninstall VELMORA_ONLY=browser,gdocs
  expect_status 0
  [ ! -e "$DOCS" ]
}

# Catches the uninstall script reading the install script's settings or
# making a work folder.
@test "uninstall neither downloads nor makes a work folder" {
  run_uninstall VELMORA_SRC=/nonexistent VELMORA_FALLBACK=/nonexistent
  expect_status 0
  [ -z "$(find "$WORK_TMP" -mindepth 1)" ]
  [ -z "$(calls curl)" ]
}

# Catches an uninstall that closes a running Word, or that moves the old
# template without asking the running Word to unload it first.
@test "a running Word is never closed, only asked to unload the old template" {
  mkdir -p "$STARTUP"
  : >"$STARTUP/Velmora.dotm"
  run_uninstall VELMORA_ONLY=word VELMORA_TEST= WORD_RUNNING=100000
  expect_status 0
  expect_progress "" "@@step 1 1 word" \
    "@@ok Eski oflayn makros (Velmora.dotm) Word’dan olib tashlandi va Savatga ko‘chirildi." \
    "@@ok Word qo‘shimchasi olib tashlandi (Word’ni qayta ishga tushiring)" "@@done"
  [ "$(calls osascript | wc -l)" -eq 1 ]
  [[ "$(calls osascript)" == *'tell application "Microsoft Word"'*'add ins'* ]]
  [ -e "$HOME/.Trash/Velmora.dotm" ]
  [ -z "$(calls sleep)" ]
}

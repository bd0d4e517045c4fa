#!/usr/bin/env bats
# The word step outside test mode: Word's presence, asking a running Word to
# quit and waiting for it. The stand-in pgrep reports Word running for the
# first $WORD_RUNNING checks; the stand-in sleep returns at once.

load helper

# run_word [NAME=value...]: the word step outside test mode with Word installed.
run_word() {
  mkdir -p "$HOME/Applications/Microsoft Word.app"
  run_install VELMORA_TEST= "$@"
}

# Catches a wait that is not announced right after the step line, a Word
# that is not asked to quit, or a step that does not finish once it quits.
@test "a running Word is asked to quit and the step completes when it does" {
  run_word WORD_RUNNING=4
  expect_status 0
  expect_progress "" "@@step 1 1 word" "@@wait word" "@@ok $WEF/uz-tovra-gondel.xml" "@@done"
  [ "$(calls osascript)" = 'osascript -e quit app "Microsoft Word"' ]
  [ "$(calls pgrep | sort -u)" = "pgrep -x Microsoft Word" ]
  [ "$(calls sleep | wc -l)" -eq 3 ]
  expect_installed word
}

# Catches a wait of the wrong length, or one that ends in success although
# Word is still open: 900 one-second checks for the setup program, 60 in a
# terminal.
@test "Word still open after the last check fails the run" {
  local ui tries
  for ui in 1 ""; do
    : >"$STUB_LOG"
    run_word WORD_RUNNING=100000 VELMORA_UI="$ui"
    expect_status 1
    if [ -n "$ui" ]; then
      tries=900
      expect_progress "" "@@step 1 1 word" "@@wait word" \
        "@@error Word hali ochiq. Uni yoping (Cmd+Q) va qayta urinib ko‘ring."
    else
      tries=60
      [[ "$output" == *$'\e[1mWord yopilmoqda (hujjatlarni saqlang)\e[0m'* ]]
      [ "${lines[${#lines[@]} - 1]}" = $'\e[31mWord hali ochiq. Uni yoping (Cmd+Q) va qayta urinib ko‘ring.\e[0m' ]
    fi
    [ "$(calls sleep | sort -u)" = "sleep 1" ]
    [ "$(calls sleep | wc -l)" -eq "$tries" ]
    [ ! -e "$WEF/uz-tovra-gondel.xml" ]
    expect_clean
  done
}

# Catches an install of the manifest without Word, or a missing Word that
# fails the run instead of warning.
@test "without Word the step warns and the run goes on" {
  run_install VELMORA_TEST= VELMORA_ONLY=word,wordpress
  expect_status 0
  expect_progress "" "@@step 1 2 word" "@@warn Microsoft Word topilmadi, qo‘shimcha o‘rnatilmadi" \
    "@@step 2 2 wordpress" \
    "@@ok $DOCS/WordPress/velmora-wordpress.zip  (Plugins → Add New → Upload Plugin)" "@@done"
  [ ! -e "$WEF" ]
  [ -z "$(calls osascript)" ]
}

# Catches test mode that still addresses Word or needs it installed.
@test "test mode installs the manifest without Word and never asks it to quit" {
  run_install WORD_RUNNING=100000
  expect_status 0
  expect_progress "" "@@step 1 1 word" "@@ok $WEF/uz-tovra-gondel.xml" "@@done"
  [ -z "$(calls pgrep)" ]
  [ -z "$(calls osascript)" ]
}

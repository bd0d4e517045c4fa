#!/usr/bin/env bats
# The offline Word macro of earlier versions: every install run, and the word
# and vba steps of the uninstall script, move it into the Trash.

load helper

OLD_MACRO_OK="@@ok Eski oflayn makros (Velmora.dotm) Word’dan olib tashlandi va Savatga ko‘chirildi."

# Catches a clash in the Trash that overwrites a file there, a wrong free
# name, or one "ok" line per file.
@test "copies in two Startup folders get free names in the Trash" {
  local script
  for script in install uninstall; do
    rm -rf "$HOME" && mkdir -p "$HOME/.Trash"
    printf 'older\n' >"$HOME/.Trash/Velmora.dotm"
    mkdir -p "$OFFICE_DIR/User Content.localized/Startup.localized/Word" "$STARTUP"
    printf 'a\n' >"$OFFICE_DIR/User Content.localized/Startup.localized/Word/Velmora.dotm"
    printf 'b\n' >"$STARTUP/Velmora.dotm"
    if [ "$script" = install ]; then run_install VELMORA_ONLY=vba; else run_uninstall VELMORA_ONLY=vba; fi
    expect_status 0
    [ "$(progress ok)" = "$OLD_MACRO_OK" ]
    [ "$(cat "$HOME/.Trash/Velmora.dotm")" = older ]
    [ "$(cat "$HOME/.Trash/Velmora 2.dotm")" = a ]
    [ "$(cat "$HOME/.Trash/Velmora 3.dotm")" = b ]
    [ ! -e "$STARTUP/Velmora.dotm" ]
  done
}

# Catches companions of the macro that stay, or a message that names them.
@test "the readable module and its note go too and the message names the template" {
  mkdir -p "$DOCS"
  : >"$DOCS/README-VBA.txt"
  run_install VELMORA_ONLY=vba
  expect_status 0
  [ "$(progress ok)" = "$OLD_MACRO_OK" ]
  [ -e "$HOME/.Trash/README-VBA.txt" ]
  [ ! -e "$DOCS/README-VBA.txt" ]
}

# Catches a running Word that is not asked to unload the template before it
# is moved, and a Finder call that puts the path into the AppleScript text.
@test "outside test mode Word unloads the template and the Finder is the second way" {
  mkdir -p "$STARTUP"
  : >"$STARTUP/Velmora.dotm"
  # A Trash that is no folder makes the move fail, so the Finder is asked.
  : >"$HOME/.Trash"
  run_install VELMORA_ONLY=vba VELMORA_TEST= WORD_RUNNING=1
  expect_status 0
  # The stand-in Finder answers yes but leaves the file: no line claims
  # that it went.
  [ -z "$(progress ok)" ]
  [ "$(calls osascript | wc -l)" -eq 2 ]
  [[ "$(calls osascript | head -n 1)" == *'if name of add in i is "Velmora.dotm" then'*'set installed of add in i to false'* ]]
  [[ "$(calls osascript | tail -n 1)" == *"-e end run $STARTUP/Velmora.dotm" ]]
  # The stand-in Finder did nothing, so the file is still there.
  [ -e "$STARTUP/Velmora.dotm" ]
  # In test mode the Finder is skipped and the file is deleted.
  run_install VELMORA_ONLY=vba
  expect_status 0
  [ "$(progress ok)" = "$OLD_MACRO_OK" ]
  [ ! -e "$STARTUP/Velmora.dotm" ]
}

# Catches a clean-up that reports something when there is nothing to move.
@test "without an old macro nothing is said" {
  run_install VELMORA_ONLY=vba
  expect_status 0
  [ "$output" = "@@done" ]
}

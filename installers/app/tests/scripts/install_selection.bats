#!/usr/bin/env bats
# Which steps the install script runs for a selection, in which order, and
# which selections it warns about or refuses.

load helper

UNKNOWN="(bor qismlar: word browser wordpress gdocs adobe)"
NOTHING="@@error O‘rnatiladigan qism tanlanmagan. VELMORA_ONLY: word browser wordpress gdocs adobe"

# Catches a wrong default, run order, count or warning: each case is the
# selection, the exit status, then the step, warn, error and done lines.
@test "selection decides the steps, their order and the warnings" {
  local -a cases=(
    "<unset>|0|@@step 1 1 word|@@done"
    "|0|@@step 1 1 word|@@done"
    "adobe,word|0|@@step 1 2 word|@@step 2 2 adobe|@@done"
    " word , browser |0|@@step 1 2 word|@@step 2 2 browser|@@done"
    "word,word|0|@@step 1 1 word|@@done"
    "all|0|@@step 1 5 word|@@step 2 5 browser|@@step 3 5 wordpress|@@step 4 5 gdocs|@@step 5 5 adobe|@@done"
    "all,gdocs|0|@@warn noma’lum qism: all $UNKNOWN|@@step 1 1 gdocs|@@done"
    "ALL|1|@@warn noma’lum qism: ALL $UNKNOWN|$NOTHING"
    "x,x|1|@@warn noma’lum qism: x $UNKNOWN|@@warn noma’lum qism: x $UNKNOWN|$NOTHING"
    "vba|0|@@done"
    "batch,Word|0|@@warn noma’lum qism: Word $UNKNOWN|@@done"
    "gdocs,*,vba|0|@@warn noma’lum qism: * $UNKNOWN|@@step 1 1 gdocs|@@done"
  )
  local c only want st
  local -a expected
  for c in "${cases[@]}"; do
    only="${c%%|*}"
    c="${c#*|}"
    st="${c%%|*}"
    want="${c#*|}"
    rm -rf "$HOME" && mkdir -p "$HOME"
    if [ "$only" = "<unset>" ]; then run_install; else run_install VELMORA_ONLY="$only"; fi
    echo "case: VELMORA_ONLY=$only"
    expect_status "$st"
    IFS='|' read -r -a expected <<<"$want"
    expect_progress "step warn error done wait" "${expected[@]}"
    expect_clean
  done
}

# Catches a refused selection that still touches files or makes the work folder.
@test "a selection of commas only fails with no warning and touches nothing" {
  run_install VELMORA_ONLY=",, ,"
  expect_status 1
  [ "$output" = "$NOTHING" ]
  [ -z "$(find "$HOME" "$WORK_TMP" -mindepth 1)" ]
}

# Catches warnings that come after other output instead of first.
@test "warnings about unknown ids come before anything else" {
  mkdir -p "$STARTUP"
  : >"$STARTUP/Velmora.dotm"
  run_install VELMORA_ONLY="foo,word"
  expect_status 0
  [ "${lines[0]}" = "@@warn noma’lum qism: foo $UNKNOWN" ]
  [ "${lines[1]}" = "@@ok Eski oflayn makros (Velmora.dotm) Word’dan olib tashlandi va Savatga ko‘chirildi." ]
  [ "${lines[2]}" = "@@step 1 1 word" ]
}

# Catches a retired id that installs something or skips the old-macro clean-up.
@test "vba alone cleans up the old macro and runs no step" {
  mkdir -p "$STARTUP"
  : >"$STARTUP/Velmora.dotm"
  run_install VELMORA_ONLY=vba
  expect_status 0
  expect_progress "" \
    "@@ok Eski oflayn makros (Velmora.dotm) Word’dan olib tashlandi va Savatga ko‘chirildi." \
    "@@done"
  [ ! -e "$DOCS" ]
  [ ! -e "$WEF" ]
}

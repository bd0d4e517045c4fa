#!/usr/bin/env bats
# Two runs at once in one home: two installs, and an install with an
# uninstall, their file commands slowed so that they overlap.

load helper
load faults

setup_file() {
  make_slow_commands "$BATS_FILE_TMPDIR/slow"
}

# start_run name script [NAME=value...]: starts a script in the background,
# its file commands slowed; its output goes to the file "name".
start_run() {
  local name=$1 script=$2
  shift 2
  env HOME="$HOME" TMPDIR="$WORK_TMP" PATH="$BATS_FILE_TMPDIR/slow:$STUBS:$PATH" SLOW=0.01 \
    VELMORA_UI=1 VELMORA_TEST=1 VELMORA_SRC="$SRC" VELMORA_ONLY=all "$@" /bin/bash "$script" \
    </dev/null >"$BATS_TEST_TMPDIR/$name" 2>&1 &
  PIDS+=($!)
}

# expect_whole_result name status: the run either ended ok with "@@done" or
# failed with an "@@error" line that says why.
expect_whole_result() {
  local out
  out=$(cat "$BATS_TEST_TMPDIR/$1")
  if [ "$2" -eq 0 ] && [[ "$out" == *"@@done"* ]] && [[ "$out" != *"@@error"* ]]; then return 0; fi
  if [ "$2" -eq 1 ] && [[ "$out" == *"@@error "?* ]]; then return 0; fi
  printf '%s: status %s, output:\n%s\n' "$1" "$2" "$out" >&2
  return 1
}

# expect_whole_or_gone id: the component's folder is whole or gone; each of
# its files is whole or gone (an install and a removal that overlap may each
# take one file of a step before the other).
expect_whole_or_gone() {
  local f
  case "$1" in
    browser) [ ! -e "$DOCS/Browser" ] || expect_installed browser ;;
    gdocs) [ ! -e "$DOCS/Google Docs" ] || expect_installed gdocs ;;
    word) [ ! -e "$WEF/uz-tovra-gondel.xml" ] || expect_installed word ;;
    wordpress | adobe)
      for f in "$DOCS/WordPress/velmora-wordpress.zip=velmora-wordpress.zip" \
        "$DOCS/WordPress/README.txt=howto-wordpress.txt" \
        "$DOCS/Adobe/velmora-adobe-uxp.ccx=velmora-adobe-uxp.ccx" \
        "$DOCS/Adobe/velmora-adobe-cep.zip=velmora-adobe-cep.zip" \
        "$DOCS/Adobe/README.txt=howto-adobe.txt"; do
        [ ! -e "${f%=*}" ] || cmp "$PAYLOAD_SOURCE/${f#*=}" "${f%=*}"
      done
      ;;
  esac
}

# Catches a folder moved into the one the other run just put in place
# (Browser/.velmora-new..., Browser/browser), two runs sharing a temporary
# name, or a run that reports ok over a broken result.
@test "two runs at once never nest folders nor report a broken result" {
  local -a cases=("mac.sh mac.sh" "mac.sh mac-uninstall.sh" "mac-uninstall.sh mac.sh")
  local c first second round s1 s2 id
  for c in "${cases[@]}"; do
    read -r first second <<<"$c"
    for round in 1 2 3; do
      echo "case: $first with $second, round $round"
      rm -rf "$HOME" && mkdir -p "$HOME"
      run_install VELMORA_ONLY=all
      expect_status 0
      PIDS=()
      start_run first "$EMBED/$first"
      start_run second "$EMBED/$second"
      s1=0 s2=0
      wait "${PIDS[0]}" || s1=$?
      wait "${PIDS[1]}" || s2=$?
      expect_whole_result first "$s1"
      expect_whole_result second "$s2"
      [ -z "$(find "$DOCS" -mindepth 2 \( -name Browser -o -name 'Google Docs' -o -name '.velmora-*' \) 2>/dev/null)" ]
      for id in $ALL_IDS; do expect_whole_or_gone "$id"; done
      expect_clean
    done
  done
}

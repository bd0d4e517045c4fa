#!/usr/bin/env bats
# What dead runs leave beside the targets: hidden entries whose run is gone
# (its pid a zombie, or an older pid-only name whose pid a live bash holds),
# hidden entries that rm cannot empty, and the "(eski)" folders that an
# install brought back in sight.

load helper

# run_locked script [NAME=value...]: the script in UI and test mode with the
# job's lock on its descriptor 4, as the setup program runs it.
run_locked() {
  local script=$1
  shift
  run env HOME="$HOME" TMPDIR="$WORK_TMP" PATH="$STUBS:$PATH" STUB_LOG="$STUB_LOG" \
    VELMORA_UI=1 VELMORA_TEST=1 VELMORA_SRC="$SRC" "$@" \
    /bin/bash -c 'flock -n 4 && exec "$@"' _ /bin/bash "$script" </dev/null 4<"$HOME" 3>&-
}

# Catches a zombie or a pid-only guess taken for a live run: an old folder
# moved aside by a run whose pid is a zombie (in both name forms), or by an
# older run whose pid a live bash now holds, stays hidden after a removal
# that says ok, and comes back at the next install. Run by hand, without the
# job's lock, the bash's entry stays as before.
@test "a dead run's old folder goes with the removal, whoever holds its pid" {
  local zfile="$BATS_TEST_TMPDIR/zombie" parent holder z zstart c name
  # A child that its parent never collects stays a zombie.
  bash -c 'sleep 0 & printf "%s\n" "$!" >"$0"; exec /bin/sleep 600' "$zfile" 3>&- &
  parent=$!
  while [ ! -s "$zfile" ]; do /bin/sleep 0.01; done
  read -r z <"$zfile"
  while [ "$(awk '{ print $3 }' "/proc/$z/stat")" != Z ]; do /bin/sleep 0.01; done
  zstart=$(awk '{ print $22 }' "/proc/$z/stat")
  bash -c '/bin/sleep 600; :' 3>&- &
  holder=$!
  for c in "$z-$zstart" "$z" "$holder"; do
    rm -rf "$HOME" && mkdir -p "$HOME"
    run_install VELMORA_ONLY=gdocs
    expect_status 0
    name="$DOCS/.velmora-old.$c.Google Docs"
    mv "$DOCS/Google Docs" "$name"
    run_locked "$UNINSTALL" VELMORA_ONLY=gdocs
    echo "# entry of $c"
    expect_status 0
    expect_progress "ok" "@@ok Google Docs fayllari olib tashlandi"
    expect_clean
    [ ! -e "$DOCS/Google Docs" ]
    run_locked "$MAC" VELMORA_ONLY=word
    expect_status 0
    [ ! -e "$DOCS/Google Docs" ]
  done
  # By hand a live bash's pid keeps the entry of the older form.
  mkdir -p "$DOCS/.velmora-old.$holder.Browser"
  run_uninstall VELMORA_ONLY=browser
  expect_status 0
  [ -d "$DOCS/.velmora-old.$holder.Browser" ]
  kill "$holder" "$parent"
}

# Catches a dead run's hidden folder that rm cannot empty (a locked file)
# tried silently on every run while every run says ok: it comes into sight
# as "<name> (eski)" with a warning naming the path that holds it.
@test "a dead run's hidden folder that rm cannot empty comes into sight" {
  local kind
  for kind in gone new old; do
    rm -rf "$HOME" && mkdir -p "$HOME"
    run_install VELMORA_ONLY=browser
    expect_status 0
    mkdir -p "$DOCS/.velmora-$kind.1-1.Browser"
    : >"$DOCS/.velmora-$kind.1-1.Browser/locked.txt"
    immutable "$DOCS/.velmora-$kind.1-1.Browser/locked.txt"
    run_install VELMORA_ONLY=word
    echo "# .velmora-$kind"
    expect_status 0
    expect_progress "warn" "@@warn $DOCS/Browser (eski)/locked.txt: olib tashlab bo‘lmadi"
    [ -z "$(find "$DOCS" -name '.velmora-*')" ]
    expect_installed browser
    teardown
  done
}

# Catches "(eski)" folders left behind by a removal that says ok: those of
# the Browser, Google Docs and Batch folders go with their component; a
# folder only named alike stays; one that cannot be removed is reported by
# the removal's rule.
@test "the (eski) folders go with their component" {
  local d
  for d in "Browser (eski)" "Browser (eski 2)" "Browser (eski 12)" "Google Docs (eski)" "Batch (eski 3)" \
    "Browser (eski x)" "Browser (eski)x"; do
    mkdir -p "$DOCS/$d"
    : >"$DOCS/$d/file.txt"
  done
  run_uninstall VELMORA_ONLY=browser,gdocs,batch
  expect_status 0
  expect_progress "ok error" "@@ok $DOCS/Batch olib tashlandi" "@@ok $DOCS/Browser olib tashlandi" \
    "@@ok Brauzerga yuklangan bo‘lsa: chrome://extensions → Velmora → Remove" "@@ok Google Docs fayllari olib tashlandi"
  [ "$(cd "$DOCS" && find . -mindepth 1 -maxdepth 1 | sort | tr '\n' '|')" = "./Browser (eski x)|./Browser (eski)x|" ]
  mkdir -p "$DOCS/Google Docs (eski 2)"
  : >"$DOCS/Google Docs (eski 2)/locked.txt"
  immutable "$DOCS/Google Docs (eski 2)/locked.txt"
  run_uninstall VELMORA_ONLY=gdocs
  expect_status 1
  expect_progress "ok error" "@@error $DOCS/Google Docs (eski 2): olib tashlab bo‘lmadi"
  expect_line "  $DOCS/Google Docs (eski 2)/locked.txt: olib tashlab bo‘lmadi"
  [[ "$output" == *"rm: cannot remove"*"Operation not permitted"* ]]
}

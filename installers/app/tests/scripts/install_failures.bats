#!/usr/bin/env bats
# Failures of the install script: the reported text, status 1 with "@@error"
# as the last line, nothing installed before lost, and no work folder or
# ".part" file left behind.

load helper

# install_first id folder: installs the component, then snapshots its folder.
install_first() {
  run_install VELMORA_ONLY="$1"
  expect_status 0
  BEFORE=$(snapshot "$2")
}

# expect_failed text: status 1, the error as the last line, no "@@done".
expect_failed() {
  expect_status 1
  [ "${lines[${#lines[@]} - 1]}" = "@@error $1" ]
  [ -z "$(progress "done")" ]
  expect_clean
}

# Catches an old Browser or Google Docs folder removed before its new
# archive has proved good.
@test "a bad archive leaves the installed folder unchanged" {
  local -a cases=(
    "browser|Browser|velmora-chrome.zip|no-manifest|velmora-chrome.zip: manifest.json yo‘q"
    "browser|Browser|velmora-chrome.zip|corrupt|chrome.zip: zip fayl buzilgan"
    "gdocs|Google Docs|velmora-gdocs.zip|corrupt|gdocs.zip: zip fayl buzilgan"
  )
  local c id dir file how text w="$BATS_TEST_TMPDIR/w"
  for c in "${cases[@]}"; do
    IFS='|' read -r id dir file how text <<<"$c"
    rm -rf "$HOME" && mkdir -p "$HOME"
    cp "$PAYLOAD_SOURCE/$file" "$SRC/$file"
    install_first "$id" "$DOCS/$dir"
    if [ "$how" = corrupt ]; then
      head -c 100 "$PAYLOAD_SOURCE/$file" >"$SRC/$file"
    else
      rm -rf "$w" && mkdir -p "$w" && (cd "$w" && printf 'x\n' >background.js && zip -qX "$SRC/$file.new" background.js)
      mv "$SRC/$file.new" "$SRC/$file"
    fi
    run_install VELMORA_ONLY="$id"
    echo "case: $c"
    expect_failed "$text"
    [ "$(snapshot "$DOCS/$dir")" = "$BEFORE" ]
  done
}

# Catches a missing file that is skipped or reported with a wrong address.
@test "a missing component file fails with its name and address" {
  local f id
  for f in $PAYLOAD_FILES; do
    case "$f" in howto-*) continue ;; esac
    case "$f" in
      manifest.xml) id=word ;;
      velmora-chrome.zip | velmora-firefox.zip) id=browser ;;
      velmora-adobe-*) id=adobe ;;
      *) id="${f#velmora-}" && id="${id%.zip}" ;;
    esac
    rm -rf "$HOME" && mkdir -p "$HOME"
    mv "$SRC/$f" "$SRC/$f.away"
    run_install VELMORA_ONLY="$id"
    mv "$SRC/$f.away" "$SRC/$f"
    echo "case: $f"
    if [ "$f" = manifest.xml ]; then
      expect_failed "manifest.xml: yuklab bo‘lmadi ($SITE_URL/word/manifest.xml)"
    else
      expect_failed "$f: yuklab bo‘lmadi ($SITE_URL/downloads/$f)"
    fi
  done
}

# Catches a step that stops the run before a failing one from keeping its
# result: steps are done in order and the failure ends the run there.
@test "steps before a failure keep their results" {
  rm "$SRC/velmora-gdocs.zip"
  run_install VELMORA_ONLY=all
  expect_failed "velmora-gdocs.zip: yuklab bo‘lmadi ($SITE_URL/downloads/velmora-gdocs.zip)"
  expect_installed word
  expect_installed browser
  expect_installed wordpress
  [ ! -e "$DOCS/Google Docs" ]
  [ ! -e "$DOCS/Adobe" ]
}

# Catches a manifest that is not an Office add-in manifest being left in
# Word's sideload folder, or replacing the one already there (under either
# name).
@test "a manifest without <OfficeApp is refused and the installed one stays" {
  run_install
  expect_status 0
  : >"$WEF/uz-tovra-gondel.manifest.xml"
  BEFORE=$(snapshot "$WEF")
  printf '<html>captive portal</html>\n' >"$SRC/manifest.xml"
  run_install
  expect_failed "manifest.xml: qo‘shimcha manifesti emas"
  [ "$(snapshot "$WEF")" = "$BEFORE" ]
  rm -rf "$WEF"
  run_install
  expect_failed "manifest.xml: qo‘shimcha manifesti emas"
  [ -z "$(ls -A "$WEF")" ]
}

# Catches a missing how-to text that fails the step instead of warning.
@test "a missing how-to warns and the step completes" {
  rm "$SRC/howto-adobe.txt"
  run_install VELMORA_ONLY=adobe
  expect_status 0
  expect_progress "warn done" "@@warn howto-adobe.txt: yo‘riqnoma topilmadi" "@@done"
  [ ! -e "$DOCS/Adobe/README.txt" ]
  [ -e "$(marker adobe)" ]
  expect_clean
}

# Catches the work folder of a run killed outright staying in TMPDIR for good,
# and a tidy-up that takes a folder of a run still going or one that is not
# ours: look-alike names without our marker, a link, another run's marker
# whose pid is alive. Both scripts tidy.
@test "the next run removes the work folder of a dead run, and only that" {
  local dead live script name
  sh -c 'exit 0' &
  dead=$!
  wait "$dead"
  sleep 60 3>&- &
  live=$!
  eval "$(script_function proc_start "$MAC")"
  for script in "$MAC" "$UNINSTALL"; do
    rm -rf "$WORK_TMP" && mkdir -p "$WORK_TMP"
    # Dead runs: a pid that is gone, and a live pid that started at another time.
    mkdir -p "$WORK_TMP/velmora.$dead.Ab12Cd/browser" "$WORK_TMP/velmora.$live.Mn78Op"
    printf '%s-1\n' "$dead" >"$WORK_TMP/velmora.$dead.Ab12Cd/.velmora-run"
    printf '%s-1\n' "$live" >"$WORK_TMP/velmora.$live.Mn78Op/.velmora-run"
    # A run still going, look-alikes, and a link to a dead run's folder.
    mkdir -p "$WORK_TMP/velmora.$live.Ef34Gh" "$WORK_TMP/velmora.notes.x" "$WORK_TMP/velmora.Ij56Kl" \
      "$WORK_TMP/velmora.1.2" "$WORK_TMP/velmora.7.tar" "$WORK_TMP/velmora.99999999.notes" "$BATS_TEST_TMPDIR/away"
    printf '%s-%s\n' "$live" "$(proc_start "$live")" >"$WORK_TMP/velmora.$live.Ef34Gh/.velmora-run"
    printf 'notes\n' >"$WORK_TMP/velmora.99999999.notes/todo.txt"
    printf '%s-1\n' "$dead" >"$BATS_TEST_TMPDIR/away/.velmora-run"
    ln -s "$BATS_TEST_TMPDIR/away" "$WORK_TMP/velmora.5.link"
    if [ "$script" = "$MAC" ]; then run_install VELMORA_ONLY=wordpress; else run_uninstall; fi
    expect_status 0
    [ ! -e "$WORK_TMP/velmora.$dead.Ab12Cd" ]
    [ ! -e "$WORK_TMP/velmora.$live.Mn78Op" ]
    for name in "velmora.$live.Ef34Gh" velmora.notes.x velmora.Ij56Kl velmora.1.2 velmora.7.tar \
      velmora.99999999.notes; do
      [ -d "$WORK_TMP/$name" ] || { echo "$name removed by ${script##*/}" >&2; return 1; }
    done
    [ -f "$WORK_TMP/velmora.99999999.notes/todo.txt" ]
    [ -L "$WORK_TMP/velmora.5.link" ] && [ -f "$BATS_TEST_TMPDIR/away/.velmora-run" ]
  done
  kill "$live"
}

# Catches an error text that names the wrong cause: a command that fails
# outside a condition named as shell source with its variables unexpanded
# rather than by the path it acted on, a copy from the offline folder that
# fails blamed on a download with a web address, and a sound archive that
# cannot be unpacked for want of room called corrupt. Each case: status 1,
# that text as the last line in both modes, and a tidy work folder.
@test "a failure names its true cause" {
  local data="$HOME/Library/Containers/com.microsoft.Word/Data" w="$BATS_TEST_TMPDIR/w" c id text mode
  local -a cases=(
    "word|mkdir $WEF: xato bilan tugadi (holat 1)"
    "wordpress|velmora-wordpress.zip: nusxalab bo‘lmadi (Read-only file system)"
    "browser|chrome.zip: ochib bo‘lmadi (No space left on device)"
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r id text <<<"$c"
    rm -rf "$HOME" && mkdir -p "$HOME"
    case "$id" in
      word)
        # Word's Documents folder is a file, so that making the add-in folder fails.
        mkdir -p "$data"
        : >"$data/Documents"
        ;;
      wordpress)
        mkdir -p "$DOCS/WordPress"
        read_only "$DOCS/WordPress"
        ;;
      browser)
        # An archive that unpacks to far more than the temporary folder holds.
        mkdir -p "$w" && head -c 3000000 /dev/zero >"$w/manifest.json"
        (cd "$w" && zip -qX "$SRC/velmora-chrome.zip" manifest.json)
        mount_tmpfs "$WORK_TMP" 1m
        ;;
    esac
    for mode in 1 ""; do
      run_install VELMORA_ONLY="$id" VELMORA_UI="$mode"
      echo "case: $id, UI '$mode'"
      expect_status 1
      if [ -n "$mode" ]; then
        [ "${lines[${#lines[@]} - 1]}" = "@@error $text" ]
        [ "$(progress error | wc -l)" -eq 1 ]
      else
        [ "${lines[${#lines[@]} - 1]}" = $'\e[31m'"$text"$'\e[0m' ]
      fi
      [[ "$output" != *"$SITE_URL"* ]]
      expect_clean
    done
    teardown
  done
}

# Catches a recovery fooled by a pid that came round (a live, unrelated
# process holding a dead run's pid, in the token form and in the older
# pid-only form of the names) and one that takes the entries of a run still
# going: both scripts put the first right and leave the second alone.
@test "a dead run's entries are recovered even when its pid lives on, a live run's stay" {
  local other start script
  sleep 600 3>&- &
  other=$!
  eval "$(script_function proc_start "$MAC")"
  start=$(proc_start "$other")
  [ -n "$start" ]
  for script in "$MAC" "$UNINSTALL"; do
    rm -rf "$HOME" && mkdir -p "$HOME"
    run_install VELMORA_ONLY=browser,wordpress,gdocs
    expect_status 0
    mv "$DOCS/Google Docs" "$DOCS/.velmora-old.$other-1.Google Docs"
    mv "$DOCS/Browser" "$DOCS/.velmora-old.$other.Browser"
    : >"$DOCS/WordPress/velmora-wordpress.zip.$other-1.part"
    mkdir "$DOCS/.velmora-new.$other-$start.Browser"
    : >"$DOCS/WordPress/README.txt.$other-$start.part"
    if [ "$script" = "$MAC" ]; then run_install; else run_uninstall VELMORA_ONLY=none; fi
    expect_status 0
    expect_installed gdocs
    expect_installed browser
    [ -z "$(find "$DOCS" -name '.velmora-old.*' -o -name "*.$other-1.part")" ]
    [ -d "$DOCS/.velmora-new.$other-$start.Browser" ]
    [ -e "$DOCS/WordPress/README.txt.$other-$start.part" ]
  done
  kill "$other"
}

#!/usr/bin/env bats
# A full disk: the home folder or the temporary folder on a small file system
# of its own, the other one elsewhere, so that moving from the work folder
# would be a copy. The earlier install stays whole, the run fails with the
# system's reason in its output, and detection agrees with what is on disk.

load helper

# Catches an old folder or file given up before its replacement was whole
# (cut or zero-byte files left that detection reports as installed), and a
# failure whose real reason is thrown away.
@test "a full home keeps the earlier install whole" {
  # Component and bytes left free: none, or room for part of a folder.
  local -a cases=("word 0" "browser 0" "browser 12288" "wordpress 0" "gdocs 0" "gdocs 12288" "adobe 0")
  local c id free before f
  mount_tmpfs "$HOME" 2m
  for c in "${cases[@]}"; do
    read -r id free <<<"$c"
    rm -rf "${HOME:?}/"* "$HOME/.filler"
    run_install VELMORA_ONLY="$id"
    expect_status 0
    # The new payload differs from the installed one in its how-tos and
    # manifest.
    before=$(snapshot "$HOME")
    fill "$HOME" "$free"
    for f in "$SRC"/howto-*.txt "$SRC/manifest.xml"; do printf '<!-- new -->\n' >>"$f"; done
    run_install VELMORA_ONLY="$id"
    echo "case: $id with $free bytes free"
    expect_status 1
    [[ "${lines[${#lines[@]} - 1]}" == "@@error "* ]]
    [[ "$output" == *"No space left on device"* ]]
    rm -f "$HOME/.filler"
    [ "$(snapshot "$HOME")" = "$before" ]
    detected "$id"
    expect_clean
    cp "$PAYLOAD_SOURCE"/howto-*.txt "$PAYLOAD_SOURCE/manifest.xml" "$SRC/"
  done
}

# Catches an offline copy into a full temporary folder reported as a failed
# download with the system's reason thrown away.
@test "a full temporary folder fails with the system's reason" {
  mount_tmpfs "$WORK_TMP" 1m
  fill "$WORK_TMP" 0
  run_install VELMORA_ONLY=browser
  expect_status 1
  local i=${#lines[@]}
  [ "${lines[$i - 1]}" = "@@error velmora-chrome.zip: nusxalab bo‘lmadi (No space left on device)" ]
  [[ "${lines[$i - 2]}" == *"No space left on device"* ]]
  [ ! -e "$DOCS/Browser" ]
  rm "$WORK_TMP/.filler"
  [ -z "$(find "$WORK_TMP" -mindepth 1)" ]
}

# Catches a copy into a full temporary folder taken for a file that is not
# there (a how-to left out with a warning) and a folder then put in place
# without it, perhaps with the run ending ok: at every size of a small
# temporary folder, each folder is wholly the earlier install or wholly the
# new one, and a run that ends ok has put in the whole new ones.
@test "a small temporary folder never ends ok over an incomplete install" {
  local old="$BATS_TEST_TMPDIR/old" kib id ok_runs=0 tried=0
  mkdir -p "$old"
  cp "$SRC"/* "$old/"
  for id in browser gdocs; do printf 'old\n' >>"$old/howto-$id.txt"; done
  run_install VELMORA_ONLY=browser,gdocs VELMORA_SRC="$old"
  expect_status 0
  cp -a "$HOME" "$BATS_TEST_TMPDIR/home-old"
  mount_tmpfs "$WORK_TMP" 4k
  for ((kib = 4; kib <= 1024 && ok_runs < 2; kib += 4)); do
    mount -o "remount,size=${kib}k" "$WORK_TMP"
    rm -rf "$HOME" && cp -a "$BATS_TEST_TMPDIR/home-old" "$HOME"
    run_install VELMORA_ONLY=browser,gdocs
    tried=$((tried + 1))
    echo "# ${kib} KiB: status $status"
    if [ "$status" -eq 0 ]; then
      ok_runs=$((ok_runs + 1))
      expect_installed browser
      expect_installed gdocs
    else
      expect_status 1
      for id in Browser "Google Docs"; do
        if [ "$(snapshot "$DOCS/$id")" != "$(snapshot "$BATS_TEST_TMPDIR/home-old/Documents/Velmora/$id")" ]; then
          if [ "$id" = Browser ]; then expect_installed browser; else expect_installed gdocs; fi
        fi
      done
    fi
    [[ "$output" != *"yo‘riqnoma topilmadi"* ]]
    expect_clean
  done
  echo "# $tried sizes tried" >&3
  [ "$ok_runs" -eq 2 ]
}

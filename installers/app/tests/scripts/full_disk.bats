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
  [ "${lines[$i - 1]}" = "@@error velmora-chrome.zip: yuklab bo‘lmadi ($SITE_URL/downloads/velmora-chrome.zip)" ]
  [[ "${lines[$i - 2]}" == *"No space left on device"* ]]
  [ ! -e "$DOCS/Browser" ]
  rm "$WORK_TMP/.filler"
  [ -z "$(find "$WORK_TMP" -mindepth 1)" ]
}

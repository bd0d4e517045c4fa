#!/usr/bin/env bats
# Online installs: downloads from the product's site, the fallback folder
# when a download fails, and offline mode that never downloads. No test
# reaches the real network: the site is either a stand-in curl serving a
# scratch folder or unreachable through a proxy on a closed local port.

load helper

# Addresses of the files of a full install, in the order they are fetched.
ALL_ADDRESSES="word/manifest.xml downloads/velmora-chrome.zip downloads/velmora-firefox.zip
  downloads/howto-browser.txt downloads/velmora-wordpress.zip downloads/howto-wordpress.txt
  downloads/velmora-gdocs.zip downloads/howto-gdocs.txt downloads/velmora-adobe-uxp.ccx
  downloads/velmora-adobe-cep.zip downloads/howto-adobe.txt"

# make_site: serves the payload as the product's site does.
make_site() {
  SITE_DIR="$BATS_TEST_TMPDIR/site"
  mkdir -p "$SITE_DIR/downloads" "$SITE_DIR/word"
  cp "$SRC"/* "$SITE_DIR/downloads/"
  mv "$SITE_DIR/downloads/manifest.xml" "$SITE_DIR/word/manifest.xml"
}

# make_decoy: a fallback folder whose files differ from the payload's.
make_decoy() {
  DECOY="$BATS_TEST_TMPDIR/decoy"
  mkdir -p "$DECOY"
  local f
  for f in $PAYLOAD_FILES; do printf 'decoy\n' >"$DECOY/$f"; done
}

# Catches a fetch that fails to fall back, takes a file from elsewhere or
# does not announce the copy it used.
@test "with the site unreachable every file comes from the fallback folder" {
  mkdir -p "$BATS_TEST_TMPDIR/realbin"
  ln -s "$(command -v curl)" "$BATS_TEST_TMPDIR/realbin/curl"
  local proxy="http://127.0.0.1:1"
  run_install VELMORA_ONLY=all VELMORA_SRC= VELMORA_FALLBACK="$SRC" \
    PATH="$BATS_TEST_TMPDIR/realbin:$STUBS:$PATH" \
    HTTPS_PROXY="$proxy" https_proxy="$proxy" ALL_PROXY="$proxy" all_proxy="$proxy" NO_PROXY= no_proxy=
  expect_status 0
  local f id want=""
  for f in manifest.xml velmora-chrome.zip velmora-firefox.zip howto-browser.txt \
    velmora-wordpress.zip howto-wordpress.txt velmora-gdocs.zip howto-gdocs.txt \
    velmora-adobe-uxp.ccx velmora-adobe-cep.zip howto-adobe.txt; do
    want="$want  ($f: o‘rnatuvchi ichidagi nusxa)"$'\n'
  done
  [ "$(printf '%s\n' "${lines[@]}" | grep 'ichidagi nusxa')"$'\n' = "$want" ]
  for id in $ALL_IDS; do expect_installed "$id"; done
  expect_progress "done" "@@done"
  expect_clean
}

# Catches downloads from wrong addresses or with other curl options, and a
# fallback used although the download worked.
@test "online every file is downloaded from the site" {
  make_site
  make_decoy
  run_install VELMORA_ONLY=all VELMORA_SRC= VELMORA_FALLBACK="$DECOY" STUB_SITE="$SITE_DIR"
  expect_status 0
  [[ "$output" != *"ichidagi nusxa"* ]]
  local id a want="" got
  for id in $ALL_IDS; do expect_installed "$id"; done
  for a in $ALL_ADDRESSES; do want="$want$SITE_URL/$a"$'\n'; done
  got=$(calls curl | sed 's/.* //')$'\n'
  [ "$got" = "$want" ]
  [ "$(calls curl | grep -c '^curl -fsSL --retry 2 --retry-max-time 30 --connect-timeout 15 --speed-limit 1 --speed-time 30 -o .*\.[0-9]*-[0-9A-Za-z]*\.part https://')" -eq 11 ]
  expect_clean
}

# Catches a broken-off download that replaces the installed file or leaves
# its ".part" behind; the fallback copy then takes its place whole.
@test "a broken-off download never replaces a file" {
  make_site
  make_decoy
  run_install VELMORA_ONLY=wordpress VELMORA_SRC= STUB_SITE="$SITE_DIR"
  expect_status 0
  run_install VELMORA_ONLY=wordpress VELMORA_SRC= STUB_SITE="$SITE_DIR" STUB_PARTIAL=velmora-wordpress.zip
  expect_status 1
  expect_progress "error" \
    "@@error velmora-wordpress.zip: yuklab bo‘lmadi ($SITE_URL/downloads/velmora-wordpress.zip)"
  expect_installed wordpress
  expect_clean
  run_install VELMORA_ONLY=wordpress VELMORA_SRC= STUB_SITE="$SITE_DIR" STUB_PARTIAL=velmora-wordpress.zip \
    VELMORA_FALLBACK="$DECOY"
  expect_status 0
  expect_line "  (velmora-wordpress.zip: o‘rnatuvchi ichidagi nusxa)"
  cmp "$DECOY/velmora-wordpress.zip" "$DOCS/WordPress/velmora-wordpress.zip"
  expect_clean
}

# Catches a copy from the fallback folder written straight over the file: a
# copy that breaks off half-way (disk full) must not replace it either.
@test "a broken-off fallback copy never replaces a file" {
  make_decoy
  run_install VELMORA_ONLY=wordpress
  expect_status 0
  # A cp that writes a few bytes and fails for files of the fallback folder.
  mkdir -p "$BATS_TEST_TMPDIR/cpbin"
  cat >"$BATS_TEST_TMPDIR/cpbin/cp" <<EOF
#!/bin/bash
[ "\$1" != -- ] || shift
case "\$1" in
  "$DECOY"/*) head -c 3 "\$1" >"\$2"; exit 1 ;;
esac
exec "$(command -v cp)" "\$@"
EOF
  chmod +x "$BATS_TEST_TMPDIR/cpbin/cp"
  run_install VELMORA_ONLY=wordpress VELMORA_SRC= VELMORA_FALLBACK="$DECOY" \
    PATH="$BATS_TEST_TMPDIR/cpbin:$STUBS:$PATH"
  expect_status 1
  expect_progress "error" \
    "@@error velmora-wordpress.zip: yuklab bo‘lmadi ($SITE_URL/downloads/velmora-wordpress.zip)"
  expect_installed wordpress
  expect_clean
}

# Catches offline mode that downloads or reaches for the fallback folder.
@test "offline mode neither downloads nor uses the fallback folder" {
  make_site
  rm "$SRC/velmora-chrome.zip"
  run_install VELMORA_ONLY=browser VELMORA_FALLBACK="$PAYLOAD_SOURCE" STUB_SITE="$SITE_DIR"
  expect_status 1
  expect_progress "error" \
    "@@error velmora-chrome.zip: yuklab bo‘lmadi ($SITE_URL/downloads/velmora-chrome.zip)"
  [ -z "$(calls curl)" ]
  expect_clean
}

# Catches an unreachable site without a fallback that is not reported.
@test "online without a fallback a failed download fails the run" {
  run_install VELMORA_SRC=
  expect_status 1
  expect_progress "error" "@@error manifest.xml: yuklab bo‘lmadi ($SITE_URL/word/manifest.xml)"
  [ ! -e "$WEF/uz-tovra-gondel.xml" ]
  expect_clean
}

# Catches a download with no bound once the server stalls: with nothing
# received for the low-speed window it fails, is not retried past that
# window, and the carried copy takes its place. (The stand-in passes the
# script's options to the real curl and only shortens the 30 s window, and
# the time for retries, to 2 s.)
@test "a stalled download falls back to the carried copy" {
  make_decoy
  start_slow_server velmora-wordpress.zip 0
  run_install VELMORA_ONLY=wordpress VELMORA_SRC= VELMORA_FALLBACK="$DECOY" \
    STUB_SERVER="$SERVER_URL" STUB_SPEED_TIME=2
  expect_status 0
  expect_line "  (velmora-wordpress.zip: o‘rnatuvchi ichidagi nusxa)"
  cmp "$DECOY/velmora-wordpress.zip" "$DOCS/WordPress/velmora-wordpress.zip"
  [[ "$(calls curl)" == *"--retry-max-time 30 "*"--speed-limit 1 --speed-time 30 "*"/downloads/velmora-wordpress.zip"* ]]
  expect_clean
}

# Catches a floor on the speed that fails a download which keeps moving:
# 600 bytes a second, well under 1 KB/s, for longer than the low-speed
# window, finishes and is used.
@test "a slow download that keeps moving finishes" {
  make_decoy
  head -c 3000 /dev/urandom >"$BATS_TEST_TMPDIR/slow.zip"
  start_slow_server velmora-wordpress.zip 600 "$BATS_TEST_TMPDIR/slow.zip"
  run_install VELMORA_ONLY=wordpress VELMORA_SRC= VELMORA_FALLBACK="$DECOY" \
    STUB_SERVER="$SERVER_URL" STUB_SPEED_TIME=2
  expect_status 0
  [[ "$output" != *"velmora-wordpress.zip: o‘rnatuvchi ichidagi nusxa"* ]]
  cmp "$BATS_TEST_TMPDIR/slow.zip" "$DOCS/WordPress/velmora-wordpress.zip"
  expect_clean
}

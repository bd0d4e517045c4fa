#!/bin/bash
# Every copy of the product's site agrees with the build's VELMORA_SITE.
#   site.sh scripts <site> <embed folder>
#     the SITE= line of mac.sh and mac-uninstall.sh is the site without its
#     final "/"; skipped (77) while neither script exists yet.
#   site.sh addons <site> <addons folder> <payload folder>
#     every http(s) address in the add-ons' sources and in the built payload
#     is on the site, and each component file does reach the site.
# XML namespace names and Google's OAuth scope names are identifiers, not
# addresses, and are left out.
set -euo pipefail
mode=$1
site=$2
origin=${site%/}
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# Prints the addresses in a file, one a line.
addresses() {
  sed -E 's/xmlns(:[A-Za-z0-9_]+)?="[^"]*"//g' "$1" |
    grep -oE "https?://[^[:space:]\"'<>()\`]*" |
    { if [ "${1##*/}" = appsscript.json ]; then grep -vE '^https://www\.googleapis\.com/auth/' || true; else cat; fi; }
}

on_site() {
  case $1 in
    "$origin" | "$site"*) return 0 ;;
    *) return 1 ;;
  esac
}

if [ "$mode" = scripts ]; then
  embed=$3
  checked=0
  for name in mac.sh mac-uninstall.sh; do
    f=$embed/$name
    if [ ! -f "$f" ]; then
      echo "note: $name not written yet"
      continue
    fi
    checked=$((checked + 1))
    lines=$(grep -E '^[[:space:]]*(readonly[[:space:]]+)?SITE=' "$f" || true)
    [ "$lines" = "SITE=\"$origin\"" ] || fail "$name: want exactly one line SITE=\"$origin\", found: ${lines:-none}"
  done
  [ "$checked" -gt 0 ] || { echo "SKIP: neither script exists yet"; exit 77; }
  [ "$fails" -eq 0 ] || exit 1
  echo "ok: scripts use $origin"
  exit 0
fi

addons=$3
payload=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The add-ons' sources (their tests and build scripts aside): literal addresses must be on the site.
while IFS= read -r -d '' f; do
  while read -r url; do
    on_site "$url" || fail "${f#"$addons"/}: $url is not on $site"
  done < <(addresses "$f")
done < <(find "$addons" \( -path "$addons/tests" -o -path "$addons/cmake" \) -prune -o -type f -print0)

# The payload as built: placeholders filled with the site, and only the site.
for name in manifest.xml velmora-chrome.zip velmora-firefox.zip velmora-wordpress.zip velmora-gdocs.zip \
            velmora-adobe-uxp.ccx velmora-adobe-cep.zip howto-browser.txt howto-wordpress.txt \
            howto-gdocs.txt howto-adobe.txt; do
  mkdir "$scratch/$name"
  case $name in
    *.zip | *.ccx) unzip -q "$payload/$name" -d "$scratch/$name" ;;
    *) cp "$payload/$name" "$scratch/$name/" ;;
  esac
  found=0
  while IFS= read -r -d '' f; do
    ! grep -n '@VELMORA_' "$f" || fail "$name: ${f##*/} has an unfilled placeholder"
    while read -r url; do
      if on_site "$url"; then found=$((found + 1)); else fail "$name: ${f##*/}: $url is not on $site"; fi
    done < <(addresses "$f")
  done < <(find "$scratch/$name" -type f -print0)
  case $name in
    howto-*) ;;
    *) [ "$found" -gt 0 ] || fail "$name never names the site" ;;
  esac
done

[ "$fails" -eq 0 ] || exit 1
echo "ok: every address is on $site"

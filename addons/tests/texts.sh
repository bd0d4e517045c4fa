#!/bin/bash
# The payload's text files are UTF-8 without a byte-order mark, with LF line
# ends and a final line end; the how-to texts are Uzbek Latin with the
# apostrophes U+2018/U+2019 only, a "Velmora — <component>" title underlined
# with "=", and the steps the user needs.
# Usage: texts.sh <payload folder>
# shellcheck disable=SC1112 # the texts' own apostrophes (U+2018), on purpose
set -euo pipefail
dir=$1
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
export LC_ALL=C.UTF-8

for name in README.md manifest.xml howto-browser.txt howto-wordpress.txt howto-gdocs.txt howto-adobe.txt; do
  f=$dir/$name
  [ -f "$f" ] || { fail "$name missing"; continue; }
  [ "$(head -c 3 "$f" | od -An -tx1 | tr -d ' ')" != "efbbbf" ] || fail "$name starts with a byte-order mark"
  ! grep -q $'\r' "$f" || fail "$name has CR line ends"
  [ "$(tail -c 1 "$f" | od -An -tx1 | tr -d ' ')" = "0a" ] || fail "$name lacks a final line end"
  iconv -f UTF-8 -t UTF-8 "$f" >/dev/null 2>&1 || fail "$name is not valid UTF-8"
done

# how-to | title after "Velmora — " | texts it must hold (separated by ";")
while IFS='|' read -r id title needs; do
  f=$dir/howto-$id.txt
  [ -f "$f" ] || continue
  line1=$(sed -n 1p "$f")
  line2=$(sed -n 2p "$f")
  [ "$line1" = "Velmora — $title" ] || fail "howto-$id.txt title is \"$line1\""
  [[ $line2 =~ ^=+$ ]] || fail "howto-$id.txt title is not underlined with \"=\""
  [ "${#line2}" -eq "${#line1}" ] || fail "howto-$id.txt underline is ${#line2} long, title ${#line1}"
  grep -q '‘' "$f" || fail "howto-$id.txt has no U+2018 (o‘, g‘)"
  # ASCII and modifier-letter apostrophes, and the backtick, are wrong here.
  ! grep -nE "['\`ʻʼ]" "$f" || fail "howto-$id.txt has apostrophes other than U+2018/U+2019"
  IFS=';' read -ra parts <<<"$needs"
  for p in "${parts[@]}"; do
    grep -qF -- "$p" "$f" || fail "howto-$id.txt does not mention \"$p\""
  done
done <<'TABLE'
browser|brauzer kengaytmasi|do‘kon;chrome://extensions;Developer mode;Load unpacked;Chrome-Edge;o‘chirmang;Firefox;velmora-firefox.zip;Load Temporary Add-on;vaqtinchalik
wordpress|WordPress plagini|Upload Plugin;velmora-wordpress.zip;Activate;Settings → Velmora;yon panel;asboblar panelidagi tugma;[velmora];vidjet;burchakdagi tugma
gdocs|Google Docs qo‘shimchasi|Google Workspace Marketplace;Extensions → Apps Script;Code, Core, Api, Log;Sidebar;HTML;appsscript.json;Project Settings;qayta yuklang;ruxsat
adobe|Adobe panellari|velmora-adobe-uxp.ccx;InDesign 2023;Photoshop 2023;velmora-adobe-cep.zip;Illustrator 2024;imzolanmagan;Creative Cloud o‘rnatilgan bo‘lsa;ikki marta bosing;PlayerDebugMode;sozlamani hech;com.quembrot.velmora.cep;macOS;Windows;CEP/extensions;Window → Extensions → Velmora;Plugins → Velmora;Window → Utilities → Velmora
TABLE

[ "$fails" -eq 0 ] || exit 1
echo "ok: text files"

#!/bin/bash
# Velmora installer for macOS. Installs the chosen add-ons for the current user,
# below the home folder only, without administrator rights.
#
# By hand:   curl -fsSL https://velmora.uz/mac.sh | VELMORA_ONLY=word,browser bash
# Settings (all optional, an empty value counts as unset):
#   VELMORA_ONLY      ids separated by commas, or "all" (default: word)
#   VELMORA_UI        any value: "@@" progress lines for the setup program
#   VELMORA_TEST      any value: never address Word, the Finder or Creative Cloud
#   VELMORA_SRC       offline: take every file from this folder
#   VELMORA_FALLBACK  online: take a file from this folder when its download fails
#
# Bash 3.2 as macOS ships it: no associative arrays, no ${v,,}, no mapfile.
# Everything is in functions and the run starts from the last line, so a
# truncated download runs nothing.
set -e

SITE="https://velmora.uz"
DL="$SITE/downloads"
MANIFEST="$SITE/word/manifest.xml"
WORD_DATA="$HOME/Library/Containers/com.microsoft.Word/Data"
WEF="$WORD_DATA/Documents/wef"
DOCS="$HOME/Documents/Velmora"
OFFICE="$HOME/Library/Group Containers/UBF8T346G9.Office"
UPIA="/Library/Application Support/Adobe/Adobe Desktop Common/RemoteComponents/UPI/UnifiedPluginInstallerAgent/UnifiedPluginInstallerAgent.app/Contents/MacOS/UnifiedPluginInstallerAgent"
# Store pages of the browser extension, filled in once it is published.
STORE_CHROME=""
STORE_EDGE=""
STORE_FIREFOX=""
ALL="word browser wordpress gdocs adobe"
RETIRED="vba batch"

UI="${VELMORA_UI:-}"
TEST="${VELMORA_TEST:-}"
SRC="${VELMORA_SRC:-}"
FALLBACK="${VELMORA_FALLBACK:-}"

ONLY=""
COMPS=""
TOTAL=0
RETIRED_ONLY=""
N=0
TMPD=""
INSTALLED_WORD=""

# --- output ---------------------------------------------------------------

say() {
  if [ -z "$UI" ]; then printf '\n\033[1m%s\033[0m\n' "$1"; fi
}

ok() {
  if [ -n "$UI" ]; then printf '@@ok %s\n' "$1"; else printf '  %s\n' "$1"; fi
}

warn() {
  if [ -n "$UI" ]; then printf '@@warn %s\n' "$1"; else printf '  \033[33m! %s\033[0m\n' "$1"; fi
}

fail() {
  if [ -n "$UI" ]; then printf '@@error %s\n' "$1"; else printf '\n\033[31m%s\033[0m\n' "$1"; fi
  exit 1
}

step() {
  N=$((N + 1))
  if [ -n "$UI" ]; then printf '@@step %s %s %s\n' "$N" "$TOTAL" "$1"; else say "$N/$TOTAL  $2"; fi
}

open_it() {
  if [ -z "$UI" ] && [ -z "$TEST" ]; then open "$1" >/dev/null 2>&1 || true; fi
}

# --- files ----------------------------------------------------------------

# The address a file is downloaded from.
address_of() {
  if [ "$1" = manifest.xml ]; then printf '%s' "$MANIFEST"; else printf '%s/%s' "$DL" "$1"; fi
}

# fetch name target: puts the file in place only once it is complete, so a
# failed copy or download never replaces a good file. Always called as a
# condition: a failing command inside only makes it report failure.
fetch() {
  local part="$2.part"
  if [ -n "$SRC" ]; then
    if cp "$SRC/$1" "$part" 2>/dev/null && mv -f "$part" "$2"; then return 0; fi
    rm -f "$part"
    return 1
  fi
  if curl -fsSL --retry 2 --connect-timeout 15 -o "$part" "$(address_of "$1")" 2>/dev/null &&
    mv -f "$part" "$2"; then
    return 0
  fi
  rm -f "$part"
  # The copy carried by the setup program goes through ".part" as well: a copy
  # that breaks off half-way must not replace a good file either.
  if [ -n "$FALLBACK" ] && [ -f "$FALLBACK/$1" ] && cp "$FALLBACK/$1" "$part" && mv -f "$part" "$2"; then
    printf "  (%s: o‘rnatuvchi ichidagi nusxa)\n" "$1"
    return 0
  fi
  rm -f "$part"
  return 1
}

need() {
  if ! fetch "$1" "$2"; then fail "$1: yuklab bo‘lmadi ($(address_of "$1"))"; fi
}

howto() {
  if ! fetch "howto-$1.txt" "$2"; then warn "howto-$1.txt: yo‘riqnoma topilmadi"; fi
}

# swap_in new folder: the complete new folder takes the place of the old one,
# which stays untouched until then.
swap_in() {
  rm -rf "$2"
  mkdir -p "$(dirname "$2")"
  mv "$1" "$2"
}

# unzip_to archive folder: the folder ends up holding exactly the archive's
# contents; it is touched only after the archive has been extracted.
unzip_to() {
  rm -rf "$TMPD/unz"
  mkdir "$TMPD/unz"
  if ! ditto -x -k "$1" "$TMPD/unz" 2>/dev/null && ! unzip -qo "$1" -d "$TMPD/unz"; then
    fail "$(basename "$1"): zip fayl buzilgan"
  fi
  swap_in "$TMPD/unz" "$2"
}

# to_trash file: into ~/.Trash under a free name ("Velmora 2.dotm" beside
# "Velmora.dotm"), else through the Finder, else deleted.
to_trash() {
  local base stem ext cand n=2
  mkdir -p "$HOME/.Trash" 2>/dev/null || true
  base=$(basename "$1")
  stem="${base%.*}"
  ext=".${base##*.}"
  if [ "$stem" = "$base" ]; then ext=""; fi
  cand="$HOME/.Trash/$base"
  while [ -e "$cand" ] || [ -L "$cand" ]; do
    cand="$HOME/.Trash/$stem $n$ext"
    n=$((n + 1))
  done
  if mv -f "$1" "$cand" 2>/dev/null; then return 0; fi
  # The path travels as an argument, never inside the AppleScript text.
  if [ -z "$TEST" ] && osascript -e 'on run argv' \
    -e 'set f to (POSIX file (item 1 of argv)) as alias' \
    -e 'tell application "Finder" to delete f' \
    -e 'end run' "$1" >/dev/null 2>&1; then
    return 0
  fi
  rm -f "$1"
}

# Moves the offline Word macro of earlier versions, and its companions, into
# the Trash.
remove_old_macro() {
  local found=() f uc st
  for uc in "User Content.localized" "User Content"; do
    for st in "Startup.localized" "Startup"; do
      f="$OFFICE/$uc/$st/Word/Velmora.dotm"
      if [ -f "$f" ]; then found+=("$f"); fi
    done
  done
  for f in "$DOCS/UzTovraGondel.bas" "$DOCS/README-VBA.txt"; do
    if [ -f "$f" ]; then found+=("$f"); fi
  done
  if [ "${#found[@]}" -eq 0 ]; then return 0; fi
  # A running Word keeps the template loaded: unload it first.
  if [ -z "$TEST" ] && pgrep -x "Microsoft Word" >/dev/null 2>&1; then
    osascript -e 'tell application "Microsoft Word"' \
      -e 'repeat with i from (count of add ins) to 1 by -1' \
      -e 'if name of add in i is "Velmora.dotm" then' \
      -e 'set installed of add in i to false' \
      -e 'try' -e 'delete add in i' -e 'end try' \
      -e 'end if' -e 'end repeat' -e 'end tell' >/dev/null 2>&1 || true
  fi
  for f in "${found[@]}"; do to_trash "$f"; done
  ok "Eski oflayn makros (Velmora.dotm) Word’dan olib tashlandi va Savatga ko‘chirildi."
}

# --- Word -----------------------------------------------------------------

word_app() {
  [ -d "/Applications/Microsoft Word.app" ] || [ -d "$HOME/Applications/Microsoft Word.app" ]
}

# Asks a running Word to quit and waits for it: 15 minutes under the setup
# program, which asks the user to close Word, one minute in a terminal.
close_word() {
  local tries i=0
  if [ -n "$TEST" ]; then return 0; fi
  if ! pgrep -x "Microsoft Word" >/dev/null 2>&1; then return 0; fi
  if [ -n "$UI" ]; then
    printf '@@wait word\n'
    tries=900
  else
    say "Word yopilmoqda (hujjatlarni saqlang)"
    tries=60
  fi
  osascript -e 'quit app "Microsoft Word"' >/dev/null 2>&1 || true
  while [ "$i" -lt "$tries" ]; do
    if ! pgrep -x "Microsoft Word" >/dev/null 2>&1; then return 0; fi
    sleep 1
    i=$((i + 1))
  done
  fail "Word hali ochiq. Uni yoping (Cmd+Q) va qayta urinib ko‘ring."
}

# --- components -----------------------------------------------------------

c_word() {
  local new="$TMPD/manifest.xml"
  step word "Word qo‘shimchasi: Velmora"
  if [ -z "$TEST" ] && ! word_app; then
    warn "Microsoft Word topilmadi, qo‘shimcha o‘rnatilmadi"
    return 0
  fi
  close_word
  mkdir -p "$WEF"
  # Checked in the work folder first: a download that is no add-in manifest
  # never replaces the one Word already has.
  need manifest.xml "$new"
  if ! grep -q "<OfficeApp" "$new"; then
    rm -f "$new"
    fail "manifest.xml: qo‘shimcha manifesti emas"
  fi
  mv -f "$new" "$WEF/uz-tovra-gondel.xml.part"
  mv -f "$WEF/uz-tovra-gondel.xml.part" "$WEF/uz-tovra-gondel.xml"
  # The name older manual installs used; removed once the new one is in place.
  rm -f "$WEF/uz-tovra-gondel.manifest.xml"
  # Word shows the task pane from this cache; clearing it loads the current one.
  rm -rf "$WORD_DATA/Library/Caches/WebKit/NetworkCache" 2>/dev/null || true
  ok "$WEF/uz-tovra-gondel.xml"
  INSTALLED_WORD=1
}

c_browser() {
  local B="$DOCS/Browser" s published=""
  step browser "Brauzer kengaytmasi → $B"
  need velmora-chrome.zip "$TMPD/chrome.zip"
  need velmora-firefox.zip "$TMPD/firefox.zip"
  unzip_to "$TMPD/chrome.zip" "$TMPD/browser/Chrome-Edge"
  if [ ! -f "$TMPD/browser/Chrome-Edge/manifest.json" ]; then fail "velmora-chrome.zip: manifest.json yo‘q"; fi
  mv "$TMPD/firefox.zip" "$TMPD/browser/velmora-firefox.zip"
  howto browser "$TMPD/browser/README.txt"
  # The new folder is complete, how-to included; until here the old one is
  # untouched, so a run that stops half-way leaves it whole.
  swap_in "$TMPD/browser" "$B"
  ok "$B/Chrome-Edge  (chrome://extensions → Load unpacked)"
  for s in "$STORE_CHROME" "$STORE_EDGE" "$STORE_FIREFOX"; do
    if [ -n "$s" ]; then
      open_it "$s"
      published=1
    fi
  done
  if [ -z "$published" ]; then ok "Do‘konlarda hali e’lon qilinmagan: README.txt ga qarang"; fi
}

c_wordpress() {
  local W="$DOCS/WordPress"
  step wordpress "WordPress → $W"
  mkdir -p "$W"
  need velmora-wordpress.zip "$W/velmora-wordpress.zip"
  howto wordpress "$W/README.txt"
  ok "$W/velmora-wordpress.zip  (Plugins → Add New → Upload Plugin)"
}

c_gdocs() {
  local G="$DOCS/Google Docs"
  step gdocs "Google Docs → $G"
  need velmora-gdocs.zip "$TMPD/gdocs.zip"
  unzip_to "$TMPD/gdocs.zip" "$TMPD/gdocs"
  howto gdocs "$TMPD/gdocs/README.txt"
  # Complete with its how-to before it takes the old folder's place.
  swap_in "$TMPD/gdocs" "$G"
  ok "$G  (Extensions → Apps Script)"
}

c_adobe() {
  local A="$DOCS/Adobe" last
  step adobe "Adobe (InDesign, Photoshop, Illustrator) → $A"
  mkdir -p "$A"
  need velmora-adobe-uxp.ccx "$A/velmora-adobe-uxp.ccx"
  need velmora-adobe-cep.zip "$A/velmora-adobe-cep.zip"
  howto adobe "$A/README.txt"
  ok "$A/velmora-adobe-uxp.ccx"
  if [ -z "$TEST" ] && [ -f "$UPIA" ] && [ -x "$UPIA" ]; then
    if "$UPIA" --install "$A/velmora-adobe-uxp.ccx" >"$TMPD/upia.log" 2>&1; then
      ok "Creative Cloud: InDesign / Photoshop → Plugins → Velmora"
      : >"$A/.upia"
    else
      last=$(tail -n 1 "$TMPD/upia.log" 2>/dev/null || true)
      warn "Creative Cloud .ccx ni o‘rnatmadi: uni ikki marta bosing ($last)"
    fi
  else
    ok "velmora-adobe-uxp.ccx: ikki marta bosing (Creative Cloud kerak)"
  fi
}

# --- run ------------------------------------------------------------------

# Reads VELMORA_ONLY into ONLY, COMPS, TOTAL and RETIRED_ONLY, warning about
# every id it does not know.
select_components() {
  local c rest
  ONLY=",${VELMORA_ONLY:-word},"
  ONLY="${ONLY// /}"
  if [ "$ONLY" = ",all," ]; then
    ONLY=","
    for c in $ALL; do ONLY="$ONLY$c,"; done
  fi
  for c in $ALL; do
    case "$ONLY" in
      *",$c,"*)
        COMPS="${COMPS:+$COMPS }$c"
        TOTAL=$((TOTAL + 1))
        ;;
    esac
  done
  rest="${ONLY#,}"
  while [ -n "$rest" ]; do
    c="${rest%%,*}"
    rest="${rest#*,}"
    if [ -z "$c" ]; then continue; fi
    case " $RETIRED " in
      *" $c "*)
        RETIRED_ONLY=1
        continue
        ;;
    esac
    case " $ALL " in
      *" $c "*) ;;
      *) warn "noma’lum qism: $c (bor qismlar: $ALL)" ;;
    esac
  done
}

finish() {
  local text
  if [ -n "$UI" ]; then
    printf '@@done\n'
    exit 0
  fi
  text="Tayyor."
  if [ -n "$INSTALLED_WORD" ]; then
    text="$text
Word’ni oching: «Velmora» yorlig‘ida Özbekça / Ўзбекча / O‘zbekcha / Panel tugmalari.
Agar yorliq ko‘rinmasa: Insert (Qo‘shish) → Add-ins → My Add-ins → Velmora."
  fi
  say "$text"
  case " $COMPS " in
    *" browser "* | *" wordpress "* | *" gdocs "* | *" adobe "*)
      printf '  %s\n' "$DOCS"
      open_it "$DOCS"
      ;;
  esac
  exit 0
}

main() {
  local c tmp
  select_components
  if [ "$TOTAL" -eq 0 ] && [ -z "$RETIRED_ONLY" ]; then
    fail "O‘rnatiladigan qism tanlanmagan. VELMORA_ONLY: $ALL"
  fi
  tmp="${TMPDIR:-/tmp}"
  TMPD=$(mktemp -d "${tmp%/}/velmora.XXXXXX")
  trap 'rm -rf "$TMPD"' EXIT
  if [ -z "$UI" ] && [ -n "$COMPS" ]; then
    say "Velmora: ${COMPS// /, }"
  fi
  remove_old_macro
  for c in $COMPS; do
    case "$c" in
      word) c_word ;;
      browser) c_browser ;;
      wordpress) c_wordpress ;;
      gdocs) c_gdocs ;;
      adobe) c_adobe ;;
    esac
  done
  finish
}

main

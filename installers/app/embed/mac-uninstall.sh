#!/bin/bash
# Velmora remover for macOS. Removes the chosen add-ons of the current user,
# and what older versions installed ("batch", the folder converter, and "vba",
# the offline Word macro). Only its own files go: other files in the product
# folder, or in its WordPress and Adobe folders, stay.
#
# By hand:   curl -fsSL https://velmora.uz/mac-uninstall.sh | bash
# Settings (all optional, an empty value counts as unset):
#   VELMORA_ONLY   ids separated by commas, or "all" (default: all)
#   VELMORA_UI     any value: "@@" progress lines for the setup program
#   VELMORA_TEST   any value: never address Word, the Finder or Creative Cloud
#
# Bash 3.2 as macOS ships it. No exit on error: every removal is done as far
# as it goes, and the run always ends with status 0. Everything is in
# functions and the run starts from the last line, so a truncated download
# runs nothing.

# The product's site, where this script is served for use by hand.
# shellcheck disable=SC2034  # not used here; kept equal to the install script's
SITE="https://velmora.uz"
WORD_DATA="$HOME/Library/Containers/com.microsoft.Word/Data"
DOCS="$HOME/Documents/Velmora"
OFFICE="$HOME/Library/Group Containers/UBF8T346G9.Office"
UPIA="/Library/Application Support/Adobe/Adobe Desktop Common/RemoteComponents/UPI/UnifiedPluginInstallerAgent/UnifiedPluginInstallerAgent.app/Contents/MacOS/UnifiedPluginInstallerAgent"
ALL="word batch browser wordpress gdocs adobe"

UI="${VELMORA_UI:-}"
TEST="${VELMORA_TEST:-}"

ONLY=""
COMPS=""
TOTAL=0
N=0

# --- output ---------------------------------------------------------------

ok() {
  if [ -n "$UI" ]; then printf '@@ok %s\n' "$1"; else printf '  %s\n' "$1"; fi
}

warn() {
  if [ -n "$UI" ]; then printf '@@warn %s\n' "$1"; else printf '  \033[33m! %s\033[0m\n' "$1"; fi
}

step() {
  N=$((N + 1))
  if [ -n "$UI" ]; then
    printf '@@step %s %s %s\n' "$N" "$TOTAL" "$1"
  else
    printf '\n\033[1m%s\033[0m\n' "$N/$TOTAL  $2"
  fi
}

# --- files ----------------------------------------------------------------

# Removes each path that exists, file or folder, with everything in it.
rm_files() {
  local p
  for p in "$@"; do
    if [ -e "$p" ] || [ -L "$p" ]; then rm -rf "$p"; fi
  done
  return 0
}

# Removes the folder when nothing but the Finder's ".DS_Store" is left in it.
rmdir_empty() {
  rm -f "$1/.DS_Store" 2>/dev/null
  rmdir "$1" 2>/dev/null
  return 0
}

# to_trash file: into ~/.Trash under a free name ("Velmora 2.dotm" beside
# "Velmora.dotm"), else through the Finder, else deleted.
to_trash() {
  local base stem ext cand n=2
  mkdir -p "$HOME/.Trash" 2>/dev/null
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
      -e 'end if' -e 'end repeat' -e 'end tell' >/dev/null 2>&1
  fi
  for f in "${found[@]}"; do to_trash "$f"; done
  ok "Eski oflayn makros (Velmora.dotm) Word’dan olib tashlandi va Savatga ko‘chirildi."
}

# --- components -----------------------------------------------------------

c_vba() {
  step vba "Oflayn makros"
  remove_old_macro
}

# Word is never closed: the message asks the user to restart it.
c_word() {
  step word "Word qo‘shimchasi"
  rm_files "$WORD_DATA/Documents/wef/uz-tovra-gondel.xml" \
    "$WORD_DATA/Documents/wef/uz-tovra-gondel.manifest.xml"
  rm -rf "$WORD_DATA/Library/Caches/WebKit/NetworkCache" 2>/dev/null
  remove_old_macro
  ok "Word qo‘shimchasi olib tashlandi (Word’ni qayta ishga tushiring)"
}

c_batch() {
  step batch "Papkani o‘girish"
  if [ -e "$DOCS/Batch" ] || [ -L "$DOCS/Batch" ]; then
    rm_files "$DOCS/Batch"
    ok "$DOCS/Batch olib tashlandi"
  fi
}

c_browser() {
  step browser "Brauzer kengaytmasi"
  rm_files "$DOCS/Browser"
  ok "$DOCS/Browser olib tashlandi"
  ok "Brauzerga yuklangan bo‘lsa: chrome://extensions → Velmora → Remove"
}

c_wordpress() {
  step wordpress "WordPress"
  rm_files "$DOCS/WordPress/velmora-wordpress.zip" "$DOCS/WordPress/README.txt"
  rmdir_empty "$DOCS/WordPress"
  ok "WordPress fayllari olib tashlandi"
}

c_gdocs() {
  step gdocs "Google Docs"
  rm_files "$DOCS/Google Docs"
  ok "Google Docs fayllari olib tashlandi"
}

# The ".upia" marker says that Creative Cloud installed the plug-in; it goes
# whatever Creative Cloud answers, so a later run does not ask again.
c_adobe() {
  local A="$DOCS/Adobe"
  step adobe "Adobe"
  if [ -f "$A/.upia" ] && [ -z "$TEST" ] && [ -f "$UPIA" ] && [ -x "$UPIA" ]; then
    if "$UPIA" --remove Velmora >/dev/null 2>&1; then
      ok "Creative Cloud: Velmora olib tashlandi"
    else
      warn "Creative Cloud: Velmora’ni Creative Cloud → Stock & Marketplace → Plugins orqali olib tashlang"
    fi
  fi
  rm_files "$A/velmora-adobe-uxp.ccx" "$A/velmora-adobe-cep.zip" "$A/README.txt" "$A/.upia"
  rmdir_empty "$A"
  ok "Adobe fayllari olib tashlandi"
}

# --- run ------------------------------------------------------------------

# Reads VELMORA_ONLY into ONLY, ALL, COMPS and TOTAL. Unknown ids are ignored.
select_components() {
  local c
  ONLY=",${VELMORA_ONLY:-all},"
  ONLY="${ONLY// /}"
  if [ "$ONLY" = ",all," ]; then
    ONLY=","
    for c in $ALL; do ONLY="$ONLY$c,"; done
  fi
  # "vba" (older setup programs) runs first; the word step covers it.
  case "$ONLY" in
    *,vba,*)
      case "$ONLY" in
        *,word,*) ;;
        *) ALL="vba $ALL" ;;
      esac
      ;;
  esac
  for c in $ALL; do
    case "$ONLY" in
      *",$c,"*)
        COMPS="${COMPS:+$COMPS }$c"
        TOTAL=$((TOTAL + 1))
        ;;
    esac
  done
}

main() {
  local c
  select_components
  for c in $COMPS; do
    case "$c" in
      vba) c_vba ;;
      word) c_word ;;
      batch) c_batch ;;
      browser) c_browser ;;
      wordpress) c_wordpress ;;
      gdocs) c_gdocs ;;
      adobe) c_adobe ;;
    esac
  done
  rmdir_empty "$DOCS"
  if [ -n "$UI" ]; then
    printf '@@done\n'
  else
    printf '\nVelmora olib tashlandi: %s\n' "${COMPS// /, }"
  fi
  exit 0
}

main

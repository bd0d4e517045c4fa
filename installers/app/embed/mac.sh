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
#
# Nothing installed before is lost, whatever stops the run:
# - HOME must be an absolute path to an existing folder; every path given to
#   a command is absolute or follows "--", so no name is read as an option.
# - A file is fetched into "<target>.<pid>.part" beside the target and renamed
#   over it once complete: the rename is atomic, and two runs never share a
#   name. A copy that fails leaves the command's reason in the output.
# - A folder (Browser, Google Docs) is assembled in the work folder, copied
#   whole to ".velmora-new.<pid>.<name>" beside the target, the old one is
#   renamed to ".velmora-old.<pid>.<name>", the new one renamed into place,
#   and only then the old one removed. An old folder that rm could only empty
#   half-way is left as it is and the run fails.
# - INT, TERM and HUP roll back a replacement under way (or keep it once the
#   new folder is in), remove this run's temporary entries and end the script
#   by the same signal. After a kill that cannot be trapped, the next run of
#   this script or of mac-uninstall.sh puts the old folder back (or removes it
#   where the target is whole) and removes the stale temporary entries
#   (mac-uninstall.sh's ".velmora-gone.<pid>.<name>" folders among them).
# - A download that stalls below 1 KB/s for 30 s fails and takes the carried
#   copy like any failed download; a download that moves has no time limit.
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
# The folder replacement under way: its target and the old folder moved
# aside; both empty except from just before the old folder is moved aside
# until it has been removed.
SWAP_T=""
SWAP_A=""
# This run's temporary entries beside the targets, removed on exit.
TEMPS=()
# The first folder that keeps an old folder from being removed whole.
LOCKED=""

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
# failed copy or download never replaces a good file. The file is written
# beside its target, under a name of this run's own, and renamed over it.
# Always called as a condition: a failing command inside only makes it
# report failure.
fetch() {
  local part="$2.$$.part"
  TEMPS+=("$part")
  if [ -n "$SRC" ]; then
    # A file that is not there fails quietly; a copy that breaks off (a full
    # disk) says why before the step reports it.
    if [ -f "$SRC/$1" ] && cp -- "$SRC/$1" "$part" && mv -f -- "$part" "$2"; then return 0; fi
    rm -f -- "$part"
    return 1
  fi
  # A server that stalls below 1 KB/s for 30 s fails like any other; one
  # that keeps sending may take as long as it needs.
  if curl -fsSL --retry 2 --connect-timeout 15 --speed-limit 1024 --speed-time 30 \
    -o "$part" "$(address_of "$1")" 2>/dev/null && mv -f -- "$part" "$2"; then
    return 0
  fi
  rm -f -- "$part"
  # The copy carried by the setup program goes through ".part" as well: a copy
  # that breaks off half-way must not replace a good file either.
  if [ -n "$FALLBACK" ] && [ -f "$FALLBACK/$1" ] && cp -- "$FALLBACK/$1" "$part" && mv -f -- "$part" "$2"; then
    printf "  (%s: o‘rnatuvchi ichidagi nusxa)\n" "$1"
    return 0
  fi
  rm -f -- "$part"
  return 1
}

need() {
  if ! fetch "$1" "$2"; then fail "$1: yuklab bo‘lmadi ($(address_of "$1"))"; fi
}

howto() {
  if ! fetch "howto-$1.txt" "$2"; then warn "howto-$1.txt: yo‘riqnoma topilmadi"; fi
}

# present path: something, even a dangling link, is there.
present() {
  [ -e "$1" ] || [ -L "$1" ]
}

# removable folder: rm -rf can take the folder whole, every folder in it
# letting its entries go. Checked before an old folder is given up, so one
# that rm could only empty half-way is left as it is (LOCKED names the
# folder that holds it back).
removable() {
  local list d
  if [ -L "$1" ] || [ ! -d "$1" ]; then return 0; fi
  LOCKED="$1"
  list=$(find "$1" -type d) || return 1
  while IFS= read -r d; do
    if [ ! -w "$d" ] || [ ! -x "$d" ] || [ ! -r "$d" ]; then
      LOCKED="$d"
      return 1
    fi
  done <<EOF
$list
EOF
}

# install_dir new folder: the complete new folder (in the work folder) takes
# the place of the old one. It is first copied beside the target, on the
# target's own file system; the old folder stays untouched until that copy is
# whole, and is removed only once the new one is in.
install_dir() {
  local parent="${2%/*}" stage old
  stage="$parent/.velmora-new.$$.${2##*/}"
  old="$parent/.velmora-old.$$.${2##*/}"
  mkdir -p -- "$parent"
  TEMPS+=("$stage")
  rm -rf -- "$stage"
  if ! cp -R -- "$1" "$stage"; then
    fail "$2: yangi nusxani yozib bo‘lmadi, eskisi o‘zgarmadi"
  fi
  if ! removable "$2"; then
    fail "$2: eski papkani butunligicha o‘chirib bo‘lmaydi ($LOCKED), u o‘zgarmadi"
  fi
  rm -rf -- "$old"
  SWAP_T="$2"
  SWAP_A="$old"
  if present "$2" && ! mv -- "$2" "$old"; then
    fail "$2: almashtirib bo‘lmadi, eskisi o‘zgarmadi"
  fi
  if ! mv -- "$stage" "$2"; then
    fail "$2: almashtirib bo‘lmadi, eskisi o‘zgarmadi"
  fi
  # mv moves into a folder that another run put there in the meantime: that
  # run's folder stays, and this run says so.
  if present "$2/${stage##*/}"; then
    mv -- "$2/${stage##*/}" "$stage" || true
    fail "$2: boshqa o‘rnatish bir vaqtda o‘zgartirdi, qayta urinib ko‘ring"
  fi
  # The new folder is in; a stop from here on only finishes the removal of
  # the old one, and what rm leaves of it the next run removes.
  rm -rf -- "$old" || true
  SWAP_T=""
}

# unzip_to archive folder: the folder (in the work folder) ends up holding
# exactly the archive's contents.
unzip_to() {
  rm -rf -- "$TMPD/unz"
  mkdir -- "$TMPD/unz"
  if ! ditto -x -k "$1" "$TMPD/unz" 2>/dev/null && ! unzip -qo "$1" -d "$TMPD/unz"; then
    fail "${1##*/}: zip fayl buzilgan"
  fi
  rm -rf -- "$2"
  mkdir -p -- "${2%/*}"
  mv -- "$TMPD/unz" "$2"
}

# alive pid: a run with that process id is still going (not this one: an
# entry under this run's own id was left by a dead run whose id came round).
alive() {
  case "$1" in '' | *[!0-9]*) return 1 ;; esac
  [ "$1" != "$$" ] && kill -0 "$1" 2>/dev/null
}

# recover: tidies what a run killed outright (SIGKILL, a power cut) left half
# done. An old folder moved aside goes back where its target is missing and
# is removed where the target is whole; folders being assembled (or being
# removed by mac-uninstall.sh), files being fetched and the work folders of
# killed runs are removed. Entries of a run still going are left alone.
# It does what it can and never stops the run.
recover() {
  local e rest pid f
  for e in "$DOCS"/.velmora-old.* "$DOCS"/.velmora-new.* "$DOCS"/.velmora-gone.*; do
    present "$e" || continue
    rest="${e#"$DOCS"/.velmora-*.}"
    pid="${rest%%.*}"
    if alive "$pid"; then continue; fi
    case "$e" in
      */.velmora-old.*)
        if present "$DOCS/${rest#*.}"; then
          rm -rf -- "$e" || true
        else
          mv -- "$e" "$DOCS/${rest#*.}" || true
        fi
        ;;
      *) rm -rf -- "$e" || true ;;
    esac
  done
  for f in "$WEF/uz-tovra-gondel.xml" "$DOCS/WordPress/velmora-wordpress.zip" "$DOCS/WordPress/README.txt" \
    "$DOCS/Adobe/velmora-adobe-uxp.ccx" "$DOCS/Adobe/velmora-adobe-cep.zip" "$DOCS/Adobe/README.txt"; do
    for e in "$f.part" "$f".*.part; do
      present "$e" || continue
      pid="${e#"$f."}"
      if alive "${pid%%.*}"; then continue; fi
      rm -f -- "$e" || true
    done
  done
  # Work folders of killed runs beside this run's own: only this user's.
  for e in "${TMPD%/*}"/velmora.*.*; do
    if [ ! -d "$e" ] || [ ! -O "$e" ] || [ "$e" = "$TMPD" ]; then continue; fi
    rest="${e##*/velmora.}"
    pid="${rest%%.*}"
    case "$pid" in '' | *[!0-9]*) continue ;; esac
    if alive "$pid"; then continue; fi
    rm -rf -- "$e" || true
  done
}

# cleanup, on every exit: a folder replacement caught between its two renames
# is rolled back, or kept once the new folder is in; then this run's
# temporary entries and the work folder go.
# shellcheck disable=SC2317  # run by the traps
cleanup() {
  local t
  trap '' INT TERM HUP
  set +e
  if [ -n "$SWAP_T" ]; then
    if ! present "$SWAP_T" && present "$SWAP_A"; then mv -- "$SWAP_A" "$SWAP_T"; fi
    if present "$SWAP_T"; then rm -rf -- "$SWAP_A" "$SWAP_T/.velmora-new.$$."*; fi
    SWAP_T=""
  fi
  for t in "${TEMPS[@]}"; do rm -rf -- "$t"; done
  if [ -n "$TMPD" ]; then rm -rf -- "$TMPD"; fi
}

# on_signal name: a stop by INT, TERM or HUP cleans up like a failure, then
# ends the script by the same signal, so its caller sees how the run ended.
# shellcheck disable=SC2317  # run by the traps
on_signal() {
  cleanup
  trap - EXIT "$1"
  kill -s "$1" "$$"
  exit 1
}

# check_home: every path the script writes is built on HOME, so it must name
# an existing folder by its absolute path; anything else would aim at the
# root of the disk or at the working folder.
check_home() {
  if [ -z "${HOME:-}" ]; then fail "HOME o‘rnatilmagan: uy papkasi noma’lum"; fi
  case "$HOME" in
    /*) ;;
    *) fail "HOME to‘liq yo‘l emas: $HOME" ;;
  esac
  if [ ! -d "$HOME" ]; then fail "HOME papka emas: $HOME"; fi
}

# to_trash file: into ~/.Trash under a free name ("Velmora 2.dotm" beside
# "Velmora.dotm"), else through the Finder, else deleted.
to_trash() {
  local base stem ext cand n=2
  mkdir -p -- "$HOME/.Trash" 2>/dev/null || true
  base="${1##*/}"
  stem="${base%.*}"
  ext=".${base##*.}"
  if [ "$stem" = "$base" ]; then ext=""; fi
  cand="$HOME/.Trash/$base"
  while [ -e "$cand" ] || [ -L "$cand" ]; do
    cand="$HOME/.Trash/$stem $n$ext"
    n=$((n + 1))
  done
  if mv -f -- "$1" "$cand" 2>/dev/null; then return 0; fi
  # The path travels as an argument, never inside the AppleScript text.
  if [ -z "$TEST" ] && osascript -e 'on run argv' \
    -e 'set f to (POSIX file (item 1 of argv)) as alias' \
    -e 'tell application "Finder" to delete f' \
    -e 'end run' "$1" >/dev/null 2>&1; then
    return 0
  fi
  rm -f -- "$1"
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
  local target="$WEF/uz-tovra-gondel.xml" new
  step word "Word qo‘shimchasi: Velmora"
  if [ -z "$TEST" ] && ! word_app; then
    warn "Microsoft Word topilmadi, qo‘shimcha o‘rnatilmadi"
    return 0
  fi
  close_word
  mkdir -p -- "$WEF"
  # Fetched beside the manifest under a name of this run's own and checked
  # there: a download that is no add-in manifest never replaces the one Word
  # already has, and a good one takes its place in one rename.
  new="$target.$$.part"
  TEMPS+=("$new")
  need manifest.xml "$new"
  if ! grep -q -e "<OfficeApp" -- "$new"; then
    rm -f -- "$new"
    fail "manifest.xml: qo‘shimcha manifesti emas"
  fi
  mv -f -- "$new" "$target"
  # The name older manual installs used; removed once the new one is in place.
  rm -f -- "$WEF/uz-tovra-gondel.manifest.xml"
  # Word shows the task pane from this cache; clearing it loads the current one.
  rm -rf -- "$WORD_DATA/Library/Caches/WebKit/NetworkCache" 2>/dev/null || true
  ok "$target"
  INSTALLED_WORD=1
}

c_browser() {
  local B="$DOCS/Browser" s published=""
  step browser "Brauzer kengaytmasi → $B"
  need velmora-chrome.zip "$TMPD/chrome.zip"
  need velmora-firefox.zip "$TMPD/firefox.zip"
  unzip_to "$TMPD/chrome.zip" "$TMPD/browser/Chrome-Edge"
  if [ ! -f "$TMPD/browser/Chrome-Edge/manifest.json" ]; then fail "velmora-chrome.zip: manifest.json yo‘q"; fi
  mv -- "$TMPD/firefox.zip" "$TMPD/browser/velmora-firefox.zip"
  howto browser "$TMPD/browser/README.txt"
  # The new folder is complete, how-to included; until here the old one is
  # untouched, so a run that stops half-way leaves it whole.
  install_dir "$TMPD/browser" "$B"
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
  mkdir -p -- "$W"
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
  install_dir "$TMPD/gdocs" "$G"
  ok "$G  (Extensions → Apps Script)"
}

c_adobe() {
  local A="$DOCS/Adobe" last
  step adobe "Adobe (InDesign, Photoshop, Illustrator) → $A"
  mkdir -p -- "$A"
  need velmora-adobe-uxp.ccx "$A/velmora-adobe-uxp.ccx"
  need velmora-adobe-cep.zip "$A/velmora-adobe-cep.zip"
  howto adobe "$A/README.txt"
  ok "$A/velmora-adobe-uxp.ccx"
  if [ -z "$TEST" ] && [ -f "$UPIA" ] && [ -x "$UPIA" ]; then
    if "$UPIA" --install "$A/velmora-adobe-uxp.ccx" >"$TMPD/upia.log" 2>&1; then
      ok "Creative Cloud: InDesign / Photoshop → Plugins → Velmora"
      : >"$A/.upia"
    else
      last=$(tail -n 1 -- "$TMPD/upia.log" 2>/dev/null || true)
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
  check_home
  trap cleanup EXIT
  trap 'on_signal INT' INT
  trap 'on_signal TERM' TERM
  trap 'on_signal HUP' HUP
  tmp="${TMPDIR:-/tmp}"
  # The work folder carries this run's id, so that a later run can tell a
  # killed run's folder from one still in use.
  TMPD=$(mktemp -d -- "${tmp%/}/velmora.$$.XXXXXX")
  # A relative TMPDIR gives a relative work folder: made absolute, none of
  # its paths can be read as an option.
  case "$TMPD" in /*) ;; *) TMPD="$PWD/$TMPD" ;; esac
  recover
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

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
#   VELMORA_LIFELINE  set by the setup program only: a descriptor whose end
#                  stops the run (see watch_lifeline)
#   TMPDIR         where mac.sh's work folders are, for the tidy-up of dead
#                  runs' ones (default /tmp)
#
# Bash 3.2 as macOS ships it. No exit on error: every removal is tried, and
# the run always goes on to its end. Everything is in functions and the run
# starts from the last line, so a truncated download runs nothing.
#
# Honest results, and nothing removed by halves:
# - HOME must be an absolute path to an existing folder, else nothing is done;
#   every path given to a command is absolute or follows "--".
# - A file or folder of the product that is still there after its removal
#   gets an "@@error <path>: …" line instead of the step's "olib tashlandi",
#   and the run, after trying every other removal, ends with status 1.
#   Removing what is already gone is no failure.
# - A folder removed whole (Browser, Google Docs, Batch) is renamed to
#   ".velmora-gone.<token>.<name>" (the token is the run's pid and start
#   time, "<pid>-<start>") and then removed as far as rm can; what rm cannot
#   remove goes back under its own name and the path that holds it is named.
#   INT, TERM or HUP finish that removal before the script ends (a signal
#   that repeats the first changes nothing), and so does the program's going
#   away under the setup program (see watch_lifeline); after a kill the next
#   run of either script does. The "<name> (eski)" and "<name> (eski N)"
#   folders that an install brought back in sight go with their component.
# - What an install run that is gone left behind (an old folder moved aside,
#   ".velmora-new.*" folders, "*.part" files, its work folder in TMPDIR) is
#   put back or removed first, by the same rule as in mac.sh (the shared
#   block); this script makes no work folder of its own.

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
# Set once a removal failed (the run then ends with status 1), and within
# the step under way.
FAILED=""
STEP_FAILED=""
# The folder being removed and its name aside while it goes.
RM_P=""
RM_A=""
# The ids whose step removed everything, for the closing line.
REMOVED=""
# This run's token, "<pid>-<start>", in the names of its temporary entries.
TOKEN=""
# The lifeline watcher (see watch_lifeline), the old macro's files that stayed,
# and the stop signal being handled.
WATCHER=""
MACRO_LEFT=()
STOPPING=""
# Set when this run holds its job's lock (see holds_lock).
LOCKED=""

# --- output ---------------------------------------------------------------

# not_removed path: the path is still there after its removal.
not_removed() {
  FAILED=1
  STEP_FAILED=1
  error_line "$1: olib tashlab bo‘lmadi" '  '
}

# ok_unless_failed text: the step's result, said only when all of it went.
ok_unless_failed() {
  if [ -z "$STEP_FAILED" ]; then ok "$1"; fi
}

step() {
  STEP_FAILED=""
  N=$((N + 1))
  if [ -n "$UI" ]; then
    printf '@@step %s %s %s\n' "$N" "$TOTAL" "$1"
  else
    printf '\n\033[1m%s\033[0m\n' "$N/$TOTAL  $2"
  fi
}

# --- files ----------------------------------------------------------------

# Removes each path that exists, file or folder, with everything in it; one
# that is still there afterwards is reported.
rm_files() {
  local p
  for p in "$@"; do
    if present "$p"; then rm -rf -- "$p"; fi
    if present "$p"; then not_removed "$p"; fi
  done
  return 0
}

# rm_whole folder: removes a component's folder as far as rm can. The folder
# is renamed aside first, so that it is gone from its name at once and what a
# stop leaves of it is recognised and removed; what rm cannot remove (a
# locked file, a folder that may not be changed) goes back under its own
# name, and the first path that holds it is named.
rm_whole() {
  local p="$1" a left
  present "$p" || return 0
  a="${p%/*}/.velmora-gone.$TOKEN.${p##*/}"
  rm -rf -- "$a" 2>/dev/null
  RM_P="$p"
  RM_A="$a"
  if ! mv -- "$p" "$a"; then
    RM_P=""
    not_removed "$p"
    return 0
  fi
  finish_removal
  RM_P=""
  if present "$p" || present "$a"; then
    if present "$p"; then left="$p"; else left="$a"; fi
    left=$(find "$left" -depth 2>/dev/null | head -n 1)
    printf '  %s\n' "${left:-$p}: olib tashlab bo‘lmadi"
    not_removed "$p"
  fi
  return 0
}

# finish_removal: the one rule for the folder renamed aside (RM_A): it is
# removed as far as rm can (rm's reason stays in the output), and what rm
# leaves goes back under its own name (RM_P) rather than a hidden one,
# unless that name was taken meanwhile.
finish_removal() {
  if ! rm -rf -- "$RM_A" && ! present "$RM_P"; then mv -- "$RM_A" "$RM_P"; fi
}

# eski_of folder: the folders "<folder> (eski)" and "<folder> (eski N)" that
# an install brought back in sight when it could not remove an old copy, one
# a line.
eski_of() {
  local e n
  for e in "$1 (eski)" "$1 (eski "[1-9]*")"; do
    n="${e#"$1 (eski"}"
    n="${n#" "}"
    case "${n%")"}" in *[!0-9]*) continue ;; esac
    if present "$e"; then printf '%s\n' "$e"; fi
  done
}

# rm_folder folder: the folder and its "(eski)" folders, each by rm_whole.
rm_folder() {
  local e
  rm_whole "$1"
  while IFS= read -r e; do
    if [ -n "$e" ]; then rm_whole "$e"; fi
  done <<EOF
$(eski_of "$1")
EOF
  return 0
}

# roll_back: a stop signal finishes the removal under way (see on_signal).
# shellcheck disable=SC2317  # run by the traps
roll_back() {
  stop_watcher
  if [ -n "$RM_P" ] && present "$RM_A"; then finish_removal; fi
}

# Removes the folder when nothing but the Finder's ".DS_Store" is left in it.
rmdir_empty() {
  rm -f -- "$1/.DS_Store" 2>/dev/null
  rmdir -- "$1" 2>/dev/null
  return 0
}

# --- shared with the other script -------------------------------------------
# From here to the end of this block both scripts hold the same text, byte
# for byte: each is downloaded on its own, so they cannot share a file, and
# a test compares the two blocks.
#
# Entries that a run leaves beside the targets carry its token, "<pid>-<start>"
# (".velmora-old.<token>.<name>", "<file>.<token>.part"), and its work folder
# in TMPDIR ("velmora.<pid>.XXXXXX") holds the token in ".velmora-run". An
# entry is a dead run's when no process with that pid started at that time
# now: a pid that came round, or another user's process, never keeps one.
# Entries of the older "<pid>" form count as a live run's only while a bash
# holds that pid, and never while this run holds the job's lock.

ok() {
  if [ -n "$UI" ]; then printf '@@ok %s\n' "$1"; else printf '  %s\n' "$1"; fi
}

# error_line text lead: a failure's line, "@@error <text>"; in a terminal the
# text in red after lead ("\n" before a run's last line, "  " within a step).
error_line() {
  if [ -n "$UI" ]; then printf '@@error %s\n' "$1"; else printf '%b\033[31m%s\033[0m\n' "$2" "$1"; fi
}

warn() {
  if [ -n "$UI" ]; then printf '@@warn %s\n' "$1"; else printf '  \033[33m! %s\033[0m\n' "$1"; fi
}

# present path: something, even a dangling link, is there.
present() {
  [ -e "$1" ] || [ -L "$1" ]
}

# proc_start pid: when the process started, as a word that stays the same for
# its whole life (Linux: clock ticks since boot; elsewhere ps's start time in
# UTC); nothing when no such process is there, or when it has ended and only
# waits to be collected (a zombie: state Z).
proc_start() {
  local s f
  if [ -r "/proc/$1/stat" ]; then
    read -r s <"/proc/$1/stat" 2>/dev/null || return 0
    read -r -a f <<<"${s##*) }"
    if [ "${f[0]}" = Z ]; then return 0; fi
    printf '%s' "${f[19]}"
    return 0
  fi
  s=$(LC_ALL=C TZ=UTC0 ps -o stat= -o lstart= -p "$1" 2>/dev/null) || return 0
  s="${s#"${s%%[! ]*}"}"
  case "$s" in '' | Z*) return 0 ;; esac
  printf '%s' "${s#*[ ]}" | tr -cd '0-9A-Za-z'
}

# holds_lock: this run holds its job's lock. The setup program hands the
# script the lock on descriptor 4, open on the home folder itself (the null
# device when it has none); run by hand, nothing is held.
holds_lock() {
  [ /dev/fd/4 -ef "$HOME" ]
}

# run_alive token: the run that named an entry with this token is still going.
# An entry of the older "<pid>" form is a dead run's whenever this run holds
# the job's lock: no other run of the job can be going. Without the lock, a
# bash that holds the pid keeps it.
run_alive() {
  local pid="${1%%-*}" now
  case "$pid" in '' | *[!0-9]*) return 1 ;; esac
  now=$(proc_start "$pid")
  if [ -z "$now" ]; then return 1; fi
  case "$1" in
    *-*) [ "${1#*-}" = "$now" ] ;;
    *)
      if [ "$pid" = "$$" ] || [ -n "$LOCKED" ]; then return 1; fi
      case "$(ps -o comm= -p "$pid" 2>/dev/null)" in *bash) return 0 ;; esac
      return 1
      ;;
  esac
}

# tmp_root: the temporary folder (TMPDIR, else /tmp) as an absolute path, so
# that no path made from it can be read as an option.
tmp_root() {
  local t="${TMPDIR:-/tmp}"
  case "$t" in /*) ;; *) t="$PWD/$t" ;; esac
  printf '%s' "${t%/}"
}

# tidy_work folder [own]: removes the work folders that dead runs of mac.sh
# left in the folder: only this user's own folders (no links) named like
# ours that hold our marker, never the one given as own.
tidy_work() {
  local e tok
  for e in "$1"/velmora.*.*; do
    if [ -L "$e" ] || [ ! -d "$e" ] || [ ! -O "$e" ] || [ "$e" = "${2:-}" ]; then continue; fi
    if [ -L "$e/.velmora-run" ] || [ ! -f "$e/.velmora-run" ]; then continue; fi
    tok=""
    read -r tok <"$e/.velmora-run" 2>/dev/null || true
    case "$tok" in [0-9]*-?*) ;; *) continue ;; esac
    if run_alive "$tok"; then continue; fi
    rm -rf -- "$e" || true
  done
}

# drop_aside entry target: removes a hidden entry of ours: an old folder
# moved aside once its target is in place, or a dead run's folder being
# assembled or removed. What rm cannot remove (a locked file, a folder that
# may not be changed) is not left under a hidden name for every later run to
# fail on: it comes back in sight as "<target> (eski)" and a warning names
# the first path that holds it.
drop_aside() {
  local keep="$2 (eski)" left n=2
  rm -rf -- "$1" 2>/dev/null || true
  present "$1" || return 0
  while present "$keep"; do
    keep="$2 (eski $n)"
    n=$((n + 1))
  done
  if ! mv -- "$1" "$keep" 2>/dev/null; then keep="$1"; fi
  left=$(find "$keep" -depth 2>/dev/null | head -n 1) || true
  warn "${left:-$keep}: olib tashlab bo‘lmadi"
}

# settle aside target: the one rule for an old folder moved aside: it goes
# back where its target is missing, and is dropped where the target is in.
settle() {
  if present "$2"; then drop_aside "$1" "$2"; else mv -- "$1" "$2" || true; fi
}

# recover: tidies what a run killed outright (SIGKILL, a power cut) left half
# done, before the first step. An old folder moved aside goes back where its
# target is missing and is removed where the target is whole; folders being
# assembled or removed, files being fetched and the work folders of dead runs
# are removed. Entries of a run still going are left alone. It does what it
# can and never stops the run.
recover() {
  local e rest tok f
  for e in "$DOCS"/.velmora-old.* "$DOCS"/.velmora-new.* "$DOCS"/.velmora-gone.*; do
    present "$e" || continue
    rest="${e#"$DOCS"/.velmora-*.}"
    tok="${rest%%.*}"
    if run_alive "$tok"; then continue; fi
    case "$e" in
      */.velmora-old.*) settle "$e" "$DOCS/${rest#*.}" ;;
      *) drop_aside "$e" "$DOCS/${rest#*.}" ;;
    esac
  done
  for f in "$WORD_DATA/Documents/wef/uz-tovra-gondel.xml" "$DOCS/WordPress/velmora-wordpress.zip" \
    "$DOCS/WordPress/README.txt" "$DOCS/Adobe/velmora-adobe-uxp.ccx" "$DOCS/Adobe/velmora-adobe-cep.zip" \
    "$DOCS/Adobe/README.txt"; do
    for e in "$f.part" "$f".*.part; do
      present "$e" || continue
      tok="${e#"$f."}"
      if run_alive "${tok%%.*}"; then continue; fi
      rm -f -- "$e" || true
    done
  done
  tidy_work "$(tmp_root)" "${TMPD:-}"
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
  if [ -z "$TEST" ] && unheld osascript -e 'on run argv' \
    -e 'set f to (POSIX file (item 1 of argv)) as alias' \
    -e 'tell application "Finder" to delete f' \
    -e 'end run' "$1" >/dev/null 2>&1; then
    return 0
  fi
  rm -f -- "$1"
}

# Moves the offline Word macro of earlier versions, and its companions, into
# the Trash. Says so only when every one of them went; MACRO_LEFT lists those
# that stayed.
remove_old_macro() {
  local found=() f uc st
  MACRO_LEFT=()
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
    unheld osascript -e 'tell application "Microsoft Word"' \
      -e 'repeat with i from (count of add ins) to 1 by -1' \
      -e 'if name of add in i is "Velmora.dotm" then' \
      -e 'set installed of add in i to false' \
      -e 'try' -e 'delete add in i' -e 'end try' \
      -e 'end if' -e 'end repeat' -e 'end tell' >/dev/null 2>&1 || true
  fi
  for f in "${found[@]}"; do
    to_trash "$f"
    if present "$f"; then MACRO_LEFT+=("$f"); fi
  done
  if [ "${#MACRO_LEFT[@]}" -eq 0 ]; then
    ok "Eski oflayn makros (Velmora.dotm) Word’dan olib tashlandi va Savatga ko‘chirildi."
  fi
}

# watch_lifeline: the setup program hands the script the read end of a pipe
# whose only write end it holds, and names its descriptor in VELMORA_LIFELINE.
# A watcher in the background waits on it; once the program is gone (killed,
# crashed) the pipe ends, and the watcher stops this run as a stop signal
# does, so that it rolls back rather than go on without the program's lock:
# TERM to the script's own process group when the script leads it (the
# watcher being in it, that group cannot be another's), else to the script
# while it is still the process that started at the run's time; then CONT
# to the same, as service managers do, so that a stopped script takes the
# TERM too. Run by hand, with no such descriptor, nothing is watched.
watch_lifeline() {
  local fd="${VELMORA_LIFELINE:-}" lead="" me="$$" start="${TOKEN#*-}"
  case "$fd" in [1-9] | [1-9]*[0-9]) ;; *) return 0 ;; esac
  case "$fd" in *[!0-9]*) return 0 ;; esac
  if [ "$fd" -lt 3 ] || ! { : <&"$fd"; } 2>/dev/null; then return 0; fi
  if [ "$(ps -o pgid= -p "$me" 2>/dev/null | tr -d ' ')" = "$me" ]; then lead=1; fi
  (
    trap '' INT HUP
    trap 'exit 0' TERM
    while read -r -u "$fd" _; do :; done
    # The TERM reaches the watcher too: it must not end it before the CONT.
    trap '' TERM
    if [ -n "$lead" ]; then
      kill -s TERM 0
      kill -s CONT 0
    elif [ "$(proc_start "$me")" = "$start" ]; then
      kill -s TERM "$me"
      kill -s CONT "$me"
    fi
  ) </dev/null >/dev/null 2>&1 &
  WATCHER=$!
}

# stop_watcher: ends the watcher and waits for it, on every way out.
# shellcheck disable=SC2317  # run by the traps
stop_watcher() {
  if [ -z "$WATCHER" ]; then return 0; fi
  kill -s TERM "$WATCHER" 2>/dev/null || true
  wait "$WATCHER" 2>/dev/null || true
  WATCHER=""
}

# unheld command...: runs a command that may leave something running (an
# application, an agent of the system) without the descriptors from 3 up:
# the lifeline, the job's lock and the folders' locks stay with the script,
# so that nothing that outlives the job keeps the next one out.
unheld() {
  (
    local f
    for f in /dev/fd/*; do
      case "${f##*/}" in [3-9] | [1-9][0-9]*) eval "exec ${f##*/}>&-" ;; esac
    done
    exec "$@"
  )
}

# on_signal name: a stop by INT, TERM or HUP rolls back what is under way
# (roll_back, each script's own), then ends the script by the same signal,
# so its caller sees how the run ended. Only the first stop counts: a
# repeated one (a closed terminal sends HUP twice) never runs the rollback
# again nor cuts it short.
# shellcheck disable=SC2317  # run by the traps
on_signal() {
  trap '' INT TERM HUP
  if [ -n "$STOPPING" ]; then return 0; fi
  STOPPING="$1"
  roll_back
  trap - EXIT "$1"
  kill -s "$1" "$$"
  exit 1
}

# on_pipe: a write to an output that nobody reads any more (the setup
# program is gone) sends the rest of the output to the null device, rather
# than end the script by SIGPIPE before its rollback. Being caught, not
# ignored, SIGPIPE is back to its default in every command the script runs.
# shellcheck disable=SC2317  # run by the trap
on_pipe() {
  exec >/dev/null 2>&1
}

# trap_stops: the stop signals and SIGPIPE, as above.
trap_stops() {
  trap 'on_signal INT' INT
  trap 'on_signal TERM' TERM
  trap 'on_signal HUP' HUP
  trap on_pipe PIPE
}

# check_home: every path the script writes is built on HOME, so it must name
# an existing folder by its absolute path; anything else would aim at the
# root of the disk or at the working folder. Nothing is done then, and the
# run ends with status 1.
check_home() {
  local why=""
  if [ -z "${HOME:-}" ]; then
    why="HOME o‘rnatilmagan: uy papkasi noma’lum"
  else
    case "$HOME" in
      /*) if [ ! -d "$HOME" ]; then why="HOME papka emas: $HOME"; fi ;;
      *) why="HOME to‘liq yo‘l emas: $HOME" ;;
    esac
  fi
  if [ -z "$why" ]; then return 0; fi
  error_line "$why" '\n'
  exit 1
}
# read_selection default: ONLY is VELMORA_ONLY (or the default) with a comma
# before and after every id and no blanks; "all", as the whole value, stands
# for every id of ALL.
read_selection() {
  local c
  ONLY=",${VELMORA_ONLY:-$1},"
  ONLY="${ONLY// /}"
  if [ "$ONLY" = ",all," ]; then
    ONLY=","
    for c in $ALL; do ONLY="$ONLY$c,"; done
  fi
}

# pick_components: COMPS and TOTAL: the ids of ALL that ONLY holds, in ALL's
# order (never the order given), each once.
pick_components() {
  local c
  for c in $ALL; do
    case "$ONLY" in
      *",$c,"*)
        COMPS="${COMPS:+$COMPS }$c"
        TOTAL=$((TOTAL + 1))
        ;;
    esac
  done
}
# --- end of the shared block ------------------------------------------------

# --- components -----------------------------------------------------------

# macro_left: each file of the old macro that stayed is reported.
macro_left() {
  local f
  for f in "${MACRO_LEFT[@]}"; do not_removed "$f"; done
  return 0
}

c_vba() {
  step vba "Oflayn makros"
  remove_old_macro
  macro_left
}

# Word is never closed: the message asks the user to restart it.
c_word() {
  step word "Word qo‘shimchasi"
  rm_files "$WORD_DATA/Documents/wef/uz-tovra-gondel.xml" \
    "$WORD_DATA/Documents/wef/uz-tovra-gondel.manifest.xml"
  rm -rf -- "$WORD_DATA/Library/Caches/WebKit/NetworkCache" 2>/dev/null
  remove_old_macro
  macro_left
  ok_unless_failed "Word qo‘shimchasi olib tashlandi (Word’ni qayta ishga tushiring)"
}

c_batch() {
  step batch "Papkani o‘girish"
  if present "$DOCS/Batch" || [ -n "$(eski_of "$DOCS/Batch")" ]; then
    rm_folder "$DOCS/Batch"
    ok_unless_failed "$DOCS/Batch olib tashlandi"
  fi
}

c_browser() {
  step browser "Brauzer kengaytmasi"
  rm_folder "$DOCS/Browser"
  ok_unless_failed "$DOCS/Browser olib tashlandi"
  ok "Brauzerga yuklangan bo‘lsa: chrome://extensions → Velmora → Remove"
}

c_wordpress() {
  step wordpress "WordPress"
  rm_files "$DOCS/WordPress/velmora-wordpress.zip" "$DOCS/WordPress/README.txt"
  rmdir_empty "$DOCS/WordPress"
  ok_unless_failed "WordPress fayllari olib tashlandi"
}

c_gdocs() {
  step gdocs "Google Docs"
  rm_folder "$DOCS/Google Docs"
  ok_unless_failed "Google Docs fayllari olib tashlandi"
}

# The ".upia" marker says that Creative Cloud installed the plug-in; it goes
# whatever Creative Cloud answers, so a later run does not ask again.
c_adobe() {
  local A="$DOCS/Adobe"
  step adobe "Adobe"
  if [ -f "$A/.upia" ] && [ -z "$TEST" ] && [ -f "$UPIA" ] && [ -x "$UPIA" ]; then
    if unheld "$UPIA" --remove Velmora >/dev/null 2>&1; then
      ok "Creative Cloud: Velmora olib tashlandi"
    else
      warn "Creative Cloud: Velmora’ni Creative Cloud → Stock & Marketplace → Plugins orqali olib tashlang"
    fi
  fi
  rm_files "$A/velmora-adobe-uxp.ccx" "$A/velmora-adobe-cep.zip" "$A/README.txt" "$A/.upia"
  rmdir_empty "$A"
  ok_unless_failed "Adobe fayllari olib tashlandi"
}

# --- run ------------------------------------------------------------------

# vba_first: "vba" (older setup programs) runs first; the word step covers
# it, so with word chosen it is dropped. Unknown ids are ignored.
vba_first() {
  case "$ONLY" in
    *,vba,*)
      case "$ONLY" in
        *,word,*) ;;
        *) ALL="vba $ALL" ;;
      esac
      ;;
  esac
}

main() {
  local c
  check_home
  if holds_lock; then LOCKED=1; fi
  TOKEN="$$-$(proc_start "$$")"
  trap stop_watcher EXIT
  trap_stops
  watch_lifeline
  read_selection all
  vba_first
  pick_components
  recover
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
    if [ -z "$STEP_FAILED" ]; then REMOVED="${REMOVED:+$REMOVED, }$c"; fi
  done
  rmdir_empty "$DOCS"
  if [ -n "$UI" ]; then
    printf '@@done\n'
  elif [ -z "$FAILED" ] || [ -n "$REMOVED" ]; then
    # After a failure only what went is named; the red lines said the rest.
    printf '\nVelmora olib tashlandi: %s\n' "$REMOVED"
  fi
  if [ -n "$FAILED" ]; then exit 1; fi
  exit 0
}

main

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
#   VELMORA_LIFELINE  set by the setup program only: a descriptor whose end
#                     stops the run (see watch_lifeline)
#
# Bash 3.2 as macOS ships it: no associative arrays, no ${v,,}, no mapfile.
# Everything is in functions and the run starts from the last line, so a
# truncated download runs nothing.
#
# Nothing installed before is lost, whatever stops the run:
# - HOME must be an absolute path to an existing folder; every path given to
#   a command is absolute or follows "--", so no name is read as an option.
# - A file is fetched into "<target>.<token>.part" beside the target and
#   renamed over it once complete: the rename is atomic, and two runs never
#   share a name. The token is the run's pid and start time, "<pid>-<start>".
#   A file that is there but cannot be copied (a full disk) is an error, never
#   "not found", and the command's reason stays in the output.
# - A folder (Browser, Google Docs) is assembled in the work folder, copied
#   whole to ".velmora-new.<token>.<name>" beside the target, the old one is
#   renamed to ".velmora-old.<token>.<name>", the new one renamed into place,
#   and only then the old one removed. What rm cannot remove of it comes back
#   in sight as "<name> (eski)", with a warning naming the path that holds it.
# - INT, TERM and HUP roll back a replacement under way (or keep it once the
#   new folder is in), remove this run's temporary entries and end the script
#   by the same signal; a signal that repeats the first changes nothing. Under
#   the setup program the script also stops so when the program is gone (see
#   watch_lifeline). After a kill that cannot be trapped, the next run of this
#   script or of mac-uninstall.sh puts the old folder back (or removes it where
#   the target is whole) and removes the stale temporary entries and work
#   folders; an entry is stale when no process has its token's pid and start
#   time (see the shared block).
# - A command that fails outside a condition ends the run with an "@@error"
#   line naming it, with what it acted on, and its status.
# - A download slower than 1 byte a second over 30 s (curl's speed limit, on
#   its 5-second average) fails and takes the carried copy like any failed
#   download; a download that moves has no time limit.
# - Commands that may leave something running (open, osascript, Creative
#   Cloud's agent) get none of the job's descriptors (see unheld).
set -eE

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
# This run's token, "<pid>-<start>", in the names of its temporary entries.
TOKEN=""
# The lifeline watcher (see watch_lifeline), the old macro's files that stayed.
WATCHER=""
MACRO_LEFT=()
# Set once the run is being stopped by a signal, or has said why it failed;
# the last command that failed outside a condition, as written and, where it
# holds nothing but words and parameters, as run.
STOPPING=""
SAID=""
ERR_CMD=""
ERR_WORDS_OF=""
ERR_WORDS=()
# Set when this run holds its job's lock (see holds_lock).
LOCKED=""
# Why the last fetch could not write its file (the system's reason).
FETCH_WHY=""

# --- output ---------------------------------------------------------------

say() {
  if [ -z "$UI" ]; then printf '\n\033[1m%s\033[0m\n' "$1"; fi
}

fail() {
  SAID=1
  error_line "$1" '\n'
  exit 1
}

step() {
  N=$((N + 1))
  if [ -n "$UI" ]; then printf '@@step %s %s %s\n' "$N" "$TOTAL" "$1"; else say "$N/$TOTAL  $2"; fi
}

open_it() {
  if [ -z "$UI" ] && [ -z "$TEST" ]; then unheld open "$1" >/dev/null 2>&1 || true; fi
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

# --- files ----------------------------------------------------------------

# The address a file is downloaded from.
address_of() {
  if [ "$1" = manifest.xml ]; then printf '%s' "$MANIFEST"; else printf '%s/%s' "$DL" "$1"; fi
}

# fetch name target: puts the file in place only once it is complete, so a
# failed copy or download never replaces a good file. The file is written
# beside its target, under a name of this run's own, and renamed over it.
# Status 1: the file is not there (nor its download); 2: it is there but
# could not be written (a full disk, an I/O error), which is never taken for
# "not there". Always called as a condition: a failing command inside only
# makes it report failure.
fetch() {
  local part="$2.$TOKEN.part" st=0
  TEMPS+=("$part")
  FETCH_WHY=""
  if [ -n "$SRC" ]; then
    # A file that is not there fails quietly; a copy that breaks off (a full
    # disk) says why before the step reports it.
    if [ ! -f "$SRC/$1" ]; then return 1; fi
    if copy_in "$SRC/$1" "$part" "$2"; then return 0; fi
    return 2
  fi
  # Only a download below 1 byte a second for 30 s (on curl's 5-second
  # average) counts as stalled; one that keeps sending at least that may take
  # as long as it needs. Retries of quick failures stay within those 30 s, so
  # a stall falls back at once.
  curl -fsSL --retry 2 --retry-max-time 30 --connect-timeout 15 --speed-limit 1 --speed-time 30 \
    -o "$part" "$(address_of "$1")" 2>/dev/null || st=$?
  if [ "$st" -eq 0 ] && mv -f -- "$part" "$2"; then return 0; fi
  rm -f -- "$part"
  # Status 23: the download could not be written.
  if [ "$st" -eq 0 ] || [ "$st" -eq 23 ]; then st=2; else st=1; fi
  # The copy carried by the setup program goes through ".part" as well: a copy
  # that breaks off half-way must not replace a good file either.
  if [ -n "$FALLBACK" ] && [ -f "$FALLBACK/$1" ]; then
    if copy_in "$FALLBACK/$1" "$part" "$2"; then
      printf "  (%s: o‘rnatuvchi ichidagi nusxa)\n" "$1"
      return 0
    fi
    return 2
  fi
  return "$st"
}

# copy_in file part target: copies the file to part and renames that over
# the target; on failure part goes, FETCH_WHY holds the system's reason (the
# end of the command's message), and the message itself stays in the output.
copy_in() {
  local why
  if why=$(cp -- "$1" "$2" 2>&1) && why=$(mv -f -- "$2" "$3" 2>&1); then return 0; fi
  if [ -n "$why" ]; then printf '%s\n' "$why" >&2; fi
  why="${why%%$'\n'*}"
  FETCH_WHY="${why##*: }"
  rm -f -- "$2"
  return 1
}

# not_fetched name status: why a file could not be had: a copy that failed
# names the system's reason and no address; else the address it came from.
not_fetched() {
  if [ "$2" -eq 2 ] && [ -n "$FETCH_WHY" ]; then
    fail "$1: nusxalab bo‘lmadi ($FETCH_WHY)"
  fi
  fail "$1: yuklab bo‘lmadi ($(address_of "$1"))"
}

need() {
  local st=0
  fetch "$1" "$2" || st=$?
  if [ "$st" -ne 0 ]; then not_fetched "$1" "$st"; fi
}

# howto id target: a how-to that is not there is only warned about; one that
# is there but cannot be written fails the step like a required file, so no
# folder is put in place without it.
howto() {
  local st=0
  fetch "howto-$1.txt" "$2" || st=$?
  if [ "$st" -eq 1 ]; then warn "howto-$1.txt: yo‘riqnoma topilmadi"; fi
  if [ "$st" -eq 2 ]; then not_fetched "howto-$1.txt" 2; fi
}

# install_dir new folder: the complete new folder (in the work folder) takes
# the place of the old one. It is first copied beside the target, on the
# target's own file system; the old folder stays untouched until that copy is
# whole, and is removed only once the new one is in.
install_dir() {
  local parent="${2%/*}" stage old
  stage="$parent/.velmora-new.$TOKEN.${2##*/}"
  old="$parent/.velmora-old.$TOKEN.${2##*/}"
  mkdir -p -- "$parent"
  TEMPS+=("$stage")
  rm -rf -- "$stage"
  if ! cp -R -- "$1" "$stage"; then
    fail "$2: yangi nusxani yozib bo‘lmadi, eskisi o‘zgarmadi"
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
  # the old one. What rm cannot remove comes back in sight with a warning.
  drop_aside "$old" "$2"
  SWAP_T=""
}

# unzip_to archive folder: the folder (in the work folder) ends up holding
# exactly the archive's contents. An archive that tests sound but cannot be
# unpacked failed for want of room (unzip's status 50) or another reason of
# the system, never for being corrupt.
unzip_to() {
  local why st=0
  rm -rf -- "$TMPD/unz"
  mkdir -- "$TMPD/unz"
  if ! why=$(ditto -x -k "$1" "$TMPD/unz" 2>&1); then
    unzip -qo "$1" -d "$TMPD/unz" </dev/null || st=$?
  fi
  if [ "$st" -ne 0 ]; then
    if ! unzip -tqq "$1" >/dev/null 2>&1; then fail "${1##*/}: zip fayl buzilgan"; fi
    why="${why%%$'\n'*}"
    why="${why##*: }"
    if [ "$st" -eq 50 ]; then why="No space left on device"; fi
    fail "${1##*/}: ochib bo‘lmadi (${why:-unzip: holat $st})"
  fi
  rm -rf -- "$2"
  mkdir -p -- "${2%/*}"
  mv -- "$TMPD/unz" "$2"
}

# cleanup, on every exit: a folder replacement caught between its two renames
# is rolled back, or kept once the new folder is in (settle); then this run's
# temporary entries and the work folder go. Signals that come meanwhile only
# repeat the stop under way and are ignored, so nothing cuts it short.
# shellcheck disable=SC2317  # run by the traps
cleanup() {
  local t
  trap '' INT TERM HUP
  set +e
  stop_watcher
  if [ -n "$SWAP_T" ]; then
    if present "$SWAP_A"; then settle "$SWAP_A" "$SWAP_T"; fi
    if present "$SWAP_T"; then rm -rf -- "$SWAP_T/.velmora-new.$TOKEN."*; fi
    SWAP_T=""
  fi
  for t in "${TEMPS[@]}"; do rm -rf -- "$t"; done
  if [ -n "$TMPD" ]; then rm -rf -- "$TMPD"; fi
}

# roll_back: what a stop signal undoes (see on_signal): the cleanup.
# shellcheck disable=SC2317  # run by the traps
roll_back() {
  cleanup
}

# on_error text: kept by the ERR trap, in the context of the command that
# failed: its text, and in ERR_WORDS_OF the part to be expanded again into
# the words it acted on, when that holds nothing but words and parameters (no
# substitution, redirection or second command, which would run again). A
# file emptied or made (": >file") acted on the file.
# shellcheck disable=SC2317  # run by the trap
on_error() {
  ERR_CMD="$1"
  ERR_WORDS=()
  ERR_WORDS_OF="$1"
  case "$1" in ': >'*) ERR_WORDS_OF="${1#: >}" ;; esac
  case "$ERR_WORDS_OF" in
    *"\$("* | *'`'* | *'<'* | *'>'* | *'|'* | *';'* | *'&'* | *$'\n'*) return 1 ;;
  esac
  return 0
}

# acted_on command word...: the command's name and the words it acted on,
# its options left out: "mv /a/b.part /a/b".
# shellcheck disable=SC2317  # run by the trap
acted_on() {
  local out="$1" w
  shift
  while [ "$#" -gt 0 ]; do
    case "$1" in
      --) shift; break ;;
      -*) shift ;;
      *) break ;;
    esac
  done
  for w in "$@"; do out="$out $w"; done
  printf '%s' "$out"
}

# on_exit status: a command that failed outside a condition ended the run
# under "set -e": it is named with what it acted on, so that the run does
# not end without saying why; then the cleanup.
# shellcheck disable=SC2317  # run by the trap
on_exit() {
  local cmd="${ERR_CMD%% *}"
  if [ "${#ERR_WORDS[@]}" -gt 0 ]; then cmd=$(acted_on "${ERR_WORDS[@]}"); fi
  cmd="${cmd//$'\n'/ }"
  if [ "$1" -ne 0 ] && [ -z "$SAID" ] && [ -z "$STOPPING" ]; then
    SAID=1
    error_line "${cmd:-bash}: xato bilan tugadi (holat $1)" '\n'
  fi
  cleanup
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
  new="$target.$TOKEN.part"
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
    if unheld "$UPIA" --install "$A/velmora-adobe-uxp.ccx" >"$TMPD/upia.log" 2>&1; then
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

# warn_unknown: every piece of the selection that is neither an installable
# nor a retired id is warned about, in the order given; RETIRED_ONLY is set
# when a retired id is there.
warn_unknown() {
  local c rest="${ONLY#,}"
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
  read_selection word
  pick_components
  warn_unknown
  if [ "$TOTAL" -eq 0 ] && [ -z "$RETIRED_ONLY" ]; then
    fail "O‘rnatiladigan qism tanlanmagan. VELMORA_ONLY: $ALL"
  fi
  check_home
  if holds_lock; then LOCKED=1; fi
  TOKEN="$$-$(proc_start "$$")"
  # on_error lets through only words and parameters to be expanded again.
  trap 'if on_error "$BASH_COMMAND"; then eval "ERR_WORDS=($ERR_WORDS_OF)"; fi' ERR
  trap 'on_exit "$?"' EXIT
  trap_stops
  watch_lifeline
  # The work folder holds this run's token, so that a later run can tell a
  # dead run's folder from one still in use, and from one that is not ours.
  tmp=$(tmp_root)
  TMPD=$(mktemp -d -- "$tmp/velmora.$$.XXXXXX") || fail "$tmp: ishchi papkani yaratib bo‘lmadi"
  { printf '%s\n' "$TOKEN" >"$TMPD/.velmora-run"; } 2>/dev/null || true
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

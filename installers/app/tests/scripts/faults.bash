# The fault harness: an install of every component over an earlier install
# made from a changed payload, or the removal of that earlier install, stopped
# by a signal at a chosen file command. Loaded after helper.bash.
#
# Stand-ins for the file commands the scripts use (made in the file's own
# scratch folder) count their calls; the one whose number is $KILL_AT stops
# the run as $KILL_WHO says, lingers a moment so that the stop lands while
# the command runs, and then does its work (if it is still alive):
#   script    $KILL_SIG to the script alone
#   group     $KILL_SIG to its whole process group (a terminal, a logout)
#   twice     $KILL_SIG to the group and again to the script a moment later,
#             while it rolls back (a closed terminal's two HUPs, a service
#             manager's TERM to the group and then to the program)
#   lifeline  the end of the lifeline's writer ($LIFELINE_WRITER), as when
#             the setup program is killed: the script stops itself by TERM
#   stopped   STOP to the script alone (a debugger, a sampler), then the
#             lifeline's end: the program is killed while the script is
#             stopped
#   output    the end of the reader of the script's output ($OUTPUT_READER):
#             the script's next write finds nobody to read it
# With $SLOW set, every command lingers that long first, so that two runs
# overlap.
# shellcheck shell=bats disable=SC2034,SC2154

FILE_COMMANDS="mv cp rm mkdir rmdir mktemp unzip grep find tail"
WEF_REL="Library/Containers/com.microsoft.Word/Data/Documents/wef"
COMPONENT_FILES="word:$WEF_REL/uz-tovra-gondel.xml
wordpress:Documents/Velmora/WordPress/velmora-wordpress.zip
wordpress:Documents/Velmora/WordPress/README.txt
adobe:Documents/Velmora/Adobe/velmora-adobe-uxp.ccx
adobe:Documents/Velmora/Adobe/velmora-adobe-cep.zip
adobe:Documents/Velmora/Adobe/README.txt"

# make_slow_commands folder: one counting stand-in per file command.
make_slow_commands() {
  local d=$1 c real linger
  linger=$(command -v sleep)
  mkdir -p "$d"
  for c in $FILE_COMMANDS; do
    real=$(command -v "$c")
    cat >"$d/$c" <<EOF
#!/bin/bash
[ -z "\${SLOW:-}" ] || "$linger" "\$SLOW"
n=0
[ -z "\${KILL_COUNT:-}" ] || read -r n <"\$KILL_COUNT" 2>/dev/null || true
n=\$((n + 1))
[ -z "\${KILL_COUNT:-}" ] || echo "\$n" >"\$KILL_COUNT"
if [ "\$n" = "\${KILL_AT:-0}" ]; then
  read -r _ _ _ _ pg _ </proc/\$\$/stat
  case "\$KILL_WHO" in
    group) kill -s "\$KILL_SIG" -- "-\$pg" ;;
    twice) (trap '' "\$KILL_SIG"; kill -s "\$KILL_SIG" -- "-\$pg"; "$linger" 0.02; kill -s "\$KILL_SIG" -- "\$pg") ;;
    lifeline) kill "\$LIFELINE_WRITER" ;;
    stopped) kill -s STOP -- "\$pg"; kill "\$LIFELINE_WRITER" ;;
    output) kill "\$OUTPUT_READER" ;;
    *) kill -s "\$KILL_SIG" -- "\$pg" ;;
  esac
  "$linger" 0.05
fi
exec "$real" "\$@"
EOF
    chmod +x "$d/$c"
  done
}

# fingerprint home id: the checksums of what the component left, with paths
# relative to the home folder; empty when nothing of it is there.
fingerprint() {
  local home=$1 id=$2 line
  case "$id" in
    browser) (cd "$home" && [ -d "Documents/Velmora/Browser" ] && find "Documents/Velmora/Browser" -type f -exec md5sum {} + | sort) ;;
    gdocs) (cd "$home" && [ -d "Documents/Velmora/Google Docs" ] && find "Documents/Velmora/Google Docs" -type f -exec md5sum {} + | sort) ;;
    *)
      while IFS= read -r line; do
        [ "${line%%:*}" = "$id" ] || continue
        if [ -f "$home/${line#*:}" ]; then (cd "$home" && md5sum "${line#*:}"); fi
      done <<<"$COMPONENT_FILES"
      ;;
  esac
  return 0
}

# setup_file part of the harness (bats runs setup_file after the file's own
# loads): the changed (older) payload, a home with an install made from it,
# and the fingerprints of the old and new installs.
prepare_faults() {
  local f id w="$BATS_FILE_TMPDIR/work"
  export FAULTS="$BATS_FILE_TMPDIR/faults"
  mkdir -p "$FAULTS/old-payload" "$FAULTS/tmp" "$w"
  make_slow_commands "$FAULTS/bin"
  payload_source
  # The earlier payload: every file differs from the current one, and its
  # archives hold a file the current ones do not.
  for f in $PAYLOAD_FILES; do
    case "$f" in
      *.zip | *.ccx)
        rm -rf "$w" && mkdir -p "$w" && unzip -q "$PAYLOAD_SOURCE/$f" -d "$w"
        printf 'old %s\n' "$f" >"$w/old-only.txt"
        (cd "$w" && zip -qrX "$FAULTS/old-payload/$f" .)
        ;;
      *) { cat "$PAYLOAD_SOURCE/$f"; printf '<!-- old -->\n'; } >"$FAULTS/old-payload/$f" ;;
    esac
  done
  for id in old new; do
    mkdir -p "$FAULTS/home-$id"
    if [ "$id" = old ]; then f="$FAULTS/old-payload"; else f="$PAYLOAD_SOURCE"; fi
    env HOME="$FAULTS/home-$id" TMPDIR="$FAULTS/tmp" PATH="$STUBS:$PATH" VELMORA_UI=1 VELMORA_TEST=1 \
      VELMORA_SRC="$f" VELMORA_ONLY=all /bin/bash "$MAC" </dev/null >/dev/null
    for f in $ALL_IDS; do fingerprint "$FAULTS/home-$id" "$f" >"$FAULTS/$id-$f"; done
  done
  for f in $ALL_IDS; do : >"$FAULTS/gone-$f"; done
}

# stop_run script k signal who: a fresh home holding the old install, then
# the script (install or removal of every component) stopped at file command
# k. The script has a lifeline (see mac.sh), whose writer stays until the
# run has ended unless the stop ends it, and holds the job's lock on its
# descriptor 4 as under the setup program. Sets STOP_STATUS, STOP_OUTPUT,
# STOP_COUNT, and STOP_LOCK ("free" once nothing holds the lock) and returns
# once no process of the run is left.
stop_run() {
  local script=$1
  shift
  local pid writer reader="" guard fifo="$BATS_TEST_TMPDIR/lifeline" out="$BATS_TEST_TMPDIR/out"
  rm -rf "$HOME" "$WORK_TMP" "$fifo" "$out" "$out.fifo"
  mkdir -p "$WORK_TMP"
  cp -a "$FAULTS/home-old" "$HOME"
  printf '0\n' >"$BATS_TEST_TMPDIR/count"
  mkfifo "$fifo"
  sleep 600 >"$fifo" 3>&- &
  writer=$!
  # The output through a reader of its own, which "output" ends.
  if [ "$3" = output ]; then
    mkfifo "$out.fifo"
    cat <"$out.fifo" >"$out" 3>&- &
    reader=$!
    out="$out.fifo"
  fi
  # Job control gives the run a process group of its own, and keeps INT from
  # being ignored as it is in a background job without it; $STOP_NO_GROUP
  # leaves the run in the caller's group (only the lifeline may stop it
  # then). (Its stderr silences the shell's "Killed" notices.)
  {
  if [ -z "${STOP_NO_GROUP:-}" ]; then set -m; fi
  env HOME="$HOME" TMPDIR="$WORK_TMP" PATH="$FAULTS/bin:$STUBS:$PATH" STUB_LOG="$STUB_LOG" \
    KILL_COUNT="$BATS_TEST_TMPDIR/count" KILL_AT="$1" KILL_SIG="$2" KILL_WHO="$3" \
    LIFELINE_WRITER="$writer" OUTPUT_READER="$reader" VELMORA_LIFELINE=3 \
    VELMORA_UI=1 VELMORA_TEST=1 VELMORA_SRC="$SRC" VELMORA_ONLY=all \
    /bin/bash -c 'flock -n 4 && exec "$@"' _ /bin/bash "$script" </dev/null >"$out" 2>&1 3<"$fifo" 4<"$HOME" &
  pid=$!
  set +m
  # A hang guard only: a script that nothing continues is killed, far
  # later, and then fails by its status.
  (
    trap 'kill "$s"; exit 0' TERM
    sleep 300 &
    s=$!
    wait "$s"
    kill -s KILL "$pid"
  ) >/dev/null 2>&1 3>&- &
  guard=$!
  STOP_STATUS=0
  wait "$pid" || STOP_STATUS=$?
  kill "$guard" 2>/dev/null || true
  } 2>/dev/null
  # The script has ended: its lifeline ends too, as the setup program ends
  # the job. A stand-in the signal did not reach finishes its command on its
  # own (or is stopped by the watcher of a script killed alone); an orphan
  # that has ended may wait a while to be reaped, and does nothing.
  kill "$writer" 2>/dev/null || true
  wait "$writer" 2>/dev/null || true
  local i=0
  while group_runs "$pid" && [ "$i" -lt 600 ]; do
    sleep 0.05
    i=$((i + 1))
  done
  if [ -n "$reader" ]; then wait "$reader" 2>/dev/null || true; fi
  STOP_OUTPUT=$(cat "$BATS_TEST_TMPDIR/out")
  read -r STOP_COUNT <"$BATS_TEST_TMPDIR/count"
  STOP_LOCK=held
  if flock -n "$HOME" true; then STOP_LOCK=free; fi
}

# expect_old_or after: every component is wholly the old install or wholly
# what the run makes of it ("new" after an install, "gone" after a removal):
# never missing while installed, never mixed (a file of the WordPress and
# Adobe steps may be done while the other is still old, as those steps take
# them one by one, but no file is ever cut).
expect_old_or() {
  local after=$1 id got line file
  for id in $ALL_IDS; do
    got=$(fingerprint "$HOME" "$id")
    case "$id" in
      browser | gdocs)
        if [ "$got" != "$(cat "$FAULTS/old-$id")" ] && [ "$got" != "$(cat "$FAULTS/$after-$id")" ]; then
          printf '%s is neither old nor %s:\n%s\n' "$id" "$after" "$got" >&2
          return 1
        fi
        ;;
      *)
        while IFS= read -r line; do
          [ "${line%%:*}" = "$id" ] || continue
          file="${line#*:}"
          if [ "$after" = gone ] && [ ! -e "$HOME/$file" ]; then continue; fi
          if ! grep -qxF "$(cd "$HOME" && md5sum "$file" 2>&1)" "$FAULTS/old-$id" "$FAULTS/$after-$id"; then
            printf '%s is neither old nor %s\n' "$file" "$after" >&2
            return 1
          fi
        done <<<"$COMPONENT_FILES"
        ;;
    esac
  done
}

# expect_home_clean: no temporary entry of either script is left in the home.
expect_home_clean() {
  expect_none_left "$(home_leftovers)"
}

# run_kill_points signal who first step [uninstall]: kill points first,
# first+step, first+2*step, ... up to the last file command of an
# uninterrupted install (or removal), each checked as above. A stop by INT,
# TERM or HUP leaves everything tidy at once; after KILL the next run (a
# removal of nothing) puts things right.
run_kill_points() {
  local sig=$1 who=$2 k=$3 step=$4 total tried=0 stopped=0 num script="$MAC" after=new what=install
  if [ "${5:-}" = uninstall ]; then script="$UNINSTALL" after=gone what=removal; fi
  stop_run "$script" 0 "$sig" "$who"
  [ "$STOP_STATUS" -eq 0 ] || { echo "$STOP_OUTPUT" >&2; return 1; }
  total=$STOP_COUNT
  num=$(kill -l "$sig")
  while [ "$k" -le "$total" ]; do
    stop_run "$script" "$k" "$sig" "$who"
    tried=$((tried + 1))
    echo "# kill point $k of $total ($sig to the $who, $what): status $STOP_STATUS"
    if [ "$STOP_STATUS" -ne 0 ] && [ "$STOP_STATUS" -ne $((128 + num)) ]; then
      printf 'status %s:\n%s\n' "$STOP_STATUS" "$STOP_OUTPUT" >&2
      return 1
    fi
    if [ "$STOP_STATUS" -ne 0 ]; then stopped=$((stopped + 1)); fi
    # A KILL can still land in the tidying after "@@done"; INT and TERM are
    # held off there.
    if [ "$sig" != KILL ] && [ "$STOP_STATUS" -ne 0 ] && [[ "$STOP_OUTPUT" == *"@@done"* ]]; then
      printf 'killed run said done:\n%s\n' "$STOP_OUTPUT" >&2
      return 1
    fi
    if [ "$sig" = KILL ]; then
      run_uninstall VELMORA_ONLY=none
      expect_status 0
    else
      [ -z "$(find "$WORK_TMP" -mindepth 1)" ] || { echo "work folder left at $k" >&2; return 1; }
    fi
    expect_old_or "$after" || { echo "at kill point $k" >&2; return 1; }
    expect_home_clean || { echo "at kill point $k" >&2; return 1; }
    k=$((k + step))
  done
  # A stop that never lands (a lifeline nobody watches) would pass the rest.
  [ "$stopped" -gt 0 ] || { echo "no run was stopped" >&2; return 1; }
  case "$who" in
    twice) who="$sig to the group and again to the script" ;;
    lifeline) who="the lifeline's end" ;;
    *) who="$sig to the $who" ;;
  esac
  echo "# $tried kill points tried ($who, $what), $stopped stopped, none left a component missing or mixed" >&3
}

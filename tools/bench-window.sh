#!/usr/bin/env bash
# Benchmark of the real window under a flood of events, run by hand (never by
# the tests): the program in window mode, under Xvfb, runs an install whose
# script prints 100,000 log lines at once and then ends. A first run with ten
# lines gives the picture of the window in its end state; measured in the
# second:
#   1. from the job's end (its "end" event, copied to standard error) until the
#      window shows that same picture: the end message painted;
#   2. from the start of the flood until then;
#   3. the web process's memory (proportional set size) before the flood and
#      once the end is painted, and the program's own.
# Then, in sessions of their own:
#   4. clicks on the alphabet switch, idle and during a flood of fifty times as
#      many lines: the time from each click until the switch is repainted
#      (tools/click_paint.c, compiled here: XTest clicks, the screen polled);
#   5. the web process's memory after 30 such jobs of [lines] lines each, the
#      install started again by a click on the offline card.
# Each figure is printed with the 1-minute load average taken after it.
#
# Usage: bash tools/bench-window.sh [build folder] [lines]   (default: build 100000)
# Needs xvfb-run, xdotool, scrot and cc with the X11 and XTest headers
# (tools/deps.sh). Starts its own Xvfb when DISPLAY is unset, on a display
# looked for from a number of its own (:190 up), so that it never meets the
# tests' servers or another run's. Everything happens in a scratch folder (HOME
# and TMPDIR included), removed at the end.
set -euo pipefail

build=${1:-build}
lines=${2:-100000}
prog="$(cd "$build" && pwd)/velmora-setup"
[ -x "$prog" ] || { echo "no $prog: build it first (cmake --build $build)" >&2; exit 1; }
for tool in xvfb-run xdotool scrot; do
  command -v "$tool" >/dev/null || { echo "missing $tool: bash tools/deps.sh" >&2; exit 1; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -n 190 -s "-screen 0 1280x1024x24" bash "$0" "$build" "$lines"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-window.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/Applications/Microsoft Word.app" "$work/tmp" "$work/scripts" "$work/shots"
export HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/tmp" MESA_SHADER_CACHE_DISABLE=true
unset VELMORA_LANG VELMORA_PAYLOAD VELMORA_SRC VELMORA_FALLBACK

# The script: one step, then it waits for the gate, prints the flood at once
# (seq and sed, so the script itself is not what is measured) and ends.
cat >"$work/scripts/mac.sh" <<'EOF'
echo "@@step 1 1 word"
: >"$BENCH/started"
while [ ! -e "$BENCH/gate" ]; do sleep 0.05; done
seq 1 "$LINES" | sed 's/^/flood line /'
echo "@@ok flood over"
echo "@@done"
echo >>"$BENCH/ended"
EOF
cc -O2 -o "$work/click_paint" "$(dirname "$0")/click_paint.c" -lXtst -lX11

now() { date +%s.%N; }
# stats: the median and the largest of the numbers on standard input.
stats() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) { print "none"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median %.0f ms, max %.0f ms (%d clicks)", m, v[NR], NR }'
}
since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

# pss pid: the process's proportional set size in MiB.
pss() { awk '/^Pss:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo "?"; }

# The program's web processes (its descendants named WebKitWebProcess).
web_processes() {
  local p c kids children=("$1") found=()
  while [ "${#children[@]}" -gt 0 ]; do
    local next=()
    for p in "${children[@]}"; do
      kids=()
      read -r -a kids < <(cat "/proc/$p/task/"*/children 2>/dev/null; echo) || true
      for c in "${kids[@]+"${kids[@]}"}"; do
        next+=("$c")
        # comm holds the first 15 bytes of the name.
        if [ "$(cat "/proc/$c/comm" 2>/dev/null)" = "WebKitWebProces" ]; then found+=("$c"); fi
      done
    done
    children=("${next[@]+"${next[@]}"}")
  done
  echo "${found[@]+"${found[@]}"}"
}

web_pss() {
  local total=0 p
  for p in $(web_processes "$pid"); do total=$(awk -v a="$total" -v b="$(pss "$p")" 'BEGIN { print a + b }'); done
  echo "$total"
}

window_id() { xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n 1; }

# shot file: the window's picture now, but for its right edge: the page's
# overlay scrollbar shows there for a few seconds after the page has scrolled.
shot() {
  # shellcheck disable=SC2034 # WINDOW and SCREEN come with the geometry
  local X Y WIDTH HEIGHT WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$win")"
  scrot --overwrite -a "$X,$Y,$((WIDTH - 24)),$HEIGHT" "$1" 2>/dev/null
}

# run_flood n: starts the program, lets its script print n lines, and waits
# for the end event; sets start, ended, before_web and before_prog. The
# program is left running ($pid, its window $win).
run_flood() {
  rm -f "$work/started" "$work/gate"
  BENCH="$work" LINES="$1" VELMORA_SCRIPTS="$work/scripts" VELMORA_AUTORUN=offline VELMORA_DEBUG=1 \
    VELMORA_TEST=1 "$prog" >/dev/null 2>"$work/events" &
  pid=$!
  for ((i = 0; i < 600; i++)); do [ -e "$work/started" ] && break; sleep 0.1; done
  [ -e "$work/started" ] || { echo "the install did not start" >&2; exit 1; }
  win=$(window_id)
  sleep 2  # the page settles after its detection
  before_web=$(web_pss)
  before_prog=$(pss "$pid")
  shot "$work/shots/running.png"
  start=$(now)
  : >"$work/gate"
  for ((i = 0; i < 2400; i++)); do grep -q '"type":"end"' "$work/events" && break; sleep 0.05; done
  grep -q '"type":"end"' "$work/events" || { echo "the job did not end" >&2; exit 1; }
  ended=$(now)
}

# close: closes the window and waits for the program.
close() {
  xdotool windowclose "$win" 2>/dev/null || kill "$pid"
  wait "$pid" || true
  pid=""
}

# The end state's picture: ten lines, then the picture once it has left the
# running state and stayed the same for three seconds.
run_flood 10
cp "$work/shots/running.png" "$work/shots/end.png"
same_since=$(now)
while cmp -s "$work/shots/end.png" "$work/shots/running.png" ||
  [ "$(since "$same_since" "$(now)" | tr -d .)" -lt 300 ]; do
  if [ "$(since "$ended" "$(now)" | cut -d. -f1)" -ge 120 ]; then
    echo "the window did not settle in its end state" >&2
    exit 1
  fi
  sleep 0.1
  shot "$work/shots/now.png"
  if ! cmp -s "$work/shots/now.png" "$work/shots/end.png"; then
    mv "$work/shots/now.png" "$work/shots/end.png"
    same_since=$(now)
  fi
done
close

echo "flood of $lines lines into the window (load $(load))"
run_flood "$lines"
painted=""
while [ "$(since "$ended" "$(now)" | cut -d. -f1)" -lt 180 ]; do
  shot "$work/shots/now.png"
  if cmp -s "$work/shots/now.png" "$work/shots/end.png"; then
    painted=$(now)
    break
  fi
done
after_web=$(web_pss)
after_prog=$(pss "$pid")
if [ -n "${VELMORA_BENCH_SHOT:-}" ]; then cp "$work/shots/now.png" "$VELMORA_BENCH_SHOT"; fi
close

if [ -n "$painted" ]; then
  printf '%-58s %8ss  (load %s)\n' "job's end -> end message painted" "$(since "$ended" "$painted")" "$(load)"
  printf '%-58s %8ss\n' "flood start -> end message painted" "$(since "$start" "$painted")"
else
  printf '%-58s %8s  (load %s)\n' "job's end -> end message painted" "not in 180 s" "$(load)"
fi
printf '%-58s %8ss\n' "flood start -> job's end (the script and the program)" "$(since "$start" "$ended")"
printf '%-58s %8s -> %s MiB\n' "web process memory (PSS) before the flood -> after" "$before_web" "$after_web"
printf '%-58s %8s -> %s MiB\n' "program memory (PSS) before the flood -> after" "$before_prog" "$after_prog"

# Clicks: the alphabet switch's first and last buttons at 600 x 780, the
# switch itself watched.
clicks() { "$work/click_paint" "$win" 405 34 536 34 360 18 220 34 "$@"; }

# start_job n: the program with its install of n lines started by itself and
# let go at once ($pid, its window $win).
start_job() {
  rm -f "$work/started"
  : >"$work/gate"
  BENCH="$work" LINES="$1" VELMORA_SCRIPTS="$work/scripts" VELMORA_AUTORUN=offline VELMORA_DEBUG=1 \
    VELMORA_TEST=1 "$prog" >/dev/null 2>"$work/events" &
  pid=$!
  for ((i = 0; i < 600; i++)); do [ -e "$work/started" ] && break; sleep 0.1; done
  win=$(window_id)
}


# The script's own mark of its end: grepping a flood's events would take a
# processor away from the window.
script_ended() {
  for ((i = 0; i < 2400; i++)); do [ -e "$work/ended" ] && return 0; sleep 0.05; done
  return 1
}
rm -f "$work/ended"
start_job 10
script_ended
sleep 2
clicks 20 150 >"$work/idle-clicks"
close
# The flood starts with the window; the clicks stop at its end. No debug copy
# of the events: writing a million of them would take a processor too.
rm -f "$work/flood-over" "$work/ended" "$work/started"
: >"$work/gate"
BENCH="$work" LINES=$((lines * 50)) VELMORA_SCRIPTS="$work/scripts" VELMORA_AUTORUN=offline VELMORA_TEST=1 \
  "$prog" >/dev/null 2>&1 &
pid=$!
for ((i = 0; i < 600; i++)); do [ -e "$work/started" ] && break; sleep 0.1; done
win=$(window_id)
clicks 100 100 "$work/flood-over" >"$work/flood-clicks" &
clicker=$!
script_ended || true
: >"$work/flood-over"
wait "$clicker"
grep -v none "$work/idle-clicks" | stats >"$work/idle" || true
grep -v none "$work/flood-clicks" | stats >"$work/flood" || true
printf '%-58s %s  (load %s)\n' "click -> repaint, idle" "$(cat "$work/idle")" "$(load)"
printf '%-58s %s  (load %s)\n' "click -> repaint, during a flood of $((lines * 50)) lines" \
  "$(cat "$work/flood")" "$(load)"
printf '%-58s %s\n' "  clicks without a repaint within 3 s" "$(grep -c none "$work/flood-clicks" || true)"
close

# Thirty floods in one window: the first by itself, the others started by a
# click on the offline card once the one before has ended (clicked again while
# the page has not yet taken it). Without the debug copy of the events.
rm -f "$work/ended" "$work/started" "$work/flood-over"
: >"$work/gate"
BENCH="$work" LINES="$lines" VELMORA_SCRIPTS="$work/scripts" VELMORA_AUTORUN=offline VELMORA_TEST=1 \
  "$prog" >/dev/null 2>&1 &
pid=$!
for ((i = 0; i < 600; i++)); do [ -e "$work/started" ] && break; sleep 0.1; done
win=$(window_id)
floods() { if [ -e "$work/ended" ]; then wc -l <"$work/ended"; else echo 0; fi; }
first_web=""
for ((job = 1; job <= 30; job++)); do
  for ((i = 0; i < 1200 && $(floods) < job; i++)); do sleep 0.1; done
  [ "$(floods)" -ge "$job" ] || break
  sleep 1
  if [ "$job" -eq 1 ]; then first_web=$(web_pss); fi
  [ "$job" -lt 30 ] || break
  rm -f "$work/started"
  for ((i = 0; i < 20; i++)); do
    xdotool mousemove --window "$win" 440 165 click 1
    sleep 1
    [ -e "$work/started" ] && break
  done
done
printf '%-58s %8s -> %s MiB  (%s floods)  (load %s)\n' "web process memory (PSS) after 1 flood -> after 30" \
  "$first_web" "$(web_pss)" "$(floods)" "$(load)"
close

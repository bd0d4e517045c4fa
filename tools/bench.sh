#!/usr/bin/env bash
# Benchmarks of velmora-setup, run by hand (never by the tests):
#   1. start-up: "--version" and "--detect" against a trivial C program;
#   2. the program's share of a script: an install whose script is a bash loop
#      printing 200,000 mixed lines, against that loop run by bash alone;
#   3. event throughput: an install whose script copies a file of 1,000,000
#      mixed lines (cat), read through a pipe, against jq turning the same file
#      into log events and against a C program that copies it with one write()
#      per line (the floor that one write per event sets);
#   4. peak memory of that install with 1,000,000 lines against 10,000 lines;
#   5. the scan of the system's language list (bench_lang, Google Benchmark):
#      time per byte at 16 MiB against 32 KiB, for three shapes of list.
# Each figure is shown with the 1-minute load average taken right after it was
# measured: on a busy machine, compare figures of similar load only.
#
# Usage: bash tools/bench.sh [build-folder]    (default: build)
# Needs hyperfine, jq, cc and GNU time (/usr/bin/time), all in tools/deps.sh.
# Everything happens in a scratch folder (HOME and TMPDIR included), removed at
# the end. Figures move with the machine's load: run it on a quiet machine.
set -euo pipefail

build=${1:-build}
prog="$(cd "$build" && pwd)/velmora-setup"
[ -x "$prog" ] || { echo "no $prog: build it first (make run, or cmake --build $build)" >&2; exit 1; }
for tool in hyperfine jq cc /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: bash tools/deps.sh" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/bin"
export HOME="$work/home" TMPDIR="$work/tmp"
unset VELMORA_DEBUG VELMORA_LANG VELMORA_AUTORUN VELMORA_SCRIPTS VELMORA_PAYLOAD VELMORA_SRC VELMORA_FALLBACK

# --- helpers ----------------------------------------------------------------

# The trivial C program and the floor of one write() per line.
build_c() {
  printf 'int main(void) { return 0; }\n' >"$work/trivial.c"
  cat >"$work/floor.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
/* Copies standard input to standard output with one write() per line. */
int main(void) {
  char *line = NULL;
  size_t cap = 0;
  ssize_t n;
  while ((n = getline(&line, &cap, stdin)) > 0) {
    if (write(1, line, (size_t)n) != n) return 1;
  }
  free(line);
  return 0;
}
EOF
  cc -O2 -o "$work/bin/trivial" "$work/trivial.c"
  cc -O2 -o "$work/bin/floor" "$work/floor.c"
}

# lines n file: n mixed script output lines: log lines, progress lines of every
# kind (the empty and an unknown one included), some wrapped in colour
# sequences, with markup characters and non-ASCII text. About 43 bytes a line.
# shellcheck disable=SC1112 # the typographic apostrophes are the product's own
lines() {
  awk -v n="$1" 'BEGIN {
    for (i = 0; i < n; i++) {
      k = i % 10
      if (k == 0) printf "Word qo‘shimchasi o‘rnatilmoqda: fayl %d <b>&amp;</b> Özbekça\n", i
      else if (k == 1) printf "@@step %d 5 word\n", i % 5 + 1
      else if (k == 2) printf "\033[1m@@ok /Users/u/Documents/Velmora/Browser %d\033[0m\n", i
      else if (k == 3) printf "@@warn Ўзбекча огоҳлантириш %d   \n", i
      else if (k == 4) printf "@@pct %d yuklanmoqda velmora-chrome.zip\n", i % 100
      else if (k == 5) printf "@@wait word\n"
      else if (k == 6) printf "  \033[33m! rangli qator %d\033[0m\n", i
      else if (k == 7) printf "@@note \"quoted\" \\ back\tslash %d\n", i
      else if (k == 8) printf "@@ curl: (7) Failed to connect to velmora.uz port 443 after %d ms\n", i
      else printf "@@ok O‘zbekcha ‘matn’ — %d\n", i
    }
  }' >"$2"
}

# median json index: the median wall time in seconds of one hyperfine result;
# fastest: its shortest run, which other work on the machine disturbs least.
median() { jq ".results[$2].median" "$1"; }
fastest() { jq ".results[$2].min" "$1"; }

# peak command...: the median of five peak resident sizes, in KiB.
peak() {
  local i
  for i in 1 2 3 4 5; do
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
    cat "$work/rss"
  done | sort -n | sed -n 3p
}

# The 1-minute load average (Linux and macOS print it differently).
loadavg() { uptime | sed -E 's/.*load averages?: *//; s/,//g' | awk '{ print $1 }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v op="$2" -v t="$3" 'BEGIN { ok = (op == "<=") ? r <= t : r >= t; print ok ? "met" : "MISSED" }'; }

report=()
row() { report+=("$(printf '%-66s %8s %9s  %-7s %5s' "$1" "$2" "$3" "$4" "$(loadavg)")"); }

build_c
echo "velmora-setup: $prog"
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
echo "build type: ${type:-unknown}"
echo "scratch folder: $work"

# --- 1. start-up --------------------------------------------------------------

echo
echo "== 1. start-up: --version and --detect against a trivial C program"
hyperfine -N --warmup 50 --runs 300 --export-json "$work/start.json" \
  "$work/bin/trivial" "$prog --version" "$prog --detect"
# A start takes milliseconds, so a burst of other work skews a median: the
# verdict takes the fastest runs, the medians are shown beside them.
for i in 1 2; do
  r=$(ratio "$(fastest "$work/start.json" "$i")" "$(fastest "$work/start.json" 0)")
  rm=$(ratio "$(median "$work/start.json" "$i")" "$(median "$work/start.json" 0)")
  row "$(jq -r ".results[$i].command | sub(\".*/\"; \"\")" "$work/start.json") / trivial (fastest; median ${rm}x)" "${r}x" "<= 5x" "$(verdict "$r" "<=" 5)"
done
m0=$(peak "$work/bin/trivial")
for opt in --version --detect; do
  m=$(peak "$prog" "$opt")
  d=$(awk -v a="$m" -v b="$m0" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
  row "velmora-setup $opt peak RSS ($m KiB) - trivial ($m0 KiB)" "${d} MiB" "<= 3 MiB" "$(verdict "$d" "<=" 3)"
done

# --- 2. the program's share of a script --------------------------------------

echo
echo "== 2. an install whose script prints 200,000 mixed lines from a bash loop"
mkdir -p "$work/loop"
cat >"$work/loop/mac.sh" <<'EOF'
# 20,000 rounds of ten lines: log lines and progress lines of every kind.
for ((i = 0; i < 20000; i++)); do
  printf '%s\n' "Word qo‘shimchasi o‘rnatilmoqda: fayl $i <b>&amp;</b> Özbekça"
  printf '@@step %d 5 word\n' "$((i % 5 + 1))"
  printf '\033[1m@@ok /Users/u/Documents/Velmora/Browser %d\033[0m\n' "$i"
  printf '@@warn Ўзбекча огоҳлантириш %d   \n' "$i"
  printf '@@pct %d yuklanmoqda\n' "$((i % 100))"
  printf '@@wait word\n'
  printf '  \033[33m! rangli qator %d\033[0m\n' "$i"
  printf '@@error xato "%d" \\ <i>\n' "$i"
  printf '@@ \t%d\n' "$i"
  printf '@@ok O‘zbekcha ‘matn’ — %d\n' "$i"
done
echo @@done
EOF
# The script reports errors, so the install fails (status 1): -i. For
# reference, the loop piped into cat: what any reader of a pipe costs the loop.
VELMORA_SCRIPTS="$work/loop" hyperfine -i --warmup 1 --runs 10 --export-json "$work/loop.json" \
  "bash $work/loop/mac.sh >/dev/null" "$prog --install word >/dev/null" \
  "bash $work/loop/mac.sh | cat >/dev/null"
r=$(ratio "$(median "$work/loop.json" 1)" "$(median "$work/loop.json" 0)")
row "install / bash alone into /dev/null (wall)" "${r}x" "<= 1.2x" "$(verdict "$r" "<=" 1.2)"
r=$(ratio "$(median "$work/loop.json" 2)" "$(median "$work/loop.json" 0)")
row "  reference: bash piped into cat / bash alone" "${r}x" "" ""
r=$(ratio "$(median "$work/loop.json" 1)" "$(median "$work/loop.json" 2)")
row "  reference: install / bash piped into cat" "${r}x" "" ""

# --- 3. event throughput ------------------------------------------------------
# For reference: the copies into /dev/null (no pipe to wake a reader), and cat
# piped into cat, which writes 128 KiB at a time: what batching many events into
# one write could give, where one write per event is the rule.

echo
echo "== 3. 1,000,000 lines copied by the script (cat), the program read through a pipe"
lines 1000000 "$work/big.txt"
lines 10000 "$work/small.txt"
mkdir -p "$work/big" "$work/small"
printf 'cat %q\necho @@done\n' "$work/big.txt" >"$work/big/mac.sh"
printf 'cat %q\necho @@done\n' "$work/small.txt" >"$work/small/mac.sh"
echo "input: $(wc -l <"$work/big.txt") lines, $(wc -c <"$work/big.txt") bytes"
got=$(VELMORA_SCRIPTS="$work/big" "$prog" --install word | wc -l)
echo "program output: $got lines (1,000,000 events, done, end)"
VELMORA_SCRIPTS="$work/big" hyperfine --warmup 1 --runs 5 --export-json "$work/tp.json" \
  "jq -cR '{text:.,type:\"log\"}' < $work/big.txt | cat >/dev/null" \
  "$work/bin/floor < $work/big.txt | cat >/dev/null" \
  "$prog --install word | cat >/dev/null" \
  "$work/bin/floor < $work/big.txt >/dev/null" \
  "$prog --install word >/dev/null" \
  "cat $work/big.txt | cat >/dev/null"
jqT=$(median "$work/tp.json" 0)
floorT=$(median "$work/tp.json" 1)
progT=$(median "$work/tp.json" 2)
r=$(ratio "$jqT" "$progT")
row "jq / install (wall)" "${r}x" ">= 3x" "$(verdict "$r" ">=" 3)"
r=$(ratio "$progT" "$floorT")
row "install / one-write-per-line floor (wall)" "${r}x" "<= 2x" "$(verdict "$r" "<=" 2)"
r=$(ratio "$jqT" "$floorT")
row "  reference: jq / floor (the best one write per event allows)" "${r}x" "" ""
r=$(ratio "$(median "$work/tp.json" 4)" "$(median "$work/tp.json" 3)")
row "  reference: install / floor, both into /dev/null (no reader)" "${r}x" "" ""
r=$(ratio "$jqT" "$(median "$work/tp.json" 5)")
row "  reference: jq / cat piped into cat (128 KiB writes)" "${r}x" "" ""

# --- 4. memory ------------------------------------------------------------------

echo
echo "== 4. peak memory against the size of the output"
mBig=$(VELMORA_SCRIPTS="$work/big" peak "$prog" --install word)
mSmall=$(VELMORA_SCRIPTS="$work/small" peak "$prog" --install word)
r=$(ratio "$mBig" "$mSmall")
row "peak RSS 1,000,000 lines ($mBig KiB) / 10,000 ($mSmall KiB)" "${r}x" "<= 1.10x" "$(verdict "$r" "<=" 1.10)"

# --- 5. the language list scan -------------------------------------------------

echo
echo "== 5. the language list scan against the list's length"
bench_lang="$(cd "$build" && pwd)/installers/app/bench_lang"
if [ -x "$bench_lang" ]; then
  "$bench_lang" --benchmark_format=json --benchmark_out="$work/lang.json" --benchmark_out_format=json >/dev/null
  # perByte shape size: the time per byte of one run.
  perByte() {
    jq --arg n "languageTagsScan/$1/$2" \
      '.benchmarks[] | select(.name == $n) | .real_time / ($n | split("/")[2] | tonumber)' "$work/lang.json"
  }
  for shape in long_tag letters short_tags; do
    r=$(ratio "$(perByte "$shape" 16777216)" "$(perByte "$shape" 32768)")
    row "language list scan ($shape): time per byte, 16 MiB / 32 KiB" "${r}x" "<= 8x" "$(verdict "$r" "<=" 8)"
  done
  row "  reference: a scan in quadratic time would give 512x" "" "" ""
else
  echo "no $bench_lang (Google Benchmark missing at configuration): skipped"
fi

echo
echo "== summary (medians unless said; $(getconf _NPROCESSORS_ONLN) CPUs; load: the 1-minute load average after each figure)"
printf '%-66s %8s %9s  %-7s %5s\n' "measure" "figure" "target" "verdict" "load"
printf '%s\n' "${report[@]}"

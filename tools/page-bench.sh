#!/usr/bin/env bash
# Benchmark of the setup page under a flood of events, run by hand (never by the tests):
# 100,000 log events and the end, delivered to the page in headless Chromium as the window
# hands them over, in evaluations of 1, 300 and 3,000 events; the time until the end
# message is shown and how long clicks wait meanwhile (tools/page_bench.mjs says how).
#
# Usage: bash tools/page-bench.sh [--rev REVISION] [page_bench.mjs options...]
#   --rev REVISION   measure the page of that git revision (e.g. main) instead of the
#                    working copy's
#   --events N, --batch N[,N...], --limit SECONDS, --floor: see tools/page_bench.mjs
# Needs node and Debian's chromium (tools/deps.sh) and the page tests' npm package, which
# is installed from their lock file when missing. Everything the browser writes goes to a
# scratch folder (HOME and TMPDIR included), removed at the end. Figures move with the
# machine's load: run it on a quiet machine.
set -euo pipefail

main() {
  local src rev="" page
  src=$(cd "$(dirname "$0")/.." && pwd)
  if [ "${1:-}" = "--rev" ]; then
    rev=${2:?--rev needs a revision}
    shift 2
  fi
  command -v node >/dev/null || { echo "missing node: bash tools/deps.sh" >&2; exit 1; }

  work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-page-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/tmp"
  export HOME="$work/home" TMPDIR="$work/tmp"

  page="$src/installers/app/page.html"
  if [ -n "$rev" ]; then
    page="$work/page.html"
    git -C "$src" show "$rev:installers/app/page.html" >"$page"
  fi

  # The page tests' one npm package, installed as their runner does.
  (
    cd "$src/installers/app/tests/page"
    exec 9<.
    flock 9
    if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
      npm ci --no-audit --no-fund >&2
    fi
  )
  printf 'load average before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  node "$src/tools/page_bench.mjs" --page "$page" "$@"
  printf 'load average after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
}

main "$@"

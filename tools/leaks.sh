#!/usr/bin/env bash
# Every kind of command-line run under valgrind: the successful jobs, each
# error path and the faults end with their exit status, no memory lost and no
# descriptor of the program's own left open beyond the standard three.
# Runs in a scratch HOME and TMPDIR, in the scripts' test mode, with every
# proxy pointing at a closed port on 127.0.0.1, so nothing reaches the network.
# Usage: tools/leaks.sh <velmora-setup>
set -euo pipefail
setup=$(realpath "${1:?usage: tools/leaks.sh <velmora-setup>}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-leaks-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A port on 127.0.0.1 that nothing listens on.
closed_port() {
  local port
  for port in 9 47 61000 61999 1; do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      printf '%s' "$port"
      return 0
    fi
  done
  return 1
}

while IFS= read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(VELMORA_|DISPLAY$|WAYLAND_DISPLAY$)' || true)
proxy="http://127.0.0.1:$(closed_port)"
export HTTPS_PROXY="$proxy" https_proxy="$proxy" HTTP_PROXY="$proxy" http_proxy="$proxy" ALL_PROXY="$proxy"
unset NO_PROXY no_proxy
export VELMORA_TEST=1
# Stand-in install scripts: one killed by a signal half-way, one whose line of
# 1 MiB closes the pipe early (after "@@done", so the run still succeeds).
scripts="$scratch/scripts"
mkdir -p "$scripts/killed" "$scripts/long"
printf '%s\n' 'echo "@@step 1 1 word"; kill -KILL $$' >"$scripts/killed/mac.sh"
printf '%s\n' 'echo @@done; head -c 1048576 /dev/zero | tr "\0" a; exit 0' >"$scripts/long/mac.sh"

failed=0
count=0
# check <expected status> <environment...> -- <arguments...>: one run under
# valgrind, with standard output dropped or closed ("<closed>" as the first
# argument closes it), every descriptor above 2 closed before it starts.
# "<fsize>" before the environment limits the size of written files to 4 KiB.
check() {
  local want=$1 out=/dev/null fsize=unlimited
  shift
  if [ "$1" = "<fsize>" ]; then
    fsize=4
    shift
  fi
  local -a env=()
  while [ "$1" != -- ]; do
    env+=("$1")
    shift
  done
  shift
  if [ "${1:-}" = "<closed>" ]; then
    out=""
    shift
  fi
  count=$((count + 1))
  local log="$scratch/valgrind-$count.log"
  rm -rf "${scratch:?}/home" "${scratch:?}/tmp"
  mkdir -p "$scratch/home" "$scratch/tmp"
  local status=0
  (
    for fd in /proc/self/fd/*; do
      fd=${fd##*/}
      if [ "$fd" -gt 2 ]; then eval "exec $fd>&-"; fi
    done
    if [ -z "$out" ]; then exec 1>&-; else exec 1>"$out"; fi
    ulimit -f "$fsize"
    exec env HOME="$scratch/home" TMPDIR="$scratch/tmp" "${env[@]}" \
      valgrind --quiet --track-fds=yes --leak-check=full --show-leak-kinds=definite,indirect \
      --errors-for-leak-kinds=definite,indirect --error-exitcode=99 --log-file="$log" \
      "$setup" "$@"
  ) 2>"$scratch/stderr" || status=$?
  local what="velmora-setup $*"
  if [ "${#env[@]}" -gt 0 ]; then what="${env[*]} $what"; fi
  if [ "$fsize" != unlimited ]; then what="$what (file size limit $fsize KiB)"; fi
  if [ -z "$out" ]; then what="$what (standard output closed)"; fi
  local problems=""
  if [ "$status" -ne "$want" ]; then problems+="status $status, want $want; "; fi
  if grep -q 'ERROR SUMMARY: [1-9]' "$log"; then problems+="memory errors or leaks; "; fi
  # Descriptors the program opened and did not close: those not inherited.
  local own
  own=$(awk '/Open file descriptor [0-9]+:/ { fd = $5; sub(":", "", fd); getline;
              if ($0 !~ /inherited from parent/ && fd + 0 > 2) print fd }' "$log")
  if [ -n "$own" ]; then problems+="descriptors left open: $(echo "$own" | xargs); "; fi
  if [ -n "$(find "$scratch/tmp" -mindepth 1 -maxdepth 1 -name 'velmora-setup-*' 2>/dev/null)" ]; then
    problems+="a temporary folder left behind; "
  fi
  if [ -n "$problems" ]; then
    printf 'FAIL %s: %s\n' "$what" "$problems" >&2
    sed 's/^/    /' "$log" "$scratch/stderr" >&2
    failed=1
  else
    printf 'ok   %s\n' "$what"
  fi
}

check 0 -- --version
check 0 -- --detect
check 2 -- --bogus
check 2 -- --install
check 2 -- --offline
check 0 -- --install all --offline
check 1 -- --install batch
check 1 -- --install ' , '
check 0 -- --uninstall all
check 0 -- --install word,browser
# A staged payload file that cannot be written whole (the file-size limit).
check 1 "<fsize>" -- --install all --offline
check 1 VELMORA_SCRIPTS="$scratch/none" -- --uninstall all
check 1 VELMORA_SCRIPTS="$scripts/killed" -- --install word --offline
check 0 VELMORA_SCRIPTS="$scripts/long" -- --install word --offline
check 0 -- '<closed>' --install all --offline
check 1 -- '<closed>' --install nothing

if [ "$failed" -ne 0 ]; then
  echo "leak and descriptor checks failed" >&2
  exit 1
fi
echo "no leaks, no descriptors left open ($count runs)"

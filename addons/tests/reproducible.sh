#!/bin/bash
# Building the payload again, under another umask, time zone and clock time,
# gives byte-identical files, and the rebuilt folder keeps no file of an
# earlier build and leaves no work folder behind.
# Usage: reproducible.sh <built payload folder> <cmake> <build_payload.cmake> <-D arguments...>
set -euo pipefail
built=$1
cmake=$2
script=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fails=0

mkdir "$scratch/payload"
echo stale >"$scratch/payload/stale.txt"
(umask 077 && TZ=Pacific/Kiritimati "$cmake" "$@" -DOUT="$scratch/payload" -P "$script")

for f in "$built"/*; do
  name=${f##*/}
  cmp -s "$f" "$scratch/payload/$name" || { echo "FAIL: $name differs between two builds"; fails=$((fails + 1)); }
done
[ ! -e "$scratch/payload/stale.txt" ] || { echo "FAIL: a file of the earlier build survived"; fails=$((fails + 1)); }
[ "$(ls -A "$scratch")" = payload ] || { echo "FAIL: left behind: $(ls -A "$scratch")"; fails=$((fails + 1)); }
[ "$(find "$scratch/payload" -mindepth 1 | wc -l)" -eq 12 ] || { echo "FAIL: the rebuilt folder does not hold 12 files"; fails=$((fails + 1)); }
[ "$fails" -eq 0 ] || exit 1
echo "ok: identical rebuild"

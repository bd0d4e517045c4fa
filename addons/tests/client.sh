#!/bin/bash
# Every script the archives carry parses, and the client library they share
# behaves (client.js), as built into the payload.
# Usage: client.sh <payload folder> <site>
set -euo pipefail
dir=$1
site=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fails=0

for a in velmora-chrome.zip velmora-firefox.zip velmora-wordpress.zip velmora-gdocs.zip \
         velmora-adobe-uxp.ccx velmora-adobe-cep.zip; do
  mkdir "$scratch/$a"
  unzip -q "$dir/$a" -d "$scratch/$a"
done
# Apps Script (.gs) and ExtendScript (.jsx) are JavaScript too.
while IFS= read -r -d '' f; do
  cp "$f" "$scratch/check.js"
  if ! out=$(node --check "$scratch/check.js" 2>&1); then
    echo "FAIL: ${f#"$scratch"/} does not parse:"
    echo "$out"
    fails=$((fails + 1))
  fi
done < <(find "$scratch" -type f \( -name '*.js' -o -name '*.gs' -o -name '*.jsx' \) ! -name check.js -print0)

node "$here/client.js" "$scratch/velmora-chrome.zip/lib" "$site" || fails=$((fails + 1))
[ "$fails" -eq 0 ]

#!/bin/bash
# The payload folder holds exactly the build note and the eleven component
# files: nothing missing, nothing extra, no sub-folder.
# Usage: files.sh <payload folder>
set -euo pipefail
dir=$1
[ -d "$dir" ] || { echo "FAIL: no payload folder $dir (build velmora_payload first)"; exit 1; }

want=$(printf '%s\n' README.md manifest.xml \
  velmora-chrome.zip velmora-firefox.zip velmora-wordpress.zip velmora-gdocs.zip \
  velmora-adobe-uxp.ccx velmora-adobe-cep.zip \
  howto-browser.txt howto-wordpress.txt howto-gdocs.txt howto-adobe.txt | LC_ALL=C sort)
have=$(find "$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
if [ "$want" != "$have" ]; then
  echo "FAIL: payload files differ (< expected, > found):"
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$have") || true
  exit 1
fi
others=$(find "$dir" -mindepth 1 ! -type f)
[ -z "$others" ] || { echo "FAIL: not regular files: $others"; exit 1; }
echo "ok: $(wc -l <<<"$have") files"

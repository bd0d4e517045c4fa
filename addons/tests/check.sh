#!/bin/bash
# The payload check passes the real folder and rejects, with a message naming
# the offence, every folder that holds a Word macro, the folder converter, an
# unknown file, a sub-folder or lacks a file; and a build whose add-ons would
# carry a macro fails, leaving the previous payload as it was.
# Usage: check.sh <built payload folder> <cmake> <check_payload.cmake> <build_payload.cmake> <-D arguments...>
set -euo pipefail
built=$1
cmake=$2
check=$3
build=$4
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fails=0

# case | change made to a copy of the payload | text the check must print ("" = must pass)
while IFS='|' read -r name change want; do
  dir=$scratch/$name
  cp -r "$built" "$dir"
  (cd "$dir" && eval "$change")
  if out=$("$cmake" -DDIR="$dir" -P "$check" 2>&1); then
    [ -z "$want" ] || { echo "FAIL: $name: the check passed"; fails=$((fails + 1)); }
  else
    if [ -z "$want" ]; then
      echo "FAIL: $name: the check failed: $out"; fails=$((fails + 1))
    elif ! grep -qF -- "$want" <<<"$out"; then
      echo "FAIL: $name: no \"$want\" in: $out"; fails=$((fails + 1))
    fi
  fi
done <<'TABLE'
clean|true|
macro|echo x >Velmora.dotm|Velmora.dotm is a Word macro
module|echo x >UzTovraGondel.bas|UzTovraGondel.bas is a Word macro
converter|echo x >velmora-batch.mjs|velmora-batch.mjs is the folder converter
unknown|echo x >notes.txt|notes.txt is not a payload file
folder|mkdir sub|sub is a folder
missing|rm howto-gdocs.txt|howto-gdocs.txt is missing
marker|rm manifest.xml|manifest.xml is missing
inside|mkdir lib && echo x >lib/Velmora.dotm && zip -q velmora-chrome.zip lib/Velmora.dotm && rm -r lib|velmora-chrome.zip holds lib/Velmora.dotm, a Word macro
TABLE

# A macro among the add-on sources stops the build; the old payload stays.
addons=""
for arg in "$@"; do
  case $arg in -DADDONS=*) addons=${arg#-DADDONS=} ;; esac
done
cp -r "$addons" "$scratch/addons"
echo "Attribute VB_Name" >"$scratch/addons/browser/common/module.bas"
cp -r "$built" "$scratch/out"
if out=$("$cmake" "$@" -DADDONS="$scratch/addons" -DOUT="$scratch/out" -P "$build" 2>&1); then
  echo "FAIL: the build passed with a macro in an archive"; fails=$((fails + 1))
elif ! grep -qF "holds module.bas, a Word macro" <<<"$out"; then
  echo "FAIL: the failed build does not name the macro: $out"; fails=$((fails + 1))
fi
diff -r "$built" "$scratch/out" >/dev/null || { echo "FAIL: a failed build changed the payload"; fails=$((fails + 1)); }
leftovers=$(find "$scratch" -maxdepth 1 -name '.out.work-*')
[ -z "$leftovers" ] || { echo "FAIL: a failed build left $leftovers"; fails=$((fails + 1)); }

[ "$fails" -eq 0 ] || exit 1
echo "ok: payload check"

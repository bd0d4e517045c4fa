#!/usr/bin/env bash
# The program's main job, as `make run` runs it after the build: the offline
# install of every component from the payload that velmora-setup carries (no
# network needed), then the detection report, which shows them installed.
#
# Usage: bash tools/run.sh [build-folder]    (default: build)
#
# The install writes below the home folder, so by default HOME is a scratch
# folder that is removed at the end. To install into a real home folder:
#   VELMORA_RUN_HOME="$HOME" make run
# or run the program itself: ./build/velmora-setup --install all --offline
set -euo pipefail

build=${1:-build}
prog="$build/velmora-setup"
if [ ! -x "$prog" ]; then
  echo "no $prog: build it first (make run builds it)" >&2
  exit 1
fi

# The embedded script and payload, whatever the caller's environment says.
unset VELMORA_SCRIPTS VELMORA_PAYLOAD VELMORA_SRC VELMORA_FALLBACK VELMORA_ONLY VELMORA_UI

if [ -n "${VELMORA_RUN_HOME:-}" ]; then
  export HOME="$VELMORA_RUN_HOME"
  echo "HOME=$HOME (from VELMORA_RUN_HOME: the components go into this home folder)"
else
  HOME=$(mktemp -d "${TMPDIR:-/tmp}/velmora-run.XXXXXX")
  export HOME
  trap 'rm -rf "$HOME"' EXIT
  echo "HOME=$HOME (a scratch folder, removed at the end; VELMORA_RUN_HOME=\$HOME make run uses your own)"
fi

# Off macOS there is no Microsoft Word, Finder or Creative Cloud: without test
# mode the install script leaves the Word add-in out ("Microsoft Word
# topilmadi"). Test mode only keeps the script from looking for Word and from
# calling AppleScript, the Finder and Creative Cloud; the files are the same.
if [ "$(uname -s)" != Darwin ]; then
  export VELMORA_TEST=1
  echo "VELMORA_TEST=1 (not macOS: the scripts skip Word's application check, AppleScript and Creative Cloud)"
fi

run() {
  printf '\n$ %s\n' "$*"
  "$@"
}

run "$prog" --version
run "$prog" --install all --offline
run "$prog" --detect
if [ -d "$HOME/Documents/Velmora" ]; then
  printf '\n$ ls "%s"\n' "$HOME/Documents/Velmora"
  ls "$HOME/Documents/Velmora"
fi

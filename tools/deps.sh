#!/usr/bin/env bash
# Installs, only when missing, every Debian package that building and testing need.
# Non-interactive; runs apt-get update first because a fresh machine's lists are stale.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  libcurl4-openssl-dev ca-certificates nlohmann-json3-dev libutf8proc-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev
  bats shellcheck zip unzip libxml2-utils procps python3
  xvfb xauth x11-utils xdotool
  chromium nodejs npm
  # hardening
  clang libclang-rt-14-dev clang-tidy cppcheck valgrind
  # benchmarks
  jq hyperfine
  # window screenshots in the whole-program window tests
  scrot
  # GNU time (/usr/bin/time): peak memory in tools/bench.sh
  time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm ships inside some Node.js builds; a working npm is enough.
if command -v npm >/dev/null 2>&1; then
  kept=()
  for p in "${missing[@]}"; do [ "$p" = npm ] || [ "$p" = nodejs ] || kept+=("$p"); done
  missing=("${kept[@]+"${kept[@]}"}")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q </dev/null
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

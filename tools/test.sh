#!/usr/bin/env bash
# Runs every test and check, given the already configured and built main tree:
#   1. every test of the main build through ctest;
#   2. the command line under valgrind: no leak, no descriptor left open;
#   3. the tests again under AddressSanitizer, UndefinedBehaviorSanitizer and
#      ThreadSanitizer (tools/sanitize.sh);
#   4. a short run of every fuzz target (tools/fuzz.sh);
#   5. clang-tidy, cppcheck and shellcheck (tools/static.sh).
# The hardening steps build in folders beside the main one: <build>-hard-*.
# Usage: tools/test.sh [main build folder]
set -euo pipefail
build=${1:-build}
build=${build%/}
tools=$(cd "$(dirname "$0")" && pwd)

# stage <name> <command...>: runs one step and reports its time.
stage() {
  local name=$1 start=$SECONDS
  shift
  printf '\n===== %s\n' "$name"
  "$@"
  printf '===== %s: done in %ss\n' "$name" "$((SECONDS - start))"
}

stage "tests" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
stage "leaks and descriptors" bash "$tools/leaks.sh" "$build/velmora-setup"
stage "sanitizers" bash "$tools/sanitize.sh" "$build"
stage "fuzzing" bash "$tools/fuzz.sh" "$build"
stage "static checks" bash "$tools/static.sh" "$build"
printf '\nall tests and checks passed in %ss\n' "$SECONDS"

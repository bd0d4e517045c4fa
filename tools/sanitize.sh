#!/usr/bin/env bash
# The tests again under sanitizers, in build folders of their own beside the
# main one, built with clang and only with what they run:
#   <build>-hard-asan  AddressSanitizer (leaks included) and
#                      UndefinedBehaviorSanitizer: every GoogleTest program,
#                      and the end-to-end tests through an instrumented
#                      velmora-setup, so that every command-line path, the
#                      error paths among them, also ends without a leak;
#   <build>-hard-tsan  ThreadSanitizer: the programs whose tests run threads.
# The first report ends the test that made it, and the run fails.
# Usage: tools/sanitize.sh [main build folder]
set -euo pipefail
build=${1:-build}
build=${build%/}
src=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# GoogleTest's tests are named Suite.Test; the others of the tree (bats files,
# the browser tests, compile checks) have no dot in their names.
unit='\.'

# A report ends the process with status 86, which no test expects: a test
# that expects the program to fail (status 1) still sees it.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:exitcode=86:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:exitcode=86:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

configure() {
  local dir=$1
  shift
  cmake -S "$src" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
}

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
configure "$build-hard-asan" -DVELMORA_SANITIZE=address,undefined
targets=(velmora_unit_tests)
if [ -f "$src/installers/app/main.cc" ]; then
  targets+=(velmora-setup)
  unit="$unit|^e2e_"
fi
cmake --build "$build-hard-asan" -j "$jobs" --target "${targets[@]}"
ctest --test-dir "$build-hard-asan" -R "$unit" --output-on-failure -j "$jobs" --timeout 600

echo "== the window under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --build "$build-hard-asan" -j "$jobs" --target velmora_window_tests
# Leak detection is off here: GTK, GLib and WebKit keep their type system,
# caches and threads until the process ends and free nothing of them at exit,
# so LeakSanitizer would report the toolkit's own allocations, not ours; our
# code's leaks are caught by the runs above, which need no toolkit.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
  ctest --test-dir "$build-hard-asan" -R '^(test_window|window_e2e|window_e2e_signals)$' --output-on-failure -j "$jobs" --timeout 600

echo "== ThreadSanitizer"
configure "$build-hard-tsan" -DVELMORA_SANITIZE=thread
cmake --build "$build-hard-tsan" -j "$jobs" --target velmora_threaded_tests
ctest --test-dir "$build-hard-tsan" -R '\.' --output-on-failure -j "$jobs" --timeout 600

#!/usr/bin/env bash
# Static checks, each clean or the run fails:
#   clang-tidy (checks and reasons in .clang-tidy) on the program's sources,
#     the window module included, and on the fuzz targets;
#   cppcheck on the program, the fuzz targets and the tests;
#   every shell file of the repository through shellcheck.
# Usage: tools/static.sh [main build folder]
# clang-tidy reads the compile commands of the sanitizer build (clang, made by
# tools/sanitize.sh) and of the fuzz build; a missing one is configured here.
set -euo pipefail
build=${1:-build}
build=${build%/}
src=$(cd "$(dirname "$0")/.." && pwd)
app="$src/installers/app"
jobs=$(nproc)
failed=0

# configured <folder> <cmake options...>: the folder has compile_commands.json.
configured() {
  local dir=$1
  shift
  if [ ! -f "$dir/compile_commands.json" ]; then
    cmake -S "$src" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
  fi
}

step() { printf '== %s\n' "$*"; }

# --- clang-tidy -------------------------------------------------------------
# Every source of the program (a new one is picked up by its place), run in
# parallel. The tests are left out: setenv and copies by value are how they
# set up scratch folders, which the checks here are not about.
step "clang-tidy"
configured "$build-hard-asan" -DVELMORA_SANITIZE=address,undefined
configured "$build-hard-fuzz" -DVELMORA_FUZZ=ON
if ! run-clang-tidy -p "$build-hard-asan" -j "$jobs" -quiet "^$app/[^/]*\\.cc\$" >"$build-hard-asan/clang-tidy.log" 2>&1; then
  grep -E 'error:|warning:' -A3 "$build-hard-asan/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' >&2 || cat "$build-hard-asan/clang-tidy.log" >&2
  failed=1
fi
if ! run-clang-tidy -p "$build-hard-fuzz" -j "$jobs" -quiet "^$app/fuzz/[^/]*\\.cc\$" >"$build-hard-fuzz/clang-tidy.log" 2>&1; then
  grep -E 'error:|warning:' -A3 "$build-hard-fuzz/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' >&2 || cat "$build-hard-fuzz/clang-tidy.log" >&2
  failed=1
fi

# --- cppcheck ---------------------------------------------------------------
# Suppressed, each for its reason:
#   missingIncludeSystem  the system's and libraries' headers are not analysed;
#   readdirCalled         readdir_r is deprecated; readdir is safe with one
#                         stream per listing, as here;
#   constStatement in binding.h  cppcheck 2.10 reads the call of a templated
#                         lambda, "}(static_cast<T*>(nullptr))", as a statement.
step "cppcheck"
cppcheck_common=(--std=c++20 --language=c++ -j "$jobs" --quiet --inline-suppr --error-exitcode=1
  --library=posix --library=googletest -I "$app" -I "$app/tests"
  --suppress=missingIncludeSystem --suppress=readdirCalled
  "--suppress=constStatement:$app/binding.h")
if ! cppcheck "${cppcheck_common[@]}" --enable=warning,performance,portability \
  "$app"/*.cc "$app"/fuzz/*.cc; then
  failed=1
fi
# The tests without the performance checks: copies there cost nothing.
if ! cppcheck "${cppcheck_common[@]}" --enable=warning,portability "$app"/tests/*.cc; then
  failed=1
fi

# --- shellcheck -------------------------------------------------------------
# Every shell file: by its ending, or by its first line for the stand-in
# commands that tests put on PATH. Tracked and new files alike, never what
# git ignores (build folders, node_modules).
step "shellcheck"
shell_files() {
  local f
  if git -C "$src" rev-parse >/dev/null 2>&1; then
    git -C "$src" ls-files -co --exclude-standard
  else
    (cd "$src" && find . -path ./node_modules -prune -o -path './build*' -prune -o -type f -print)
  fi | while IFS= read -r f; do
    f=${f#./}
    [ -f "$src/$f" ] || continue
    case "$f" in
      *.sh | *.bash | *.bats) printf '%s\n' "$f" ;;
      *) if head -n 1 "$src/$f" 2>/dev/null | grep -qE '^#!.*(/|env )(ba|da|k|z)?sh( |$)|^#!.*bats'; then
        printf '%s\n' "$f"
      fi ;;
    esac
  done
}
mapfile -t shells < <(shell_files)
if [ "${#shells[@]}" -eq 0 ]; then
  echo "no shell files found" >&2
  failed=1
elif ! (cd "$src" && shellcheck -x --source-path=SCRIPTDIR "${shells[@]}"); then
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "static checks failed" >&2
  exit 1
fi
echo "static checks clean (${#shells[@]} shell files)"

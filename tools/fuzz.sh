#!/usr/bin/env bash
# The fuzz targets (installers/app/fuzz/fuzz_*.cc), built with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer in <build>-hard-fuzz, each run
# from its seed corpus (installers/app/fuzz/corpus/<target>), as many at once as
# there are cores. A crash, a failed check, a leak or an input slower than 10
# seconds fails the run; the input is kept in <build>-hard-fuzz/crashes/.
# Usage: tools/fuzz.sh [main build folder] [libFuzzer limit]
#   the limit defaults to -max_total_time=45 (CI); a long run: -runs=10000000
set -euo pipefail
build=${1:-build}
build=${build%/}
limit=${2:--max_total_time=45}
src=$(cd "$(dirname "$0")/.." && pwd)
app="$src/installers/app"
dir="$build-hard-fuzz"
jobs=$(nproc)

cmake -S "$src" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DVELMORA_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target velmora_fuzzers

targets=()
for f in "$app"/fuzz/fuzz_*.cc; do
  name=$(basename "$f" .cc)
  if [ ! -x "$dir/installers/app/$name" ]; then
    echo "$name has no target in cmake/hardening.cmake" >&2
    exit 1
  fi
  targets+=("$name")
done

# run <target>: one target from its seeds; new inputs go to a corpus of this
# build folder (kept between local runs), never into the repository.
run() {
  local name=$1
  local corpus="$dir/corpus/$name" crashes="$dir/crashes"
  mkdir -p "$corpus" "$crashes"
  if "$dir/installers/app/$name" "$limit" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$crashes/$name-" "$corpus" "$app/fuzz/corpus/$name" >"$dir/$name.log" 2>&1; then
    printf '%-16s %s executions, no failure\n' "$name" \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$name.log")"
  else
    printf '%-16s FAILED\n' "$name" >&2
    grep -E 'ERROR|check failed|SUMMARY|Test unit written|^    #[0-9]' "$dir/$name.log" | head -40 >&2
    return 1
  fi
}
export -f run
export dir limit app

# shellcheck disable=SC2016 # "$1" is for the inner bash to expand
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run "$1"' _ {}

// The language list scan against the length of the list, from 4 KiB to 16 MiB,
// for three shapes of text: one long tag, a run of letters (a tag of three
// every three bytes) and a list of short tags. A scan in linear time shows a
// steady time per byte. Run by tools/bench.sh, never by the tests.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "lang.h"

namespace {

std::string text(int shape, std::size_t size) {
  std::string out;
  out.reserve(size + 8);
  switch (shape) {
    case 0:
      out = "uz-Cyrl";
      while (out.size() < size) out += "-x1";
      break;
    case 1:
      out.assign(size, 'a');
      break;
    default:
      while (out.size() < size) out += "    \"de-DE\",\n";
      break;
  }
  out.resize(size);
  return out;
}

void languageTagsScan(benchmark::State& state, int shape) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string t = text(shape, size);
  for (auto _ : state) benchmark::DoNotOptimize(velmora::languageTags(t));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}

BENCHMARK_CAPTURE(languageTagsScan, long_tag, 0)
    ->RangeMultiplier(8)->Range(4 << 10, 16 << 20)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(languageTagsScan, letters, 1)
    ->RangeMultiplier(8)->Range(4 << 10, 16 << 20)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(languageTagsScan, short_tags, 2)
    ->RangeMultiplier(8)->Range(4 << 10, 16 << 20)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();

// Reducing a whole 16-bit frame picture (5888 x 4000 pixels, R G B) by area
// averaging, as the SANE backend delivers a frame below 4000 dpi: to 2000
// dpi (a whole factor, 2) and to 300 dpi (13 1/3), against memcpy of the
// frame's bytes, one core. The lines "reduce-2000/memcpy" and
// "reduce-300/memcpy" give the speed against memcpy's, and
// "reduce-300-srgb/memcpy" that of a developed frame, whose sRGB codes are
// averaged as light; a figure to watch:
// the backend hands out a reduced frame a few tenths of a second after the
// scan, which takes many seconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "develop/area_reduce.h"

namespace {

constexpr int kWidth = 5888, kHeight = 4000;
constexpr size_t kSamples = size_t{kWidth} * kHeight * 3;

const std::vector<uint16_t>& Frame() {
  static const std::vector<uint16_t> frame = [] {
    std::vector<uint16_t> f(kSamples);
    uint32_t x = 12345;
    for (uint16_t& s : f) {
      x = x * 1664525u + 1013904223u;
      s = static_cast<uint16_t>(x >> 16);
    }
    return f;
  }();
  return frame;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint16_t> out(kSamples);
  bench::CopyBytes(state, out.data(), Frame().data(), kSamples * 2);
}

void BM_Reduce(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  const lumbra::SrgbLight* srgb = state.range(1) ? &lumbra::SrgbLight::Of(2) : nullptr;
  const double factor = 4000.0 / dpi;
  const int w = static_cast<int>(std::ceil(kWidth / factor));
  const int h = static_cast<int>(std::ceil(kHeight / factor));
  const std::vector<uint16_t>& in = Frame();
  std::vector<uint16_t> out(size_t(w) * h * 3);
  for (auto _ : state) {
    lumbra::ReducePicture(in.data(), kWidth, kHeight, 3, factor, 0, 0, w, h, out.data(), srgb);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSamples * 2);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_Reduce)->Args({2000, 0})->Args({300, 0})->Args({300, 1})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"reduce-2000/memcpy", "BM_Memcpy", "BM_Reduce/2000/0"},
                               {"reduce-300/memcpy", "BM_Memcpy", "BM_Reduce/300/0"},
                               {"reduce-300-srgb/memcpy", "BM_Memcpy", "BM_Reduce/300/1"}});
}

// The scan reader's consumer over a full 16-bit frame (5,904 lines of
// 24,240 bytes, 4000 lpi with colour registration, calibrated 14-bit input),
// forward and reverse, against memcpy of the same number of bytes, all on
// one core. Goal: at least half of memcpy's speed ("consumer-forward/memcpy"
// and "consumer-reverse/memcpy" at 0.5 or more).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "acquisition/scan_consumer.h"
#include "bench_support.h"
#include "job/globals.h"

namespace {

constexpr uint32_t kLines = 5904;
constexpr uint32_t kLineBytes = 24240;
constexpr size_t kFrameBytes = size_t{kLines} * kLineBytes;
constexpr uint32_t kPassBytes = 16 * kLineBytes;

// The samples as they come from the scanner, corrected in place.
struct Frame : bench::FrameBuffers {
  Frame() : FrameBuffers(kFrameBytes) {
    std::mt19937 rng(7);
    auto* samples = reinterpret_cast<uint16_t*>(read.get());
    for (size_t i = 0; i < kFrameBytes / 2; ++i) samples[i] = static_cast<uint16_t>(rng() & 0x3FFF);
    Ready();
    // A calibration like the tuning leaves: small negative offsets and
    // multipliers around 1.2, and one boosted colour.
    lumbra::g.first_sample = 120;
    for (int k = 0; k < lumbra::kPixelCalEntries; ++k) {
      lumbra::g.pixel_cal[k].offset = -static_cast<int32_t>(rng() % 400);
      lumbra::g.pixel_cal[k].multiplier = 16384 + static_cast<int32_t>(rng() % 6000);
    }
    lumbra::g.boost[0] = 256;
    lumbra::g.boost[1] = 256;
    lumbra::g.boost[2] = 300;
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void Consume(benchmark::State& state, uint8_t reverse) {
  Frame& f = TheFrame();
  lumbra::ScanRecord record{};
  for (auto _ : state) {
    // Every round starts from the samples as read: corrected twice, they
    // would all end at the clip.
    state.PauseTiming();
    f.Restore();
    state.ResumeTiming();
    record.num_scanlines = kLines;
    record.bytes_per_scanline = kLineBytes;
    record.reverse = reverse;
    lumbra::ScanConsumer c;
    lumbra::BeginConsume(&c, &record, f.data.get(), 14, 1, 4000, false);
    for (uint32_t at = 0; at < kFrameBytes; at += kPassBytes)
      lumbra::ConsumePass(&c, at, std::min<uint32_t>(kPassBytes, kFrameBytes - at));
    lumbra::FinishConsume(&c);
    benchmark::DoNotOptimize(record.sample_average);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

void BM_ConsumeForward(benchmark::State& state) { Consume(state, 0); }
void BM_ConsumeReverse(benchmark::State& state) { Consume(state, 1); }

void BM_Memcpy(benchmark::State& state) { TheFrame().Copy(state); }

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_ConsumeForward)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_ConsumeReverse)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  // Speeds: memcpy's time over the consumer's.
  return bench::RunWithRatios(argc, argv,
                              {{"consumer-forward/memcpy", "BM_Memcpy", "BM_ConsumeForward"},
                               {"consumer-reverse/memcpy", "BM_Memcpy", "BM_ConsumeReverse"}});
}

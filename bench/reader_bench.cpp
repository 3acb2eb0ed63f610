// The scan reader's consumer over a full 16-bit frame (5,904 lines of
// 24,240 bytes, 4000 lpi with colour registration, calibrated 14-bit input)
// against memcpy of the same number of bytes, both on one core. The goal is
// at least a quarter of memcpy's speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "acquisition/scan_consumer.h"
#include "job/globals.h"

namespace {

constexpr uint32_t kLines = 5904;
constexpr uint32_t kLineBytes = 24240;
constexpr size_t kFrameBytes = size_t{kLines} * kLineBytes;
constexpr uint32_t kPassBytes = 16 * kLineBytes;

struct Frame {
  uint8_t* data = nullptr;
  uint8_t* copy = nullptr;
  Frame() {
    data = static_cast<uint8_t*>(std::malloc(kFrameBytes));
    copy = static_cast<uint8_t*>(std::malloc(kFrameBytes));
    std::mt19937 rng(7);
    auto* samples = reinterpret_cast<uint16_t*>(data);
    for (size_t i = 0; i < kFrameBytes / 2; ++i) samples[i] = static_cast<uint16_t>(rng() & 0x3FFF);
    std::memset(copy, 0, kFrameBytes);  // pages touched before timing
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
  ~Frame() {
    std::free(data);
    std::free(copy);
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void BM_ConsumeFrame(benchmark::State& state) {
  Frame& f = TheFrame();
  lumbra::ScanRecord record{};
  for (auto _ : state) {
    record.num_scanlines = kLines;
    record.bytes_per_scanline = kLineBytes;
    record.reverse = 0;
    lumbra::ScanConsumer c;
    lumbra::BeginConsume(&c, &record, f.data, 14, 1, 4000, false);
    for (uint32_t at = 0; at < kFrameBytes; at += kPassBytes)
      lumbra::ConsumePass(&c, at, std::min<uint32_t>(kPassBytes, kFrameBytes - at));
    lumbra::FinishConsume(&c);
    lumbra::EndConsume(&c);
    benchmark::DoNotOptimize(record.sample_average);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_ConsumeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyFrame(benchmark::State& state) {
  Frame& f = TheFrame();
  for (auto _ : state) {
    std::memcpy(f.copy, f.data, kFrameBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

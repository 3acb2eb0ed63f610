// The virtual scanner must produce full-frame 16-bit data at 200 MB/s or
// more on one core, so that it never limits the program's own measurements
// ("vscan16/200MB/s" at 1 or more).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "device.h"

namespace {

using vscan::Direction;

vscan::Device* FrameDevice(uint8_t format) {
  setenv("VSCAN_LAMP_ON", "100", 1);
  setenv("VSCAN_STARTUP_MS", "0", 1);
  vscan::Device* d = vscan::DeviceCreate();
  if (!d) return nullptr;
  uint32_t n = 0;
  uint8_t mode[38] = {};
  mode[4] = mode[5] = 0x20;
  mode[15] = 2;
  mode[20] = format;
  for (int c = 0; c < 3; ++c) mode[32 + 2 * c] = 200;  // shutter 200
  const uint8_t define[6] = {0xD6, 0x10, 0, 0, 38, 0};
  vscan::DeviceExecute(d, define, 6, Direction::kOut, mode, 38, &n);
  uint8_t window[72] = {};
  window[7] = 64;
  uint8_t* w = window + 8;
  w[2] = w[4] = 0x0F, w[3] = w[5] = 0xA0;  // 4000 x 4000
  w[16] = 0x0F, w[17] = 0xA0;              // width 4000
  w[20] = 0x17, w[21] = 0x10;              // length 5904
  w[25] = 5;
  w[26] = 16;
  const uint8_t set[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 72, 0};
  vscan::DeviceExecute(d, set, 10, Direction::kOut, window, 72, &n);
  const uint8_t move[10] = {0xE6, 1, 4, 0x06, 0x58, 0, 0, 0, 0, 0};  // frame 1
  vscan::DeviceExecute(d, move, 10, Direction::kNone, nullptr, 0, &n);
  return d;
}

// One full frame (5904 lines of 24,240 bytes) read with 65,520-byte READs,
// as the scan reader asks for whole lines up to 64 KiB.
void BM_FullFrame(benchmark::State& state) {
  vscan::Device* d = FrameDevice(static_cast<uint8_t>(state.range(0)));
  if (!d) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<uint8_t> buffer(65536);
  uint64_t bytes = 0;
  for (auto _ : state) {
    uint32_t n = 0;
    uint8_t list = 0;
    const uint8_t scan[6] = {0x1B, 0, 0, 0, 1, 0};
    vscan::DeviceExecute(d, scan, 6, Direction::kOut, &list, 1, &n);
    const uint32_t chunk = 24240 * 2;
    for (;;) {
      const uint8_t read[10] = {0x28, 0x10, 0, 0, 0, 0, 0, static_cast<uint8_t>(chunk >> 8),
                                static_cast<uint8_t>(chunk), 0};
      vscan::DeviceExecute(d, read, 10, Direction::kIn, buffer.data(), chunk, &n);
      bytes += n;
      if (n < chunk) {
        vscan::DeviceRequestSense(d, nullptr, 0);
        break;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  vscan::DeviceDestroy(d);
}
BENCHMARK(BM_FullFrame)->Arg(2)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  // A 16-bit frame (5,904 lines of 24,240 bytes) at 200 MB/s, in ms, over
  // the median time of one.
  const double at_goal_ms = 5904.0 * 24240 / 200e6 * 1e3;
  return bench::RunWithRatios(argc, argv, {{"vscan16/200MB/s", "", "BM_FullFrame/2", at_goal_ms}});
}

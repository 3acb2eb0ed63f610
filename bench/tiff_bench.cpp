// Writing a full 16-bit frame as a TIFF should take no more than 1.5 times
// as long as writing the frame's bytes sequentially to the same file system
// ("tiff16/sequential-write"); with the registration shift still to apply or
// the 8-bit output table, 1.7 times ("tiff16-shift/sequential-write",
// "tiff8/sequential-write"). The yardstick is the frame's bytes for all three,
// so that the 8-bit picture, half as large, gains from writing fewer, and it
// is put on the disk, as the writer puts every picture before it gets its
// name. The
// files go to a fresh folder in the current directory (or in TIFF_BENCH_DIR)
// and are removed outside the timed part.
//
// Under the word zip a 16-bit frame should be written within 3 times the
// uncompressed write of the same frame ("zip16/tiff16", both on the disk)
// and take at most 75 % of its size ("zip16-size/tiff16-size"). A frame of
// uniform noise does not compress and a flat chart compresses too well, so
// these two write a frame with film grain (see GrainFrame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/scan_buffer.h"
#include "bench_support.h"
#include "job/globals.h"
#include "job/output_settings.h"
#include "messages/messages.h"
#include "output/quarter_turn.h"
#include "output/tiff_writer.h"

namespace {

using namespace lumbra;

constexpr uint32_t kLines = 5904;
constexpr uint32_t kLineBytes = 24240;  // 4040 pixels x 3 samples x 2 bytes
constexpr size_t kFrameBytes = size_t{kLines} * kLineBytes;

std::vector<uint16_t>& Frame() {
  static std::vector<uint16_t> words = [] {
    std::vector<uint16_t> w(kFrameBytes / 2);
    uint32_t x = 1;
    for (auto& v : w) {
      x = x * 1664525u + 1013904223u;
      v = static_cast<uint16_t>(x >> 16);
    }
    return w;
  }();
  return words;
}

// A frame of film as the scanner reads it: a scene of smooth tones and
// edges; the film's grain, a density spread of 0.03 per 1/4000-inch cell
// (the same in the three colours give or take half), seen through the
// scanner's optics, which blur it over the neighbouring cells (1 2 1 in
// both directions); the sensor's own shot and read noise; 14-bit samples
// scaled to 16 bits as the read delivers them. (The same grain without the
// blur compresses to some 80 %.)
std::vector<uint16_t>& GrainFrame() {
  static std::vector<uint16_t> words = [] {
    std::vector<uint16_t> w(kFrameBytes / 2);
    uint32_t x = 7;
    auto normal = [&x] {  // sum of four uniforms: near enough to normal
      double sum = 0;
      for (int i = 0; i < 4; ++i) {
        x = x * 1664525u + 1013904223u;
        sum += (x >> 8) / 16777216.0;
      }
      return (sum - 2.0) * std::sqrt(3.0);
    };
    const int pixels = static_cast<int>(kLineBytes / 6);
    const size_t plane = size_t{static_cast<size_t>(pixels)} * 3;
    // The grain of three film lines at a time, blurred across as they come.
    std::vector<double> rows[3];
    auto grain_line = [&](std::vector<double>& out) {
      std::vector<double> raw(plane);
      for (int p = 0; p < pixels; ++p) {
        const double shared = normal();
        for (int c = 0; c < 3; ++c) raw[size_t(p) * 3 + c] = 0.03 * (shared + 0.5 * normal());
      }
      out.assign(plane, 0);
      for (int p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
          const size_t l = size_t(std::max(p - 1, 0)) * 3 + c, r = size_t(std::min(p + 1, pixels - 1)) * 3 + c;
          out[size_t(p) * 3 + c] = (raw[l] + 2 * raw[size_t(p) * 3 + c] + raw[r]) / 4;
        }
    };
    grain_line(rows[0]);
    grain_line(rows[1]);
    for (uint32_t line = 0; line < kLines; ++line) {
      grain_line(rows[2]);
      for (int p = 0; p < pixels; ++p) {
        const double u = p / 4000.0, v = line / 5904.0;
        double scene = 0.45 + 0.3 * std::sin(6.0 * u + 2.0 * v) * std::cos(4.0 * v - u);
        if ((p / 500 + line / 700) % 3 == 0) scene *= 0.6;  // edges of objects
        for (int c = 0; c < 3; ++c) {
          const size_t i = size_t(p) * 3 + c;
          const double density = (rows[0][i] + 2 * rows[1][i] + rows[2][i]) / 4;
          const double counts = 14000.0 * scene * (0.8 + 0.1 * c) * std::pow(10.0, -density);
          const double noisy = counts + std::sqrt(0.5 * 0.5 + 0.01 * counts) * normal();
          const long q = std::lround(std::clamp(noisy, 0.0, 16383.0));
          w[size_t{line} * plane + i] = static_cast<uint16_t>(q * 4);
        }
      }
      std::swap(rows[0], rows[1]);
      std::swap(rows[1], rows[2]);
    }
    return w;
  }();
  return words;
}

// The sizes of the last plain and compressed grain pictures written.
uintmax_t plain_size = 0, zip_size = 0;

// A frame as the read leaves it: registered (line_shift 8, 16 lines fewer)
// or, when a raw file was written during the read, not yet registered.
void SetUpFrame(bool registered, uint32_t out_table) {
  SetDefaults(65536, -1);
  BuildOutputTables(2.2, 32);
  g.show_progress = 0;
  g.out_table = out_table;
  output_handle = -1;  // keep the messages out of the report
  ScanRecord& r = g.scan_record;
  r.header_size = 48;
  r.buffer = 1;
  r.buffer_bytes = static_cast<uint32_t>(kFrameBytes);
  r.bytes_per_scanline = kLineBytes;
  r.num_scanlines = registered ? kLines - 16 : kLines;
  r.line_shift = registered ? 8 : 0;
  r.bits_per_sample = 16;
  r.samples_per_pixel = 3;
  r.lpi = 4000;
  scan_buffer = reinterpret_cast<uint8_t*>(Frame().data());
}

void RemoveAll(const std::string& pattern_dir) {
  for (int n = 0; n < 1000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "/-Scan%03d.tif", n);
    if (std::remove((pattern_dir + name).c_str()) != 0) break;
  }
}

void WriteTiff(benchmark::State& state, bool registered, uint32_t out_table) {
  const std::string pattern = bench::ScratchFolder() + "/-Scan000+.tif";
  for (auto _ : state) {
    state.PauseTiming();
    SetUpFrame(registered, out_table);
    RemoveAll(bench::ScratchFolder());
    state.ResumeTiming();
    if (WriteScanTiff(pattern.c_str(), &g.scan_record, 4000) != 0) state.SkipWithError("write failed");
  }
  RemoveAll(bench::ScratchFolder());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

// The grain frame, registered, 16 bits, without and with zip.
void WriteGrainTiff(benchmark::State& state, bool zip) {
  const std::string pattern = bench::ScratchFolder() + "/-Scan000+.tif";
  for (auto _ : state) {
    state.PauseTiming();
    SetUpFrame(true, kOutTableNone);
    SetZip(zip);
    scan_buffer = reinterpret_cast<uint8_t*>(GrainFrame().data());
    RemoveAll(bench::ScratchFolder());
    state.ResumeTiming();
    if (WriteScanTiff(pattern.c_str(), &g.scan_record, 4000) != 0) state.SkipWithError("write failed");
    state.PauseTiming();
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(bench::ScratchFolder() + "/-Scan000.tif", ec);
    (zip ? zip_size : plain_size) = ec ? 0 : size;
    state.ResumeTiming();
  }
  RemoveAll(bench::ScratchFolder());
  SetZip(false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

void BM_WriteScanTiff16Registered(benchmark::State& state) { WriteTiff(state, true, kOutTableNone); }
void BM_WriteScanTiff16Grain(benchmark::State& state) { WriteGrainTiff(state, false); }
void BM_WriteScanTiff16Zip(benchmark::State& state) { WriteGrainTiff(state, true); }
void BM_WriteScanTiff16Shift8(benchmark::State& state) { WriteTiff(state, false, kOutTableNone); }
void BM_WriteScanTiff8Table(benchmark::State& state) { WriteTiff(state, true, kOutTable8); }

// The yardstick: the frame's bytes written front to back in pieces of the
// first argument's size (1 MiB; and one picture row, for comparison), and
// with the second argument 1 put on the disk, as the writer puts every
// picture before it gets its name.
void BM_SequentialWrite(benchmark::State& state) {
  const size_t piece = static_cast<size_t>(state.range(0));
  const bool durable = state.range(1) != 0;
  const std::string path = bench::ScratchFolder() + "/sequential.dat";
  const uint8_t* data = reinterpret_cast<const uint8_t*>(Frame().data());
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    state.ResumeTiming();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      state.SkipWithError("create failed");
      break;
    }
    for (size_t done = 0; done < kFrameBytes; done += piece) {
      const size_t n = std::min(piece, kFrameBytes - done);
      if (std::fwrite(data + done, 1, n, f) != n) state.SkipWithError("write failed");
    }
    if (durable && (std::fflush(f) != 0 || fsync(fileno(f)) != 0)) state.SkipWithError("sync failed");
    std::fclose(f);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

// The quarter turn alone, into one reused band of rows: the part of the
// writer that is ours rather than the file system's.
void BM_QuarterTurn16(benchmark::State& state) {
  const int cols = kLineBytes / 6, rows = kLines - 16, band = static_cast<int>(state.range(0));
  QuarterTurn q{reinterpret_cast<const uint8_t*>(Frame().data()), cols, rows, 0, false, 2, nullptr};
  const size_t stride = TurnRowBytes(q);
  std::vector<uint16_t> block(stride / 2 * band);
  for (auto _ : state) {
    for (int r0 = 0; r0 < cols - 40; r0 += band) {
      TurnRows(q, r0, std::min(band, cols - 40 - r0), reinterpret_cast<uint8_t*>(block.data()),
               stride);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

BENCHMARK(BM_QuarterTurn16)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_SequentialWrite)->Args({1 << 20, 1})->Args({1 << 20, 0})->Args({35328, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MinTime(1.0)->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_WriteScanTiff16Registered)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(1.0)->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_WriteScanTiff16Shift8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(1.0)->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_WriteScanTiff8Table)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(1.0)->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_WriteScanTiff16Grain)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(1.0)->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_WriteScanTiff16Zip)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MinTime(1.0)->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  // Times: the writer's over the sequential write's; the compressed write's
  // over the uncompressed one of the same frame.
  const int result = bench::RunWithRatiosInFolder(
      argc, argv,
      {{"tiff16/sequential-write", "BM_WriteScanTiff16Registered", "BM_SequentialWrite/1048576/1"},
       {"tiff16-shift/sequential-write", "BM_WriteScanTiff16Shift8", "BM_SequentialWrite/1048576/1"},
       {"tiff8/sequential-write", "BM_WriteScanTiff8Table", "BM_SequentialWrite/1048576/1"},
       {"zip16/tiff16", "BM_WriteScanTiff16Zip", "BM_WriteScanTiff16Grain"},
       {"zip16/sequential-write", "BM_WriteScanTiff16Zip", "BM_SequentialWrite/1048576/1"}});
  if (plain_size > 0 && zip_size > 0)
    std::printf("zip16-size/tiff16-size %.2f\n", static_cast<double>(zip_size) / plain_size);
  return result;
}

// Finding the frames of a holder in its thumbnail (six negatives on a
// strip, placed off their nominal places, 1480 lines by 160 pixels), and
// finding a whole frame scan's image area (5,904 lines by 4,000 pixels of
// 16-bit samples), one core. Goal: the finding under 100 ms
// ("100ms/find-frames" at 1 or more); the image area is a figure to watch
// ("100ms/image-area").
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "develop/frame_finding.h"
#include "develop/image_area.h"
#include "develop/synthetic_film.h"

namespace {

using lumbra::test::SyntheticFrame;
using lumbra::test::SyntheticPicture;
using lumbra::test::SyntheticScan;

constexpr double kLinesPerMm = 160 / 25.4;
const double kCentres[6] = {26.04, 64.14, 102.08, 140.18, 178.12, 216.22};
const double kOffsets[6] = {1.7, -0.4, 1.1, -1.9, 0.3, 1.5};

SyntheticPicture& Thumbnail() {
  static SyntheticPicture p = [] {
    SyntheticScan s;
    s.length_mm = 235;
    s.film_start = 5.5;
    for (int i = 0; i < 6; ++i) {
      SyntheticFrame f;
      f.centre = kCentres[i] + kOffsets[i];
      f.seed = static_cast<uint32_t>(i + 1);
      s.frames.push_back(f);
    }
    return Render(s);
  }();
  return p;
}

SyntheticPicture& FrameScan() {
  static SyntheticPicture p = [] {
    SyntheticScan s;
    s.lpi = s.dpi = 4000;
    s.length_mm = 5904 / 4000.0 * 25.4;
    s.row_pitch_mm = 0;
    SyntheticFrame f;
    f.centre = s.length_mm / 2 + 0.3;
    s.frames.push_back(f);
    return Render(s);
  }();
  return p;
}

void BM_FindFrames(benchmark::State& state) {
  SyntheticPicture& p = Thumbnail();
  const lumbra::FrameSearch search = lumbra::FilmFrameSearch(lumbra::Surround::kBrighter, kLinesPerMm);
  double nominal[6];
  for (int i = 0; i < 6; ++i) nominal[i] = kCentres[i] * kLinesPerMm - 0.5;
  lumbra::FoundFrame found[6];
  for (auto _ : state) {
    lumbra::FindFrames(p.View(), search, nominal, 6, found);
    benchmark::DoNotOptimize(found);
  }
}

void BM_ImageArea(benchmark::State& state) {
  SyntheticPicture& p = FrameScan();
  for (auto _ : state) {
    lumbra::ImageArea area = lumbra::FindImageArea(p.View(), lumbra::Surround::kBrighter, 8);
    benchmark::DoNotOptimize(area);
  }
}

BENCHMARK(BM_FindFrames)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_ImageArea)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  // The time allowed over the time taken.
  return bench::RunWithRatios(argc, argv,
                              {{"100ms/find-frames", "", "BM_FindFrames", 100},
                               {"100ms/image-area", "", "BM_ImageArea", 100}});
}

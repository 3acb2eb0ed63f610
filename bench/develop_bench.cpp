// Developing a full 16-bit frame (5,888 registered lines of 24,240 bytes)
// into a finished positive, in place: measuring the frame and its film base,
// working out the curves, building the tables and passing every sample
// through them, against memcpy of the same number of bytes, on one core.
// Goal: at least 0.3 of memcpy's speed ("develop-negative/memcpy"; the slide
// and the black-and-white negative, which mixes the channels, as figures to
// watch).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "bench_support.h"
#include "develop/film_develop.h"

namespace {

constexpr uint32_t kLines = 5888;
constexpr uint32_t kPixels = 4000, kReference = 40;
constexpr uint32_t kLineBytes = (kPixels + kReference) * 6;
constexpr size_t kFrameBytes = size_t{kLines} * kLineBytes;

// A negative as the negative tuning reads it: the base at 64000 around the
// picture, densities up to 1.4 above it inside, smooth with some noise.
struct Frame : bench::FrameBuffers {
  Frame() : FrameBuffers(kFrameBytes) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 0.01);
    const double gamma[3] = {0.58, 0.62, 0.66};
    for (uint32_t y = 0; y < kLines; ++y) {
      auto* line = reinterpret_cast<uint16_t*>(read.get() + size_t{y} * kLineBytes);
      for (uint32_t x = 0; x < kPixels + kReference; ++x) {
        const bool picture = y >= 110 && y < kLines - 110 && x >= kReference + 110 && x < kReference + 3890;
        const double scene = 2.0 * (0.5 + 0.25 * std::sin(y / 300.0) + 0.25 * std::cos(x / 170.0));
        for (int c = 0; c < 3; ++c) {
          const double d = picture ? gamma[c] * scene * 0.7 + noise(rng) : noise(rng);
          line[3 * x + c] = static_cast<uint16_t>(std::clamp(64000.0 * std::pow(10.0, -d), 1.0, 65535.0));
        }
      }
    }
    Ready();
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

// The frame scan's plan: the picture inside its edges, film base around it.
lumbra::DevelopPlan Plan(lumbra::DevelopFilm film) {
  lumbra::DevelopPlan plan;
  plan.film = film;
  plan.frames.push_back(lumbra::FilmFrame{lumbra::PictureBox{180, kLines - 180, 200, 3800}, 0, kLines});
  plan.base = {lumbra::PictureBox{12, 92, 200, 3800}, lumbra::PictureBox{kLines - 92, kLines - 12, 200, 3800},
               lumbra::PictureBox{180, kLines - 180, 12, 92}, lumbra::PictureBox{180, kLines - 180, 3908, 3988}};
  return plan;
}

void Develop(benchmark::State& state, lumbra::DevelopFilm film) {
  Frame& f = TheFrame();
  const lumbra::PictureView view{f.data.get(), kLines, kLineBytes, 2, static_cast<int>(kReference)};
  const lumbra::DevelopPlan plan = Plan(film);
  for (auto _ : state) {
    // Every round starts from the frame as read.
    state.PauseTiming();
    f.Restore();
    state.ResumeTiming();
    lumbra::DevelopReport report;
    lumbra::DevelopPicture(view, plan, &report);
    benchmark::DoNotOptimize(f.data[kFrameBytes / 2]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}

void BM_DevelopNegative(benchmark::State& state) { Develop(state, lumbra::DevelopFilm::kColourNegative); }
void BM_DevelopSlide(benchmark::State& state) { Develop(state, lumbra::DevelopFilm::kSlide); }
void BM_DevelopBw(benchmark::State& state) { Develop(state, lumbra::DevelopFilm::kBwNegative); }

void BM_Memcpy(benchmark::State& state) { TheFrame().Copy(state); }

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_DevelopNegative)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_DevelopSlide)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_DevelopBw)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  // Speeds: memcpy's time over the develop stage's.
  return bench::RunWithRatios(argc, argv,
                              {{"develop-negative/memcpy", "BM_Memcpy", "BM_DevelopNegative"},
                               {"develop-slide/memcpy", "BM_Memcpy", "BM_DevelopSlide"},
                               {"develop-bw/memcpy", "BM_Memcpy", "BM_DevelopBw"}});
}

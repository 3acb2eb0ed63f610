#include "develop/film_develop.h"

#include <algorithm>
#include <cmath>

#include "develop/develop_tables.h"

namespace lumbra {

namespace {

// Blocks measured per frame, and per strip of film base.
constexpr size_t kFrameBlocks = 30000;
constexpr size_t kStripBlocks = 5000;
// A strip of film base is even: its blocks' densities spread (10th to 90th
// percentile) by less than this in every channel.
constexpr double kEvenBase = 0.08;
// And no denser than the frames' clearest part by more than this: the
// frame's shadows reach the base, but a mount or exposed film is denser.
constexpr double kBaseAboveBlack = 0.15;
// A strip that reads this near the top of the scale in a channel is clipped
// there: the base is at least that clear, and the clearest parts of the
// frame are clipped too.
constexpr double kClippedSample = 65000;

struct StripBase {
  double density[3];
  double spread;
};

StripBase MeasureStrip(const BlockSamples& blocks, int channels) {
  StripBase s{{0, 0, 0}, 0};
  std::vector<float> d(blocks.Count());
  for (int c = 0; c < channels; ++c) {
    for (size_t b = 0; b < blocks.Count(); ++b) d[b] = static_cast<float>(SampleDensity(blocks.At(b)[c]));
    s.density[c] = Percentile(d, 0.5);
    s.spread = std::max(s.spread, static_cast<double>(Percentile(d, 0.9) - Percentile(d, 0.1)));
  }
  for (int c = channels; c < 3; ++c) s.density[c] = s.density[0];
  return s;
}

double Total(const double d[3], int channels) {
  double t = 0;
  for (int c = 0; c < channels; ++c) t += d[c];
  return t;
}

// The film base of a negative, and where it was found.
void FindBase(const PictureView& view, const DevelopPlan& plan, const std::vector<FilmCurve>& open,
              int channels, const double* weights, DevelopReport* report) {
  // The clearest black any frame shows, with no base assumed.
  double clearest = 1e9;
  for (const FilmCurve& c : open) clearest = std::min(clearest, Total(c.black, channels));
  double best = 1e9;
  for (size_t i = 0; i < plan.base.size(); ++i) {
    BlockSamples strip;
    SampleBlocks(view, plan.base[i], kStripBlocks, &strip);
    if (strip.Count() < 16) continue;
    if (channels == 1) strip = MixBlocks(strip, weights);
    const StripBase s = MeasureStrip(strip, channels);
    const double total = Total(s.density, channels);
    bool clipped = false;
    for (int c = 0; c < channels; ++c) clipped = clipped || s.density[c] < SampleDensity(kClippedSample);
    if (s.spread > kEvenBase || total > clearest + kBaseAboveBlack * channels || total >= best) continue;
    best = total;
    report->base_source = BaseSource::kFilm;
    report->base_clipped = clipped;
    report->base_strip = static_cast<int>(i);
    std::copy(s.density, s.density + 3, report->base_density);
  }
  if (report->base_source == BaseSource::kFilm) return;
  if (plan.tuned_base) {
    double mixed = 0;
    for (int c = 0; c < 3; ++c) {
      report->base_density[c] = SampleDensity(plan.tuned_base_sample[c]);
      mixed += weights[c] * plan.tuned_base_sample[c];
    }
    if (channels == 1) std::fill(report->base_density, report->base_density + 3, SampleDensity(mixed));
    report->base_source = BaseSource::kTuning;
    return;
  }
  // The frames' own clearest part: their black points as measured.
  report->base_source = BaseSource::kFrame;
  for (int c = 0; c < 3; ++c) {
    double b = 1e9;
    for (const FilmCurve& f : open) b = std::min(b, f.black[c]);
    report->base_density[c] = b;
  }
}

}  // namespace

int MeasureDevelopment(const PictureView& view, const DevelopPlan& plan, DevelopReport* report) {
  *report = DevelopReport{};
  if (plan.film == DevelopFilm::kNone || plan.frames.empty()) return -1;
  const bool bw = plan.film == DevelopFilm::kBwNegative;
  const int channels = bw ? 1 : 3;
  std::vector<BlockSamples> blocks(plan.frames.size());
  for (size_t f = 0; f < plan.frames.size(); ++f) {
    SampleBlocks(view, plan.frames[f].content, kFrameBlocks, &blocks[f]);
    if (blocks[f].Count() == 0) return -1;
  }
  if (bw) {
    BlockSamples all;
    for (const BlockSamples& b : blocks) all.rgb.insert(all.rgb.end(), b.rgb.begin(), b.rgb.end());
    BwWeights(all, report->weights);
    for (BlockSamples& b : blocks) b = MixBlocks(b, report->weights);
  }
  report->curves.resize(plan.frames.size());
  if (plan.film == DevelopFilm::kSlide) {
    for (size_t f = 0; f < plan.frames.size(); ++f) SlideCurve(blocks[f], &report->curves[f]);
  } else {
    std::vector<FilmCurve> open(plan.frames.size());
    for (size_t f = 0; f < plan.frames.size(); ++f) NegativeCurve(blocks[f], channels, nullptr, &open[f]);
    FindBase(view, plan, open, channels, report->weights, report);
    for (size_t f = 0; f < plan.frames.size(); ++f)
      NegativeCurve(blocks[f], channels, report->base_density, &report->curves[f]);
  }
  return 0;
}

void ApplyDevelopment(const PictureView& view, DevelopFilm film, const std::vector<FilmFrame>& frames,
                      const DevelopReport& report) {
  for (size_t f = 0; f < frames.size() && f < report.curves.size(); ++f) {
    ChannelTables tables;
    BuildTables(report.curves[f], view.bytes_per_sample, &tables);
    const uint32_t line1 = std::min(frames[f].line1, view.lines);
    if (film == DevelopFilm::kBwNegative)
      ApplyMixedTable(view, frames[f].line0, line1, report.weights, tables);
    else
      ApplyTables(view, frames[f].line0, line1, tables);
  }
}

int DevelopPicture(const PictureView& view, const DevelopPlan& plan, DevelopReport* report) {
  if (MeasureDevelopment(view, plan, report) != 0) return -1;
  ApplyDevelopment(view, plan.film, plan.frames, *report);
  return 0;
}

}  // namespace lumbra

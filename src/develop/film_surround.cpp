#include "develop/film_surround.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace lumbra {

namespace {

// The sums of a line's pixels [p0, p1), every step.
void LineSums(const PictureView& view, uint32_t line, uint32_t p0, uint32_t p1, uint32_t step,
              std::vector<uint32_t>* out) {
  out->clear();
  const uint8_t* row = view.At(line, 0, 0);
  if (view.bytes_per_sample == 1) {
    for (uint32_t p = p0; p < p1; p += step) {
      const uint8_t* s = row + 3 * size_t{p};
      out->push_back((uint32_t{s[0]} + s[1] + s[2]) * 257u);
    }
    return;
  }
  for (uint32_t p = p0; p < p1; p += step) {
    uint16_t s[3];
    std::memcpy(s, row + 6 * size_t{p}, 6);
    out->push_back(uint32_t{s[0]} + s[1] + s[2]);
  }
}

// The values at the 10th and 90th percentile (values is reordered).
void Deciles(std::vector<uint32_t>* values, uint32_t* p10, uint32_t* p90) {
  const size_t n = values->size();
  auto at = [&](size_t k) {
    std::nth_element(values->begin(), values->begin() + static_cast<ptrdiff_t>(k), values->end());
    return (*values)[k];
  };
  *p10 = at(n / 10);
  *p90 = at(n - 1 - n / 10);
}

// The most surround-like of a set of lines or columns: its decile nearer the
// surround, and its spread (P90 - P10).
struct Candidate {
  bool any = false;
  double level = 0, spread = 0;
};

void Consider(Surround kind, uint32_t p10, uint32_t p90, Candidate* best) {
  const double level = kind == Surround::kBrighter ? p10 : p90;
  const bool better = kind == Surround::kBrighter ? level > best->level : level < best->level;
  if (!best->any || better) *best = Candidate{true, level, static_cast<double>(p90 - p10)};
}

}  // namespace

SurroundLevel MeasureSurround(const PictureView& view, const PictureArea& a, Surround kind) {
  SurroundLevel result;
  result.kind = kind;
  const uint32_t ls = std::max(1u, a.line_step), ps = std::max(1u, a.pixel_step);
  if (a.line1 <= a.line0 || a.pixel1 <= a.pixel0) return result;
  const uint32_t columns = (a.pixel1 - a.pixel0 + ps - 1) / ps;
  const uint32_t lines = (a.line1 - a.line0 + ls - 1) / ls;
  if (columns < 10 || lines < 10) return result;

  // All samples, line after line; each line and each column is looked at on
  // its own, and all of them together give the median.
  std::vector<uint32_t> all;
  all.reserve(size_t{columns} * lines);
  std::vector<uint32_t> sums, work;
  Candidate best;
  for (uint32_t l = a.line0; l < a.line1; l += ls) {
    LineSums(view, l, a.pixel0, a.pixel1, ps, &sums);
    all.insert(all.end(), sums.begin(), sums.end());
    uint32_t p10, p90;
    Deciles(&sums, &p10, &p90);
    Consider(kind, p10, p90, &best);
  }
  work.resize(lines);
  for (uint32_t c = 0; c < columns; ++c) {
    for (uint32_t k = 0; k < lines; ++k) work[k] = all[size_t{k} * columns + c];
    uint32_t p10, p90;
    Deciles(&work, &p10, &p90);
    Consider(kind, p10, p90, &best);
  }
  std::nth_element(all.begin(), all.begin() + static_cast<ptrdiff_t>(all.size() / 2), all.end());
  const double median = all[all.size() / 2];

  // How far the picture's typical pixel lies from the surround, and the
  // least distance a surround pixel's noise asks for.
  const bool brighter = kind == Surround::kBrighter;
  const double contrast = brighter ? best.level - median : median - best.level;
  const double noise = std::max(best.spread, brighter ? 0.02 * best.level : 0.0);
  const double margin = std::max(contrast * (brighter ? 0.25 : 0.02), noise);
  result.threshold = brighter ? best.level - margin : best.level + margin;
  result.distinct = contrast > 0 && contrast >= 3 * noise && best.spread <= 0.25 * contrast;
  return result;
}

void LineShares(const PictureView& view, const PictureArea& a, const SurroundLevel& level,
                std::vector<float>* shares) {
  shares->clear();
  const uint32_t ps = std::max(1u, a.pixel_step);
  std::vector<uint32_t> sums;
  for (uint32_t l = a.line0; l < a.line1; ++l) {
    LineSums(view, l, a.pixel0, a.pixel1, ps, &sums);
    size_t n = 0;
    for (uint32_t s : sums) n += SurroundLike(level, s);
    shares->push_back(sums.empty() ? 0.0f : static_cast<float>(n) / static_cast<float>(sums.size()));
  }
}

void PixelShares(const PictureView& view, const PictureArea& a, const SurroundLevel& level,
                 std::vector<float>* shares) {
  shares->clear();
  if (a.pixel1 <= a.pixel0) return;
  const uint32_t ls = std::max(1u, a.line_step);
  std::vector<uint32_t> counts(a.pixel1 - a.pixel0, 0), sums;
  uint32_t lines = 0;
  for (uint32_t l = a.line0; l < a.line1; l += ls, ++lines) {
    LineSums(view, l, a.pixel0, a.pixel1, 1, &sums);
    for (size_t k = 0; k < sums.size(); ++k) counts[k] += SurroundLike(level, sums[k]);
  }
  for (uint32_t c : counts) shares->push_back(lines ? static_cast<float>(c) / static_cast<float>(lines) : 0.0f);
}

}  // namespace lumbra

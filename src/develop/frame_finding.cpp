#include "develop/frame_finding.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "develop/short_runs.h"

namespace lumbra {

namespace {

// Runs of lines shorter than this are noise (a speck of dust, a stray line)
// and take the class of the lines around them.
constexpr size_t kShortestRun = 2;

struct Edge {
  double at;     // in lines, between the two lines it separates
  bool leading;  // surround before, image after
};

// The edges between surround and image in a row of line classes (true:
// surround), line lo being the first.
std::vector<Edge> Edges(std::vector<bool> surround, uint32_t lo) {
  const size_t n = surround.size();
  // Runs too short to be an edge's side take their neighbours' class.
  FillShortRuns(&surround, kShortestRun);
  std::vector<Edge> edges;
  for (size_t k = 1; k < n; ++k)
    if (surround[k] != surround[k - 1]) edges.push_back({lo + k - 0.5, surround[k - 1]});
  return edges;
}

FoundFrame FindOne(const PictureView& view, const FrameSearch& s, double nominal) {
  FoundFrame none;
  const double half = s.length / 2 + s.reach + 4;
  const double lines = view.lines;
  const uint32_t lo = static_cast<uint32_t>(std::clamp(std::floor(nominal - half), 0.0, lines));
  const uint32_t hi = static_cast<uint32_t>(std::clamp(std::ceil(nominal + half), 0.0, lines));
  const uint32_t pixels = view.pixels();
  PictureArea area;
  area.line0 = lo;
  area.line1 = hi;
  area.pixel0 = static_cast<uint32_t>(pixels * s.band0);
  area.pixel1 = static_cast<uint32_t>(pixels * s.band1);
  const SurroundLevel level = MeasureSurround(view, area, s.surround);
  if (!level.distinct) return none;
  std::vector<float> shares;
  LineShares(view, area, level, &shares);
  std::vector<bool> surround(shares.size());
  for (size_t k = 0; k < shares.size(); ++k) surround[k] = shares[k] >= kSurroundShare;
  const std::vector<Edge> edges = Edges(surround, lo);

  // Two edges an image's length apart, nearest the nominal place.
  FoundFrame best;
  double best_score = 0;
  for (const Edge& a : edges) {
    if (!a.leading) continue;
    for (const Edge& b : edges) {
      if (b.leading || b.at <= a.at) continue;
      const double length = b.at - a.at, centre = (a.at + b.at) / 2;
      const double off = std::abs(centre - nominal);
      if (length < s.shortest || length > s.longest || off > s.reach) continue;
      const double score = off + 0.25 * std::abs(length - s.length);
      if (best.edges == 0 || score < best_score) {
        best = FoundFrame{2, centre, a.at, b.at};
        best_score = score;
      }
    }
  }
  if (best.edges) return best;
  // One edge, the other an image's length away.
  for (const Edge& e : edges) {
    const double centre = e.leading ? e.at + s.length / 2 : e.at - s.length / 2;
    const double off = std::abs(centre - nominal);
    if (off > s.reach) continue;
    if (best.edges == 0 || off < best_score) {
      best = FoundFrame{1, centre, centre - s.length / 2, centre + s.length / 2};
      best_score = off;
    }
  }
  return best;
}

}  // namespace

FrameSearch FilmFrameSearch(Surround surround, double lines_per_mm) {
  FrameSearch s;
  s.surround = surround;
  s.length = 36 * lines_per_mm;
  const bool negative = surround == Surround::kBrighter;
  s.shortest = (negative ? 34.5 : 30.0) * lines_per_mm;
  s.longest = (negative ? 37.5 : 37.0) * lines_per_mm;
  s.reach = 3 * lines_per_mm;
  return s;
}

void FindFrames(const PictureView& view, const FrameSearch& search, const double* nominal, int count,
                FoundFrame* found) {
  for (int i = 0; i < count; ++i) found[i] = FindOne(view, search, nominal[i]);
}

}  // namespace lumbra

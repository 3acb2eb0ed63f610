// Frames found in a thumbnail of the holder, on synthetic strips and slide
// mounts placed up to 2 mm off their nominal places: negatives thin, normal
// and dense, slides, uncalibrated light; frames that cannot be found (blank)
// or show only one edge (an image that fades into the base, a strip's end
// beyond the thumbnail or overexposed).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "develop/frame_finding.h"
#include "develop/synthetic_film.h"

namespace lumbra::test {
namespace {

// The thumbnail: 160 lines per inch along the holder, 160 pixels across.
constexpr double kLinesPerMm = 160 / 25.4;
constexpr double kTolerance = 0.2;  // mm, the goal for every centre

// Nominal centres along the thumbnail, mm: the negative holder's six frames
// 38 mm apart, the slide holder's four about 62 mm apart.
const std::vector<double> kNegativeCentres = {26.04, 64.14, 102.08, 140.18, 178.12, 216.22};
const std::vector<double> kSlideCentres = {22.22, 83.98, 145.89, 207.03};

// Offsets up to 2 mm either way; negatives keep a gap of 0.5 mm.
std::vector<double> Offsets(size_t n, bool negative, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-2, 2);
  std::vector<double> d(n);
  for (size_t i = 0; i < n; ++i) {
    d[i] = u(rng);
    if (negative && i > 0) d[i] = std::max(d[i], d[i - 1] - 1.6);
  }
  return d;
}

SyntheticScan Holder(bool negative, double scene_lo, double scene_hi, uint32_t seed) {
  SyntheticScan s;
  s.negative = negative;
  s.length_mm = negative ? 235 : 229.9;
  s.seed = seed;
  s.film_start = 5.5;  // just past the holder's calibration bar
  const std::vector<double>& nominal = negative ? kNegativeCentres : kSlideCentres;
  const std::vector<double> d = Offsets(nominal.size(), negative, seed);
  std::mt19937 rng(seed * 7 + 1);
  std::uniform_real_distribution<double> across(-0.5, 0.5);
  for (size_t i = 0; i < nominal.size(); ++i) {
    SyntheticFrame f;
    f.centre = nominal[i] + d[i];
    f.across = negative ? 0 : across(rng);
    f.scene_lo = scene_lo;
    f.scene_hi = scene_hi;
    f.seed = seed * 10 + static_cast<uint32_t>(i);
    s.frames.push_back(f);
  }
  return s;
}

std::vector<FoundFrame> Find(SyntheticPicture& p, bool negative, const std::vector<double>& nominal_mm) {
  const FrameSearch search =
      FilmFrameSearch(negative ? Surround::kBrighter : Surround::kDarker, kLinesPerMm);
  std::vector<double> nominal;
  // Line k's centre lies (k + 0.5) lines from the thumbnail's start.
  for (double mm : nominal_mm) nominal.push_back(mm * kLinesPerMm - 0.5);
  std::vector<FoundFrame> found(nominal.size());
  FindFrames(p.View(), search, nominal.data(), static_cast<int>(nominal.size()), found.data());
  return found;
}

double FoundMm(const FoundFrame& f) { return (f.centre + 0.5) / kLinesPerMm; }

TEST(FindFrames, EveryCentreWithinATenthOfAMillimetreOrTwo) {
  struct Case {
    const char* film;
    bool negative;
    double scene_lo, scene_hi;
    double falloff;
  } cases[] = {
      {"thin negative", true, 0.012, 0.08, 0},
      {"normal negative", true, 0.02, 0.8, 0},
      {"dense negative", true, 0.15, 1.0, 0},
      {"negative, uncalibrated light", true, 0.02, 0.8, 0.15},
      {"slides", false, 0.005, 0.9, 0},
      {"dark slides", false, 0.003, 0.1, 0},
  };
  double worst = 0;
  for (const Case& c : cases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SyntheticScan s = Holder(c.negative, c.scene_lo, c.scene_hi, seed);
      s.falloff = c.falloff;
      SyntheticPicture p = Render(s);
      const std::vector<FoundFrame> found = Find(p, c.negative, c.negative ? kNegativeCentres : kSlideCentres);
      for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(std::string(c.film) + ", seed " + std::to_string(seed) + ", frame " +
                     std::to_string(i + 1));
        ASSERT_GT(found[i].edges, 0);
        const double error = FoundMm(found[i]) - s.frames[i].centre;
        EXPECT_LE(std::abs(error), kTolerance);
        worst = std::max(worst, std::abs(error));
      }
    }
  }
  std::printf("largest centre error: %.3f mm\n", worst);
}

TEST(FindFrames, WhatCannotBeSeenIsNotFoundOrFoundByOneEdge) {
  SyntheticScan s = Holder(true, 0.02, 0.8, 11);
  s.frames[1].blank = true;        // nothing exposed: all base
  s.frames[2].dark_start = true;   // fades into the base at its start
  s.frames[3].dark_end = true;     // and at its end
  s.frames[5].centre = kNegativeCentres[5] + 2;  // its end beyond the thumbnail's
  s.frames[4].centre = std::min(s.frames[4].centre, s.frames[5].centre - 38);
  SyntheticPicture p = Render(s);
  const std::vector<FoundFrame> found = Find(p, true, kNegativeCentres);
  EXPECT_EQ(found[4].edges, 2);
  EXPECT_NEAR(FoundMm(found[4]), s.frames[4].centre, kTolerance);
  EXPECT_EQ(found[1].edges, 0);
  for (int i : {2, 3, 5}) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(found[i].edges, 1);
    EXPECT_NEAR(FoundMm(found[i]), s.frames[i].centre, kTolerance);
  }

  // A strip whose end after the last frame was exposed to light.
  SyntheticScan end = Holder(true, 0.02, 0.8, 12);
  end.dense_after = end.frames[5].centre + 18;
  SyntheticPicture q = Render(end);
  const FoundFrame last = Find(q, true, kNegativeCentres)[5];
  EXPECT_EQ(last.edges, 1);
  EXPECT_NEAR(FoundMm(last), end.frames[5].centre, kTolerance);

  // Nothing but base: no frame at all.
  SyntheticScan empty = Holder(true, 0.02, 0.8, 13);
  for (SyntheticFrame& f : empty.frames) f.blank = true;
  SyntheticPicture e = Render(empty);
  for (const FoundFrame& f : Find(e, true, kNegativeCentres)) EXPECT_EQ(f.edges, 0);
}

}  // namespace
}  // namespace lumbra::test

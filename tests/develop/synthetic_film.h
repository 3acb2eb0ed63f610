// Film in a holder drawn in memory, as a scan buffer holds it: lines along
// the film, pixels across, R G B 16-bit samples after a few reference
// pixels. Frames are placed in millimetres wherever a test puts them; a
// negative strip shows its orange base around them, slides the dark mount.
// Each frame's scene is a few random patches over a random background, made
// into a negative of a chosen density range or into a slide. The scan adds
// what a scanner adds: noise, a soft edge, light falling off towards the
// ends of the line, and the colour rows a little apart along the film.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "develop/picture_view.h"

namespace lumbra::test {

struct SyntheticFrame {
  double centre = 0;       // along the film, mm from the picture's first line
  double across = 0;       // offset across, mm
  double length = 36, height = 24;  // the image, mm
  bool blank = false;      // nothing exposed: base (negative) or clear (slide)
  // The scene's darkest and brightest values (0..1, reflectance); a
  // negative's image has density 0.6 x log10(scene / 0.01) over its base.
  double scene_lo = 0.03, scene_hi = 0.7;
  // One end of the image fades into the surround: its scene falls to the
  // floor over the last few millimetres (a night sky, an unexposed end).
  bool dark_start = false, dark_end = false;
  uint32_t seed = 1;
};

struct SyntheticScan {
  bool negative = true;
  double lpi = 160;            // lines per inch along the film
  double dpi = 160;            // pixels per inch across
  double length_mm = 235;      // along the film
  double width_mm = 25.4;      // across: 4000 cells of 1/4000 inch
  double image_across0 = 0.7;  // where the images' nominal rows begin across, mm
  int reference = 40;          // reference pixels at each line's start
  double full = 62000;         // what clear light reads
  double noise = 0.004;        // of full, standard deviation at full light (shot noise)
  double read_noise = 0.0005;  // of full, standard deviation in the dark
  double falloff = 0.0;        // light lost at the ends of the line (uncalibrated scans)
  double blur_mm = 0.02;       // soft edges, along and across
  double row_pitch_mm = 0.05;  // green and blue this far behind red along the film
  double film_start = -1, film_end = 1e9;  // negative film, mm; mount beyond
  double dense_after = 1e9;    // fully exposed film from here on (an overexposed end)
  uint32_t seed = 7;
  std::vector<SyntheticFrame> frames;
};

// The negative base and the transmissions of scene values.
inline double NegativeBase(int c) { return c == 0 ? 0.66 : c == 1 ? 0.30 : 0.20; }
constexpr double kMount = 0.0003;

struct Patch {
  double x0, x1, y0, y1;  // fractions of the image
  double scene[3];
  double t[3];            // the film's transmission there
};

inline double Transmission(bool negative, double scene, int c) {
  if (!negative) return 0.004 + 0.88 * scene;
  const double density = 0.6 * std::log10(std::max(scene, 0.01) / 0.01);
  return NegativeBase(c) * std::pow(10.0, -density);
}

inline std::vector<Patch> Patches(const SyntheticFrame& f, bool negative) {
  std::mt19937 rng(f.seed);
  std::uniform_real_distribution<double> u(0, 1);
  auto scene = [&] { return f.scene_lo * std::pow(f.scene_hi / f.scene_lo, u(rng)); };
  std::vector<Patch> patches;
  // The background fills the image; patches of all sizes lie on it, some
  // reaching its edges.
  patches.push_back({0, 1, 0, 1, {scene(), scene(), scene()}, {}});
  for (int k = 0; k < 14; ++k) {
    const double w = 0.05 + 0.4 * u(rng), h = 0.05 + 0.4 * u(rng);
    const double x = u(rng) * (1 - w), y = u(rng) * (1 - h);
    const double g = scene();
    patches.push_back({x, x + w, y, y + h, {g * (0.7 + 0.6 * u(rng)), g, g * (0.7 + 0.6 * u(rng))}, {}});
  }
  for (Patch& p : patches)
    for (int c = 0; c < 3; ++c) p.t[c] = Transmission(negative, std::clamp(p.scene[c], 0.0, 1.0), c);
  return patches;
}

// What lies at one place along the film, across its whole width: a frame's
// image (with the patches that reach that far along) or the surround.
struct Slice {
  const SyntheticFrame* frame = nullptr;
  double x = 0;                       // fraction of the image's length
  std::vector<const Patch*> patches;  // those covering x
  double surround[3] = {0, 0, 0};
};

inline Slice SliceAt(const SyntheticScan& s, const std::vector<std::vector<Patch>>& patches, double along) {
  Slice slice;
  for (int c = 0; c < 3; ++c) {
    double t = kMount;
    if (s.negative && along >= s.film_start && along < s.film_end)
      t = along >= s.dense_after ? Transmission(true, 1.0, c) : NegativeBase(c);
    slice.surround[c] = t;
  }
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const SyntheticFrame& f = s.frames[i];
    const double x = (along - (f.centre - f.length / 2)) / f.length;
    if (x < 0 || x >= 1) continue;
    slice.frame = &f;
    slice.x = x;
    for (const Patch& p : patches[i])
      if (x >= p.x0 && x < p.x1) slice.patches.push_back(&p);
    break;
  }
  return slice;
}

// The film's transmission of colour c across the slice at across mm, sharp.
inline double FilmAt(const SyntheticScan& s, const Slice& slice, double across, int c) {
  if (!slice.frame) return slice.surround[c];
  const SyntheticFrame& f = *slice.frame;
  const double y = (across - (s.image_across0 + f.across)) / f.height;
  if (y < 0 || y >= 1) return slice.surround[c];
  if (f.blank) return s.negative ? NegativeBase(c) : 0.884;
  const double fade = 0.12;  // of the length: below the film's floor there
  if ((f.dark_start && slice.x < fade) || (f.dark_end && slice.x > 1 - fade))
    return Transmission(s.negative, 0.004, c);
  double t = 0;
  for (const Patch* p : slice.patches)
    if (y >= p->y0 && y < p->y1) t = p->t[c];
  return t;
}

// The scan: lines x (reference + pixels) x 3 samples of 16 bits.
struct SyntheticPicture {
  uint32_t lines = 0;
  int pixels = 0, reference = 0;
  std::vector<uint16_t> samples;
  PictureView View() {
    return PictureView{reinterpret_cast<uint8_t*>(samples.data()), lines,
                       static_cast<uint32_t>((reference + pixels) * 6), 2, reference};
  }
  // Line along the film of an edge at mm, pixel across.
  double LinesPerMm = 0, PixelsPerMm = 0;
};

inline SyntheticPicture Render(const SyntheticScan& s) {
  SyntheticPicture p;
  p.lines = static_cast<uint32_t>(s.length_mm / 25.4 * s.lpi);
  p.pixels = static_cast<int>(s.width_mm / 25.4 * s.dpi);
  p.reference = s.reference;
  p.LinesPerMm = s.lpi / 25.4;
  p.PixelsPerMm = s.dpi / 25.4;
  const int row = p.reference + p.pixels;
  p.samples.assign(size_t{p.lines} * row * 3, 0);
  std::vector<std::vector<Patch>> patches;
  for (const SyntheticFrame& f : s.frames) patches.push_back(Patches(f, s.negative));
  // Normal deviates from a table, picked by a cheap generator.
  std::mt19937 rng(s.seed);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> gauss(4096);
  for (double& v : gauss) v = normal(rng);
  uint32_t pick = s.seed * 2654435761u | 1u;
  const double line_mm = 25.4 / s.lpi, pixel_mm = 25.4 / s.dpi;
  // A soft edge along the film: the mean of three points about each line.
  const double taps[3] = {0, -s.blur_mm, s.blur_mm};
  const double read2 = std::pow(s.read_noise * s.full, 2), shot = s.noise * s.noise * s.full;
  std::vector<double> light(p.pixels);
  for (int px = 0; px < p.pixels; ++px) {
    const double u = 2 * ((px + 0.5) * pixel_mm / s.width_mm) - 1;
    light[px] = 1 - s.falloff * u * u * u * u;
  }
  for (uint32_t l = 0; l < p.lines; ++l) {
    for (int c = 0; c < 3; ++c) {
      const double along = (l + 0.5) * line_mm + c * s.row_pitch_mm;
      Slice slices[3];
      for (int k = 0; k < 3; ++k) slices[k] = SliceAt(s, patches, along + taps[k]);
      for (int px = 0; px < p.pixels; ++px) {
        const double across = (px + 0.5) * pixel_mm;
        double t = 0;
        for (const Slice& slice : slices) t += FilmAt(s, slice, across, c) / 3;
        const double v = t * light[px] * s.full;
        const double sigma = std::sqrt(read2 + shot * v);
        pick ^= pick << 13;
        pick ^= pick >> 17;
        pick ^= pick << 5;
        const double out = std::clamp(v + sigma * gauss[pick >> 20], 0.0, 65535.0);
        p.samples[(size_t{l} * row + p.reference + px) * 3 + c] = static_cast<uint16_t>(std::lround(out));
      }
    }
  }
  return p;
}

}  // namespace lumbra::test

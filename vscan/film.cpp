#include "film.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>

#include "physics.h"
#include "sensor.h"

namespace vscan {

namespace {

// The scene's light on the negative: shifted by the exposure's stops.
double Exposed(const NegativeFilm& negative, double scene) {
  scene = std::clamp(scene, 0.0, 1.0);
  return negative.exposure_stops == 0 ? scene : scene * std::exp2(negative.exposure_stops);
}

// Density of a negative's dye layer above the base, from the scene floor up.
double DyeDensity(const NegativeFilm& negative, int dye, double scene) {
  double s = std::max(Exposed(negative, scene), phys::kNegSceneFloor);
  return negative.stock->gamma[dye] * std::log10(s / phys::kNegSceneFloor);
}

}  // namespace

float SceneToTransmission(const Film& film, int colour, double scene) {
  scene = std::clamp(scene, 0.0, 1.0);
  if (film.kind == FilmKind::kSlide)
    return static_cast<float>(phys::kSlideFloor + phys::kSlideScale * scene);
  const double density = DyeDensity(film.negative, colour, scene);
  return static_cast<float>(film.negative.stock->base[colour] * std::pow(10.0, -density));
}

namespace {

// Density of the image above the film's clear state: a negative's from the
// scene floor up (silver with its own contrast, the dyes with the red
// layer's), a slide's from its clearest down.
double ImageDensity(const Film& film, double scene) {
  scene = std::clamp(scene, 0.0, 1.0);
  if (film.kind == FilmKind::kSlide) {
    const double clear = phys::kSlideFloor + phys::kSlideScale;
    return -std::log10((phys::kSlideFloor + phys::kSlideScale * scene) / clear);
  }
  if (film.emulsion == Emulsion::kDye) return DyeDensity(film.negative, 0, scene);
  return phys::kNegGamma *
         std::log10(std::max(Exposed(film.negative, scene), phys::kNegSceneFloor) / phys::kNegSceneFloor);
}

// The infrared of colour film: the cyan dye's tail, from its density.
float DyeInfrared(double cyan_density) {
  return static_cast<float>(phys::kFilmClear * std::pow(10.0, -phys::kDyeInfraredLeak * cyan_density));
}

}  // namespace

float BandTransmission(const Film& film, int band, double scene) {
  if (film.emulsion == Emulsion::kDye) {
    if (band != kInfrared) return SceneToTransmission(film, band, scene);
    return DyeInfrared(ImageDensity(film, scene));
  }
  // Silver: neutral, slides toned as colour slides, negatives on a fogged base.
  if (band != kInfrared && film.kind == FilmKind::kSlide) return SceneToTransmission(film, 0, scene);
  double density = ImageDensity(film, scene) + (film.kind == FilmKind::kNegative ? phys::kSilverFog : 0.0);
  if (band == kInfrared) density *= phys::kSilverInfraredRatio;
  return static_cast<float>(phys::kFilmClear * std::pow(10.0, -density));
}

namespace {

// A colour negative whose colours see each other's dyes: the densities of
// the three colours above the base.
void MixedDensities(const NegativeFilm& negative, const double scene[3], double density[3]) {
  double dye[3];
  for (int k = 0; k < 3; ++k) dye[k] = DyeDensity(negative, k, scene[k]);
  for (int c = 0; c < 3; ++c) {
    density[c] = 0;
    for (int k = 0; k < 3; ++k) density[c] += negative.stock->crosstalk[c][k] * dye[k];
  }
}

bool MixesDyes(const Film& film) {
  return film.kind == FilmKind::kNegative && film.emulsion == Emulsion::kDye &&
         Crosstalk(*film.negative.stock);
}

}  // namespace

void SceneTransmissions(const Film& film, const double scene[3], float t[kBands]) {
  if (MixesDyes(film)) {
    double density[3];
    MixedDensities(film.negative, scene, density);
    for (int c = 0; c < 3; ++c)
      t[c] = static_cast<float>(film.negative.stock->base[c] * std::pow(10.0, -density[c]));
    t[kInfrared] = DyeInfrared(DyeDensity(film.negative, 0, scene[kInfraredSample]));
    return;
  }
  if (film.emulsion == Emulsion::kDye) {
    for (int c = 0; c < 3; ++c) t[c] = BandTransmission(film, c, scene[c]);
    t[kInfrared] = BandTransmission(film, kInfrared, scene[kInfraredSample]);
    return;
  }
  double y = 0;
  for (int c = 0; c < 3; ++c) y += phys::kLuminance[c] * scene[c];
  for (int b = 0; b < kBands; ++b) t[b] = BandTransmission(film, b, y);
}

uint32_t GrainColumn(uint32_t seed, double px) {
  return Mix32(seed ^ Mix32(static_cast<uint32_t>(static_cast<int32_t>(std::floor(px))) + 0x632BE5ABU));
}

float InfraredGrain(uint32_t column, double py) {
  const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>(std::floor(py)));
  const uint32_t h = Mix32(column ^ (y * 0x9E3779B1U));
  return static_cast<float>(1.0 + phys::kInfraredGrain * ((h + 0.5) / 2147483648.0 - 1.0));
}

namespace {

using ChartFilm = const Film&;

void Add(Chart* chart, ChartFilm film, float px0, float py0, float px1, float py1, double r,
         double g, double b) {
  ChartRect rect{px0, px1, py0, py1, {}, {float(r), float(g), float(b)}};
  const double scene[3] = {r, g, b};
  SceneTransmissions(film, scene, rect.t);
  chart->rects.push_back(rect);
}

// Seven-segment digit, segments a..g as bits 0..6.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void AddDigit(Chart* chart, ChartFilm kind, int digit, float x, float y) {
  const float w = 500, h = 900, t = 110;
  const float seg[7][4] = {
      {x, y, x + w, y + t},                                 // a
      {x + w - t, y, x + w, y + h / 2},                     // b
      {x + w - t, y + h / 2, x + w, y + h},                 // c
      {x, y + h - t, x + w, y + h},                         // d
      {x, y + h / 2, x + t, y + h},                         // e
      {x, y, x + t, y + h / 2},                             // f
      {x, y + h / 2 - t / 2, x + w, y + h / 2 + t / 2}};    // g
  for (int s = 0; s < 7; ++s)
    if (kSegments[digit] & (1 << s)) Add(chart, kind, seg[s][0], seg[s][1], seg[s][2], seg[s][3], 0.9, 0.9, 0.9);
}

}  // namespace

Chart MakeChart(const Film& kind, int index) {
  Chart chart;
  // A mid grey with a slight tint that differs per frame.
  const double tint[6][3] = {{0.18, 0.18, 0.18}, {0.20, 0.17, 0.15}, {0.15, 0.18, 0.21},
                             {0.17, 0.20, 0.16}, {0.21, 0.16, 0.19}, {0.16, 0.16, 0.22}};
  SceneTransmissions(kind, tint[index % 6], chart.background);

  // Grey wedge: 12 logarithmic steps from 1 % to 100 %.
  for (int n = 0; n < kWedgeSteps; ++n) {
    double v = std::pow(10.0, -2.0 + 2.0 * n / (kWedgeSteps - 1));
    float x0 = 300.0f + n * 422.0f;
    Add(&chart, kind, x0, 200, x0 + 422.0f, 900, v, v, v);
  }
  // Colour patches, their order rotated per frame.
  const double patch[6][3] = {{0.70, 0.05, 0.05}, {0.05, 0.60, 0.05}, {0.05, 0.05, 0.70},
                              {0.05, 0.60, 0.70}, {0.70, 0.05, 0.60}, {0.75, 0.70, 0.05}};
  for (int n = 0; n < kPatches; ++n) {
    const double* p = patch[(n + index) % kPatches];
    float x0 = 300.0f + n * 850.0f;
    Add(&chart, kind, x0, 1100, x0 + 750.0f, 2200, p[0], p[1], p[2]);
  }
  // Bar groups: black and white bars whose edges cross the scan direction,
  // from 160 down to 5 units of 1/4000 inch.
  Add(&chart, kind, 300, 2400, 2900, 3500, 0.01, 0.01, 0.01);
  float x = 300;
  for (float w : {160.0f, 80.0f, 40.0f, 20.0f, 10.0f, 5.0f}) {
    for (int k = 0; k < 4; ++k) {
      Add(&chart, kind, x, 2400, x + w, 3500, 0.9, 0.9, 0.9);
      x += 2 * w;
    }
    x += 60;
  }
  // One large sharp edge: white then black.
  Add(&chart, kind, 3000, 2400, 3600, 3500, 0.9, 0.9, 0.9);
  Add(&chart, kind, 3600, 2400, 4200, 3500, 0.01, 0.01, 0.01);
  // The frame number on a black field.
  Add(&chart, kind, 4350, 2400, 5369, 3500, 0.01, 0.01, 0.01);
  int number = index + 1;
  if (number >= 10) {
    AddDigit(&chart, kind, number / 10 % 10, 4400, 2500);
    AddDigit(&chart, kind, number % 10, 4900, 2500);
  } else {
    AddDigit(&chart, kind, number, 4650, 2500);
  }
  return chart;
}

bool LoadFilmPicture(const std::string& path, const Film& film, FilmPicture* picture,
                     std::string* error) {
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);  // our own message says what went wrong
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) {
    *error = "cannot open film picture " + path;
    return false;
  }
  uint32_t w = 0, h = 0;
  uint16_t bits = 8, spp = 1, planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (w == 0 || h == 0 || w > 20000 || h > 20000 || (bits != 8 && bits != 16) ||
      (spp != 1 && spp != 3 && spp != 4) || planar != PLANARCONFIG_CONTIG) {
    TIFFClose(tif);
    *error = "film picture " + path + " is not an 8- or 16-bit grey or RGB TIFF";
    return false;
  }
  // Keep at most one sample per cell; larger pictures are decimated.
  int out_w = static_cast<int>(std::min<uint32_t>(w, static_cast<uint32_t>(kPictureWidth)));
  int out_h = static_cast<int>(std::min<uint32_t>(h, static_cast<uint32_t>(kPictureHeight)));
  picture->width = out_w;
  picture->height = out_h;
  picture->samples.assign(static_cast<size_t>(out_w) * out_h * 3, 0);
  std::vector<uint8_t> row(TIFFScanlineSize(tif));
  int next_out_y = 0;
  for (uint32_t y = 0; y < h && next_out_y < out_h; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
      TIFFClose(tif);
      *error = "cannot read film picture " + path;
      return false;
    }
    // Source row y feeds output rows whose source row is y.
    while (next_out_y < out_h && static_cast<uint32_t>(
                                     static_cast<uint64_t>(next_out_y) * h / out_h) == y) {
      for (int ox = 0; ox < out_w; ++ox) {
        uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(ox) * w / out_w);
        for (int c = 0; c < 3; ++c) {
          int sc = spp == 1 ? 0 : c;
          uint32_t v = bits == 8 ? static_cast<uint32_t>(row[sx * spp + sc]) << 4
                                 : reinterpret_cast<const uint16_t*>(row.data())[sx * spp + sc] >> 4;
          picture->samples[(static_cast<size_t>(ox) * out_h + next_out_y) * 3 + c] =
              static_cast<uint16_t>(v);
        }
      }
      ++next_out_y;
    }
  }
  TIFFClose(tif);
  // TIFF samples are taken as gamma-encoded (about 2.2) scene values.
  std::vector<double> linear(4096);
  for (int v = 0; v < 4096; ++v) linear[v] = std::pow(v / 4095.0, 2.2);
  if (film.emulsion == Emulsion::kSilver) {
    // A panchromatic emulsion records luminance: the same in all samples.
    for (size_t i = 0; i < picture->samples.size(); i += 3) {
      uint16_t* p = &picture->samples[i];
      double y = 0;
      for (int c = 0; c < 3; ++c) y += phys::kLuminance[c] * linear[p[c]];
      const auto v = static_cast<uint16_t>(std::lround(4095.0 * std::pow(y, 1.0 / 2.2)));
      p[0] = p[1] = p[2] = std::min<uint16_t>(v, 4095);
    }
  }
  if (MixesDyes(film)) {
    // Each colour through all three dyes: its density, coded.
    for (size_t i = 0; i < picture->samples.size(); i += 3) {
      uint16_t* p = &picture->samples[i];
      const double scene[3] = {linear[p[0]], linear[p[1]], linear[p[2]]};
      double density[3];
      MixedDensities(film.negative, scene, density);
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint16_t>(std::min(4095L, std::lround(density[c] / kCodedDensityStep)));
    }
    for (int v = 0; v < 4096; ++v) {
      for (int c = 0; c < 3; ++c)
        picture->lut[c][v] =
            static_cast<float>(film.negative.stock->base[c] * std::pow(10.0, -v * kCodedDensityStep));
      picture->lut[kInfrared][v] = DyeInfrared(v * kCodedDensityStep);
    }
    return true;
  }
  for (int b = 0; b < kBands; ++b)
    for (int v = 0; v < 4096; ++v) picture->lut[b][v] = BandTransmission(film, b, linear[v]);
  return true;
}

}  // namespace vscan

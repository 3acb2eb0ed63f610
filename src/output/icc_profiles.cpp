#include "output/icc_profiles.h"

#include <lcms2.h>

#include <array>
#include <cstring>
#include <mutex>

#include "job/globals.h"

namespace lumbra {

namespace {

// The scanner's colours as far as they are known: nothing measured says its
// filters differ from the sRGB primaries, so these (with D65 white) stand.
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyYTRIPLE kPrimaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};

struct Owned {
  cmsHPROFILE profile = nullptr;
  ~Owned() {
    if (profile) cmsCloseProfile(profile);
  }
};

struct Curve {
  cmsToneCurve* curve = nullptr;
  ~Curve() {
    if (curve) cmsFreeToneCurve(curve);
  }
};

void WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  if (!mlu) return;
  cmsMLUsetASCII(mlu, "en", "US", text);
  cmsWriteTag(profile, tag, mlu);
  cmsMLUfree(mlu);
}

void Describe(cmsHPROFILE profile, const char* text) {
  WriteText(profile, cmsSigProfileDescriptionTag, text);
  WriteText(profile, cmsSigCopyrightTag, "No copyright, use freely");
}

std::vector<uint8_t> Bytes(cmsHPROFILE profile) {
  std::vector<uint8_t> bytes;
  cmsUInt32Number n = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &n) || n == 0) return bytes;
  bytes.resize(n);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &n)) bytes.clear();
  return bytes;
}

// A profile describes an encoding that does not change, so its bytes do not
// either: the header's creation date is the day these encodings were
// settled, not the clock's, and a run can be repeated to the byte. Little
// CMS stamps the present moment and has no setter: the date is written into
// the saved header, and the profile read back for its ID.
constexpr uint16_t kCreated[6] = {2026, 12, 13, 0, 0, 0};  // year, month, day, h, min, s (UTC)
constexpr size_t kDateAt = 24;                             // a dateTimeNumber, big-endian

std::vector<uint8_t> Save(cmsHPROFILE profile, const char* description) {
  if (!profile) return {};
  Describe(profile, description);
  std::vector<uint8_t> bytes = Bytes(profile);
  if (bytes.size() < kDateAt + sizeof kCreated) return {};
  for (size_t i = 0; i < std::size(kCreated); ++i) {
    bytes[kDateAt + 2 * i] = static_cast<uint8_t>(kCreated[i] >> 8);
    bytes[kDateAt + 2 * i + 1] = static_cast<uint8_t>(kCreated[i] & 0xFF);
  }
  Owned dated{cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()))};
  if (!dated.profile || !cmsMD5computeID(dated.profile)) return {};
  return Bytes(dated.profile);
}

std::vector<uint8_t> Rgb(cmsToneCurve* curve, const char* description) {
  if (!curve) return {};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Owned p{cmsCreateRGBProfile(&kD65, &kPrimaries, curves)};
  return Save(p.profile, description);
}

std::vector<uint8_t> Grey(cmsToneCurve* curve, const char* description) {
  if (!curve) return {};
  Owned p{cmsCreateGrayProfile(cmsD50_xyY(), curve)};
  return Save(p.profile, description);
}

// The light an 8-bit number of a table stands for: the middle of the 16-bit
// linear values the table maps to it, black and white at the ends, so that
// 0 stays black and 255 white. With inverted set the numbers are read the
// other way round (255 - n), which is how an inverted picture is meant to be
// seen: as a positive in the same encoding. A decreasing curve would say
// what the film let through instead, and every colour-managed editor would
// turn the picture back into the negative it was made from. A table whose
// numbers do not rise with the light (a host's own) is described by its
// nearest rising curve.
std::array<cmsUInt16Number, 256> TableCurve(const uint8_t* table, bool inverted) {
  std::array<int64_t, 256> low, high;
  low.fill(-1);
  high.fill(-1);
  for (int v = 0; v < 65536; ++v) {
    const int n = inverted ? 255 - table[v] : table[v];
    if (low[n] < 0) low[n] = v;
    high[n] = v;
  }
  std::array<double, 256> light{};
  std::array<bool, 256> known{};
  for (int n = 0; n < 256; ++n) {
    if (low[n] < 0) continue;
    light[n] = (low[n] + high[n]) / 2.0;
    known[n] = true;
  }
  const int black = inverted ? 255 - table[0] : table[0];
  const int white = inverted ? 255 - table[65535] : table[65535];
  light[black] = 0;
  known[black] = true;
  light[white] = 65535;
  known[white] = true;
  // Numbers no value maps to: between their known neighbours.
  for (int n = 0; n < 256; ++n) {
    if (known[n]) continue;
    int a = n - 1, b = n + 1;
    while (a >= 0 && !known[a]) --a;
    while (b < 256 && !known[b]) ++b;
    const double la = a >= 0 ? light[a] : 0, lb = b < 256 ? light[b] : 65535;
    const int na = a >= 0 ? a : -1, nb = b < 256 ? b : 256;
    light[n] = la + (lb - la) * (n - na) / (nb - na);
  }
  std::array<cmsUInt16Number, 256> curve{};
  double top = 0;
  for (int n = 0; n < 256; ++n) {
    top = std::max(top, light[n]);
    curve[n] = static_cast<cmsUInt16Number>(top + 0.5);
  }
  return curve;
}

std::vector<uint8_t> TableProfile(const uint8_t* table, bool inverted) {
  const std::array<cmsUInt16Number, 256> values = TableCurve(table, inverted);
  Curve c{cmsBuildTabulatedToneCurve16(nullptr, 256, values.data())};
  return Rgb(c.curve, inverted ? "lumbra scanner RGB, 8-bit out8i (inverted, read as a positive)"
                               : "lumbra scanner RGB, 8-bit out8 (gamma 2.2 with a linear toe)");
}

std::vector<uint8_t> Build(PictureEncoding encoding) {
  // IEC 61966-2-1: gamma 2.4 with a linear part below 0.04045.
  const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  const cmsFloat64Number linear[1] = {1.0};
  switch (encoding) {
    case PictureEncoding::kLinearRgb: {
      Curve c{cmsBuildParametricToneCurve(nullptr, 1, linear)};
      return Rgb(c.curve, "lumbra scanner RGB, linear light (sRGB primaries, D65)");
    }
    case PictureEncoding::kSrgb: {
      Curve c{cmsBuildParametricToneCurve(nullptr, 4, srgb)};
      return Rgb(c.curve, "sRGB IEC61966-2.1");
    }
    case PictureEncoding::kGreySrgb: {
      Curve c{cmsBuildParametricToneCurve(nullptr, 4, srgb)};
      return Grey(c.curve, "lumbra grey, sRGB tone curve");
    }
    case PictureEncoding::kGreyLinear: {
      Curve c{cmsBuildParametricToneCurve(nullptr, 1, linear)};
      return Grey(c.curve, "lumbra grey, linear light");
    }
    case PictureEncoding::kOut8Rgb:
    case PictureEncoding::kOut8iRgb:
      break;
  }
  return {};
}

std::mutex mutex;
std::vector<uint8_t> built[6];
bool done[6];
// The tables the two table profiles were built from.
std::vector<uint8_t> tables[2];

}  // namespace

std::vector<uint8_t> PictureProfile(PictureEncoding encoding) {
  const int e = static_cast<int>(encoding);
  std::lock_guard<std::mutex> lock(mutex);
  if (encoding == PictureEncoding::kOut8Rgb || encoding == PictureEncoding::kOut8iRgb) {
    const bool inverted = encoding == PictureEncoding::kOut8iRgb;
    const uint8_t* table = inverted ? g.out8i : g.out8;
    std::vector<uint8_t>& seen = tables[inverted];
    if (!done[e] || seen.size() != 65536 || std::memcmp(seen.data(), table, 65536) != 0) {
      seen.assign(table, table + 65536);
      built[e] = TableProfile(table, inverted);
      done[e] = true;
    }
    return built[e];
  }
  if (!done[e]) {
    built[e] = Build(encoding);
    done[e] = true;
  }
  return built[e];
}

}  // namespace lumbra

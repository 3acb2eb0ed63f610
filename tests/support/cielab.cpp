/*
 * Converts sample values to CIELAB under D65 through two Little CMS transforms that are built on
 * first use and shared by every later call. One transform starts from Little CMS's own sRGB
 * profile. The other starts from a profile with the same white and primaries but a straight gamma
 * of 1.0. Each input is clamped to 0..1 before it is transformed, and the difference and hue
 * helpers work on the results.
 */
#include "support/cielab.h"

#include <lcms2.h>

#include <cmath>

namespace lumbra::test {

namespace {

// Transforms into CIELAB under D65 from sRGB as Little CMS has it (its own
// transfer curve, not the develop layer's, so that a wrong curve there shows)
// and from the same primaries with linear light.
struct Transforms {
  cmsHTRANSFORM encoded = nullptr, linear = nullptr;
  Transforms() {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    // A gamma of 1.0 makes the curve an identity, so the flat profile takes linear light; the same
    // curve serves all three channels.
    cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {straight, straight, straight};
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE flat = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsHPROFILE lab = cmsCreateLab4Profile(&d65);
    // Without optimisation, each sample goes through the profiles' stated curves rather than
    // through a precomputed pipeline.
    encoded = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                 cmsFLAGS_NOOPTIMIZE);
    linear = cmsCreateTransform(flat, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                cmsFLAGS_NOOPTIMIZE);
    // The transforms no longer need their profiles once they have been created, so the profiles
    // can be closed here.
    cmsCloseProfile(srgb);
    cmsCloseProfile(flat);
    cmsCloseProfile(lab);
    cmsFreeToneCurve(straight);
  }
};

const Transforms& Shared() {
  // A function-local static, so it is built once, on the first call, and the initialisation is
  // thread-safe.
  static const Transforms t;
  return t;
}

Lab Convert(cmsHTRANSFORM t, const double rgb[3]) {
  double in[3];
  // Out-of-range samples are clamped, so 1.2 becomes 1.0 and -0.1 becomes 0.
  for (int c = 0; c < 3; ++c) in[c] = std::fmin(1.0, std::fmax(0.0, rgb[c]));
  cmsCIELab out{0, 0, 0};
  cmsDoTransform(t, in, &out, 1);
  return Lab{out.L, out.a, out.b};
}

cmsCIELab ToCms(const Lab& l) { return cmsCIELab{l.L, l.a, l.b}; }

}  // namespace

double Lab::Chroma() const { return std::hypot(a, b); }

double Lab::Hue() const {
  // atan2 gives -180..180 degrees, so a=0, b=-1 gives -90, which the next line shifts to 270.
  const double h = std::atan2(b, a) * 180.0 / M_PI;
  return h < 0 ? h + 360.0 : h;
}

Lab LabOfLinear(const double rgb[3]) { return Convert(Shared().linear, rgb); }

Lab LabOfEncoded(const double rgb[3]) { return Convert(Shared().encoded, rgb); }

Lab LabOfGrey(double y) {
  const double rgb[3] = {y, y, y};
  return LabOfLinear(rgb);
}

double DeltaE2000(const Lab& x, const Lab& y) {
  cmsCIELab a = ToCms(x), b = ToCms(y);
  return cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
}

double HueDifference(const Lab& x, const Lab& y) {
  const double d = std::fabs(x.Hue() - y.Hue());
  // Hues of 350 and 10 differ by 340 here, which becomes 20.
  return d > 180.0 ? 360.0 - d : d;
}

}  // namespace lumbra::test

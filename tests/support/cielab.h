// Colours as a person judges them: CIELAB under D65 (the white of sRGB), the
// CIEDE2000 difference and hue angles, by Little CMS. Pictures' samples are
// sRGB-encoded (the developed pictures) or linear light (the scene).
#pragma once

namespace lumbra::test {

struct Lab {
  double L = 0, a = 0, b = 0;
  double Chroma() const;
  double Hue() const;  // degrees, 0..360
};

// Linear sRGB light (0..1 per channel) to CIELAB D65.
Lab LabOfLinear(const double rgb[3]);
// sRGB-encoded values (0..1) to CIELAB D65.
Lab LabOfEncoded(const double rgb[3]);
// A grey of linear light y.
Lab LabOfGrey(double y);

double DeltaE2000(const Lab& x, const Lab& y);
// The smaller angle between two hues, degrees.
double HueDifference(const Lab& x, const Lab& y);

}  // namespace lumbra::test

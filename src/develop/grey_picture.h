// A colour picture made grey in place: each pixel's three samples become its
// luminance (the weights of the sRGB primaries, in linear light), so that
// one channel of the result is the grey picture and all three show it.
#pragma once

#include "develop/picture_view.h"

namespace lumbra {

// srgb_encoded: the samples carry the sRGB transfer curve (a developed
// picture), so they are decoded before they are weighed and encoded again;
// otherwise they are linear (as scanned) and weighed as they are.
void GreyInPlace(const PictureView& view, bool srgb_encoded);

}  // namespace lumbra

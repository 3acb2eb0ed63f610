// The sRGB transfer curve: how a linear light value (0..1) is encoded for a
// picture that editors show as it is meant, and back. The developed pictures
// are encoded with it: a straight line near black, a power of 1/2.4 above.
#pragma once

namespace lumbra {

double SrgbEncode(double linear);
double SrgbDecode(double encoded);

}  // namespace lumbra

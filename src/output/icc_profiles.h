// The ICC profiles that say what a picture's numbers mean, built with Little
// CMS when first asked for and kept for the life of the process.
#pragma once
#include <cstdint>
#include <vector>

namespace lumbra {

// How a picture's samples encode light.
enum class PictureEncoding {
  kLinearRgb,   // 16-bit scans: linear light, the scanner's primaries
  kOut8Rgb,     // 8-bit scans through the out8 table (gamma 2.2 with a linear toe)
  kOut8iRgb,    // 8-bit scans through the inverted out8i table, read as a positive
  kSrgb,        // developed colour pictures: sRGB
  kGreySrgb,    // developed grey pictures: the sRGB tone curve
  kGreyLinear,  // grey in linear light: the infrared picture
};

// The profile for pictures of that encoding, empty when it cannot be built.
// The two table encodings describe the tables in force in the settings
// record (rebuilt when a host changed them). Safe from any thread.
std::vector<uint8_t> PictureProfile(PictureEncoding encoding);

}  // namespace lumbra

// The ICC profiles that say what a picture's numbers mean, built with Little
// CMS when first asked for and kept for the life of the process.
#pragma once
#include <cstdint>
#include <vector>

#include "output/picture_encoding.h"

namespace lumbra {

// The profile for pictures of that encoding, empty when it cannot be built.
// The two table encodings describe the tables in force in the settings
// record (rebuilt when a host changed them). Safe from any thread.
std::vector<uint8_t> PictureProfile(PictureEncoding encoding);

}  // namespace lumbra

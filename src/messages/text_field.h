// The fixed text fields of the host-visible records (progress title and
// text, file names and patterns).
#pragma once
#include <cstddef>

namespace lumbra {

// Copies text into a fixed field of n bytes, cut to fit and always
// terminated; text is read no further than the field can take.
void CopyField(char* field, size_t n, const char* text);

}  // namespace lumbra

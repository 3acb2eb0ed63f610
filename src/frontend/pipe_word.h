// The host's pipe word, "pipe=IN,OUT".
#pragma once

namespace lumbra {

// Both numbers decimal, both open descriptors of this process; false for a
// word of any other form, which is refused whole.
bool ParsePipeWord(const char* word, int* in, int* out);

}  // namespace lumbra

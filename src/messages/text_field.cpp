/*
 * strnlen stops at n-1 bytes, so text is read no further than the field. An n of 0 writes nothing.
 */
#include "messages/text_field.h"

#include <cstring>

namespace lumbra {

void CopyField(char* field, size_t n, const char* text) {
  if (n == 0) return;
  size_t len = text ? strnlen(text, n - 1) : 0;
  if (len) std::memcpy(field, text, len);
  field[len] = '\0';
}

}  // namespace lumbra

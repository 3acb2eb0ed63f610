/*
 * Splits what follows the five-byte "pipe=" prefix at its first comma into two whole non-negative
 * decimals, accepted only when both are open descriptors.
 */
#include "frontend/pipe_word.h"

#include <cstring>

#include "frontend/number.h"
#include "platform/file.h"

namespace lumbra {

bool ParsePipeWord(const char* w, int* in, int* out) {
  const char* numbers = w + 5;
  const char* comma = std::strchr(numbers, ',');
  if (!comma) return false;
  if (!ParseHandle(numbers, comma, in)) return false;
  if (!ParseHandle(comma + 1, comma + std::strlen(comma), out)) return false;
  return platform::HandleIsOpen(*in) && platform::HandleIsOpen(*out);
}

}  // namespace lumbra

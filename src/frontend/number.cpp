/*
 * Reads decimal numbers from C strings: a saturating value, two shape tests built on one scan past
 * sign and digits, and a strict parser for a word given by its bounds.
 */
#include "frontend/number.h"

#include <climits>

namespace lumbra {

int32_t DecimalValue(const char* text) {
  if (!text) return 0;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Capping at INT32_MAX + 1 stops int64 overflow and keeps "-2147483648" exact.
    if (v > static_cast<int64_t>(INT32_MAX) + 1) v = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) v = -v;
  // Only a positive overflow lands here: "3000000000" caps at 2147483648, then becomes INT32_MAX.
  if (v > INT32_MAX) v = INT32_MAX;
  return static_cast<int32_t>(v);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Past an optional sign and the digits after it; null without a digit.
const char* PastNumber(const char* text) {
  if (!text) return nullptr;
  if (*text == '+' || *text == '-') ++text;
  if (!IsDigit(*text)) return nullptr;
  while (IsDigit(*text)) ++text;
  return text;
}

}  // namespace

bool IsWholeNumber(const char* text) {
  const char* end = PastNumber(text);
  return end && *end == '\0';
}

bool IsNumberWithTail(const char* text) {
  const char* end = PastNumber(text);
  return end && *end != '\0';
}

bool ParseHandle(const char* text, const char* end, int* value) {
  if (text == end) return false;
  int64_t v = 0;
  for (const char* p = text; p != end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checked after each digit, so the int64 never overflows; signs are refused.
    if (v > INT_MAX) return false;
  }
  *value = static_cast<int>(v);
  return true;
}

}  // namespace lumbra

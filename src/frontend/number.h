#pragma once
#include <cstdint>

namespace lumbra {

// The decimal value at the start of text: an optional sign and digits, 0
// when there are none. Values beyond 32 bits saturate instead of wrapping.
int32_t DecimalValue(const char* text);

// Whether text is a whole decimal number: an optional sign, digits and
// nothing after them.
bool IsWholeNumber(const char* text);

// Whether text begins as a number (an optional sign and a digit) and goes on
// with something else ("4x", "2-5"): a number the words cannot mean, which
// is refused rather than read as its first digits.
bool IsNumberWithTail(const char* text);

// Parses a whole word as a non-negative decimal number; false when it is
// empty, has other characters or is too large.
bool ParseHandle(const char* text, const char* end, int* value);

}  // namespace lumbra

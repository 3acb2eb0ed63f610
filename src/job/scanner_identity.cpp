/*
 * Keeps the scanner's vendor, product and revision from an INQUIRY answer in one file-local
 * record. Each field is made printable and has its trailing blanks trimmed.
 */
#include "job/scanner_identity.h"

#include <cstring>

namespace lumbra {

namespace {

ScannerIdentity identity;

// The printable text of a blank-padded field.
void Field(const uint8_t* bytes, size_t n, char* out) {
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(bytes[i]);
    // Unprintable bytes become blanks, so trailing ones are trimmed too. out needs n + 1 bytes,
    // which the field sizes 9, 17 and 5 give.
    out[k++] = (c >= 0x20 && c < 0x7F) ? c : ' ';
  }
  while (k > 0 && out[k - 1] == ' ') --k;
  out[k] = '\0';
}

}  // namespace

const ScannerIdentity& KnownScanner() { return identity; }

void NoteInquiry(const uint8_t* inquiry) {
  Field(inquiry + 8, 8, identity.vendor);
  Field(inquiry + 16, 16, identity.product);
  Field(inquiry + 32, 4, identity.revision);
}

void ForgetScanner() { identity = ScannerIdentity{}; }

}  // namespace lumbra

// Who the scanner says it is: vendor, product and revision from its INQUIRY
// answer, kept from the begin of job for the pictures' Make and Model.
#pragma once
#include <cstdint>

namespace lumbra {

struct ScannerIdentity {
  char vendor[9] = "";    // bytes 8-15 without the padding blanks
  char product[17] = "";  // bytes 16-31
  char revision[5] = "";  // bytes 32-35
};

// Empty fields until an INQUIRY answer was noted.
const ScannerIdentity& KnownScanner();
// Takes the 36-byte standard INQUIRY answer.
void NoteInquiry(const uint8_t* inquiry);
void ForgetScanner();

}  // namespace lumbra

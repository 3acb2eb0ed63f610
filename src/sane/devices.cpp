// The device list: the scanner the begin of job would find, named by its
// INQUIRY answer.
#include <cstring>

#include "commands/commands.h"
#include "job/boj.h"
#include "sane/backend.h"
#include "sane/devices.h"

namespace lumbra::sane {

namespace {

char vendor[9];
char model[17];
SANE_Device entry = {kDeviceName, vendor, model, "film scanner"};
const SANE_Device* list[2];

// Bytes 8-15 and 16-31 of the answer, without the padding blanks.
void Field(const uint8_t* bytes, size_t n, char* out) {
  std::memcpy(out, bytes, n);
  out[n] = '\0';
  for (size_t i = n; i > 0 && (out[i - 1] == ' ' || out[i - 1] == '\0'); --i) out[i - 1] = '\0';
}

void Fill(const uint8_t* inquiry) {
  Field(inquiry + 8, 8, vendor);
  Field(inquiry + 16, 16, model);
}

}  // namespace

const SANE_Device** ListDevices() {
  list[0] = list[1] = nullptr;
  // While the scanner is open its transport is in use: it is the entry its
  // opening found. Otherwise the search runs afresh, so that a scanner
  // plugged in since is found.
  if (!device.open) {
    uint8_t inquiry[36] = {};
    if (ProbeScanner(inquiry) != 0) return list;
    Fill(inquiry);
  }
  list[0] = &entry;
  return list;
}

void NoteOpenedDevice() {
  uint8_t inquiry[36] = {};
  if (Inquiry(inquiry) == 0) Fill(inquiry);
}

}  // namespace lumbra::sane

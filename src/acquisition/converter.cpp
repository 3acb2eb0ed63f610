#include "acquisition/converter.h"

#include <cerrno>

#include "job/globals.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/text_field.h"
#include "platform/process.h"

namespace lumbra {

namespace {

const char* OutTableWord() {
  const uint8_t* table = OutTable();
  if (table == g.out8) return "out8";
  if (table == g.out8i) return "out8i";
  return "";
}

}  // namespace

int RunConverter(const char* output_pattern, const char* raw_file) {
  // Each field of the command line is its own argument, the empty table word
  // included: the converter finds every value at a fixed position, and names
  // with blanks in them stay whole.
  // The pattern may come from a name field without a terminator.
  char pattern[kNameSize];
  CopyField(pattern, sizeof pattern, output_pattern);
  const char* const argv[] = {"Brimvex.exe", pattern,
                              raw_file ? raw_file : "", OutTableWord(), "purge", nullptr};
  if (platform::ProcessStartDetached(argv) != 0) Message("CreateProcess failed (err = %d)", errno);
  return CheckAbort();
}

}  // namespace lumbra

#include "output/converter.h"

#include <cerrno>

#include "job/globals.h"
#include "job/output_settings.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/text_field.h"
#include "platform/process.h"

namespace lumbra {

namespace {

constexpr const char* kConverter = "Brimvex.exe";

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
  // Under zip the converter is asked for a compressed picture by one more
  // word after the specified ones (lumbra-convert takes it); without it the
  // line is as it always was.
  const char* const argv[] = {kConverter, pattern, raw_file ? raw_file : "", OutTableWord(), "purge",
                              Output().zip ? "zip" : nullptr, nullptr};
  if (platform::ProcessStartDetached(argv) != 0) {
    const int error = errno;
    Message("CreateProcess failed (err = %d)", error);
    FailureNotice("cannot start the converter %s through PATH: %s (lumbra-convert under that "
                  "name does the job); the raw file %s is kept",
                  kConverter, ErrorText(error), raw_file ? raw_file : "");
  }
  return CheckAbort();
}

}  // namespace lumbra

#include "convert/convert.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "acquisition/scan_buffer.h"
#include "convert/raw_input.h"
#include "job/globals.h"
#include "job/output_settings.h"
#include "messages/messages.h"
#include "output/output_names.h"
#include "output/tiff_writer.h"

namespace lumbra {

namespace {

void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Fail(const char* format, ...) {
  std::fputs("lumbra-convert: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// Signals that would end the program in the middle of the picture or between
// picture and purge are held until both are done: the picture is not given
// up half-way, and the raw file must not go without its picture.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_;
};

// The file a pattern without a counter names, or empty for a counted one.
std::string FixedName(const std::string& pattern) {
  char name[kNameSize];
  return NextFreeName(name, pattern.c_str()) == 0 ? std::string() : std::string(name);
}

int Convert(const ConvertArgs& args) {
  const char* raw = args.raw_file.c_str();
  std::string error, note;
  if (LoadRawFile(raw, args.incomplete, &g.scan_record, &error, &note) != 0) {
    Fail("%s: %s", raw, error.c_str());
    return kConvertFailed;
  }
  if (!note.empty()) Fail("%s: %s", raw, note.c_str());

  // A fixed name is replaced by the writer; it must not be the raw file.
  const std::string fixed = FixedName(args.pattern);
  std::error_code ec;
  if (!fixed.empty() && std::filesystem::equivalent(fixed, args.raw_file, ec)) {
    Fail("%s: the picture would replace the raw file it is made from", raw);
    return kConvertFailed;
  }

  HoldSignals hold;
  // The writer puts the picture on the disk before it gets its name, and
  // leaves nothing when it fails.
  char name[kNameSize] = "";
  const ScanRecord& r = g.scan_record;
  // The settings of the scan are not in the raw file; what it says is.
  const std::string description = std::string(r.lpi == 160 ? "Thumbnail" : "Frame") + " at " +
                                  std::to_string(r.lpi) + " lpi, converted by lumbra-convert from " +
                                  args.raw_file;
  PictureNotes notes;
  notes.description = description.c_str();
  if (WriteScanTiff(args.pattern.c_str(), &g.scan_record, r.lpi, name, &notes) != 0) {
    Fail("%s: no picture written; the raw file is kept", raw);
    return kConvertFailed;
  }
  if (args.purge) {
    if (std::remove(raw) != 0) {
      Fail("%s: the picture %s is written, but the raw file cannot be deleted: %s", raw, name,
           std::strerror(errno));
      return kConvertFailed;
    }
    Message("** Raw file %s deleted\r\n", raw);
  }
  return kConvertDone;
}

}  // namespace

int ConvertRawFile(const ConvertArgs& args) {
  // The program's settings as after the begin of job: first_sample, the
  // output tables and no export (the writer would hand over to it).
  SetDefaults(65536, -1);
  g.out_table = args.out_table;
  SetZip(args.zip);
  // No keys are read: interruption comes as a signal (see HoldSignals).
  console_input = -1;
  // The in-place progress lines only help on a terminal.
  g.show_progress = isatty(output_handle) ? 1 : 0;
  int result = Convert(args);
  FreeScanBuffer(&g.scan_record);
  return result;
}

}  // namespace lumbra

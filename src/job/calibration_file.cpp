// Writing and reading the calibration file. The writer produces fixed
// columns; the reader matches line starts against keys and reads numbers as
// "%d" fields would, and it is written for files that are not what they
// claim: nothing outside the correction table is ever touched, and a file
// that is binary or far too large changes nothing at all.
#include "job/calibration_file.h"

#include <strings.h>

#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "job/calibrated.h"
#include "job/globals.h"
#include "job/infrared_tuning.h"
#include "lumbra.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "platform/file.h"
#include "platform/owned_fd.h"
#include "platform/staged_file.h"

namespace lumbra {
namespace {

// The three table entries of pixel p start at entry k; -1 for a negative
// pixel number (it would reach into the margin, which the file never holds)
// and when the three do not all lie inside the table (a pixel number too
// large, or a first_sample that a host moved).
int64_t PixelEntry(int64_t p) {
  const int64_t k = static_cast<int64_t>(g.first_sample) + 3 * p;
  return p >= 0 && k >= 0 && k + 2 < kPixelCalEntries ? k : -1;
}

// ---- reading ------------------------------------------------------------

constexpr int kLineMax = 255;     // longer lines are read in pieces
constexpr int kReportedLines = 5; // bad lines named one by one

// Ranges a value must lie in to be taken: what the scanner and the scan
// path can carry, with room beyond anything a tuning produces. A value
// outside is treated like a field that does not parse.
struct Range {
  int32_t lo, hi;
};
constexpr Range kShutterRange{0, 65535};      // 16 bits are sent
constexpr Range kGainRange{0, 63};            // the scanner's gain codes
constexpr Range kOffsetRange{-255, 255};      // analogue offsets
constexpr Range kBoostRange{0, 65535};        // 256 = x1.0
constexpr Range kSpeedRange{1, 255};          // the low byte is sent
constexpr Range kPixelOffsetRange{-65535, 65535};
constexpr Range kMultiplierRange{0, 131072};  // 16384 = x1.0; tuning stays below 100008
constexpr Range kLevelRange{1, 65535};        // a corrected 16-bit mean

enum class Parse { kOk, kMalformed, kOutOfRange };

// The infrared tuning's three lines, one bit each.
constexpr int kInfraredLines = 7;

// The exposure lines every dump writes, one bit each (Shutter, Gain, Offset,
// Boost, Speed, NegMode).
constexpr int kExposureLines = 0x3F;

// One "%d" field: leading white space, an optional sign, at least one digit.
// A number that does not fit 32 bits counts as malformed.
Parse ScanInt(const char*& s, Range range, int32_t* out) {
  const char* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return Parse::kMalformed;
  int64_t v = 0;
  bool overflow = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > INT64_C(0x80000000)) {
      overflow = true;
      v = INT64_C(0x80000000);
    }
  }
  if (negative) v = -v;
  if (overflow || v > INT32_MAX || v < INT32_MIN) return Parse::kMalformed;
  s = p;
  if (v < range.lo || v > range.hi) return Parse::kOutOfRange;
  *out = static_cast<int32_t>(v);
  return Parse::kOk;
}

// Everything a load may change, filled from Globals first so that a file
// that is refused part-way leaves Globals as it was.
struct Staged {
  int32_t shutter[3], gain[3], offset[3], boost[3];
  int32_t speed, neg_mode;
  PixelCal pixel_cal[kPixelCalEntries];
  // The infrared tuning counts only when all three of its lines were read.
  InfraredTuning infrared;
  int infrared_lines;
};

class Loader {
 public:
  explicit Loader(Staged* staged) : s_(staged) {
    std::memcpy(s_->shutter, g.shutter, sizeof g.shutter);
    std::memcpy(s_->gain, g.gain, sizeof g.gain);
    std::memcpy(s_->offset, g.offset, sizeof g.offset);
    std::memcpy(s_->boost, g.boost, sizeof g.boost);
    s_->speed = g.speed;
    s_->neg_mode = g.neg_mode;
    std::memcpy(s_->pixel_cal, g.pixel_cal, sizeof g.pixel_cal);
    s_->infrared = InfraredTuning{};
    s_->infrared_lines = 0;
  }

  // Feeds bytes of the file; false once the file is refused.
  bool Feed(const uint8_t* data, long n) {
    for (long i = 0; i < n; ++i) {
      const uint8_t b = data[i];
      if (++bytes_ > kCalFileLimit) return Refuse("is too large for a calibration file");
      // Text files carry no NUL and no control bytes beyond white space.
      if (b == 0 || b == 0x7F || (b < 0x20 && !(b >= '\t' && b <= '\r')))
        return Refuse("is not a calibration file (binary data)");
      // Line ends are CR LF or LF; a lone CR is an ordinary byte.
      if (cr_pending_) {
        cr_pending_ = false;
        if (b != '\n') Put('\r');
      }
      if (b == '\r') {
        cr_pending_ = true;
        continue;
      }
      Put(static_cast<char>(b));
    }
    return true;
  }

  void Finish() {
    if (cr_pending_) Put('\r');
    cr_pending_ = false;
    // Every line a dump writes ends with a line end: a last one without is
    // a file cut short, even where what is left of it parses.
    unended_ = len_ > 0;
    if (len_ > 0) EndLine();
  }

  void Commit() const {
    std::memcpy(g.shutter, s_->shutter, sizeof g.shutter);
    std::memcpy(g.gain, s_->gain, sizeof g.gain);
    std::memcpy(g.offset, s_->offset, sizeof g.offset);
    std::memcpy(g.boost, s_->boost, sizeof g.boost);
    g.speed = s_->speed;
    g.neg_mode = s_->neg_mode;
    std::memcpy(g.pixel_cal, s_->pixel_cal, sizeof g.pixel_cal);
    // A file without an infrared tuning leaves none: the one in force was
    // made on another calibration.
    InfraredTuning infrared = s_->infrared;
    infrared.valid = s_->infrared_lines == kInfraredLines;
    if (infrared.valid)
      SetInfraredTuning(infrared);
    else
      ForgetInfraredTuning();
  }

  // Whether there was anything to report.
  bool Report(const char* path) const {
    if (refusal_) {
      Message("%s %s\r\n", path, refusal_);
      return true;
    }
    for (int i = 0; i < bad_ && i < kReportedLines; ++i)
      Message("%s line %d: %s\r\n", path, bad_line_[i], bad_reason_[i]);
    if (bad_ > kReportedLines) Message("%s: %d bad lines in all\r\n", path, bad_);
    if (found_ == 0) Message("%s: no calibration found\r\n", path);
    return bad_ > 0 || found_ == 0;
  }

  bool refused() const { return refusal_ != nullptr; }

  // Whether the file held every line a dump writes: the exposure settings
  // and each pixel of the table (those whose entries lie in it). Says what
  // is missing when not.
  bool Whole(const char* path) const {
    int expected = 0;
    for (int p = 0; p < kCalPixels; ++p) expected += PixelEntry(p) >= 0;
    const int pixels = static_cast<int>(pixels_.count());
    const bool exposure = (exposure_lines_ & kExposureLines) == kExposureLines;
    if (exposure && pixels == expected && !unended_) return true;
    if (!exposure) Message("%s: exposure settings missing\r\n", path);
    if (pixels != expected) Message("%s: %d of %d pixel lines\r\n", path, pixels, expected);
    if (unended_) Message("%s: the last line has no end: the file was cut short\r\n", path);
    return false;
  }

 private:
  // Pieces of a line as a 256-byte line read gives them: a newline ends a
  // piece, and so do 255 bytes.
  void Put(char c) {
    line_[len_++] = c;
    if (c == '\n' || len_ == kLineMax) EndLine();
  }

  void EndLine() {
    line_[len_] = '\0';
    ++line_number_;
    Apply(line_);
    len_ = 0;
  }

  bool Refuse(const char* why) {
    refusal_ = why;
    return false;
  }

  void Bad(const char* reason) {
    if (bad_ < kReportedLines) {
      bad_line_[bad_] = line_number_;
      bad_reason_[bad_] = reason;
    }
    ++bad_;
  }

  // Reads count fields into targets until one does not parse or is out of
  // range; the targets of the fields not read keep their values.
  void Fields(const char* s, int count, int32_t* const* targets, const Range* ranges) {
    for (int i = 0; i < count; ++i) {
      int32_t v;
      Parse r = ScanInt(s, ranges[i], &v);
      if (r != Parse::kOk) {
        Bad(r == Parse::kOutOfRange ? "value out of range" : "number missing or malformed");
        return;
      }
      *targets[i] = v;
    }
  }

  void Triple(const char* s, int32_t* values, Range range) {
    int32_t* targets[3] = {&values[0], &values[1], &values[2]};
    const Range ranges[3] = {range, range, range};
    Fields(s, 3, targets, ranges);
  }

  // A line of the infrared tuning, counted once it has been read whole.
  void InfraredLine(const char* s, int count, int32_t* values, Range range, int bit) {
    ++found_;
    const int bad = bad_;
    int32_t* targets[3] = {&values[0], &values[1], &values[2]};
    const Range ranges[3] = {range, range, range};
    Fields(s, count, targets, ranges);
    if (bad_ == bad) s_->infrared_lines |= bit;
  }

  // An exposure line counts towards a whole file once it has been read whole.
  template <typename Read>
  void Exposure(int bit, Read read) {
    ++found_;
    const int bad = bad_;
    read();
    if (bad_ == bad) exposure_lines_ |= bit;
  }

  void Apply(const char* line) {
    if (strncasecmp(line, "Shutter ", 8) == 0) {
      Exposure(1, [&] { Triple(line + 8, s_->shutter, kShutterRange); });
    } else if (strncasecmp(line, "Gain    ", 8) == 0) {
      Exposure(2, [&] { Triple(line + 8, s_->gain, kGainRange); });
    } else if (strncasecmp(line, "Offset  ", 8) == 0) {
      Exposure(4, [&] { Triple(line + 8, s_->offset, kOffsetRange); });
    } else if (strncasecmp(line, "Boost   ", 8) == 0) {
      Exposure(8, [&] { Triple(line + 8, s_->boost, kBoostRange); });
    } else if (strncasecmp(line, "Speed ", 6) == 0) {
      Exposure(16, [&] {
        int32_t* target = &s_->speed;
        Fields(line + 6, 1, &target, &kSpeedRange);
      });
    } else if (strncasecmp(line, "NegMode ", 8) == 0) {
      Exposure(32, [&] { s_->neg_mode = strncasecmp(line + 8, "TRUE", 4) == 0 ? 1 : 0; });
    } else if (strncasecmp(line, "Pixel ", 6) == 0) {
      ++found_;
      ApplyPixel(line);
    } else if (strncasecmp(line, "IrShutter ", 10) == 0) {
      InfraredLine(line + 10, 3, s_->infrared.shutter, kShutterRange, 1);
    } else if (strncasecmp(line, "IrLevel ", 8) == 0) {
      InfraredLine(line + 8, 3, s_->infrared.level, kLevelRange, 2);
    } else if (strncasecmp(line, "IrSpeed ", 8) == 0) {
      InfraredLine(line + 8, 1, &s_->infrared.speed, kSpeedRange, 4);
    }
  }

  void ApplyPixel(const char* line) {
    const char* s = line + 6;
    int32_t p;
    if (ScanInt(s, Range{INT32_MIN, INT32_MAX}, &p) != Parse::kOk) {
      Bad("number missing or malformed");
      return;
    }
    const int64_t k = PixelEntry(p);
    if (k < 0) {
      Bad("pixel number outside the table");
      return;
    }
    // The values start at a fixed column, whatever the number looked like.
    constexpr size_t kValueColumn = 11;
    if (std::strlen(line) < kValueColumn) {
      Bad("number missing or malformed");
      return;
    }
    PixelCal* e = &s_->pixel_cal[k];
    int32_t* targets[6] = {&e[0].offset,     &e[1].offset,     &e[2].offset,
                           &e[0].multiplier, &e[1].multiplier, &e[2].multiplier};
    const Range ranges[6] = {kPixelOffsetRange, kPixelOffsetRange, kPixelOffsetRange,
                             kMultiplierRange,  kMultiplierRange,  kMultiplierRange};
    const int bad = bad_;
    Fields(line + kValueColumn, 6, targets, ranges);
    if (bad_ == bad && p < kCalPixels) pixels_.set(static_cast<size_t>(p));
  }

  Staged* s_;
  char line_[kLineMax + 1];
  int len_ = 0;
  bool cr_pending_ = false;
  long bytes_ = 0;
  int line_number_ = 0;
  int found_ = 0;
  int bad_ = 0;
  int bad_line_[kReportedLines] = {};
  const char* bad_reason_[kReportedLines] = {};
  const char* refusal_ = nullptr;
  int exposure_lines_ = 0;
  std::bitset<kCalPixels> pixels_;
  bool unended_ = false;
};

// The staging copy is as large as the table; one instance serves every load
// (the operations are not re-entrant anyway).
Staged staged;

// ---- writing ------------------------------------------------------------

bool WriteHeader(std::FILE* f) {
  return std::fprintf(f,
                      "        Calibration details\r\n"
                      "    Format is critical; do not change\r\n"
                      "Shutter %4d %4d %4d\r\n"
                      "Gain    %4d %4d %4d\r\n"
                      "Offset  %4d %4d %4d\r\n"
                      "Boost   %4d %4d %4d\r\n"
                      "Speed   %4d\r\n"
                      "NegMode %s\r\n",
                      g.shutter[0], g.shutter[1], g.shutter[2], g.gain[0], g.gain[1], g.gain[2],
                      g.offset[0], g.offset[1], g.offset[2], g.boost[0], g.boost[1], g.boost[2],
                      g.speed, g.neg_mode ? "TRUE" : "FALSE") >= 0;
}

bool WriteTableHead(std::FILE* f) {
  return std::fputs("        Pixels numbered from bottom to top\r\n"
                    "                   Offset         Multiplier\r\n"
                    "               R     G     B     R     G     B\r\n",
                    f) >= 0;
}

// Only a file made with an infrared tuning in force has these lines; they
// follow the exposure settings, before the table.
bool WriteInfrared(std::FILE* f) {
  const InfraredTuning& t = CurrentInfraredTuning();
  if (!t.valid) return true;
  return std::fprintf(f,
                      "IrShutter %4d %4d %4d\r\n"
                      "IrLevel   %5d %5d %5d\r\n"
                      "IrSpeed   %4d\r\n",
                      t.shutter[0], t.shutter[1], t.shutter[2], t.level[0], t.level[1],
                      t.level[2], t.speed) >= 0;
}

}  // namespace
}  // namespace lumbra

using namespace lumbra;

extern "C" LUMBRA_EXPORT int lumk_DumpCalInfo(const char* path) {
  if (path == nullptr) path = "";
  // The file it replaces stays until the new one is whole: a failed or
  // interrupted dump never leaves half a calibration to load.
  platform::StagedFile file;
  std::FILE* f = file.Open(path, platform::StagedFile::Hold::kReplace);
  if (f == nullptr) {
    const int error = errno;
    Message("%s  open failed\r\n", path);
    FileFailure("create", "the calibration file", path, error);
    return -1;
  }
  bool ok = WriteHeader(f) && WriteInfrared(f) && WriteTableHead(f);
  // Pixels whose entries lie outside the table (a first_sample other than
  // 120 can push them there) are left out rather than read past its end.
  for (int p = 0; ok && p < kCalPixels; ++p) {
    const int64_t k = PixelEntry(p);
    if (k < 0) continue;
    const PixelCal* e = &g.pixel_cal[k];
    ok = std::fprintf(f, "Pixel %4d, %5d %5d %5d  %5d %5d %5d\r\n", p, e[0].offset, e[1].offset,
                      e[2].offset, e[0].multiplier, e[1].multiplier, e[2].multiplier) >= 0;
  }
  int error = ok ? 0 : errno;  // the first failure's reason
  // A full disk shows up at the latest when the buffer is flushed.
  if (ok && file.Commit() != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    file.Discard();
    Message("%s  write failed\r\n", path);
    FileWriteFailure("the calibration file", path, error);
    return -1;
  }
  Notice("calibration written to %s", platform::FullPath(path).c_str());
  return 0;
}

extern "C" LUMBRA_EXPORT int lumk_LoadCalInfo(const char* path) {
  return LoadCalibrationFile(path, CalibrationCheck::kLenient);
}

int lumbra::LoadCalibrationFile(const char* path, CalibrationCheck check) {
  if (path == nullptr) path = "";
  const platform::OwnedFd fd(platform::FileOpenRead(path));
  if (!fd) {
    const int error = errno;
    Message("%s  open failed\r\n", path);
    FileFailure("open", "the calibration file", path, error);
    return -1;
  }
  Loader loader(&staged);
  uint8_t chunk[16384];
  bool read_failed = false;
  int error = 0;
  for (;;) {
    const long n = platform::FileRead(fd.Get(), chunk, sizeof chunk);
    if (n < 0) {
      read_failed = true;
      error = errno;
    }
    if (n <= 0 || !loader.Feed(chunk, n)) break;
  }
  if (read_failed) {
    Message("%s  read failed\r\n", path);
    FileFailure("read", "the calibration file", path, error);
    return -1;
  }
  if (loader.refused()) {
    loader.Report(path);
    NoteFailure();
    return -1;
  }
  loader.Finish();
  if (check == CalibrationCheck::kWhole) {
    // Reported in full before the verdict: every bad line, then what is
    // missing.
    const bool bad = loader.Report(path);
    if (!loader.Whole(path) || bad) {
      NoteFailure();
      return -1;
    }
  }
  loader.Commit();
  NoteCalibrated();
  // A file that loaded nothing, or not all it holds, is not the calibration
  // the run asked for; its lines on standard output say what was wrong.
  if (check == CalibrationCheck::kLenient && loader.Report(path)) NoteFailure();
  return 0;
}

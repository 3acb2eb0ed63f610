/*
 * Turns the infrared pass of a scan buffer into a 16-bit grey picture, each sample the rounded
 * mean of three colour samples, turned a quarter through QuarterTurn in bands of 32 rows. GreyTurn
 * and EachGreyRow feed two paths. InfraredFile writes the picture to a temporary file in the
 * target folder, can cut it by writing a fresh temporary, and finally renames it after its colour
 * picture; while a temporary name is held, the destructor removes that file. HoldInfrared and
 * CutHeldInfrared keep the picture instead in one process-wide GreyPicture.
 */
#include "output/infrared_picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "acquisition/line_shift.h"
#include "job/output_settings.h"
#include "messages/keys.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "messages/stop_report.h"
#include "messages/text_field.h"
#include "output/quarter_turn.h"
#include "output/tiff_file.h"
#include "platform/file.h"

namespace lumbra {

namespace {

// Picture rows turned at a time.
constexpr int kBandRows = 32;
// Names tried for the temporary file and for the pair.
constexpr int kTries = 1000;

// A new file of a name not taken in folder, created here; its name in name.
std::FILE* CreateTemporary(const char* folder, char* name) {
  // Names ".lumbra-ir-0.tif" up to ".lumbra-ir-999.tif" are tried; mode "x" makes fopen fail with
  // EEXIST on a taken name, so no file is overwritten, and any other failure ends the search at
  // once.
  for (int n = 0; n < kTries; ++n) {
    const int len = std::snprintf(name, kNameSize, "%s/.lumbra-ir-%d.tif", folder, n);
    // A name cut to fit could be some other file, so the search stops instead.
    if (len < 0 || len >= kNameSize) break;
    std::FILE* f = std::fopen(name, "w+bx");
    if (f || errno != EEXIST) return f;
  }
  // When the loop stops on a name that does not fit, errno may still be 0; EEXIST gives the caller
  // a reason to report.
  if (errno == 0) errno = EEXIST;
  return nullptr;
}

// An 8-bit sample times 257 spans the 16-bit range (255 gives 65535). Two bytes are copied out in
// native order, since p may be unaligned.
uint32_t Load(const uint8_t* p, int bytes) {
  if (bytes == 1) return *p * 257u;
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

// The extension goes only when the last dot follows the last slash, so "roll.v/scan" keeps its
// dot. "-Scan000.tif" with number 3 gives "-Scan000ir3.tif".
int InfraredName(const char* picture, int number, char* out) {
  std::string name(picture, strnlen(picture, kNameSize));
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  char suffix[32] = "ir.tif";
  if (number > 1) std::snprintf(suffix, sizeof suffix, "ir%d.tif", number);
  name += suffix;
  // A name of kNameSize characters leaves no room for the terminator.
  if (name.size() >= kNameSize) {
    out[0] = '\0';
    return -1;
  }
  CopyField(out, kNameSize, name.c_str());
  return 0;
}

InfraredFile::~InfraredFile() {
  // A temporary name still held means Name never gave the file its name.
  if (!written()) return;
  std::remove(temporary_);
  StopReportFile("the infrared picture removed");
}

namespace {

// The quarter turn of the infrared pass in record and the picture's height;
// false when the record holds no picture.
bool GreyTurn(const ScanRecord& record, const uint8_t* buffer, int first_sample, QuarterTurn* q,
              int* height) {
  // Bytes per sample, rounded up from the bits: 12 bits give 2.
  const int bytes = (record.bits_per_sample + 7) / 8;
  const int cols = bytes > 0 ? static_cast<int>(record.bytes_per_scanline / (3 * bytes)) : 0;
  // Registered during the read, or still to be registered here.
  const int shift = record.line_shift == 0 ? LineShift(record.lpi) : 0;
  // The shift lines lost at each end of the read are not part of the picture.
  const int rows = static_cast<int>(record.num_scanlines) - 2 * shift;
  *height = cols - first_sample / 3;
  // The reference samples at the start of each line are dropped: 1000 pixels per line with
  // first_sample 30 give a height of 990. Buffer lines become picture columns, so the picture is
  // q.rows wide.
  if (!buffer || rows <= 0 || *height <= 0 || *height > cols || (bytes != 1 && bytes != 2)) return false;
  *q = QuarterTurn{buffer, cols, rows, shift, record.reverse != 0, bytes, nullptr};
  return true;
}

// Hands the picture's rows, each the mean of the three colours, to row(r,
// grey) in order until it returns false; the progress follows. False when
// the memory for a band could not be had or row refused one.
template <class Row>
bool EachGreyRow(const QuarterTurn& q, int height, Row row) {
  // One band of up to kBandRows turned RGB rows, and one grey row that is reused for every row
  // handed on.
  const size_t rgb_bytes = TurnRowBytes(q);
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[rgb_bytes * kBandRows]);
  std::unique_ptr<uint16_t[]> grey(new (std::nothrow) uint16_t[q.rows]);
  if (!rgb || !grey) return false;
  const int bytes = q.in_bytes;
  for (int r0 = 0; r0 < height; r0 += kBandRows) {
    const int n = std::min(kBandRows, height - r0);
    TurnRows(q, r0, n, rgb.get(), rgb_bytes);
    for (int j = 0; j < n; ++j) {
      const uint8_t* in = rgb.get() + j * rgb_bytes;
      for (int k = 0; k < q.rows; ++k) {
        const uint32_t sum = Load(in + (3 * k) * bytes, bytes) + Load(in + (3 * k + 1) * bytes, bytes) +
                             Load(in + (3 * k + 2) * bytes, bytes);
        // Adding 1 before dividing rounds to nearest: 1+1+2 gives 1, 2+2+1 gives 2. At most 3 ×
        // 65535 summed, so the mean fits 16 bits.
        grey[k] = static_cast<uint16_t>((sum + 1) / 3);
      }
      if (!row(r0 + j, grey.get())) return false;
    }
    // Progress after each band, in percent, computed in 64 bits so the product cannot overflow.
    ProgressValue(static_cast<int>((r0 + n) * 100LL / height));
    if (CheckAbort()) return false;
  }
  return true;
}

// One held picture per process, replaced by each HoldInfrared.
GreyPicture held;

}  // namespace

int InfraredFile::Write(const ScanRecord& record, const uint8_t* buffer, int first_sample,
                        const char* folder, const char* description) {
  QuarterTurn q;
  int height = 0;
  if (!GreyTurn(record, buffer, first_sample, &q, &height)) {
    FailureNotice("the infrared pass holds no picture");
    return -1;
  }
  char name[kNameSize] = "";
  std::FILE* f = CreateTemporary(folder, name);
  // errno is saved before TiffOutputOpen can change it.
  int error = errno;
  TiffOutput out;
  if (f && TiffOutputOpen(&out, f, name) != 0) {
    error = errno;
    // A file whose TIFF output could not be opened is removed at once.
    std::remove(name);
    f = nullptr;
  }
  if (!f) {
    FileFailure("create", "the infrared picture in", folder, error);
    return -1;
  }
  // Recorded only once the file exists, so written() and the destructor see it.
  CopyField(temporary_, kNameSize, name);
  PictureTags tags;
  // 4000 stands in when the record gives no lpi.
  tags.x_resolution = tags.y_resolution = record.lpi ? record.lpi : 4000;
  tags.encoding = PictureEncoding::kGreyLinear;
  if (description) tags.description = description;
  TiffSetFields(&out, static_cast<uint32_t>(q.rows), static_cast<uint32_t>(height), 16, 1, tags,
                Output().zip);
  const size_t row_bytes = static_cast<size_t>(q.rows) * 2;
  bool whole = EachGreyRow(q, height, [&](int r, uint16_t* grey) {
    return TiffWriteRow(&out, static_cast<uint32_t>(r), reinterpret_cast<uint8_t*>(grey), row_bytes) == 0 &&
           !out.failed;
  });
  // An incomplete picture with no abort and no writer error is taken as a band allocation that
  // failed.
  if (!whole && !CheckAbort() && out.error == 0) out.error = ENOMEM;
  bool closed = TiffOutputClose(&out);
  // The stream is ours to close: its descriptor would stay open otherwise.
  TiffOutputDiscard(&out);
  // A failing fclose counts only when the close succeeded, so the first error is kept.
  if (std::fclose(f) != 0 && closed) {
    out.error = errno;
    closed = false;
  }
  // After a failure no temporary is held, and written() turns false. An abort is not reported as a
  // write failure.
  if (!closed || !whole) {
    if (!CheckAbort()) FileWriteFailure("the infrared picture", temporary_, out.error);
    std::remove(temporary_);
    temporary_[0] = '\0';
    StopReportFile("the infrared picture not written");
    return -1;
  }
  return 0;
}

GreyPicture& HeldInfrared() { return held; }

int HoldInfrared(const ScanRecord& record, const uint8_t* buffer, int first_sample) {
  // Cleared first, so any failure leaves nothing held.
  held = GreyPicture{};
  QuarterTurn q;
  int height = 0;
  if (!GreyTurn(record, buffer, first_sample, &q, &height)) return -1;
  const size_t width = static_cast<size_t>(q.rows);
  std::unique_ptr<uint16_t[]> samples(new (std::nothrow) uint16_t[width * static_cast<size_t>(height)]);
  if (!samples) return -1;
  uint16_t* to = samples.get();
  if (!EachGreyRow(q, height, [&](int r, uint16_t* grey) {
        // Row r lands at r × width, matching the file's layout.
        std::copy_n(grey, width, to + width * static_cast<size_t>(r));
        return true;
      }))
    return -1;
  held.width = q.rows;
  held.height = height;
  held.samples = std::move(samples);
  return 0;
}

void CutHeldInfrared(int x0, int x1, int y0, int y1) {
  if (!held.samples || x0 < 0 || y0 < 0 || x1 > held.width || y1 > held.height || x1 <= x0 || y1 <= y0)
    return;
  const size_t width = static_cast<size_t>(x1 - x0);
  // Row after row towards the front: no row is overwritten before it moves.
  for (int y = y0; y < y1; ++y)
    std::copy_n(held.samples.get() + static_cast<size_t>(y) * held.width + x0, width,
                held.samples.get() + static_cast<size_t>(y - y0) * width);
  // The array keeps its size; only width and height shrink.
  held.width = x1 - x0;
  held.height = y1 - y0;
}

int InfraredFile::Cut(int x0, int x1, int y0, int y1) {
  if (!written()) return -1;
  // The picture is read back row by row and written anew beside it.
  TIFF* in = TIFFOpen(temporary_, "r");
  uint32_t width = 0, height = 0;
  if (in) {
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
  }
  const std::string folder = platform::FolderOf(temporary_);
  char name[kNameSize] = "";
  // Reported when the file cannot be read or the cut does not lie within it.
  int error = EINVAL;
  bool ok = in && x0 >= 0 && y0 >= 0 && x1 > x0 && y1 > y0 && static_cast<uint32_t>(x1) <= width &&
            static_cast<uint32_t>(y1) <= height;
  std::FILE* f = ok ? CreateTemporary(folder.c_str(), name) : nullptr;
  if (ok && !f) error = errno;
  TiffOutput out;
  if (f && TiffOutputOpen(&out, f, name) != 0) {
    error = errno;
    f = nullptr;
  }
  ok = ok && f;
  // Each scanline is read whole, so the buffer spans the full source width and the cut starts at
  // offset x0.
  std::unique_ptr<uint16_t[]> row(ok ? new (std::nothrow) uint16_t[width] : nullptr);
  if (ok && !row) {
    error = ENOMEM;
    ok = false;
  }
  if (ok) {
    // The cut picture keeps what the whole one said of itself.
    PictureTags tags;
    float resolution = 0;
    tags.x_resolution = tags.y_resolution =
        TIFFGetField(in, TIFFTAG_XRESOLUTION, &resolution) == 1 && resolution > 0 ? resolution : 4000;
    tags.encoding = PictureEncoding::kGreyLinear;
    char* description = nullptr;
    if (TIFFGetField(in, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description)
      tags.description = description;
    TiffSetFields(&out, static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0), 16, 1, tags,
                  Output().zip);
    for (int y = y0; y < y1 && ok; ++y) {
      // The first read or write failure ends the loop.
      ok = TIFFReadScanline(in, row.get(), static_cast<uint32_t>(y), 0) >= 0 &&
           TiffWriteRow(&out, static_cast<uint32_t>(y - y0), reinterpret_cast<uint8_t*>(row.get() + x0),
                        static_cast<size_t>(x1 - x0) * 2) == 0 &&
           !out.failed;
    }
    if (!ok && out.error) error = out.error;
    // The output is closed even after a failure.
    ok = TiffOutputClose(&out) && ok;
    if (!ok && out.error) error = out.error;
  }
  TiffOutputDiscard(&out);  // nothing more reaches the stream
  if (f && std::fclose(f) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (in) TIFFClose(in);
  // The old temporary goes in every case: after a failure the picture is given up.
  std::remove(temporary_);
  temporary_[0] = '\0';
  if (!ok) {
    // name is non-empty only when a new file was created.
    if (name[0]) std::remove(name);
    FileFailure("cut", "the infrared picture in", folder.c_str(), error);
    return -1;
  }
  // The cut file becomes the temporary that Name will rename.
  CopyField(temporary_, kNameSize, name);
  return 0;
}

int InfraredFile::Name(const char* picture, char* name) {
  name[0] = '\0';
  if (!written()) return -1;
  int error = EEXIST;
  // Number 1 gives "ir.tif", 2 gives "ir2.tif", and so on; only EEXIST leads on to the next
  // number.
  for (int n = 1; n <= kTries; ++n) {
    if (InfraredName(picture, n, name) != 0) {
      error = ENAMETOOLONG;
      break;
    }
    if (platform::FileRenameNew(temporary_, name) == 0) {
      temporary_[0] = '\0';
      Notice("infrared picture written to %s", platform::FullPath(name).c_str());
      StopReportFile("%s written", name);
      return 0;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  // The failure names the last name tried, or the picture when no name could be built.
  FileFailure("name", "the infrared picture", name[0] ? name : picture, error);
  name[0] = '\0';
  return -1;
}

}  // namespace lumbra

#include "output/output_space.h"

#include <cstdio>
#include <map>
#include <string>

#include "job/cleaner_settings.h"
#include "job/output_settings.h"
#include "messages/notices.h"
#include "messages/text_field.h"
#include "output/output_choice.h"
#include "output/tiff_file.h"
#include "platform/file.h"

namespace lumbra {

namespace {

// What a read of geometry delivers, the reference pixels counted apart.
struct ReadSize {
  uint64_t lines, pixels, reference;
  int bytes;  // per sample as read
};

ReadSize SizeOf(const Globals& s, const ReadGeometry& geo) {
  ReadSize r;
  r.lines = geo.lines;
  r.reference = static_cast<uint64_t>(s.first_sample > 0 ? s.first_sample : 0) / 3;
  r.pixels = geo.pixels + r.reference;
  r.bytes = s.in_bits == 8 ? 1 : 2;
  return r;
}

// The colour picture of the read: buffer lines become its columns.
uint64_t PictureBytes(const Globals& s, const ReadGeometry& geo) {
  const ReadSize r = SizeOf(s, geo);
  const int out_bytes = r.bytes == 2 && s.out_table == kOutTableNone ? 2 : 1;
  return PictureFileBound(r.lines, r.pixels - r.reference, 3, out_bytes, Output().zip);
}

uint64_t InfraredBytes(const Globals& s, const ReadGeometry& geo) {
  const ReadSize r = SizeOf(s, geo);
  return PictureFileBound(r.lines, r.pixels - r.reference, 1, 2, Output().zip);
}

// The room the files need, by file system.
class Needs {
 public:
  void Add(const char* pattern, uint64_t bytes) {
    // Patterns live in name fields that may lack a terminator.
    char field[kNameSize];
    CopyField(field, sizeof field, pattern);
    const std::string folder = platform::FolderOf(field);
    uint64_t free_bytes = 0, file_system = 0;
    // A folder that cannot be looked at is the other check's to report.
    if (platform::FolderSpace(folder.c_str(), &free_bytes, &file_system) != 0) return;
    Need& n = needs_[file_system];
    if (n.folder.empty()) n.folder = folder;
    n.free_bytes = free_bytes;
    n.bytes += bytes;
  }

  bool Fit() const {
    for (const auto& [file_system, n] : needs_) {
      if (n.bytes <= n.free_bytes) continue;
      FailureNotice("not enough room in %s: the files of the scan need %s, %s %s free; nothing is scanned",
                    platform::FullPath(n.folder.c_str()).c_str(), Size(n.bytes).c_str(),
                    Size(n.free_bytes).c_str(), n.free_bytes == 1 ? "is" : "are");
      return false;
    }
    return true;
  }

 private:
  static std::string Size(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000000)
      std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else if (bytes >= 1000000)
      std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1000)
      std::snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
    else
      std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
  }

  struct Need {
    std::string folder;
    uint64_t free_bytes = 0;
    uint64_t bytes = 0;
  };
  std::map<uint64_t, Need> needs_;
};

}  // namespace

// The writer's own bound, with room to spare for the tags, profile and
// texts of every picture.
uint64_t PictureFileBound(uint64_t width, uint64_t height, int samples, int bytes_per_sample, bool zip) {
  constexpr uint64_t kTags = 64 * 1024;
  return TiffBytesAtMost(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8 * bytes_per_sample,
                         samples, zip) +
         kTags;
}

uint64_t RawFileBytes(const Globals& s, const ReadGeometry& geo) {
  const ReadSize r = SizeOf(s, geo);
  return 512 + r.lines * r.pixels * 3 * static_cast<uint64_t>(r.bytes);
}

bool FrameOutputsFit(const Globals& s, const char* pattern, const char* raw, const ReadGeometry& geo,
                     int frames) {
  if (!NoticesShown()) return true;
  const FrameOutputs out = ChooseFrameOutputs(s);
  const uint64_t count = frames > 0 ? static_cast<uint64_t>(frames) : 1;
  Needs needs;
  if (out.raw_during_read) needs.Add(raw, count * RawFileBytes(s, geo));
  // The converter writes its picture beside the pattern, as the writer would.
  if (out.tiff || out.converter) needs.Add(pattern, count * PictureBytes(s, geo));
  // Beside the file it is named after (see the frame scan's infrared pass).
  const CleanerSettings& c = Cleaner();
  if (c.infrared && !c.hold_infrared)
    needs.Add(out.tiff || !out.raw_during_read ? pattern : raw, count * InfraredBytes(s, geo));
  return needs.Fit();
}

bool ThumbnailOutputsFit(const Globals& s, const char* pattern, const char* raw, const ReadGeometry& geo) {
  if (!NoticesShown()) return true;
  const ThumbnailOutputs out = ChooseThumbnailOutputs(s);
  Needs needs;
  if (out.raw_after_read) needs.Add(raw, RawFileBytes(s, geo));
  if (out.tiff_writer) {
    // Under export the writer hands a raw file of its own to the converter.
    if (s.export_) needs.Add(raw, RawFileBytes(s, geo));
    needs.Add(pattern, PictureBytes(s, geo));
  }
  return needs.Fit();
}

}  // namespace lumbra

#include "output/output_names.h"

#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <string>

#include "job/globals.h"
#include "job/output_settings.h"
#include "messages/text_field.h"
#include "platform/file.h"

namespace lumbra {

namespace {

// Counters stay well inside 64 bits; a pattern that asks for more is refused
// rather than wrapped round to names that may exist.
constexpr uint64_t kCounterLimit = 1000000000000000000ull;

}  // namespace

int NextFreeName(char* out, const char* pattern) {
  if (!pattern) pattern = "";
  // Patterns live in 256-byte fields that a host may fill without a
  // terminator: never read past the field, and refuse what does not fit
  // rather than cut it into some other name.
  const size_t length = strnlen(pattern, kNameSize);
  if (length >= kNameSize) {
    out[0] = '\0';
    return -1;
  }
  char field[kNameSize];
  std::memcpy(field, pattern, length);
  field[length] = '\0';
  pattern = field;
  CopyField(out, kNameSize, pattern);
  const char* plus = std::strchr(pattern, '+');
  if (!plus) return -1;
  const char* digits = plus;
  while (digits > pattern && digits[-1] >= '0' && digits[-1] <= '9') --digits;
  const int width = static_cast<int>(plus - digits);
  if (width == 0) return -1;

  uint64_t n = 0;
  for (const char* d = digits; d < plus; ++d) {
    n = n * 10 + static_cast<uint64_t>(*d - '0');
    if (n >= kCounterLimit) {
      out[0] = '\0';
      return -1;
    }
  }
  const int prefix = static_cast<int>(digits - pattern);
  for (; n < kCounterLimit; ++n) {
    int len = std::snprintf(out, kNameSize, "%.*s%0*llu%s", prefix, pattern, width,
                            static_cast<unsigned long long>(n), plus + 1);
    // A name cut to fit could be a different, existing file.
    if (len < 0 || len >= kNameSize) break;
    if (!platform::FileExists(out)) return 0;
  }
  out[0] = '\0';
  return -1;
}

namespace {

bool HasCounter(const char* pattern) {
  const char* plus = std::strchr(pattern, '+');
  return plus && plus > pattern && plus[-1] >= '0' && plus[-1] <= '9';
}

// Where the extension of the pattern's last part begins (its end when none).
size_t ExtensionAt(const std::string& p) {
  const size_t slash = p.rfind('/');
  const size_t dot = p.rfind('.');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return dot != std::string::npos && dot > base ? dot : p.size();
}

}  // namespace

int NextFreeNameBy(char* out, const char* pattern, NameRule rule) {
  if (rule == NameRule::kSpecified) return NextFreeName(out, pattern);
  if (!pattern) pattern = "";
  if (HasCounter(pattern)) return NextFreeName(out, pattern) == 0 ? 0 : (out[0] = '\0', -1);
  const std::string p(pattern, strnlen(pattern, kNameSize));
  if (p.size() >= kNameSize || p.empty()) {
    out[0] = '\0';
    return -1;
  }
  if (!platform::FileExists(p.c_str())) {
    CopyField(out, kNameSize, p.c_str());
    return 0;
  }
  // The name is taken: "-2", "-3", ... before the extension, counted as
  // NextFreeName counts.
  const size_t ext = ExtensionAt(p);
  const std::string numbered = p.substr(0, ext) + "-2+" + p.substr(ext);
  if (numbered.size() >= kNameSize || NextFreeName(out, numbered.c_str()) != 0) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

namespace {

// '#'s of the name pattern as the frame number; the extension dropped.
std::string FrameName(const std::string& pattern, int frame_number) {
  std::string p = pattern;
  const size_t hash = p.find('#');
  if (hash != std::string::npos) {
    const size_t n = p.find_first_not_of('#', hash);
    const size_t width = (n == std::string::npos ? p.size() : n) - hash;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*d", static_cast<int>(width), frame_number);
    p.replace(hash, width, digits);
  }
  for (const char* ext : {".tif", ".tiff"}) {
    const size_t e = std::strlen(ext);
    if (p.size() > e && strncasecmp(p.c_str() + p.size() - e, ext, e) == 0) {
      p.resize(p.size() - e);
      break;
    }
  }
  return p;
}

std::string InFolder(const std::string& folder, const std::string& pattern) {
  if (folder.empty() || pattern.empty() || pattern[0] == '/') return pattern;
  return folder == "/" ? "/" + pattern : folder + "/" + pattern;
}

}  // namespace

int ResolveScanPatterns(const char* picture_pattern, int frame_number, ScanPatterns* out) {
  CopyField(out->picture, kNameSize, picture_pattern ? picture_pattern : "");
  CopyField(out->raw, kNameSize, g.raw_name);
  out->rule = NameRule::kSpecified;
  const OutputSettings& s = Output();
  std::string picture = out->picture, raw = out->raw;
  NameRule rule = NameRule::kSpecified;
  if (!s.name.empty() && frame_number > 0) {
    const std::string stem = FrameName(s.name, frame_number);
    picture = stem + ".tif";
    raw = stem + ".dat";
    rule = NameRule::kNeverReplace;
  }
  picture = InFolder(s.folder, picture);
  raw = InFolder(s.folder, raw);
  if (picture.size() >= kNameSize || raw.size() >= kNameSize) return -1;
  CopyField(out->picture, kNameSize, picture.c_str());
  CopyField(out->raw, kNameSize, raw.c_str());
  out->rule = rule;
  return 0;
}

int MakeOutputFolder() {
  const std::string& folder = Output().folder;
  return folder.empty() ? 0 : platform::MakeFolders(folder.c_str());
}

namespace {

// open(name, numbered) creates a numbered name only when no file of that
// name exists, failing with EEXIST otherwise. Each round that loses a race to
// another creator finds that name taken and moves on; the bound only guards
// against a file system that keeps answering "exists" for a name that
// FileExists does not see.
template <class Open>
std::FILE* CreateNamed(const char* pattern, char* name, NameRule rule, Open open) {
  for (int round = 0; round < 1000; ++round) {
    // A name the never-replace rule gives is as good as a numbered one: it
    // is created only where no file is.
    const bool numbered = NextFreeNameBy(name, pattern, rule) == 0;
    if (name[0] == '\0') {
      errno = EEXIST;  // every name the pattern gives is taken or too long
      return nullptr;
    }
    std::FILE* f = open(name, numbered);
    if (f || !numbered || errno != EEXIST) return f;
  }
  errno = EEXIST;
  return nullptr;
}

}  // namespace

std::FILE* CreateOutputFile(const char* pattern, char* name, NameRule rule) {
  return CreateNamed(pattern, name, rule, [](const char* n, bool numbered) {
    return std::fopen(n, numbered ? "w+bx" : "w+b");
  });
}

std::FILE* CreateStagedOutputFile(const char* pattern, char* name, platform::StagedFile* file,
                                  NameRule rule) {
  return CreateNamed(pattern, name, rule, [file](const char* n, bool numbered) {
    return file->Open(n, numbered ? platform::StagedFile::Hold::kReserve
                                  : platform::StagedFile::Hold::kReplace);
  });
}

}  // namespace lumbra

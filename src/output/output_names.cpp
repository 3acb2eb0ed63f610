#include "output/output_names.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "job/globals.h"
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

// open(name, numbered) creates a numbered name only when no file of that
// name exists, failing with EEXIST otherwise. Each round that loses a race to
// another creator finds that name taken and moves on; the bound only guards
// against a file system that keeps answering "exists" for a name that
// FileExists does not see.
template <class Open>
std::FILE* CreateNamed(const char* pattern, char* name, Open open) {
  for (int round = 0; round < 1000; ++round) {
    const bool numbered = NextFreeName(name, pattern) == 0;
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

std::FILE* CreateOutputFile(const char* pattern, char* name) {
  return CreateNamed(pattern, name, [](const char* n, bool numbered) {
    return std::fopen(n, numbered ? "w+bx" : "w+b");
  });
}

std::FILE* CreateStagedOutputFile(const char* pattern, char* name, platform::StagedFile* file) {
  return CreateNamed(pattern, name, [file](const char* n, bool numbered) {
    return file->Open(n, numbered ? platform::StagedFile::Hold::kReserve
                                  : platform::StagedFile::Hold::kReplace);
  });
}

}  // namespace lumbra

#include "platform/staged_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace lumbra::platform {

namespace {

// The names a stop handler removes, copied where it can read them without
// taking a lock or touching the heap. The program writes one file at a
// time; a host that writes more at once leaves the rest unlisted, which
// only matters to a process that ends at once.
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 listed
  char temporary[PATH_MAX];
  char placeholder[PATH_MAX];  // empty when there is none
};
Slot slots[4];

int List(const std::string& temporary, const std::string& placeholder) {
  if (temporary.size() >= PATH_MAX || placeholder.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    int free_slot = 0;
    if (!slots[i].state.compare_exchange_strong(free_slot, 1)) continue;
    std::memcpy(slots[i].temporary, temporary.c_str(), temporary.size() + 1);
    std::memcpy(slots[i].placeholder, placeholder.c_str(), placeholder.size() + 1);
    slots[i].state.store(2);
    return i;
  }
  return -1;
}

void Unlist(int slot) {
  if (slot >= 0) slots[slot].state.store(0);
}

int CreateExclusive(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The file a name stands for when it is written: the name itself, or the
// regular file a link leads to (renaming over the link would replace the
// link). Empty when the name is to be written in place.
std::string StagingTarget(const char* path, struct stat* st, bool* exists) {
  *exists = false;
  if (lstat(path, st) != 0) return errno == ENOENT ? path : std::string();
  if (S_ISLNK(st->st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path, nullptr), &std::free);
    if (!real || stat(real.get(), st) != 0 || !S_ISREG(st->st_mode)) return std::string();
    *exists = true;
    return real.get();
  }
  if (!S_ISREG(st->st_mode)) return std::string();
  *exists = true;
  return path;
}

// The name written as it is, replacing what it held.
std::FILE* OpenInPlace(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w+b");
  if (!f) close(fd);
  return f;
}

}  // namespace

std::FILE* StagedFile::Open(const char* path, Hold hold) {
  Discard();
  if (!path || !*path) {
    errno = ENOENT;
    return nullptr;
  }
  struct stat st{};
  bool exists = false;
  std::string target = hold == Hold::kReserve ? path : StagingTarget(path, &st, &exists);
  // A device, a FIFO, a dangling link: written as it is, as ever.
  if (target.empty()) return stream_ = OpenInPlace(path);
  if (exists && access(target.c_str(), W_OK) != 0) return nullptr;

  if (hold == Hold::kReserve) {
    const int placeholder = CreateExclusive(target.c_str(), O_WRONLY);
    if (placeholder < 0) return nullptr;
    close(placeholder);
    reserved_ = true;
  }
  final_ = target;
  // Another writer of the same fixed name, or what a killed run left behind,
  // may hold the plain temporary name: the next one is taken then.
  int fd = -1;
  for (int n = 0; fd < 0 && n < 100; ++n) {
    // snprintf rather than std::to_string, whose digit table the library
    // would export.
    char suffix[24] = ".partial";  // room for any int the compiler cannot rule out
    if (n) std::snprintf(suffix, sizeof suffix, ".%d.partial", n);
    temporary_ = target + suffix;
    fd = CreateExclusive(temporary_.c_str(), O_RDWR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0) {
    // The file that is replaced keeps its permissions.
    if (exists) (void)fchmod(fd, st.st_mode & 07777);
    stream_ = fdopen(fd, "w+b");
    if (!stream_) close(fd);
  } else {
    temporary_.clear();
    // A folder that takes no new file, with a file in it that may be
    // written: that file is written in place, as it was before.
    if (errno == EACCES && exists && !reserved_) {
      final_.clear();
      return stream_ = OpenInPlace(target.c_str());
    }
  }
  if (!stream_) {
    const int error = errno;
    Discard();
    errno = error;
    return nullptr;
  }
  slot_ = List(temporary_, reserved_ ? final_ : std::string());
  return stream_;
}

int StagedFile::Commit() {
  if (!stream_) {
    errno = EBADF;
    return -1;
  }
  // The bytes reach the disk before the name does: after a crash the final
  // name holds the whole picture or none. A write that failed earlier left
  // its mark on the stream even when nothing is left to flush.
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (!ok && errno == 0) errno = EIO;
  if (ok && !temporary_.empty()) ok = fsync(fileno(stream_)) == 0;
  int error = errno;
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  stream_ = nullptr;
  if (ok && !temporary_.empty() && rename(temporary_.c_str(), final_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    Discard();
    errno = error;
    return -1;
  }
  Unlist(slot_);
  slot_ = -1;
  temporary_.clear();
  final_.clear();
  reserved_ = false;
  return 0;
}

void StagedFile::Discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  if (reserved_) unlink(final_.c_str());
  Unlist(slot_);
  slot_ = -1;
  temporary_.clear();
  final_.clear();
  reserved_ = false;
}

void RemoveStagedFiles() {
  for (Slot& s : slots) {
    if (s.state.load() != 2) continue;
    unlink(s.temporary);
    if (s.placeholder[0]) unlink(s.placeholder);
  }
}

}  // namespace lumbra::platform

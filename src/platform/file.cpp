#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/owned_fd.h"
#include "platform/stop_signals.h"

namespace lumbra::platform {

int FileOpenRead(const char* path) {
  if (!path) return -1;
  // Without waiting for a FIFO's writer: the first read waits for it, and a
  // stop signal can end that wait (see FileRead).
  int opened;
  do {
    opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  OwnedFd fd(opened);
  struct stat st{};
  if (!fd || fstat(fd.Get(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  return fd.Release();
}

bool IsRegularFile(int handle) {
  struct stat st{};
  return handle >= 0 && fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

long FileRead(int handle, void* data, size_t n) {
  if (handle < 0) return -1;
  for (;;) {
    // A pipe or terminal may keep the read waiting; a stop signal ends that.
    if (WaitReadable(handle, -1) == kStopped) {
      errno = EINTR;
      return -1;
    }
    ssize_t r = read(handle, data, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

int FileWrite(int handle, const void* data, size_t n) {
  if (handle < 0) return -1;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t r = write(handle, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return 0;
}

int FileCreate(const char* path) {
  if (!path) return -1;
  int fd;
  do {
    fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int FileSeek(int handle, uint64_t offset) {
  if (handle < 0) return -1;
  return lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

void FileClose(int handle) {
  if (handle >= 0) close(handle);
}

int FileSync(int handle) {
  int r;
  do {
    r = fdatasync(handle);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

bool HandleIsOpen(int handle) { return handle >= 0 && fcntl(handle, F_GETFD) != -1; }

// lstat: a dangling link is a name in use too, and writing through it would
// create a file somewhere else.
bool FileExists(const char* path) {
  struct stat st{};
  return path && lstat(path, &st) == 0;
}

int CurrentDirectory(char* buf, size_t n) {
  if (!buf || n == 0) return -1;
  if (getcwd(buf, n) == nullptr) {
    buf[0] = '\0';
    return -1;
  }
  return 0;
}

std::string FullPath(const char* path) {
  if (!path) return "";
  if (path[0] == '/') return path;
  char dir[4096];
  if (CurrentDirectory(dir, sizeof dir) != 0) return path;
  std::string full(dir);
  if (std::strcmp(path, ".") == 0) return full;
  if (full.back() != '/') full += '/';
  return full + path;
}

std::string FolderOf(const char* path) {
  std::string folder = path ? path : "";
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return ".";
  folder.erase(slash == 0 ? 1 : slash);
  return folder;
}

int FolderWritable(const char* folder) {
  // Searching the folder is needed as well as writing it, to create a file.
  return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int MakeFolders(const char* folder) {
  std::string path = folder;
  if (path.empty()) return 0;
  // Each folder on the way, from the top down; one that exists is fine.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (at == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int RemoveRegularFile(const char* path) {
  struct stat st{};
  if (lstat(path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return 1;
  return unlink(path) == 0 ? 0 : -1;
}

int FolderSpace(const char* folder, uint64_t* free_bytes, uint64_t* file_system) {
  struct statvfs vfs{};
  struct stat st{};
  if (statvfs(folder, &vfs) != 0 || stat(folder, &st) != 0) return errno;
  *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  *file_system = static_cast<uint64_t>(st.st_dev);
  return 0;
}

int FileRenameNew(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // File systems without the flag: a hard link is made only under a free
  // name; the old name then goes.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

}  // namespace lumbra::platform

/*
 * Wraps the kernel's usbfs device files for the scanner: listing them, reading each one's leading
 * device descriptor, opening one, and issuing claim, release, control and bulk requests on the
 * open descriptor. Every system call that can be interrupted is retried on EINTR, and the
 * ioctl-based calls report failure as the negated errno.
 */
#include "platform/usbfs.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/owned_fd.h"

namespace lumbra::platform {

namespace fs = std::filesystem;

std::vector<std::string> UsbfsDeviceFiles(const char* root) {
  std::vector<std::string> files;
  if (!root) return files;
  std::error_code ec;
  // Unreadable subfolders are skipped rather than ending the walk; if root itself fails, ec is
  // set, the loop never runs and the list is empty.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  // An error while advancing stops the walk but keeps the paths found so far.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    // type_ec is ignored on purpose: when an entry's type cannot be read, is_directory gives false
    // and the entry is listed.
    if (!it->is_directory(type_ec)) files.push_back(it->path().string());
  }
  // Sorting makes the result independent of the order the directory yields its entries.
  std::sort(files.begin(), files.end());
  return files;
}

int UsbfsReadDeviceDescriptor(const char* path, uint8_t descriptor[18]) {
  const OwnedFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return -1;
  int got = 0;
  // Short reads are joined; end of file or an error stops the loop, so a file shorter than 18
  // bytes gives -1.
  while (got < 18) {
    ssize_t n = read(fd.Get(), descriptor + got, static_cast<size_t>(18 - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  return got == 18 ? 0 : -1;
}

int UsbfsOpen(const char* path) {
  int fd;
  do fd = open(path, O_RDWR | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? -1 : fd;
}

void UsbfsClose(int fd) {
  if (fd >= 0) close(fd);
}

namespace {

int Ioctl(int fd, unsigned long request, void* argument) {
  int r;
  do r = ioctl(fd, request, argument);
  while (r < 0 && errno == EINTR);
  // A success passes the ioctl's own non-negative result through, which for transfers is the byte
  // count.
  return r < 0 ? -errno : r;
}

}  // namespace

int UsbfsClaimInterface(int fd, int interface) {
  unsigned int number = static_cast<unsigned int>(interface);
  return Ioctl(fd, USBDEVFS_CLAIMINTERFACE, &number);
}

int UsbfsReleaseInterface(int fd, int interface) {
  unsigned int number = static_cast<unsigned int>(interface);
  return Ioctl(fd, USBDEVFS_RELEASEINTERFACE, &number);
}

int UsbfsControl(int fd, int request_type, int request, int value, int index, uint8_t* data,
                 int length) {
  // Without this check, a length of 70000 would wrap to 4464 in the 16-bit cast below.
  if (length < 0 || length > 0xFFFF) return -EINVAL;  // wLength is 16 bits on the wire
  usbdevfs_ctrltransfer transfer{};
  transfer.bRequestType = static_cast<uint8_t>(request_type);
  transfer.bRequest = static_cast<uint8_t>(request);
  transfer.wValue = static_cast<uint16_t>(value);
  transfer.wIndex = static_cast<uint16_t>(index);
  transfer.wLength = static_cast<uint16_t>(length);
  transfer.timeout = 0;  // the scanner's commands may take long; no limit
  transfer.data = data;
  return Ioctl(fd, USBDEVFS_CONTROL, &transfer);
}

int UsbfsBulk(int fd, int endpoint, uint8_t* data, int length) {
  if (length < 0) return -EINVAL;
  usbdevfs_bulktransfer transfer{};
  transfer.ep = static_cast<unsigned int>(endpoint);
  transfer.len = static_cast<unsigned int>(length);
  transfer.timeout = 0;
  transfer.data = data;
  return Ioctl(fd, USBDEVFS_BULK, &transfer);
}

}  // namespace lumbra::platform

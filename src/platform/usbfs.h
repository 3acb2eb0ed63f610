// The kernel's usbfs device files: finding them, reading their device
// descriptors and the few requests the scanner needs. Results that can fail
// with a system error give the negated errno, so that callers can report it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lumbra::platform {

// Every non-directory file below root (usbfs keeps one per device, in one
// folder per bus), sorted by path; empty when root cannot be read.
std::vector<std::string> UsbfsDeviceFiles(const char* root);

// The 18-byte device descriptor a usbfs file begins with; 0, or -1 when the
// file cannot be read or is too short.
int UsbfsReadDeviceDescriptor(const char* path, uint8_t descriptor[18]);

int UsbfsOpen(const char* path);  // read and write; the descriptor, or -1
void UsbfsClose(int fd);
int UsbfsClaimInterface(int fd, int interface);    // 0 or -errno
int UsbfsReleaseInterface(int fd, int interface);  // 0 or -errno
// One control transfer without a time limit; the bytes moved, or -errno.
int UsbfsControl(int fd, int request_type, int request, int value, int index, uint8_t* data,
                 int length);
// One bulk transfer without a time limit (IN when endpoint has bit 7 set);
// the bytes moved, or -errno.
int UsbfsBulk(int fd, int endpoint, uint8_t* data, int length);

}  // namespace lumbra::platform

// Handles are file descriptors; -1 is the null handle.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lumbra::platform {

constexpr int kNullHandle = -1;
constexpr int kStdInput = 0;
constexpr int kStdOutput = 1;

// Opens an existing regular file (or FIFO) for reading; -1 when it does not
// exist, cannot be read or is a directory.
int FileOpenRead(const char* path);
// Reads up to n bytes, waiting until some are there; the count, 0 at the
// end, -1 on error or when a stop signal ended the wait (errno EINTR).
long FileRead(int handle, void* data, size_t n);
// Writes all n bytes (retrying short writes); 0 or -1.
int FileWrite(int handle, const void* data, size_t n);
// Creates path for reading and writing, replacing any file of that name; -1 on failure.
int FileCreate(const char* path);
// Moves the position to offset bytes from the start; 0 or -1.
int FileSeek(int handle, uint64_t offset);
void FileClose(int handle);
// Whether handle names an open descriptor of this process.
bool HandleIsOpen(int handle);
bool FileExists(const char* path);
// The current directory into buf (size n, always terminated); 0 or -1.
int CurrentDirectory(char* buf, size_t n);

}  // namespace lumbra::platform

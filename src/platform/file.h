// Handles are file descriptors; -1 is the null handle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumbra::platform {

constexpr int kNullHandle = -1;
constexpr int kStdInput = 0;
constexpr int kStdOutput = 1;

// Opens an existing regular file (or FIFO) for reading; -1 when it does not
// exist, cannot be read or is a directory (errno says which).
int FileOpenRead(const char* path);
// Whether handle is an open regular file (not a FIFO, terminal or device),
// which can be read to its end at once without taking words from anybody.
bool IsRegularFile(int handle);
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
// Puts the file's data on the disk; 0 or -1 (errno says why: a delayed
// write that failed shows here at the latest).
int FileSync(int handle);
// Whether handle names an open descriptor of this process.
bool HandleIsOpen(int handle);
bool FileExists(const char* path);
// The current directory into buf (size n, always terminated); 0 or -1.
int CurrentDirectory(char* buf, size_t n);
// path as a person finds it from anywhere: a relative one behind the current
// directory (as it stands, without resolving links); "." is that directory.
std::string FullPath(const char* path);
// The folder a file of that path lies in: "." for a bare name.
std::string FolderOf(const char* path);
// 0 when this process may create files in folder, else the system's error
// number.
int FolderWritable(const char* folder);
// Creates folder and the folders above it that are missing; 0 (also when
// it exists), or the system's error number.
int MakeFolders(const char* folder);
// Removes path when it is a regular file: 0 removed, 1 left alone (a device,
// a FIFO, a link: not a file of ours to remove), -1 with errno.
int RemoveRegularFile(const char* path);
// The bytes an unprivileged writer may still put into the file system of
// folder, and that file system's id (two folders on one file system share
// their room): 0, or the system's error number.
int FolderSpace(const char* folder, uint64_t* free_bytes, uint64_t* file_system);
// Gives the file from the name to, in the same file system, unless a file of
// that name exists: 0, or -1 with errno (EEXIST when the name is taken).
int FileRenameNew(const char* from, const char* to);

}  // namespace lumbra::platform

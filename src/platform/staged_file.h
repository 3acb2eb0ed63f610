// Files that get their final name only when they are complete. The bytes go
// to a temporary file beside the final name ("NAME.partial": the same
// folder, so that the rename is atomic; not a picture's name, and not one
// that the numbering of names matches), reach the disk, and the file is then
// renamed over the final name. An abort, a failed write or a crash never
// leaves a cut-off file under the final name.
#pragma once
#include <cstdio>
#include <string>

namespace lumbra::platform {

class StagedFile {
 public:
  // How the final name is held while the file is written.
  enum class Hold {
    // Created here, empty, only when no file of that name exists (else the
    // open fails with EEXIST): the placeholder keeps the name taken for
    // every other writer, the commit replaces it, a discard removes it.
    kReserve,
    // A file of that name stays as it is until the commit replaces it
    // (keeping its permissions); one that this process may not write is
    // refused as before (EACCES).
    kReplace,
  };

  StagedFile() = default;
  ~StagedFile() { Discard(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Starts the file for path and returns its stream (open for reading and
  // writing), owned by this object; null with errno set when it cannot be
  // created. A name that is not a regular file (a device, a FIFO) or a link
  // that leads to none is written in place, as it is: there is nothing to
  // rename there. So is a file to be replaced in a folder where no new file
  // may be made.
  std::FILE* Open(const char* path, Hold hold);

  // Flushes the stream, puts its bytes on the disk, closes it and gives the
  // file its final name. 0; or -1 with errno set and nothing left behind.
  int Commit();

  // Closes the stream and removes the temporary file and a placeholder.
  void Discard();

 private:
  std::FILE* stream_ = nullptr;
  std::string final_;      // the name the file gets
  std::string temporary_;  // empty when written in place
  bool reserved_ = false;  // final_ is our placeholder
  int slot_ = -1;          // in the table of files the stop handler removes
};

// Removes the temporary files and placeholders of every file still being
// written. For a process that ends at once (a second stop signal); safe to
// call from a signal handler.
void RemoveStagedFiles();

}  // namespace lumbra::platform

// Files and folders of the tests: the build and source folders, fresh
// temporary folders, and files looked at from outside.
#pragma once
#include <string>
#include <vector>

namespace lumbra::test {

// A file of the build folder (LUMBRA_BUILD_DIR as ctest sets it, else the
// folder the test was built in) or of the source tree.
std::string BuildPath(const std::string& name);
std::string SourcePath(const std::string& name);

// Whether the name is taken (a dangling link counts).
bool Exists(const std::string& path);
// The whole file, or empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> ListDir(const std::string& dir);
// Waits until path no longer exists, or exists, at most limit_s seconds (for
// a program started detached that no one waits for). True when it got there.
bool WaitGone(const std::string& path, int limit_s);
bool WaitExists(const std::string& path, int limit_s);
// How often piece occurs in text, overlapping occurrences included.
int Count(const std::string& text, const std::string& piece);

// A fresh empty folder under /tmp, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes content to the file name in the folder; its path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace lumbra::test

// Test helper: runs the built program as a child process.
#pragma once
#include <string>
#include <vector>

namespace lumbra::test {

struct RunResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

// Path of a file in the build folder.
std::string BuildPath(const std::string& name);

// Runs build/lumbra with args in dir, feeding stdin_data on standard input
// (or /dev/null when stdin_data is null). Extra environment entries "K=V".
RunResult RunProgram(const std::vector<std::string>& args, const std::string& dir,
                     const std::string* stdin_data = nullptr,
                     const std::vector<std::string>& env = {});

// A fresh empty folder under /tmp, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace lumbra::test

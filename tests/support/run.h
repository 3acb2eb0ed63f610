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

// What a run without any scanner prints first: no USB device files, no libusb,
// no ASPI manager.
constexpr const char* kNoScanner = "ERROR: LoadLibrary: WNASPI32.DLL not found.\n";

// Points the transports of a program started from this process at nothing,
// so that no test reaches the machine's own devices. The virtual scanner, when
// a test selects it, starts ready.
void UseNoScanner();

// A child process to run. args[0] is the program (a path, or a name found
// through PATH). The child has no terminal; its standard output and error
// come back together (error dropped when keep_stderr is false).
struct RunOptions {
  std::vector<std::string> args;
  std::string dir;                         // working folder; empty: this one
  const std::string* stdin_data = nullptr; // null: /dev/null
  std::vector<std::string> env;            // extra "K=V" entries
  long file_limit = 0;                     // above 0: largest file it may write
  bool no_scanner = false;                 // UseNoScanner before env
  bool keep_stderr = true;
};
RunResult Run(const RunOptions& options);

// Runs build/lumbra with args in dir (after UseNoScanner; env overrides it), feeding stdin_data on standard input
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

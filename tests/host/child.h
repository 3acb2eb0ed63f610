// Test helper: runs a program as a child with its own standard output and
// standard error, in a folder, with extra environment entries.
#pragma once
#include <string>
#include <vector>

namespace lumbra::test {

struct ChildResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;     // standard output
  std::string err;     // standard error
};

// argv[0] is the program's path (or a name found on PATH). The child has no
// controlling terminal and reads /dev/null; env entries are "K=V".
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& dir,
                     const std::vector<std::string>& env = {});

// "sh -c command" in dir.
ChildResult RunShell(const std::string& command, const std::string& dir,
                     const std::vector<std::string>& env = {});

}  // namespace lumbra::test

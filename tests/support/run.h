// Test helper: child processes. A program the test starts, with its input,
// environment and limits, and what it writes; or a function of the test run
// in a forked copy of this process.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/watch.h"

namespace lumbra::test {

struct RunResult {
  int exit_code = -1;  // -1 when it did not exit normally or was stopped
  std::string output;  // standard output, and standard error unless apart
  std::string error;   // standard error, when kept apart
};

// What a run without any scanner prints first: no USB device files, no libusb,
// no ASPI manager.
constexpr const char* kNoScanner = "ERROR: LoadLibrary: WNASPI32.DLL not found.\n";

// Points the transports of a program started from this process at nothing,
// so that no test reaches the machine's own devices. The virtual scanner, when
// a test selects it, starts ready.
void UseNoScanner();

// A child process to run. args[0] is the program (a path, or a name found
// through PATH). The child has no terminal; its standard output and error
// come back together, apart, or (keep_stderr false) only the output. A
// child that outlasts its limits is killed and the test fails with what it
// wrote so far; later runs of the same test then do not start.
struct RunOptions {
  std::vector<std::string> args;
  std::string dir;                         // working folder; empty: this one
  const std::string* stdin_data = nullptr; // null: /dev/null
  std::vector<std::string> env;            // extra "K=V" entries
  long file_limit = 0;                     // above 0: largest file it may write
  bool no_scanner = false;                 // UseNoScanner before env
  bool keep_stderr = true;
  bool stderr_apart = false;               // standard error into RunResult::error
  // Started by root, the child runs as the unprivileged user nobody, for whom
  // file modes hold (root passes them by); exit code 125 when it cannot. A
  // program or a library (named by an "K=/path" entry) of a build folder
  // that nobody cannot reach, under a folder only its owner may enter, is
  // run or loaded from a copy that everybody may reach.
  bool unprivileged = false;
  WaitLimits limits = SilentRun();
};
RunResult Run(const RunOptions& options);

// Runs build/lumbra with args in dir (after UseNoScanner; env overrides it), feeding stdin_data on standard input
// (or /dev/null when stdin_data is null). Extra environment entries "K=V".
// Standard error comes back apart. Limits of a ReportingRun.
// The options RunProgram runs build/lumbra with, for a test that changes
// some of them before it calls Run.
RunOptions ProgramRun(const std::vector<std::string>& args, const std::string& dir);

RunResult RunProgram(const std::vector<std::string>& args, const std::string& dir,
                     const std::string* stdin_data = nullptr,
                     const std::vector<std::string>& env = {});

// argv in dir with standard error apart; "sh -c command" the same way.
RunResult RunChild(const std::vector<std::string>& argv, const std::string& dir,
                   const std::vector<std::string>& env = {});
RunResult RunShell(const std::string& command, const std::string& dir,
                   const std::vector<std::string>& env = {});

// Runs fn in a forked copy of this process with its standard output
// captured; the exit code is what fn returns (or the code it exits with).
// A child that reports as it goes (a host running operations) takes
// ReportingRun(), so that one that loops on the same lines stops in seconds.
RunResult RunInChild(const std::function<int()>& fn, WaitLimits limits = SilentRun());

}  // namespace lumbra::test

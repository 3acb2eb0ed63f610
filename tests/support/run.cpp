#include "support/run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>

namespace lumbra::test {

namespace {

// Reads both pipes at once until both end, so that a child filling one never
// blocks; err may be null when there is only out. False when the watch ran
// out first.
bool ReadAll(int out, int err, Watch* watch, RunResult* result) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&result->output, &result->error};
  int open_pipes = err >= 0 ? 2 : 1;
  while (open_pipes > 0) {
    const int wait_ms = watch->RemainingMs();
    if (wait_ms == 0) break;
    if (poll(fds, err >= 0 ? 2 : 1, wait_ms) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
        watch->Saw(buf, static_cast<size_t>(n), i);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  return open_pipes == 0;
}

int ExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a run of the current test was stopped: its later runs would only
// wait again. Cleared as the next test, or the next repetition, starts.
bool stopped = false;

class ForgetAtTestStart : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { stopped = false; }
};

void MarkStopped() {
  static const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetAtTestStart);
    return true;
  }();
  (void)listening;
  stopped = true;
}

// Collects the child's output within the limits; a child that outlasts
// them is killed (its process group with it) and the test fails.
void Collect(pid_t pid, const std::string& name, int out, int err, WaitLimits limits,
             RunResult* result) {
  Watch watch(limits);
  watch.Follow(pid);
  if (ReadAll(out, err, &watch, result)) {
    result->exit_code = ExitCode(pid);
    return;
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  ExitCode(pid);
  MarkStopped();
  std::string seen = Excerpt(result->output);
  if (!result->error.empty()) seen += "\n--- standard error ---\n" + Excerpt(result->error);
  ADD_FAILURE() << name << " was stopped: it " << watch.Why() << ". Its output so far:\n" << seen;
}

// A run that does not start because an earlier run of the test was stopped.
bool Skipped(RunResult* result) {
  if (!stopped) return false;
  result->output = "(not started: an earlier run of this test was stopped)";
  return true;
}

// Whether every folder above path may be searched by anybody: a build
// under a folder only its owner may enter (a home folder, a mktemp -d one)
// cannot be reached by the unprivileged user.
bool ReachableByAll(const std::string& path) {
  for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
       slash = path.rfind('/', slash - 1)) {
    struct stat st{};
    if (stat(path.substr(0, slash).c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
  }
  return true;
}

// A file of the build folder as the unprivileged user may run or load it:
// itself when it can be reached, else a copy in a folder under /tmp that
// anybody may enter, made once per test process and removed at its end.
std::string ReachableFile(const std::string& path) {
  const std::string build = BuildPath("");
  if (path.rfind(build, 0) != 0 || ReachableByAll(path)) return path;
  static TempDir copies;
  chmod(copies.path().c_str(), 0755);
  const std::string copy = copies.path() + "/" + path.substr(build.size());
  if (!Exists(copy)) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path(), ec);
    std::filesystem::copy_file(path, copy, ec);
    chmod(copy.c_str(), 0755);
  }
  return copy;
}

// The run's program and the files its environment names ("K=/path"), each
// where the unprivileged user reaches it.
void MakeReachable(RunOptions* o) {
  o->args[0] = ReachableFile(o->args[0]);
  for (std::string& e : o->env) {
    const size_t eq = e.find('=');
    if (eq != std::string::npos) e = e.substr(0, eq + 1) + ReachableFile(e.substr(eq + 1));
  }
}

}  // namespace

void UseNoScanner() {
  setenv("LUMBRA_USBFS", "/nonexistent", 1);
  setenv("LUMBRA_LIBUSB", "/nonexistent/libusb-0.1.so.4", 1);
  setenv("LUMBRA_ASPI", "/nonexistent/libaspi_sg.so", 1);
  setenv("VSCAN_STARTUP_MS", "0", 1);
}

RunResult Run(const RunOptions& options) {
  RunResult result;
  if (Skipped(&result)) return result;
  RunOptions o = options;
  if (o.unprivileged && geteuid() == 0 && !o.args.empty()) MakeReachable(&o);
  int out[2], in[2], err[2] = {-1, -1};
  if (o.args.empty() || pipe(out) != 0 || pipe(in) != 0) return result;
  if (o.stderr_apart && pipe(err) != 0) return result;
  // A child that exits without reading its input must fail the write below,
  // not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // the program gets the default disposition
    setsid();  // no controlling terminal: no keys
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(126);
    if (o.unprivileged && geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (o.stderr_apart) {
      dup2(err[1], 2);
    } else if (o.keep_stderr) {
      dup2(out[1], 2);
    } else {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(null);
    }
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    if (!o.stdin_data) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      close(null);
    }
    if (o.file_limit > 0) {
      // Ignored, the signal turns into a failed write, as on a full disk.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(o.file_limit), static_cast<rlim_t>(o.file_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (o.no_scanner) UseNoScanner();
    for (const auto& e : o.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  if (o.stdin_data && !o.stdin_data->empty()) {
    // A short or failed write is the child's choice not to read; its output says the rest.
    (void)!write(in[1], o.stdin_data->data(), o.stdin_data->size());
  }
  close(in[1]);
  Collect(pid, o.args[0], out[0], err[0], o.limits, &result);
  return result;
}

RunOptions ProgramRun(const std::vector<std::string>& args, const std::string& dir) {
  RunOptions o;
  o.args.push_back(BuildPath("lumbra"));
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.dir = dir;
  o.no_scanner = true;
  // Standard output is the specified text; what the program tells a person
  // beside it goes to standard error, kept apart for the tests that look.
  o.stderr_apart = true;
  o.limits = ReportingRun();  // the program reports as it goes
  return o;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::string& dir,
                     const std::string* stdin_data, const std::vector<std::string>& env) {
  RunOptions o = ProgramRun(args, dir);
  o.stdin_data = stdin_data;
  o.env = env;
  return Run(o);
}

RunResult RunChild(const std::vector<std::string>& argv, const std::string& dir,
                   const std::vector<std::string>& env) {
  RunOptions o;
  o.args = argv;
  o.dir = dir;
  o.env = env;
  o.stderr_apart = true;
  return Run(o);
}

RunResult RunShell(const std::string& command, const std::string& dir,
                   const std::vector<std::string>& env) {
  return RunChild({"/bin/sh", "-c", command}, dir, env);
}

RunResult RunInChild(const std::function<int()>& fn, WaitLimits limits) {
  RunResult result;
  if (Skipped(&result)) return result;
  int out[2];
  if (pipe(out) != 0) return result;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    const int code = fn();
    std::fflush(stdout);
    _exit(code);
  }
  close(out[1]);
  Collect(pid, "the forked child", out[0], -1, limits, &result);
  return result;
}

}  // namespace lumbra::test

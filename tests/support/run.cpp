#include "support/run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lumbra::test {

std::string BuildPath(const std::string& name) {
  const char* dir = std::getenv("LUMBRA_BUILD_DIR");
  return std::string(dir ? dir : LUMBRA_BUILD_DIR) + "/" + name;
}

void UseNoScanner() {
  setenv("LUMBRA_USBFS", "/nonexistent", 1);
  setenv("LUMBRA_LIBUSB", "/nonexistent/libusb-0.1.so.4", 1);
  setenv("LUMBRA_ASPI", "/nonexistent/libaspi_sg.so", 1);
  setenv("VSCAN_STARTUP_MS", "0", 1);
}

RunResult Run(const RunOptions& o) {
  RunResult result;
  int out[2], in[2];
  if (o.args.empty() || pipe(out) != 0 || pipe(in) != 0) return result;
  // A child that exits without reading its input must fail the write below,
  // not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // the program gets the default disposition
    setsid();  // no controlling terminal: no keys
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (o.keep_stderr) {
      dup2(out[1], 2);
    } else {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(null);
    }
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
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
  if (o.stdin_data && !o.stdin_data->empty()) {
    // A short or failed write is the child's choice not to read; its output says the rest.
    (void)!write(in[1], o.stdin_data->data(), o.stdin_data->size());
  }
  close(in[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::string& dir,
                     const std::string* stdin_data, const std::vector<std::string>& env) {
  RunOptions o;
  o.args.push_back(BuildPath("lumbra"));
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.dir = dir;
  o.stdin_data = stdin_data;
  o.env = env;
  o.no_scanner = true;
  return Run(o);
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/lumbra-test-XXXXXX";
  path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  std::string p = path_ + "/" + name;
  FILE* f = std::fopen(p.c_str(), "wb");
  if (f) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  return p;
}

}  // namespace lumbra::test

/*
 * Runs a program in a forked child in a given folder, with standard input from /dev/null, standard
 * output and standard error each into its own pipe, and extra environment entries. The parent
 * drains both pipes, then waits for the child's exit code. Any failure before the fork returns the
 * default result with exit_code -1. RunShell is RunChild with /bin/sh -c.
 */
#include "host/child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace lumbra::test {

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& dir,
                     const std::vector<std::string>& env) {
  ChildResult result;
  int out[2], err[2];
  if (argv.empty() || pipe(out) != 0) return result;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    return result;
  }
  if (pid == 0) {
    setsid();  // no terminal: the library under test finds no keys
    // 126 marks a folder that cannot be entered and 127 a failed exec; both reach the parent as
    // exit_code.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child closes every original pipe end, so only its descriptors 1 and 2 write into the
    // pipes.
    for (int fd : {null, out[0], out[1], err[0], err[1]}) close(fd);
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      // Entries without '=' are skipped; the value is all after the first '=', so "A=b=c" sets A
      // to "b=c".
      if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Without closing its own write ends the parent would never see end of file on either pipe.
  close(out[1]);
  close(err[1]);
  // Both pipes at once, so that a child filling one never blocks.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal leaves exit_code at -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

ChildResult RunShell(const std::string& command, const std::string& dir,
                     const std::vector<std::string>& env) {
  return RunChild({"/bin/sh", "-c", command}, dir, env);
}

}  // namespace lumbra::test

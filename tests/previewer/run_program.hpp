#pragma once
// Runs a program to its end with the test's environment and answers its
// exit status and standard output.
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace pm::testing {

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
};

struct RunAs {
  uid_t uid;
  gid_t gid;
};

// With `as`, the program runs as that user and group, which only root may ask.
inline pid_t start_program(const std::vector<std::string>& argv, int out_fd,
                           std::optional<RunAs> as = std::nullopt) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
  if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0)) ::_exit(126);
  ::execve(args[0], args.data(), environ);
  ::_exit(127);
}

inline int wait_exit_code(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline ProgramRun run_program(const std::vector<std::string>& argv, std::optional<RunAs> as = std::nullopt) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  pid_t pid = start_program(argv, fds[1], as);
  ::close(fds[1]);
  ProgramRun run;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  run.exit_code = wait_exit_code(pid);
  return run;
}

}  // namespace pm::testing

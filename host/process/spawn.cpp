/*
 * Finds the path of the running program and starts another program beside it, turning system error
 * numbers into failed Results.
 */
#include "spawn.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "base/path_text.hpp"

extern char** environ;

namespace pm {

Result<std::filesystem::path> running_executable() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return fail(system_message_text(errno));
    // readlink does not report a cut, so a result that fills the buffer is read again with twice
    // the room.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::filesystem::path(std::string(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

Result<void> spawn_detached(const std::filesystem::path& exe, const std::string& arg) {
  std::string program = exe.string();
  std::string argument = arg;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The error number is the return value here; errno is not used.
  const int err = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (err != 0) return fail(system_message_text(err));
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, which then starts again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace pm

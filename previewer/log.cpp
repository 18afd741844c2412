#include "log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pm::previewer {

std::string dataFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/parchlet-markdown";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/state/parchlet-markdown";
}

void writeLog(std::string_view message) {
  const std::string folder = dataFolder();
  ::mkdir(folder.c_str(), 0700);
  const std::string file = folder + "/preview.log";
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct timeval now;
  ::gettimeofday(&now, nullptr);
  struct tm local;
  ::localtime_r(&now.tv_sec, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  // One write per line, so lines of several processes do not tear.
  std::string line = stamp;
  line.append(message);
  line += '\n';
  [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace pm::previewer

#include "core/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/fd.hpp"
#include "settings/config_folder.hpp"

namespace pm::previewer {

std::filesystem::path state_folder() {
  return xdg_base_folder("XDG_STATE_HOME", ".local/state").value_or("/.local/state") / "parchlet-markdown";
}

LogTime local_log_time() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return LogTime{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

std::string format_log_line(const LogTime& time, std::string_view message) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", time.hour, time.minute, time.second,
                time.millisecond);
  std::string line = stamp;
  line.reserve(line.size() + message.size() + 1);
  for (char c : message) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}

void write_log(std::string_view message) { write_log_at(local_log_time(), message); }

void write_log_at(const LogTime& time, std::string_view message) {
  const std::filesystem::path folder = state_folder();
  // Unlike a Windows profile's application data folder, ~/.local/state may
  // not exist yet on a fresh account, so the missing parents are made too.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  Fd fd(::open((folder / kLogFileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return;
  // One write per line: appends from several processes do not tear a line.
  write_all(fd.get(), format_log_line(time, message));
}

}  // namespace pm::previewer

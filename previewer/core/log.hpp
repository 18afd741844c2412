#pragma once
// The previewer's diagnostic log: one line per message in preview.log in
// the data folder, each opened, appended and closed on its own, so that
// several preview processes can share the file. Logging never fails
// visibly: a line that cannot be written is lost and nothing else happens.
#include <filesystem>
#include <string>
#include <string_view>

namespace pm::previewer {

// $XDG_STATE_HOME/parchlet-markdown (default ~/.local/state/parchlet-markdown):
// the log and the web view's own data.
std::filesystem::path state_folder();

inline constexpr char kLogFileName[] = "preview.log";

struct LogTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LogTime local_log_time();

// "hh:mm:ss.mmm message\n". Line breaks inside the message are written as
// \n and \r, so that one call stays one line.
std::string format_log_line(const LogTime& time, std::string_view message);

void write_log(std::string_view message);
// write_log with the time given, not read from the clock.
void write_log_at(const LogTime& time, std::string_view message);

}  // namespace pm::previewer

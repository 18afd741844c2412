/*
 * Logs the steps of a preview's start as offsets from the moment the host program supplies. Both
 * marking functions end in one formatted line, and a zero or negative start moment silences them.
 */
#include "core/startup_timings.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/host_switches.hpp"
#include "core/log.hpp"

namespace pm::previewer {

double epoch_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool startup_timings_on() { return host_switches().startup_timings_from > 0; }

void mark_startup_at(double epoch_ms, std::string_view step) {
  if (!startup_timings_on()) return;
  char since[32];
  // With a start of 1000.0 and a step at 1012.34, this gives "+12.3 ms ".
  std::snprintf(since, sizeof since, "+%.1f ms ", epoch_ms - host_switches().startup_timings_from);
  write_log(std::string("Startup: ") + since + std::string(step));
}

void mark_startup(std::string_view step) {
  if (startup_timings_on()) mark_startup_at(epoch_milliseconds(), step);
}

}  // namespace pm::previewer

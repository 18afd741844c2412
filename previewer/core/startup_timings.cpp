#include "core/startup_timings.hpp"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/host_switches.hpp"
#include "core/log.hpp"

namespace pm::previewer {

double epochMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool startupTimingsOn() { return hostSwitches().startupTimingsFrom > 0; }

void markStartupAt(double epochMs, std::string_view step) {
  if (!startupTimingsOn()) return;
  char since[32];
  std::snprintf(since, sizeof since, "+%.1f ms ", epochMs - hostSwitches().startupTimingsFrom);
  writeLog(std::string("Startup: ") + since + std::string(step));
}

void markStartup(std::string_view step) {
  if (startupTimingsOn()) markStartupAt(epochMilliseconds(), step);
}

}  // namespace pm::previewer

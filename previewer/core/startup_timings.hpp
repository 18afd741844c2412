#pragma once
// The start-up probe: each step of a preview's start, from the program's
// own start to the first frames the web view draws, logged with its time
// since the program started. Off unless the program asks for it
// (HostSwitches::startup_timings_from); a quick look in a file browser never
// logs these.
#include <string_view>

namespace pm::previewer {

// Milliseconds since the epoch, as the page's performance.timeOrigin counts.
double epoch_milliseconds();

bool startup_timings_on();

// "Startup: +N ms STEP" in the log, when the probe is on.
void mark_startup(std::string_view step);
// The same for a step whose time was taken elsewhere (the page's own clock).
void mark_startup_at(double epoch_ms, std::string_view step);

}  // namespace pm::previewer

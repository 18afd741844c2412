#pragma once
// What a program of ours that loads the preview library may change of the
// world the library sees, for tests: where the machine-wide registry store
// lives and whether the web view accepts a WebDriver session. A Windows
// process does the like with the registry's own redirection of
// HKEY_LOCAL_MACHINE and its web view engine's debugging switch.
//
// The library never reads such switches from the environment, which any
// process that loads it (a file manager) inherits: a program that wants them
// defines the symbol pm_host_switches (linking pm_host_switches and
// exporting the symbol, see previewer/CMakeLists.txt) and the library finds
// it in the program. A program without it leaves everything as installed.
#include <filesystem>

namespace pm::previewer {

struct HostSwitches {
  // Empty: /etc/parchlet-markdown.
  std::filesystem::path machine_registry_folder;
  bool webview_automation = false;
  // When set (the start-up probe), each step of a preview's start is logged
  // with its time since this moment, in milliseconds since the epoch.
  double startup_timings_from = 0;
};

// The running program's switches, or the defaults when it defines none.
const HostSwitches& host_switches();

// The symbol a program that sets switches defines (host_switches_program.cpp),
// with C linkage.
inline constexpr char kHostSwitchesSymbol[] = "pm_host_switches";
using HostSwitchesFn = const HostSwitches* (*)();

}  // namespace pm::previewer

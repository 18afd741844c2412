#include "core/host_switches.hpp"

#include <dlfcn.h>

namespace pm::previewer {

const HostSwitches& host_switches() {
  static const HostSwitches none;
  // Looked up in the program and what it was linked with, never in a library
  // loaded after it: only the program decides.
  auto fn = reinterpret_cast<HostSwitchesFn>(::dlsym(RTLD_DEFAULT, kHostSwitchesSymbol));
  const HostSwitches* set = fn != nullptr ? fn() : nullptr;
  return set != nullptr ? *set : none;
}

}  // namespace pm::previewer

#include "host_switches.hpp"

#include <dlfcn.h>

namespace pm::previewer {

const HostSwitches& hostSwitches() {
  static const HostSwitches none;
  // Looked up in the program and what it was linked with, never in a library
  // loaded after it: only the program decides.
  auto fn = reinterpret_cast<PmHostSwitchesFn>(::dlsym(RTLD_DEFAULT, kPmHostSwitchesSymbol));
  const HostSwitches* set = fn != nullptr ? fn() : nullptr;
  return set != nullptr ? *set : none;
}

}  // namespace pm::previewer

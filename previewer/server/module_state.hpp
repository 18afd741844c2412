#pragma once
// The library's state shared by every thread of the loading process: how
// many preview objects live and how many class factory locks are held.
// Together they decide whether the library may be unloaded.
#include <atomic>
#include <cstdint>

namespace pm::previewer {

struct ModuleCounts {
  std::atomic<std::int32_t> objects{0};
  std::atomic<std::int32_t> locks{0};

  bool idle() const { return objects.load() == 0 && locks.load() == 0; }
};

ModuleCounts& module_counts();

}  // namespace pm::previewer

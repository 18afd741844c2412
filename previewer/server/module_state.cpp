#include "server/module_state.hpp"

namespace pm::previewer {

ModuleCounts& moduleCounts() {
  static ModuleCounts counts;
  return counts;
}

}  // namespace pm::previewer

/*
 * Holds one set of counts, made on first use.
 */
#include "server/module_state.hpp"

namespace pm::previewer {

ModuleCounts& module_counts() {
  static ModuleCounts counts;
  return counts;
}

}  // namespace pm::previewer

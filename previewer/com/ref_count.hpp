#pragma once
// A COM object's reference count: one for its creator at the start; the
// object deletes itself when release() answers zero.
#include <atomic>

#include "com/hresult.hpp"

namespace pm::com {

class RefCount {
 public:
  ULONG add() { return n_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Acquire-release, so that the last owner sees every other owner's writes
  // before it destroys the object.
  ULONG release() { return n_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<ULONG> n_{1};
};

}  // namespace pm::com

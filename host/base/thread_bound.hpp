#pragma once
// Objects that belong to one thread (the GTK and WebKit objects belong to the
// user-interface thread) but are shared with others: whichever thread lets
// go last, the object is destroyed on its own thread.
#include <functional>
#include <memory>
#include <thread>

namespace pm {

// Runs a task later on the owning thread; never on the calling thread when
// that is another.
using PostToOwner = std::function<void(std::function<void()>)>;

// Shares `object`, owned by the calling thread. A last reference dropped on
// any other thread hands the deletion to `post`.
template <typename T>
std::shared_ptr<T> share_bound_to_this_thread(T* object, PostToOwner post) {
  return std::shared_ptr<T>(object, [owner = std::this_thread::get_id(), post = std::move(post)](T* p) {
    if (std::this_thread::get_id() == owner) {
      delete p;
    } else {
      post([p] { delete p; });
    }
  });
}

}  // namespace pm

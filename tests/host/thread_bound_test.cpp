#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/thread_bound.hpp"

namespace pm {
namespace {

struct Probe {
  std::thread::id* destroyed_on;
  ~Probe() { *destroyed_on = std::this_thread::get_id(); }
};

TEST(ThreadBound, DestroyedOnTheOwningThreadWhoeverLetsGoLast) {
  std::mutex lock;
  std::vector<std::function<void()>> posted;
  const PostToOwner post = [&](std::function<void()> task) {
    std::lock_guard guard(lock);
    posted.push_back(std::move(task));
  };

  // The last reference goes on another thread: the deletion waits for the owner.
  std::thread::id destroyed_on;
  auto shared = share_bound_to_this_thread(new Probe{&destroyed_on}, post);
  std::thread([held = std::move(shared)]() mutable { held.reset(); }).join();
  EXPECT_EQ(destroyed_on, std::thread::id()) << "destroyed on the other thread";
  ASSERT_EQ(posted.size(), 1u);
  posted.front()();
  EXPECT_EQ(destroyed_on, std::this_thread::get_id());

  // The last reference goes on the owner: destroyed at once, nothing posted.
  std::thread::id second;
  auto here = share_bound_to_this_thread(new Probe{&second}, post);
  auto copy = here;
  std::thread([&copy] { copy.reset(); }).join();
  here.reset();
  EXPECT_EQ(second, std::this_thread::get_id());
  EXPECT_EQ(posted.size(), 1u);
}

}  // namespace
}  // namespace pm

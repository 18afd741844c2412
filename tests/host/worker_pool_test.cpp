#include "base/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace pm {
namespace {

using namespace std::chrono_literals;

// At exit the shell frees what async commands reach only once the pool says
// none of them runs any more; a task still running must keep it from saying so.
TEST(WorkerPool, FinishWaitsForRunningTasksAndDropsQueuedOnes) {
  WorkerPool pool(1);
  auto release = std::make_shared<std::promise<void>>();
  auto started = std::make_shared<std::promise<void>>();
  auto ran_queued = std::make_shared<std::atomic<bool>>(false);
  pool.submit([release, started] {
    started->set_value();
    release->get_future().wait();
  });
  pool.submit([ran_queued] { *ran_queued = true; });
  started->get_future().wait();

  EXPECT_FALSE(pool.finish(50ms)) << "a running task counts";
  release->set_value();
  EXPECT_TRUE(pool.finish(5s));
  EXPECT_FALSE(*ran_queued) << "a task queued behind it never starts once the pool finishes";
}

TEST(WorkerPool, FinishOnAnIdlePoolAnswersAtOnce) {
  WorkerPool pool(4);
  std::promise<void> done;
  pool.submit([&] { done.set_value(); });
  done.get_future().wait();
  EXPECT_TRUE(pool.finish(5s));
}

}  // namespace
}  // namespace pm

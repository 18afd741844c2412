/*
 * Starts submitted tasks in queue order on threads that share one queue. Each thread co-owns that
 * queue, so a detached thread can still use it after the pool is gone. A stop request makes
 * waiting threads leave, and a thread with a task in hand leaves after finishing it.
 */
#include "base/worker_pool.hpp"

namespace pm {

WorkerPool::WorkerPool(unsigned threads) : queue_(std::make_shared<Queue>()) {
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([q = queue_] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock lock(q->lock);
          q->ready.wait(lock, [&] { return q->stopping || !q->tasks.empty(); });
          // Stopping wins over queued tasks, which are then never started.
          if (q->stopping) return;
          task = std::move(q->tasks.front());
          q->tasks.pop_front();
          // Counted under the lock that removed the task, so finish cannot see an idle pool while
          // one is in hand.
          ++q->busy;
        }
        task();
        task = nullptr;  // what the task held goes before it counts as done
        {
          std::lock_guard lock(q->lock);
          --q->busy;
        }
        q->idle.notify_all();
      }
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(queue_->lock);
    queue_->stopping = true;
  }
  queue_->ready.notify_all();
  for (std::thread& t : threads_) t.detach();
}

bool WorkerPool::finish(std::chrono::milliseconds limit) {
  std::deque<std::function<void()>> dropped;
  std::unique_lock lock(queue_->lock);
  queue_->stopping = true;
  dropped.swap(queue_->tasks);
  queue_->ready.notify_all();
  const bool idle = queue_->idle.wait_for(lock, limit, [&] { return queue_->busy == 0; });
  lock.unlock();
  return idle;  // the dropped tasks go here, outside the lock
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->lock);
    queue_->tasks.push_back(std::move(task));
  }
  queue_->ready.notify_one();
}

}  // namespace pm

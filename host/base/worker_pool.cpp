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
          if (q->stopping) return;
          task = std::move(q->tasks.front());
          q->tasks.pop_front();
        }
        task();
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

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->lock);
    queue_->tasks.push_back(std::move(task));
  }
  queue_->ready.notify_one();
}

}  // namespace pm

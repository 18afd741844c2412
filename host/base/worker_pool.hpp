#pragma once
// A fixed set of threads running queued tasks; the async command bodies run
// here so the user-interface thread never waits on the disk.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pm {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Threads still busy at destruction are left to finish on their own: a
  // task may be waiting for a dialog that the closing process never answers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

  // Stops taking tasks, drops the queued ones and waits up to `limit` for
  // the running ones. True when none runs any more: only then may what the
  // tasks reach be freed.
  bool finish(std::chrono::milliseconds limit);

 private:
  struct Queue {
    std::mutex lock;
    std::condition_variable ready;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    unsigned busy = 0;
    bool stopping = false;
  };
  std::shared_ptr<Queue> queue_;
  std::vector<std::thread> threads_;
};

}  // namespace pm

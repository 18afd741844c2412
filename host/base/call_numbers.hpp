#pragma once
// Numbers the calls of one command in the order they are made, so that a
// call still at work can tell that a newer one has been made since: nobody
// waits for its answer any more, and it can stop.
#include <atomic>
#include <cstdint>
#include <memory>

namespace pm {

class CallTicket {
 public:
  CallTicket() = default;  // a call that nothing supersedes

  // True once a newer call of the same command has been made.
  bool superseded() const { return latest_ && latest_->load(std::memory_order_relaxed) != number_; }

 private:
  friend class CallNumbers;
  CallTicket(std::shared_ptr<const std::atomic<std::uint64_t>> latest, std::uint64_t number)
      : latest_(std::move(latest)), number_(number) {}
  std::shared_ptr<const std::atomic<std::uint64_t>> latest_;
  std::uint64_t number_ = 0;
};

class CallNumbers {
 public:
  // The ticket of a new call; every ticket taken before it is superseded.
  CallTicket next() {
    const std::uint64_t n = latest_->fetch_add(1, std::memory_order_relaxed) + 1;
    return CallTicket(latest_, n);
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace pm

#pragma once
// An ordered, bounded parallel map over a tree of items that is revealed
// as it is mapped: mapping an item may give it children (a folder's listing
// gives its subfolders). Items are mapped on up to `threads` threads, the
// calling thread among them, and each item's answer is handed to the
// calling thread in the tree's order: its children's subtrees, in the
// order they were given, then the item itself (as a folder's own files
// come after its subfolders'). Items are mapped parents first, earliest
// first, never more than `bound` taken and not yet handed over beside the
// one the calling thread waits for, so a map whose taker stops early (a
// search at its limit) has done little past that point. An item that gave
// children stops counting once it is mapped: what lies ahead is then
// theirs (else a deep tree's waiting parents would use up the bound). A
// flat list of items, none with children, is an ordinary ordered map.
//
// A map that throws fails its own item only: the taker is told in the
// item's place, and the rest goes on unless it says to stop.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <queue>
#include <system_error>
#include <thread>
#include <vector>

namespace pm {

template <typename Item, typename Out>
struct ParallelMapSteps {
  // Hands over an item's children, in order; at most once per item, while
  // its map runs. Called before the map's own work (a folder's children
  // before its files are read), they are mapped meanwhile.
  using Give = std::function<void(std::vector<Item> children)>;
  // On any thread, once per item: its answer.
  std::function<Out(const Item& item, const Give& give)> map;
  // On the calling thread, in order, once per item mapped: false stops the map.
  std::function<bool(Item& item, Out& out)> take;
  // On the calling thread, in the item's place, when its map threw: false
  // stops the map. Unset, the map stops and run() throws it.
  std::function<bool(Item& item, std::exception_ptr error)> failed;
  // First thing on every thread the map starts (not the calling thread).
  std::function<void()> thread_start;
  // The other threads start once the calling thread has handed over this
  // many items: a map whose taker stops in its first items (a search at
  // its limit in the first documents) pays for no thread and reads no
  // further ahead.
  std::size_t alone_for = 0;
};

template <typename Item, typename Out>
class ParallelMap {
 public:
  ParallelMap(unsigned threads, std::size_t bound, ParallelMapSteps<Item, Out> steps)
      : threads_(threads < 1 ? 1 : threads), bound_(bound < 1 ? 1 : bound), steps_(std::move(steps)) {}

  // Maps `items` (the tree's first level) and everything they give, and
  // returns once the taker has had all of it or said to stop. Throws what
  // the taker threw, or an item's failure when no `failed` step is set.
  void run(std::vector<Item> items) {
    Node& top = nodes_.emplace_back();
    top.state = State::done;
    top.grown = true;
    add_children(top, items);
    std::exception_ptr thrown;
    try {
      if (steps_.alone_for == 0) start_threads();
      take_all(top);
    } catch (...) {
      thrown = std::current_exception();
    }
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    work_.notify_all();
    for (auto& t : pool_) t.join();
    if (thrown) std::rethrow_exception(thrown);
  }

 private:
  enum class State { queued, running, done };
  struct Node {
    std::optional<Item> item;
    std::vector<std::uint32_t> place;  // child numbers from the top
    std::vector<Node*> children;
    std::optional<Out> out;
    std::exception_ptr error;
    State state = State::queued;
    bool grown = false;    // its children are all known
    bool counted = false;  // among the `ahead_`
  };

  // The order items are mapped in: an item before its children, children
  // in order.
  static bool later(const Node* a, const Node* b) {
    const std::size_t n = std::min(a->place.size(), b->place.size());
    for (std::size_t k = 0; k < n; ++k)
      if (a->place[k] != b->place[k]) return a->place[k] > b->place[k];
    return a->place.size() > b->place.size();
  }

  // Under the lock. Answers how many were queued.
  std::size_t add_children(Node& parent, std::vector<Item>& items) {
    parent.children.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
      Node& child = nodes_.emplace_back();
      child.item.emplace(std::move(items[k]));
      child.place = parent.place;
      child.place.push_back(static_cast<std::uint32_t>(k));
      parent.children.push_back(&child);
      queue_.push(&child);
    }
    return items.size();
  }

  // Under the lock: whether the earliest queued item may be taken now.
  bool may_take() const { return !queue_.empty() && (ahead_ < bound_ || queue_.top() == awaited_); }

  // A thread the system will not start leaves the work to the others; the
  // calling thread alone can do all of it.
  void start_threads() {
    try {
      for (unsigned t = 1; t < threads_; ++t)
        pool_.emplace_back([this] {
          if (steps_.thread_start) steps_.thread_start();
          serve();
        });
    } catch (const std::system_error&) {
    }
  }

  // Under the lock: the node's children are all known.
  void grown(Node& node, std::vector<Item>& children) {
    node.grown = true;
    const std::size_t added = add_children(node, children);
    if (added > 0 && node.counted) {
      node.counted = false;
      --ahead_;
    }
    for (std::size_t k = 0; k < added && k < idle_; ++k) work_.notify_one();
  }

  // Takes the earliest queued item, maps it without the lock and files its
  // answer. Called with the lock held; holds it again on return.
  void map_next(std::unique_lock<std::mutex>& lock) {
    Node* node = queue_.top();
    queue_.pop();
    node->state = State::running;
    node->counted = true;
    ++ahead_;
    lock.unlock();
    const typename ParallelMapSteps<Item, Out>::Give give = [this, node](std::vector<Item> children) {
      std::lock_guard held(m_);
      if (node->grown) return;
      grown(*node, children);
      if (node == awaited_ && taker_waiting_) taken_.notify_one();
    };
    std::optional<Out> out;
    std::exception_ptr error;
    try {
      out.emplace(steps_.map(*node->item, give));
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    node->out = std::move(out);
    node->error = error;
    node->state = State::done;
    if (!node->grown) {
      std::vector<Item> none;
      grown(*node, none);
    }
    if (node == awaited_ && taker_waiting_) taken_.notify_one();
  }

  void serve() {
    std::unique_lock lock(m_);
    while (!stop_) {
      if (may_take()) {
        map_next(lock);
        continue;
      }
      if (!queue_.empty()) room_wanted_ = true;
      ++idle_;
      work_.wait(lock);
      --idle_;
    }
  }

  // Waits until the node's children are known (`whole`: until it is
  // mapped), mapping it here when no thread has taken it yet. Answers
  // whether it is mapped.
  bool await(Node& node, bool whole) {
    std::unique_lock lock(m_);
    settle_handed_over();
    awaited_ = &node;
    while (whole ? node.state != State::done : !node.grown) {
      // Every item before this one is taken already: when no thread has
      // taken it, it is the earliest queued.
      if (node.state == State::queued && queue_.top() == &node) {
        map_next(lock);
        continue;
      }
      taker_waiting_ = true;
      taken_.wait(lock);
      taker_waiting_ = false;
    }
    awaited_ = nullptr;
    return node.state == State::done;
  }

  // Hands over the node's answer. Answers false to stop.
  bool hand_over(Node& node) {
    if (node.error && !steps_.failed) std::rethrow_exception(node.error);
    const bool go_on = node.error ? steps_.failed(*node.item, node.error) : steps_.take(*node.item, *node.out);
    node.item.reset();
    node.out.reset();
    node.error = nullptr;
    node.children = {};
    // Counted off at the next look at the shared state, not with a lock of its own.
    if (node.counted) ++handed_over_;
    if (++handed_in_all_ == steps_.alone_for && go_on) start_threads();
    return go_on;
  }

  // Under the lock: the items handed over since the last look no longer
  // count as ahead. Threads that waited for room are woken once half of it
  // is free, not for every item: a wake-up costs more than a small item.
  void settle_handed_over() {
    ahead_ -= handed_over_;
    handed_over_ = 0;
    if (room_wanted_ && ahead_ <= bound_ / 2) {
      room_wanted_ = false;
      if (idle_ > 0) work_.notify_all();
    }
  }

  // The node's subtree in the tree's order. Answers false to stop.
  bool take_tree(Node& node) {
    const bool mapped = await(node, false);
    for (Node* child : node.children)
      if (!take_tree(*child)) return false;
    if (!mapped) await(node, true);
    return hand_over(node);
  }

  void take_all(Node& top) {
    for (Node* child : top.children)
      if (!take_tree(*child)) return;
  }

  const unsigned threads_;
  const std::size_t bound_;
  const ParallelMapSteps<Item, Out> steps_;

  std::mutex m_;
  std::condition_variable work_, taken_;
  std::deque<Node> nodes_;  // stable addresses
  std::priority_queue<Node*, std::vector<Node*>, decltype(&later)> queue_{&later};
  Node* awaited_ = nullptr;
  bool taker_waiting_ = false, room_wanted_ = false, stop_ = false;
  std::size_t ahead_ = 0, idle_ = 0;
  std::size_t handed_over_ = 0, handed_in_all_ = 0;  // the calling thread's own
  std::vector<std::thread> pool_;
};

// Runs a ParallelMap over `items` once.
template <typename Item, typename Out>
void parallel_map(std::vector<Item> items, unsigned threads, std::size_t bound, ParallelMapSteps<Item, Out> steps) {
  ParallelMap<Item, Out>(threads, bound, std::move(steps)).run(std::move(items));
}

}  // namespace pm

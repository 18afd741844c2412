#include "base/parallel_map.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pm {
namespace {

using Steps = ParallelMapSteps<std::string, std::string>;

// A tree named by paths: "" has children "0".."3", "0" has "00".."03", and
// so on `depth` levels down. Items whose name ends in "1" wait a little
// before answering, so that later ones are done first.
Steps tree_steps(std::size_t depth, std::atomic<int>& mapped) {
  Steps steps;
  steps.map = [depth, &mapped](const std::string& name, const Steps::Give& give) {
    ++mapped;
    if (name.size() < depth) {
      std::vector<std::string> children;
      for (char c = '0'; c < '4'; ++c) children.push_back(name + c);
      give(std::move(children));
    }
    if (!name.empty() && name.back() == '1') std::this_thread::sleep_for(std::chrono::microseconds(200));
    return "<" + name + ">";
  };
  return steps;
}

// Children before their parent, in the order given.
void children_first(const std::string& name, std::size_t depth, std::vector<std::string>& out) {
  if (name.size() < depth)
    for (char c = '0'; c < '4'; ++c) children_first(name + c, depth, out);
  out.push_back("<" + name + ">");
}

TEST(ParallelMap, AnswersComeInTheTreesOrderWhateverTheThreads) {
  std::vector<std::string> expected;
  for (char c = '0'; c < '3'; ++c) children_first(std::string(1, c), 3, expected);
  for (unsigned threads : {1u, 2u, 6u}) {
    for (std::size_t alone : {std::size_t(0), std::size_t(5)}) {
      std::atomic<int> mapped = 0;
      Steps steps = tree_steps(3, mapped);
      steps.alone_for = alone;
      std::vector<std::string> got;
      steps.take = [&](std::string&, std::string& out) {
        got.push_back(out);
        return true;
      };
      parallel_map<std::string, std::string>({"0", "1", "2"}, threads, 3, steps);
      EXPECT_EQ(got, expected) << threads << " threads, alone for " << alone;
      EXPECT_EQ(mapped.load(), static_cast<int>(expected.size())) << "each item mapped once";
    }
  }
}

// A flat list is an ordinary ordered map: never more than the bound ahead
// of a slow taker (and the one it waits for), and nothing after it stops.
TEST(ParallelMap, StaysWithinItsBoundAndStopsWhenTold) {
  constexpr std::size_t kBound = 4;
  std::vector<std::string> items;
  for (int k = 0; k < 200; ++k) items.push_back(std::to_string(k));
  std::atomic<std::size_t> started = 0, handed = 0, most_ahead = 0;
  Steps steps;
  steps.map = [&](const std::string& name, const Steps::Give&) {
    const std::size_t ahead = ++started - handed.load();
    for (std::size_t seen = most_ahead.load(); ahead > seen && !most_ahead.compare_exchange_weak(seen, ahead);) {
    }
    return name;
  };
  std::vector<std::string> got;
  steps.take = [&](std::string& item, std::string&) {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    ++handed;
    got.push_back(item);
    return got.size() < 40;
  };
  parallel_map(items, 6, kBound, steps);
  ASSERT_EQ(got.size(), 40u) << "nothing is taken after the taker said to stop";
  EXPECT_EQ(got.back(), "39");
  EXPECT_LE(most_ahead.load(), kBound + 1);
  EXPECT_LE(started.load(), 40 + kBound + 1) << "mapped little past the stop";
}

// A failing item fails alone, in its place; without a step for failures
// the map stops and throws it.
TEST(ParallelMap, ErrorsArePerItem) {
  Steps steps;
  steps.map = [](const std::string& name, const Steps::Give&) -> std::string {
    if (name == "2" || name == "5") throw std::runtime_error("cannot map " + name);
    return name;
  };
  std::vector<std::string> got;
  steps.take = [&](std::string& item, std::string&) {
    got.push_back(item);
    return true;
  };
  steps.failed = [&](std::string&, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::runtime_error& e) {
      got.push_back(e.what());
    }
    return true;
  };
  const std::vector<std::string> items = {"0", "1", "2", "3", "4", "5", "6"};
  parallel_map(items, 4, 2, steps);
  EXPECT_EQ(got, (std::vector<std::string>{"0", "1", "cannot map 2", "3", "4", "cannot map 5", "6"}));

  got.clear();
  steps.failed = nullptr;
  EXPECT_THROW(parallel_map(items, 4, 2, steps), std::runtime_error);
  EXPECT_EQ(got, (std::vector<std::string>{"0", "1"})) << "what came before the failure was taken";
}

}  // namespace
}  // namespace pm

#pragma once
// What a command body may ask of the running application besides AppState.
// The shell implements it; the dispatcher tests use a small stand-in.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace pm {

class HostServices {
 public:
  virtual ~HostServices() = default;
  // Delivers a host event to every page of the process; callable from any thread.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  // Runs a task on the worker pool.
  virtual void run_async(std::function<void()> task) = 0;
};

}  // namespace pm

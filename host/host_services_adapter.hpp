#pragma once
#include "commands/host_services.hpp"
#include "shell/app.hpp"

namespace pm {

// Lets command bodies reach the running shell without knowing GTK.
class ShellHostServices final : public HostServices {
 public:
  explicit ShellHostServices(shell::App& app) : app_(app) {}
  void emit(const std::string& event, const nlohmann::json& payload) override { app_.emit(event, payload); }
  void run_async(std::function<void()> task) override { app_.run_async(std::move(task)); }

 private:
  shell::App& app_;
};

}  // namespace pm

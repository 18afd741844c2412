#pragma once
// What the reader is, fixed when the program is built.
#include <string>

#include "base/app_identity.hpp"
#include "shell/config.hpp"

namespace pm {

// Every page runs under this policy: nothing from the network, no inline or
// evaluated script, no frames. The bridge is a script message handler, which
// needs no connect-src entry beyond 'self'.
std::string content_security_policy();

shell::WindowSpec main_window_spec();

struct LaunchOptions {
  bool automation = false;
  std::string dialog_answers;  // honoured only together with automation
};
LaunchOptions launch_options(const std::vector<std::string>& args);

shell::AppConfig app_config(const LaunchOptions& options);

}  // namespace pm

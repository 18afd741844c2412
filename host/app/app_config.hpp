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

// The environment setting that makes every print go to the PDF it names,
// with no dialog; like the dialog answers, for automated tests only.
inline constexpr const char* kPrintToPdfVariable = "PM_PRINT_TO_PDF";

struct LaunchOptions {
  bool automation = false;
  std::string dialog_answers;  // honoured only together with automation
  std::string print_to_pdf;    // likewise
};
// `print_to_pdf` is the value of kPrintToPdfVariable, or null.
LaunchOptions launch_options(const std::vector<std::string>& args, const char* print_to_pdf = nullptr);

shell::AppConfig app_config(const LaunchOptions& options);

}  // namespace pm

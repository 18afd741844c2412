/*
 * Builds the settings the shell starts with from fixed values and a few launch options.
 * launch_options reads the arguments and the print setting, and app_config copies its result next
 * to the identity, the content policy and the single main window. app_config does not check the
 * test settings again, so it relies on launch_options having cleared them when automation is off.
 */
#include "app/app_config.hpp"

#include <array>
#include <string_view>
#include <vector>

namespace pm {

std::string content_security_policy() {
  static constexpr std::array<std::string_view, 9> kDirectives{
      "default-src 'self'",  "img-src 'self' data: blob:", "style-src 'self' 'unsafe-inline'",
      "font-src 'self' data:", "script-src 'self'",        "connect-src 'self'",
      "object-src 'none'",   "base-uri 'self'",            "frame-src 'none'",
  };
  std::string csp;
  for (std::string_view d : kDirectives) {
    if (!csp.empty()) csp += "; ";
    csp += d;
  }
  return csp;
}

shell::WindowSpec main_window_spec() {
  shell::WindowSpec w;
  w.label = "main";
  w.page = "index.html";
  w.title = "parchlet-markdown";
  w.width = 1280;
  w.height = 860;
  w.min_width = 720;
  w.min_height = 520;
  w.visible = false;  // the setup step places and shows it
  return w;
}

LaunchOptions launch_options(const std::vector<std::string>& args, const char* print_to_pdf) {
  LaunchOptions options;
  static constexpr std::string_view kAnswers = "--dialog-answers=";
  for (const std::string& a : args) {
    if (a == "--automation") options.automation = true;
    // Matches only at the start of the argument. If it is given more than once, the last one wins.
    if (a.rfind(kAnswers, 0) == 0) options.dialog_answers = a.substr(kAnswers.size());
  }
  if (print_to_pdf) options.print_to_pdf = print_to_pdf;
  // Decided after the loop, because --automation may stand behind the answers on the command line.
  if (!options.automation) {
    options.dialog_answers.clear();
    options.print_to_pdf.clear();
  }
  return options;
}

shell::AppConfig app_config(const LaunchOptions& options) {
  shell::AppConfig c;
  c.product_name = kProductName;
  c.version = kVersion;
  c.identifier = kAppIdentifier;
  c.icon_resource_path = kIconResourcePath;
  c.automation_name = kExecutableName;
  c.content_security_policy = content_security_policy();
  c.windows = {main_window_spec()};
  c.automation = options.automation;
  c.dialog_answers = options.dialog_answers;
  c.print_to_file = options.print_to_pdf;
  return c;
}

}  // namespace pm

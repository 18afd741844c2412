#pragma once
#include <string>
#include <vector>

namespace shell {

// A window as the application creates it, at start or at run time.
struct WindowSpec {
  std::string label;
  std::string page;  // path of an embedded page, e.g. "index.html"
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::string owner;  // label of the owning window, or empty
  bool visible = true;
  std::string init_script;  // runs at document start, after the page bridge
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;       // names the per-user data folders, the window class and the icon
  // An embedded icon folder laid out like the hicolor theme (scalable/apps/…),
  // so that the window has its icon also when the reader is not installed.
  std::string icon_resource_path;
  std::string automation_name;  // the browser name a WebDriver client asks for
  std::string scheme = "app";   // pages are served as <scheme>://localhost/<page>
  std::string content_security_policy;
  std::vector<WindowSpec> windows;  // created before the setup hook runs
  bool automation = false;          // accept a WebDriver session
  std::string dialog_answers;       // non-empty: scripted dialogs (tests only)
  std::string print_to_file;        // non-empty: every print goes to this PDF, no dialog (tests only)
};

}  // namespace shell

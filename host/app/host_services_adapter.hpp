/*
 * Passes the commands' requests on to the shell app. The calls that return an answer from a
 * dialog, the PDF printer or the desktop's handler block until the user-interface thread calls
 * back, so they belong on a worker thread; open_print_window works on the windows directly,
 * without that hop.
 */
#pragma once
#include "commands/host_services.hpp"
#include "shell/app.hpp"

namespace pm {

// Lets command bodies reach the running shell without knowing GTK.
class ShellHostServices final : public HostServices {
 public:
  explicit ShellHostServices(shell::App& app) : app_(app) {}
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override { app_.emit(event, payload); }
  void run_async(std::function<void()> task) override { app_.run_async(std::move(task)); }
  void run_dialog(std::function<void()> task) override { app_.run_dialog(std::move(task)); }
  Result<void> open_print_window(const std::string& init_script) override;
  Result<void> export_pdf(const std::string& window, const std::string& path, const PdfExport& job) override;
  std::optional<std::string> save_dialog(const std::string& proposed_name, const std::string& folder,
                                         const std::vector<FileTypeFilter>& filters) override;
  int message_box(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                  int default_button, const std::string& group) override;
  Result<void> open_uri(const std::string& uri) override;

 private:
  // Borrowed, not owned: the app must outlive this object and every task that still uses it.
  shell::App& app_;
};

}  // namespace pm

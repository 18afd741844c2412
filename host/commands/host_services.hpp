#pragma once
// What a command body may ask of the running application besides AppState.
// The shell implements it; the command tests use a small stand-in that
// answers dialogs and runs a stand-in program instead of the reader.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "pdf/pdf_spec.hpp"

namespace pm {

inline constexpr int kBoxAlreadyOpen = -2;

struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;
};

class HostServices {
 public:
  virtual ~HostServices() = default;
  // Delivers a host event to every page of the process; callable from any thread.
  virtual void emit(const std::string& event, const nlohmann::ordered_json& payload) = 0;
  // Runs a task on the worker pool.
  virtual void run_async(std::function<void()> task) = 0;
  // Runs a task that waits for the user, on threads apart from the worker
  // pool, so that the reads never queue behind an unanswered box.
  virtual void run_dialog(std::function<void()> task) = 0;
  // Starts another reader process on `arg`.
  virtual Result<void> spawn_instance(const std::string& arg);
  // Focuses the print window, or creates it with this document-start script
  // and makes it modal over the main window.
  virtual Result<void> open_print_window(const std::string& init_script) = 0;
  // Prints the page of the window labelled `window` to the PDF `path` on
  // the given paper and finishes it as `job` says; the file appears whole
  // or not at all. Blocks: only threads apart from the main one call it.
  virtual Result<void> export_pdf(const std::string& window, const std::string& path, const PdfExport& job);
  // The blocking dialogs below wait for the user; only worker threads call them.
  // The save dialog starts in `folder` (absolute), or where the system
  // chooses when it is empty.
  virtual std::optional<std::string> save_dialog(const std::string& proposed_name, const std::string& folder,
                                                 const std::vector<FileTypeFilter>& filters) = 0;
  // The index of the chosen button, or -1 when the box was closed; Enter
  // chooses `default_button`. A window shows one box of a non-empty `group`
  // at a time: while one is open, a further call brings it to the front and
  // answers kBoxAlreadyOpen at once.
  virtual int message_box(const std::string& title, const std::string& text,
                          const std::vector<std::string>& buttons, int default_button,
                          const std::string& group = {}) = 0;
  // Hands a web address to the desktop's default browser.
  virtual Result<void> open_uri(const std::string& uri) = 0;
};

}  // namespace pm

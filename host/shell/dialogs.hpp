#pragma once
// Native dialogs behind one small interface, so that tests can answer a
// dialog without a person. Every call and every answer happen on the
// user-interface thread.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct MessageBoxSpec {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;  // captions, left to right
  int default_button = 0;
  // Boxes of one non-empty group are shown one at a time over a window.
  std::string group;
};

// The answer to a box asked while another of its group is open over the same
// window: that one was brought to the front instead.
inline constexpr int kBoxAlreadyOpen = -2;

class Dialogs {
 public:
  using PathAnswer = std::function<void(std::optional<std::string>)>;
  // The index of the chosen button, -1 when the box was dismissed, or
  // kBoxAlreadyOpen.
  using ButtonAnswer = std::function<void(int)>;

  virtual ~Dialogs() = default;
  virtual void open_folder(GtkWindow* parent, const std::string& title, PathAnswer answer) = 0;
  virtual void open_file(GtkWindow* parent, const std::string& title, const std::vector<FileFilter>& filters,
                         PathAnswer answer) = 0;
  // Starts in `folder` unless it is empty.
  virtual void save_file(GtkWindow* parent, const std::string& title, const std::string& proposed_name,
                         const std::string& folder, const std::vector<FileFilter>& filters, PathAnswer answer) = 0;
  virtual void message(GtkWindow* parent, const MessageBoxSpec& spec, ButtonAnswer answer) = 0;
};

// GTK's file choosers (native variant) and message dialogs.
std::unique_ptr<Dialogs> native_dialogs();

// Answers every dialog from a JSON file read afresh at each call, an object
// keyed by dialog kind ("open_folder", "open_file", "save_file": a path or
// null; "message": a button index, or "hold" to keep the box open until the
// file gives it a button index). Each request (the dialog's title, the
// proposed name and starting folder, the box's buttons and default…) is appended as one JSON
// line to the same path with ".log" added; a box that was only brought to the
// front is logged with "broughtToFront": true. Only the automated test runs use it.
std::unique_ptr<Dialogs> scripted_dialogs(std::string answers_file);

}  // namespace shell

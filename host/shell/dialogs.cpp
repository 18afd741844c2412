/*
 * Asks the user for paths and button choices, either through GTK or from a scripted JSON file,
 * behind the same interface. The GTK variant returns at once and answers later from a signal
 * handler, so each pending answer lives on the heap until its dialog is done. The scripted variant
 * logs the request, reads the file and answers within the call, except for a held message box,
 * which a timer answers later. Both remember open boxes by parent window and group, so that a
 * second request of a group is turned away with kBoxAlreadyOpen.
 */
#include "dialogs.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"

namespace shell {
namespace {

using json = nlohmann::ordered_json;

// An extension "png" yields the patterns "*.png" and "*.PNG"; a mixed spelling such as "Png"
// matches neither. The chooser takes over each new filter, so nothing is released here.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      // File names are case-sensitive here; accept the common spellings.
      gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gchar* upper = g_ascii_strup(ext.c_str(), -1);
      gtk_file_filter_add_pattern(filter, (std::string("*.") + upper).c_str());
      g_free(upper);
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Shows the chooser without blocking. The heap copy of the answer and the reference to the native
// dialog both live until "response", whose handler releases them, so a chooser must not be passed
// in twice.
void run_chooser(GtkFileChooserNative* native, Dialogs::PathAnswer answer) {
  auto* held = new Dialogs::PathAnswer(std::move(answer));
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<Dialogs::PathAnswer> cb(static_cast<Dialogs::PathAnswer*>(data));
                     std::optional<std::string> path;
                     // Any other response, cancelling included, leaves the path empty, and the
                     // caller receives nullopt.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         path = name;
                         g_free(name);
                       }
                     }
                     // The file name has been copied by now, so the chooser can go before the
                     // answer runs.
                     g_object_unref(dialog);
                     (*cb)(std::move(path));
                   }),
                   held);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

class NativeDialogs final : public Dialogs {
 public:
  void open_folder(GtkWindow* parent, const std::string& title, PathAnswer answer) override {
    auto* native = gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                               "_Open", "_Cancel");
    run_chooser(native, std::move(answer));
  }

  void open_file(GtkWindow* parent, const std::string& title, const std::vector<FileFilter>& filters,
                 PathAnswer answer) override {
    auto* native =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    add_filters(GTK_FILE_CHOOSER(native), filters);
    run_chooser(native, std::move(answer));
  }

  void save_file(GtkWindow* parent, const std::string& title, const std::string& proposed_name,
                 const std::string& folder, const std::vector<FileFilter>& filters, PathAnswer answer) override {
    auto* native =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    // GTK asks about replacing an existing file itself, before it reports the accepted name.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    // Sets only the text of the name field, so the file need not exist yet.
    gtk_file_chooser_set_current_name(chooser, proposed_name.c_str());
    add_filters(chooser, filters);
    run_chooser(native, std::move(answer));
  }

  // Opens a box and returns; the answer comes from "response" or, when the box goes without one,
  // from "destroy". A request whose group is already open over the same parent is answered inside
  // this call and creates nothing.
  void message(GtkWindow* parent, const MessageBoxSpec& spec, ButtonAnswer answer) override {
    const BoxKey key{parent, spec.group};
    if (!spec.group.empty()) {
      if (auto open = open_boxes_.find(key); open != open_boxes_.end()) {
        gtk_window_present(GTK_WINDOW(open->second));
        return answer(kBoxAlreadyOpen);
      }
    }
    // Destroyed with its window: a box over a closed window answers as dismissed.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", spec.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
    for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
      // The button's index serves as its response id, so the response needs no translation back
      // into an index.
      gtk_dialog_add_button(GTK_DIALOG(dialog), spec.buttons[i].c_str(), static_cast<gint>(i));
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), spec.default_button);
    // Boxes without a group are never entered here, so several of them can be open over one
    // window.
    if (!spec.group.empty()) open_boxes_[key] = dialog;
    // Shared by both handlers below and freed only in "destroy", which runs however the box ends.
    auto* asked = new Asked{std::move(answer), this, key};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                       auto* a = static_cast<Asked*>(data);
                       // The answer is taken out first, because destroying the box runs the
                       // "destroy" handler, which frees the record and would otherwise answer -1.
                       // The callback runs last, when the group is free again and a new box may be
                       // opened.
                       ButtonAnswer cb = std::exchange(a->answer, nullptr);
                       gtk_widget_destroy(GTK_WIDGET(d));
                       // GTK's own responses are negative: closing the box gives
                       // GTK_RESPONSE_DELETE_EVENT, -4, and becomes -1, while the third button
                       // stays 2.
                       if (cb) cb(response >= 0 ? response : -1);
                     }),
                     asked);
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* d, gpointer data) {
                       std::unique_ptr<Asked> a(static_cast<Asked*>(data));
                       // The entry is removed only if it still names this very box.
                       if (auto open = a->owner->open_boxes_.find(a->key);
                           open != a->owner->open_boxes_.end() && open->second == d) {
                         a->owner->open_boxes_.erase(open);
                       }
                       // Reached with an answer still in place when the box was destroyed without
                       // a response, for example along with its parent window.
                       if (a->answer) a->answer(-1);
                     }),
                     asked);
    gtk_widget_show_all(dialog);
    // The default button also takes the focus, so that Enter and Space agree.
    if (GtkWidget* chosen = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), spec.default_button)) {
      gtk_widget_grab_focus(chosen);
    }
  }

 private:
  using BoxKey = std::pair<GtkWindow*, std::string>;
  // What one open box needs until it is destroyed. The owner is a plain pointer, so the dialogs
  // object must outlive its boxes.
  struct Asked {
    ButtonAnswer answer;  // empty once given
    NativeDialogs* owner;
    BoxKey key;
  };
  std::map<BoxKey, GtkWidget*> open_boxes_;
};

// Stands in for the user: nothing is shown, and the parent window serves only to tell held boxes
// apart.
class ScriptedDialogs final : public Dialogs {
 public:
  explicit ScriptedDialogs(std::string file) : file_(std::move(file)) {}

  void open_folder(GtkWindow*, const std::string& title, PathAnswer answer) override {
    answer(path_answer("open_folder", {{"title", title}}));
  }
  void open_file(GtkWindow*, const std::string& title, const std::vector<FileFilter>& filters,
                 PathAnswer answer) override {
    answer(path_answer("open_file", {{"title", title}, {"filters", filters_json(filters)}}));
  }
  void save_file(GtkWindow*, const std::string& title, const std::string& proposed_name, const std::string& folder,
                 const std::vector<FileFilter>& filters, PathAnswer answer) override {
    answer(path_answer("save_file", {{"title", title},
                                     {"proposedName", proposed_name},
                                     {"folder", folder},
                                     {"filters", filters_json(filters)}}));
  }
  void message(GtkWindow* parent, const MessageBoxSpec& spec, ButtonAnswer answer) override {
    json request = {{"title", spec.title},
                    {"text", spec.text},
                    {"buttons", spec.buttons},
                    {"defaultButton", spec.default_button}};
    if (!spec.group.empty()) {
      for (const Held& h : held_) {
        // Only boxes on hold can be open here, since every other one is answered before message()
        // returns.
        if (h.parent != parent || h.group != spec.group) continue;
        request["broughtToFront"] = true;
        log("message", std::move(request));
        return answer(kBoxAlreadyOpen);
      }
    }
    const json a = lookup("message", std::move(request));
    if (a == "hold") {
      held_.push_back({parent, spec.group, std::move(answer)});
      // One timer serves all held boxes; a non-zero id means that it is already running.
      if (poll_ == 0) poll_ = g_timeout_add(50, &ScriptedDialogs::poll_held, this);
      return;
    }
    answer(button(a));
  }

  ~ScriptedDialogs() override {
    // The timer carries a plain pointer to this object, so it must not fire after destruction.
    if (poll_ != 0) g_source_remove(poll_);
  }

 private:
  struct Held {
    GtkWindow* parent;
    std::string group;
    ButtonAnswer answer;
  };

  // Anything but an integer, null included, counts as dismissed.
  static int button(const json& a) { return a.is_number_integer() ? a.get<int>() : -1; }

  // Held boxes are answered once the file gives "message" anything but "hold".
  static gboolean poll_held(gpointer data) {
    auto* self = static_cast<ScriptedDialogs*>(data);
    const json a = self->answer_for("message");
    if (a == "hold") return G_SOURCE_CONTINUE;
    // The id is cleared and the list emptied before any answer runs, so an answer that asks a new
    // box can put it on hold and start a fresh timer. All boxes held so far get the same button:
    // with "message" set to 1, each is answered 1.
    self->poll_ = 0;
    for (Held& h : std::exchange(self->held_, {})) h.answer(button(a));
    return G_SOURCE_REMOVE;
  }

  static json filters_json(const std::vector<FileFilter>& filters) {
    json out = json::array();
    for (const FileFilter& f : filters) out.push_back({{"name", f.name}, {"extensions", f.extensions}});
    return out;
  }

  void log(const std::string& kind, json request) {
    request["kind"] = kind;
    // The stream is a temporary that closes at the end of the statement, so the line is written
    // out before the dialog is answered.
    std::ofstream(file_ + ".log", std::ios::app) << pm::json_text(request) << "\n";
  }

  json answer_for(const std::string& kind) const {
    std::ifstream in(file_);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions turns a missing, empty or half-written file into a discarded
    // value. That is not an object, so the result is null, as for an absent kind.
    const json answers = json::parse(text.str(), nullptr, false);
    if (!answers.is_object() || !answers.contains(kind)) return nullptr;
    return answers[kind];
  }

  // Logs before reading, so the request is on record even when the file has no answer for it.
  json lookup(const std::string& kind, json request) {
    log(kind, std::move(request));
    return answer_for(kind);
  }

  // Only a string counts as a chosen path; null or any other type reads as a cancelled dialog.
  std::optional<std::string> path_answer(const std::string& kind, json request) {
    const json a = lookup(kind, std::move(request));
    if (a.is_string()) return a.get<std::string>();
    return std::nullopt;
  }

  std::vector<Held> held_;
  guint poll_ = 0;
  std::string file_;
};

}  // namespace

std::unique_ptr<Dialogs> native_dialogs() { return std::make_unique<NativeDialogs>(); }
std::unique_ptr<Dialogs> scripted_dialogs(std::string answers_file) {
  return std::make_unique<ScriptedDialogs>(std::move(answers_file));
}

}  // namespace shell

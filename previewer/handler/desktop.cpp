/*
 * Takes the user from the preview to another program: a modal question first for links, then a
 * launch through GIO or of the reader itself. Opening in the reader looks for an executable near
 * the library and starts it detached. When none is found or the start fails, the path goes to the
 * default application, whose result is then the answer.
 */
#include "handler/desktop.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "core/log.hpp"
#include "process/spawn.hpp"
#include "server/library_path.hpp"

namespace pm::previewer {

bool confirm_open_link(com::HWND parent, const std::string& text) {
  GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
  // gtk_widget_get_toplevel returns the topmost ancestor even when that is no window, so it is
  // checked before the cast; without a window the box has no owner.
  GtkWindow* owner = top && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  // The text goes through "%s" because an address may hold percent signs: "%20" must not be read
  // as a format.
  GtkWidget* box = gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "parchlet-markdown");
  // An address is one long word: it breaks where it must instead of making
  // the box as wide as the address.
  GList* labels = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))));
  for (GList* l = labels; l != nullptr; l = l->next) {
    if (!GTK_IS_LABEL(l->data)) continue;
    gtk_label_set_line_wrap(GTK_LABEL(l->data), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(l->data), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(l->data), 60);
  }
  // Only the list belongs to the caller; the labels stay with the box.
  g_list_free(labels);
  gtk_dialog_add_buttons(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK, "Cancel", GTK_RESPONSE_CANCEL, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  // Runs a nested main loop, so other events are handled before it returns. Closing the box gives
  // a response other than OK and counts as a refusal.
  const int answer = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return answer == GTK_RESPONSE_OK;
}

bool open_with_default_application(const std::string& uri_or_path) {
  std::string uri = uri_or_path;
  if (!uri_or_path.empty() && uri_or_path[0] == '/') {
    gchar* file_uri = g_filename_to_uri(uri_or_path.c_str(), nullptr, nullptr);
    if (file_uri == nullptr) return false;
    uri = file_uri;
    g_free(file_uri);
  }
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (!ok) {
    write_log(std::string("open FAILED: ") + (error ? error->message : "no application") + ": " + uri_or_path);
    g_clear_error(&error);
  }
  return ok;
}

namespace {

// The reader of the same package: beside the library as installed, or as
// built. An executable regular file only.
std::optional<std::filesystem::path> reader_beside_library() {
  const std::filesystem::path folder = library_folder();
  for (const char* relative : {PM_READER_INSTALLED, PM_READER_BUILT}) {
    const std::filesystem::path candidate = (folder / relative).lexically_normal();
    struct stat st;
    // Folders can pass the X_OK test too, hence the check for a regular file.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace

bool open_in_reader(const std::string& path) {
  const auto reader = reader_beside_library();
  if (!reader) {
    write_log("open in reader: no parchlet-markdown beside " + library_folder() + ", the default application instead");
    return open_with_default_application(path);
  }
  auto started = spawn_detached(*reader, path);
  if (!started) {
    write_log("open in reader FAILED: " + started.error() + ": " + reader->string() + ", the default application instead");
    return open_with_default_application(path);
  }
  write_log("open in reader: " + reader->string() + " " + path);
  return true;
}

}  // namespace pm::previewer

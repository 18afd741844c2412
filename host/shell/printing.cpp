/*
 * Prints a window's page, either through the print dialog or straight to a PDF file. A print
 * started by the page and one requested by the application meet in run_print, which picks the file
 * route when the configuration names a file; the direct PDF export skips that choice. Printing
 * goes on after these functions return, so each route holds its own reference to the operation and
 * drops it on "finished", or at once when the dialog is not confirmed.
 */
#include "printing.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app.hpp"
#include "window.hpp"

namespace shell {
namespace {

// One print to a file: written under a temporary name and renamed when the
// operation has finished without failure, so that a reader of the file
// never sees half of it.
struct FilePrint {
  std::string path;
  std::string part;
  // Empty as long as nothing has failed; handed to the callback as it stands, so an empty text
  // means success.
  std::string failure;
  PrintDone done;
};

// Applies one margin, in millimetres, to all four sides; paper that is not letter is A4.
void set_paper(WebKitPrintOperation* operation, const PaperSetup& paper) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* size = gtk_paper_size_new(paper.letter ? GTK_PAPER_NAME_LETTER : GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(setup, size);
  gtk_paper_size_free(size);
  gtk_page_setup_set_top_margin(setup, paper.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, paper.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, paper.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, paper.margin_mm, GTK_UNIT_MM);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(setup);
}

// Starts the print and returns; the job record and the extra reference live until "finished". For
// "out.pdf" the engine writes "out.pdf.part" beside it, which keeps the rename within one folder.
void print_to_file(WebKitPrintOperation* operation, const std::string& path, const PaperSetup* paper = nullptr,
                   PrintDone done = nullptr) {
  auto* job = new FilePrint{path, path + ".part", {}, std::move(done)};
  GtkPrintSettings* settings = gtk_print_settings_new();
  // The name of GTK's file printer, whose output the two settings below choose.
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(job->part.c_str(), nullptr, nullptr);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  if (paper) set_paper(operation, *paper);

  g_object_ref(operation);
  // Only records the reason. Cleaning up and reporting are left to "finished", which WebKit emits
  // after a failure too.
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                     auto* job = static_cast<FilePrint*>(data);
                     job->failure = error && error->message ? error->message : "printing failed";
                     std::fprintf(stderr, "printing to %s failed: %s\n", job->path.c_str(), job->failure.c_str());
                   }),
                   job);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer data) {
                     auto* job = static_cast<FilePrint*>(data);
                     // The rename is tried only after a clean print, and its own error becomes the
                     // failure. In either failing case the partial file is removed and an earlier
                     // file at the final path stays as it was.
                     if (job->failure.empty() && std::rename(job->part.c_str(), job->path.c_str()) != 0)
                       job->failure = std::strerror(errno);
                     if (!job->failure.empty()) std::remove(job->part.c_str());
                     if (job->done) job->done(job->failure);
                     // Both handlers carry the job pointer, so they are disconnected before it is
                     // deleted. The operation's reference goes last, as it is still needed for
                     // that.
                     g_signal_handlers_disconnect_by_data(op, job);
                     delete job;
                     g_object_unref(op);
                   }),
                   job);
  webkit_print_operation_print(operation);
}

// Holds the operation from the dialog's answer until printing has finished.
void release_when_finished(WebKitPrintOperation* operation, gpointer) {
  g_signal_handlers_disconnect_by_func(operation, reinterpret_cast<gpointer>(release_when_finished), nullptr);
  g_object_unref(operation);
}

void run_print(Window& window, WebKitPrintOperation* operation, const PaperSetup* paper = nullptr) {
  const std::string& file = window.app().config().print_to_file;
  if (!file.empty()) return print_to_file(operation, file, paper);
  if (paper) set_paper(operation, *paper);
  // The dialog runs modal over the page's window until the user prints or
  // cancels; printing then goes on by itself until "finished".
  g_object_ref(operation);
  // Connected before the dialog runs, so that "finished" cannot be missed once the user confirms.
  const gulong finished = g_signal_connect(operation, "finished", G_CALLBACK(release_when_finished), nullptr);
  // Without a confirmed print there is no "finished" to wait for, so the handler and the reference
  // taken for it are undone here.
  if (webkit_print_operation_run_dialog(operation, window.gtk()) != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    g_signal_handler_disconnect(operation, finished);
    g_object_unref(operation);
  }
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  run_print(*static_cast<Window*>(data), operation);
  // TRUE tells WebKit that the print has been handled, which keeps it from showing its own dialog.
  return TRUE;
}

// Carries the label instead of a window pointer, because the window may close before the request
// is run.
struct PrintRequest {
  App* app;
  std::string label;
  std::optional<PaperSetup> paper;
};

}  // namespace

void install_printing(WebKitWebView* view, Window& window) {
  g_signal_connect(view, "print", G_CALLBACK(on_print), &window);
}

void print_page(App& app, const std::string& label, std::optional<PaperSetup> paper) {
  // Queues the print for the main loop, so the caller does not wait for the dialog. The window is
  // looked up only then, and a request whose window has gone is dropped silently. GLib frees the
  // request through the last argument once the source is removed.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        const auto* request = static_cast<PrintRequest*>(data);
        if (Window* window = request->app->window(request->label); window && window->view()) {
          WebKitPrintOperation* operation = webkit_print_operation_new(window->view());
          run_print(*window, operation, request->paper ? &*request->paper : nullptr);
          g_object_unref(operation);
        }
        return G_SOURCE_REMOVE;
      },
      new PrintRequest{&app, label, paper}, +[](gpointer data) { delete static_cast<PrintRequest*>(data); });
}

// Looks the window up and starts at once, so it belongs on the user-interface thread. A missing
// window is reported through the callback before this returns; otherwise the callback runs on
// "finished".
void print_page_to_pdf(App& app, const std::string& label, const std::string& path, PaperSetup paper,
                       PrintDone done) {
  Window* window = app.window(label);
  if (!window || !window->view()) return done("the window to print is gone");
  WebKitPrintOperation* operation = webkit_print_operation_new(window->view());
  print_to_file(operation, path, &paper, std::move(done));
  // Drops only the creator's reference; print_to_file has taken its own.
  g_object_unref(operation);
}

}  // namespace shell

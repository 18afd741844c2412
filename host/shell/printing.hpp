#pragma once
// Printing a page: WebKit's print operation with the GTK print dialog, modal
// to the page's own window, which prints to paper or, through "Print to
// File", to PDF. With the application's print_to_file set (automated tests
// only), every print goes straight to that PDF with no dialog, and the file
// appears only once it is complete.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace shell {

class App;
class Window;

struct PaperSetup {
  bool letter = false;  // else A4
  double margin_mm = 20;
};

// The page's own window.print(), which WebKit ignores while a WebDriver
// session controls the view; print_page() below is the way that always works.
void install_printing(WebKitWebView* view, Window& window);

// Prints the page of the window labelled `label`: returns at once, and the
// dialog then runs from the event loop (nothing happens if the window is gone),
// its page set up for `paper` when given.
void print_page(App& app, const std::string& label, std::optional<PaperSetup> paper = std::nullopt);

// Called once printing has ended: an empty text on success, else the failure.
using PrintDone = std::function<void(const std::string& failure)>;

// Prints the page of the window labelled `label` straight to the PDF file
// `path` on that paper, with no dialog; the file appears only once complete.
// Call on the user-interface thread; `done` runs there too.
void print_page_to_pdf(App& app, const std::string& label, const std::string& path, PaperSetup paper,
                       PrintDone done);

}  // namespace shell

#pragma once
// Printing a page: WebKit's print operation with the GTK print dialog, modal
// to the page's own window, which prints to paper or, through "Print to
// File", to PDF. With the application's print_to_file set (automated tests
// only), every print goes straight to that PDF with no dialog, and the file
// appears only once it is complete.
#include <webkit2/webkit2.h>

#include <string>

namespace shell {

class App;
class Window;

// The page's own window.print(), which WebKit ignores while a WebDriver
// session controls the view; print_page() below is the way that always works.
void install_printing(WebKitWebView* view, Window& window);

// Prints the page of the window labelled `label`: returns at once, and the
// dialog then runs from the event loop (nothing happens if the window is gone).
void print_page(App& app, const std::string& label);

}  // namespace shell

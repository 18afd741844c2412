#pragma once
// The two ways the preview leaves the preview pane: the question before a
// web link opens, and handing an address to its default application.
#include <string>

#include "com/preview_interfaces.hpp"

namespace pm::previewer {

// A modal box owned by the window of `parent`, captioned "parchlet-markdown",
// OK and Cancel with Cancel the default, question icon. True only on OK.
bool confirm_open_link(com::HWND parent, const std::string& text);

// The default application for a web address or a file path (the desktop's
// own association, never a shell). False when nothing could be started.
bool open_with_default_application(const std::string& uri_or_path);

// The note in parchlet-markdown itself: the reader installed with this
// library (or built beside it), started without a shell; the default
// application when there is none. False when nothing could be started.
bool open_in_reader(const std::string& path);

}  // namespace pm::previewer

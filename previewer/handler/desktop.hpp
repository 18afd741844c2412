#pragma once
// The two ways the preview leaves the preview pane: the question before a
// web link opens, and handing an address to its default application.
#include <string>

#include "com/preview_interfaces.hpp"

namespace pm::previewer {

// A modal box owned by the window of `parent`, captioned "parchlet-markdown",
// OK and Cancel with Cancel the default, question icon. True only on OK.
bool confirmOpenLink(com::HWND parent, const std::string& text);

// The default application for a web address or a file path (the desktop's
// own association, never a shell). False when nothing could be started.
bool openWithDefaultApplication(const std::string& uriOrPath);

// The note in parchlet-markdown itself: the reader installed with this
// library (or built beside it), started without a shell; the default
// application when there is none. False when nothing could be started.
bool openInReader(const std::string& path);

}  // namespace pm::previewer

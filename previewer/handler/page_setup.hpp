#pragma once
// What the preview object hands its page, as plain text work: the document's
// text as the page receives it, the script that injects it with the bridge,
// and the theme from the file manager's background.
#include <string>
#include <string_view>

#include "com/preview_interfaces.hpp"

namespace pm::previewer {

// The virtual hosts of the page's folder and of the document's folder.
inline constexpr std::string_view kPageHost = "preview-page";
inline constexpr std::string_view kDocumentHost = "preview-document";

// The whole file with a UTF-8 byte order mark dropped and every invalid byte
// sequence a replacement character. Empty when it cannot be read, and for
// what is not a regular file (logged). Never waits for a writer; may take
// long for a large or slow file, so it is called off the UI thread.
std::string read_document_text(const std::string& path);

// The text as the inside of a double-quoted script string, safe inside a
// script element: quotation mark, backslash, controls, "&", "<", ">",
// U+2028 and U+2029 escaped; everything else unchanged.
std::string escape_for_script(std::string_view text);

// Everything before the last "/" or "\"; a path without either is its own
// folder, a file directly in "/" has "/".
std::string document_folder(std::string_view path);

// window.__PREVIEW__ with `text` escaped as escape_for_script does, then
// window.__PREVIEW_BRIDGE__ from the bridge's own script (preview_bridge.js),
// which addresses pictures under `document_origin` (the document host's
// origin, no trailing "/"). The text is escaped straight into the script,
// not copied once more.
std::string build_injected_script(std::string_view text, bool dark, std::string_view document_origin);

// Dark when the background's perceived brightness is below the middle.
bool is_dark_background(com::COLORREF color);

// What the confirmation box says about a link: the first 200 characters and
// "…" for a longer one.
std::string link_question(std::string_view url);

}  // namespace pm::previewer

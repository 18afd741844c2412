#pragma once
// What the preview object hands its page, as plain text work: the document's
// text as the page receives it, the script that injects it with the bridge,
// the theme from the file manager's background, and the page's two requests.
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
std::string readDocumentText(const std::string& path);

// The text as the inside of a double-quoted script string, safe inside a
// script element: quotation mark, backslash, controls, "&", "<", ">",
// U+2028 and U+2029 escaped; everything else unchanged.
std::string escapeForScript(std::string_view text);

// Everything before the last "/" or "\"; a path without either is its own
// folder, a file directly in "/" has "/".
std::string documentFolder(std::string_view path);

// window.__PREVIEW__ with `text` escaped as escapeForScript does, and
// window.__PREVIEW_BRIDGE__; pictures are addressed under `documentOrigin`
// (the document host's origin, no trailing "/"). The text is escaped
// straight into the script, not copied once more.
std::string buildInjectedScript(std::string_view text, bool dark, std::string_view documentOrigin);

// Dark when the background's perceived brightness is below the middle.
bool isDarkBackground(com::COLORREF color);

std::string themeMessage(bool dark);

// A page message, read without a JSON parser.
struct PageRequest {
  enum class Kind { Ignore, OpenLink, RefuseLink, OpenFile };
  Kind kind = Kind::Ignore;
  std::string url;
};
PageRequest readPageMessage(std::string_view json);

// What the confirmation box says about a link: the first 200 characters and
// "…" for a longer one.
std::string linkQuestion(std::string_view url);

}  // namespace pm::previewer

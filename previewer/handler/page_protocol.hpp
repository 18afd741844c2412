#pragma once
// The messages between the preview object and its page, both ways, as
// web/src/preview/protocol.ts lists them for the page: the page's two
// requests, sent as JSON text through window.chrome.webview, and the
// host's theme message.
#include <string>
#include <string_view>

namespace pm::previewer {

// The page's requests: {"t":"ext","u":URL} opens a web address after the
// user confirms it, {"t":"app","r":TARGET} the previewed file itself (the
// target is not used).
inline constexpr char kMessageTag[] = "t";
inline constexpr char kOpenExternalTag[] = "ext";
inline constexpr char kOpenExternalUrl[] = "u";
inline constexpr char kOpenInAppTag[] = "app";

// The host's: {"type":"pm-preview-theme","theme":"dark"|"light"}.
inline constexpr char kThemeMessageType[] = "pm-preview-theme";

std::string theme_message(bool dark);

struct PageRequest {
  enum class Kind { Ignore, OpenLink, RefuseLink, OpenFile };
  Kind kind = Kind::Ignore;
  // The address as the page sent it, JSON escapes kept: an address that
  // needed one is refused, so an opened address is the same either way.
  std::string url;
};

// A text that is not one of the page's requests is ignored. A web address
// opens only when it begins with "http://" or "https://" (letters in any
// case) and holds nothing JSON must escape (quotation marks, backslashes,
// controls); any other is refused.
PageRequest read_page_message(std::string_view json);

}  // namespace pm::previewer

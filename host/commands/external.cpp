#include "external.hpp"

namespace pm {

std::string link_display_text(const std::string& url) {
  constexpr std::size_t kMax = 160;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // Count scalar values: every byte that does not continue a sequence.
    if ((static_cast<unsigned char>(url[i]) & 0xC0) == 0x80) continue;
    if (chars == kMax) return url.substr(0, i) + "\u2026";
    ++chars;
  }
  return url;
}

Answer open_external(CommandContext& ctx, std::string url) {
  // Only plain web and mail addresses ever leave the reader, exactly as written;
  // the desktop hands a mail address to the default mail program.
  if (!url.starts_with("http://") && !url.starts_with("https://") && !url.starts_with("mailto:")) {
    return fail("blocked_scheme");
  }
  // Enter must not open an address the user has not looked at: "Cancel" is the default.
  // One box at a time: a further click while it waits only brings it to the front.
  constexpr int kOpen = 0, kCancel = 1;
  const char* question =
      url.starts_with("mailto:") ? "Open this link in your mail program?" : "Open this link in your browser?";
  const int choice = ctx.host.message_box("Open external link", question + ("\n\n" + link_display_text(url)),
                                          {"Open", "Cancel"}, kCancel, "open_external");
  if (choice != kOpen) return json(nullptr);
  auto opened = ctx.host.open_uri(url);
  if (!opened) return opened.failure();
  return json(nullptr);
}

}  // namespace pm

#include "external.hpp"

#include "base/text.hpp"
#include "fsbroker/broker_error.hpp"

namespace pm {

std::string link_display_text(const std::string& url) { return text::shortened(url, 160); }

Answer open_external(CommandContext& ctx, std::string url) {
  // Only plain web and mail addresses ever leave the reader, exactly as written;
  // the desktop hands a mail address to the default mail program.
  if (!url.starts_with("http://") && !url.starts_with("https://") && !url.starts_with("mailto:")) {
    return fail(broker_error::kBlockedScheme);
  }
  // Enter must not open an address the user has not looked at: "Cancel" is the default.
  // One box at a time: a further click while it waits only brings it to the front.
  constexpr int kOpen = 0, kCancel = 1;
  const char* question =
      url.starts_with("mailto:") ? "Open this link in your mail program?" : "Open this link in your browser?";
  const int choice = ctx.host.message_box("Open external link", question + ("\n\n" + link_display_text(url)),
                                          {"Open", "Cancel"}, kCancel, "open_external");
  if (choice != kOpen) return json(nullptr);
  TRY(ctx.host.open_uri(url));
  return json(nullptr);
}

}  // namespace pm

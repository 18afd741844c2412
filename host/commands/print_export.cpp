#include "print_export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>

#include "base/json_text.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "fsbroker/confine.hpp"

namespace pm {

static std::string json_literal(const std::string& text) { return json_text(json(text)); }

std::string print_init_script(const std::string& rel, const std::string& theme, bool wide) {
  return "window.__PRINT__ = { rel: " + json_literal(rel) + ", theme: " + json_literal(theme) +
         ", wide: " + (wide ? "true" : "false") + " };";
}

Answer open_print_window(CommandContext& ctx, std::string rel, std::string theme, bool wide) {
  auto opened = ctx.host.open_print_window(print_init_script(rel, theme, wide));
  if (!opened) return opened.failure();
  return json(nullptr);
}

std::string export_file_name(const std::string& default_name) {
  const auto cut = default_name.find_last_of("/\\");
  const std::string_view after = cut == std::string::npos ? std::string_view(default_name)
                                                          : std::string_view(default_name).substr(cut + 1);
  // White space is Unicode's White_Space at both ends, as everywhere else;
  // trimming needs well-formed UTF-8, which lossy_utf8 leaves unchanged.
  const std::string valid = lossy_utf8(after);
  std::string name(text::trim(valid));
  if (name.empty()) name = "document";
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!lower.ends_with(".html")) {
    while (!name.empty() && name.back() == '.') name.pop_back();
    name += ".html";
  }
  return name;
}

static Result<Unit> write_whole(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(system_message_text(errno));
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(system_message_text(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(system_message_text(errno));
  return Unit{};
}

// The folder the save dialog starts in: the document's own when the page
// names one inside the root, else the root, else the system's choice. The
// page's path goes through confinement like every other.
static std::string export_folder(AppState& state, const std::optional<std::string>& doc_rel) {
  std::optional<std::filesystem::path> root;
  {
    std::lock_guard lock(state.root_lock);
    root = state.root;
  }
  if (!root) return {};
  if (doc_rel) {
    // The root itself has no folder inside the root above it.
    if (auto doc = confine_rel(*root, *doc_rel); doc && *doc != *root) return doc->parent_path().string();
  }
  return root->string();
}

Answer export_html(CommandContext& ctx, std::string default_name, std::string html,
                   std::optional<std::string> doc_rel) {
  const auto chosen = ctx.host.save_dialog(export_file_name(default_name), export_folder(ctx.state, doc_rel),
                                           {{"HTML", {"html"}}});
  if (!chosen) return json(nullptr);
  auto written = write_whole(*chosen, html);
  if (!written) return written.failure();
  return json(lossy_utf8(*chosen));
}

}  // namespace pm

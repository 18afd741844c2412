#include "handler/page_setup.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/fd.hpp"
#include "base/text.hpp"
#include "core/log.hpp"

extern const char* const pm_preview_bridge_script;

namespace pm::previewer {

namespace {

// Valid UTF-8 stays; each invalid sequence becomes U+FFFD. A NUL byte is a
// character like any other and stays (the escaping writes it as \u0000).
std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t nul = bytes.find('\0', start);
    std::size_t end = nul == std::string_view::npos ? bytes.size() : nul;
    if (end > start) {
      gchar* valid = g_utf8_make_valid(bytes.data() + start, static_cast<gssize>(end - start));
      out += valid;
      g_free(valid);
    }
    if (nul == std::string_view::npos) break;
    out += '\0';
    start = nul + 1;
  }
  return out;
}

}  // namespace

std::string read_document_text(const std::string& path) {
  // Read straight into the one string that is returned: a document may be
  // tens of megabytes, and every further copy of it costs as much as the
  // read. Opened without waiting: a FIFO would wait for a writer for ever.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return {};
  // A FIFO, a device or a socket has no text to preview and may never end.
  if (!S_ISREG(st.st_mode)) {
    write_log("readDocument refused (not a regular file): " + path);
    return {};
  }
  std::string bytes;
  bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t done = 0;
  for (;;) {
    // A file that grows while it is read is read to its new end.
    if (done == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  const std::size_t bom = std::string_view(bytes).substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // Nearly every document is valid and has no NUL: kept as read.
  if (g_utf8_validate_len(bytes.data() + bom, bytes.size() - bom, nullptr)) {
    bytes.erase(0, bom);
    return bytes;
  }
  return valid_utf8(std::string_view(bytes).substr(bom));
}

namespace {

// Appends the escaped text to `out`.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // start of the run of bytes that stay as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool separator = c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9);
    if (c >= 0x20 && c != '"' && c != '\\' && c != '&' && c != '<' && c != '>' && !separator) continue;
    // Runs are copied whole: a document may be tens of megabytes.
    out.append(text.data() + plain, i - plain);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '&': out += "\\u0026"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      default:
        if (separator) {
          // Line and paragraph separators end a line in older script engines.
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        }
    }
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

}  // namespace

std::string escape_for_script(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  append_escaped(out, text);
  return out;
}

std::string document_folder(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return std::string(path);
  // On this system "/" is a folder like any other.
  if (slash == 0 && path[0] == '/') return "/";
  return std::string(path.substr(0, slash));
}

std::string build_injected_script(std::string_view text, bool dark, std::string_view document_origin) {
  std::string script;
  script.reserve(text.size() + text.size() / 8 + 1024);
  script += "window.__PREVIEW__={source:\"";
  append_escaped(script, text);
  script += "\",dir:\"\",theme:\"";
  script += dark ? "dark" : "light";
  script += "\"};(";
  script += pm_preview_bridge_script;
  script += ")(\"";
  append_escaped(script, document_origin);
  script += "\");";
  return script;
}

bool is_dark_background(com::COLORREF color) {
  const unsigned luma =
      (299u * com::GetRValue(color) + 587u * com::GetGValue(color) + 114u * com::GetBValue(color)) / 1000u;
  return luma < 128u;
}

std::string link_question(std::string_view url) {
  return "Open this link in your browser?\n\n" + text::shortened(url, 200);
}

}  // namespace pm::previewer

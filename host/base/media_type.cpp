/*
 * Finds a media type by looking up a lower-cased extension in fixed tables: media_type_for tries
 * its own list first, then the pictures through picture_media_type.
 */
#include "media_type.hpp"

#include <array>
#include <utility>

#include "base/path_names.hpp"

namespace pm {

namespace {

// The pictures a document may show, by lower-cased extension. The reader's
// own assets are served with the same types.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kPictures{{
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
}};

}  // namespace

std::string media_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},
  }};
  // Only the last name is examined, so a dot in a folder is not taken for an extension:
  // "/a.b/logo" is looked up as "logo".
  const std::size_t slash = path.rfind('/');
  const std::string ext = extension_lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (const auto& [known, type] : kTypes) {
    if (known == ext) return std::string(type);
  }
  if (const char* type = picture_media_type(ext)) return type;
  return "application/octet-stream";
}

// Compares exactly, so "png" matches but "PNG" and ".png" give null.
const char* picture_media_type(std::string_view lower_ext) {
  for (const auto& [ext, type] : kPictures) {
    // The views cover string literals, so data() is null-terminated and stays valid until the
    // process ends.
    if (ext == lower_ext) return type.data();
  }
  return nullptr;
}

}  // namespace pm

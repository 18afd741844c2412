/*
 * Works on path text in two steps: append_names reduces a path to the names that remain, and
 * join_names builds text from them. lexical_normal runs both. The names are views into the path
 * given, so its text must outlive the list.
 */
#include "base/path_names.hpp"

#include "base/text.hpp"

namespace pm {

bool append_names(std::vector<std::string_view>& names, std::string_view path, std::string_view separators) {
  bool past_start = false;
  // Reaching path.size() is allowed: after "a/" it gives one empty piece, then i passes the end.
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = path.find_first_of(separators, i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view piece = path.substr(i, j - i);
    if (piece == "..") {
      if (names.empty()) past_start = true;
      else names.pop_back();
    } else if (!piece.empty() && piece != ".") {
      names.push_back(piece);
    }
    i = j + 1;
  }
  return past_start;
}

std::string join_names(const std::vector<std::string_view>& names, bool absolute) {
  std::string out;
  for (std::string_view n : names) {
    if (absolute || !out.empty()) out += '/';
    out += n;
  }
  if (absolute && out.empty()) out.push_back('/');
  return out;
}

std::string lexical_normal(std::string_view path) {
  std::vector<std::string_view> names;
  append_names(names, path);
  return join_names(names, !path.empty() && path[0] == '/');
}

bool path_inside(std::string_view folder, std::string_view path) {
  // "/" already ends in the separator, so the test below would want a second one.
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string extension_lower(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = name.substr(dot + 1);
  if (!text::valid_utf8(ext)) return {};
  return text::to_lower(ext);
}

}  // namespace pm

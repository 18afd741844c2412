/*
 * Turns the lists of recent folders and documents into JSON text and back, and edits them in
 * memory. add_recent and remove_recent change only the Recents they are given, so a caller must
 * follow them with save_recents to keep the change. Loading accepts a file whole or not at all:
 * one bad entry in either list gives two empty lists.
 */
#include "recents.hpp"

#include <algorithm>

#include "base/path_text.hpp"
#include "config_folder.hpp"

namespace pm {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

static std::optional<std::vector<RecentEntry>> parse_list(const json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<RecentEntry> out;
  for (const json& e : list) {
    if (!e.is_object()) return std::nullopt;
    for (const char* key : {"path", "name", "at"}) {
      // Members other than these three are ignored, and are lost when the lists are next saved.
      if (!e.contains(key) || !e[key].is_string()) return std::nullopt;
    }
    out.push_back({e["path"].get<std::string>(), e["name"].get<std::string>(), e["at"].get<std::string>()});
  }
  return out;
}

std::optional<Recents> parse_recents(std::string_view text) {
  // With exceptions turned off, a syntax error gives a discarded value, which the object test
  // below refuses.
  const json doc = json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("folders") || !doc.contains("docs")) return std::nullopt;
  auto folders = parse_list(doc["folders"]);
  auto docs = parse_list(doc["docs"]);
  if (!folders || !docs) return std::nullopt;
  return Recents{std::move(*folders), std::move(*docs)};
}

static ordered_json list_json(const std::vector<RecentEntry>& list) {
  ordered_json out = ordered_json::array();
  for (const RecentEntry& e : list) {
    ordered_json entry;
    entry["path"] = e.path;
    entry["name"] = e.name;
    entry["at"] = e.at;
    out.push_back(std::move(entry));
  }
  return out;
}

static ordered_json to_ordered(const Recents& recents) {
  ordered_json doc;
  doc["folders"] = list_json(recents.folders);
  doc["docs"] = list_json(recents.docs);
  return doc;
}

std::string format_recents(const Recents& recents) {
  // A path may hold bytes that are not UTF-8, on which a strict dump would throw. They are written
  // as replacement characters instead, so such a path does not read back as the same text.
  return to_ordered(recents).dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

ordered_json recents_json(const Recents& recents) { return to_ordered(recents); }

// "folder" names the folders; any other kind the documents.
static std::vector<RecentEntry>& list_of(Recents& recents, std::string_view kind) {
  return kind == "folder" ? recents.folders : recents.docs;
}

std::optional<std::string_view> final_name_of(std::string_view path) {
  // The last name that is neither empty nor ".": separators and "." names at
  // the end are passed over, as they name the same folder.
  std::string_view last;
  // "/a/b/." gives the pieces "", "a", "b" and ".", which leaves `last` at "b". After the final
  // piece `i` is one past the size, which ends the loop.
  for (std::size_t i = 0; i <= path.size();) {
    std::size_t j = std::min(path.find('/', i), path.size());
    std::string_view piece = path.substr(i, j - i);
    if (!piece.empty() && piece != ".") last = piece;
    i = j + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return last;
}

void add_recent(Recents& recents, std::string_view kind, const std::string& path) {
  std::vector<RecentEntry>& list = list_of(recents, kind);
  const auto final_name = final_name_of(path);
  std::string name = lossy_utf8(final_name ? *final_name : std::string_view(path));
  // The old entry goes first, so a path occurs once and adding it again moves it to the front. A
  // new path added to ten entries pushes out the last.
  remove_recent(recents, kind, path);
  list.insert(list.begin(), RecentEntry{path, std::move(name), ""});
  if (list.size() > kMaxRecents) list.resize(kMaxRecents);
}

void remove_recent(Recents& recents, std::string_view kind, const std::string& path) {
  std::erase_if(list_of(recents, kind), [&](const RecentEntry& e) { return e.path == path; });
}

Recents load_recents(const std::filesystem::path& folder) {
  const auto text = read_small_file(folder / "recents.json");
  if (!text) return {};
  return parse_recents(*text).value_or(Recents{});
}

Result<void> save_recents(const std::filesystem::path& folder, const Recents& recents) {
  return write_file_atomic(folder / "recents.json", format_recents(recents));
}

}  // namespace pm

#pragma once
// Recently opened folders and documents, kept in recents.json and shared by
// every reader process of the user.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace pm {

struct RecentEntry {
  std::string path;  // exactly as the interface passed it: the entry's identity
  std::string name;
  std::string at;  // written empty, kept as read, never interpreted
  bool operator==(const RecentEntry&) const = default;
};

struct Recents {
  std::vector<RecentEntry> folders;
  std::vector<RecentEntry> docs;
  bool operator==(const Recents&) const = default;
};

inline constexpr std::size_t kMaxRecents = 10;

// Every member required with its type; anything else makes the file unusable.
std::optional<Recents> parse_recents(std::string_view text);
std::string format_recents(const Recents& recents);
nlohmann::ordered_json recents_json(const Recents& recents);

// The path's final name, the name an entry shows: "/a/b", "/a/b/" and
// "/a/b/." all name "b". None for a path that ends in ".." or has no name
// ("/", ".", ""): the entry then shows the whole path.
std::optional<std::string_view> final_name_of(std::string_view path);

// The entry moved or inserted at the front of its list, which keeps ten.
void add_recent(Recents& recents, std::string_view kind, const std::string& path);
// Every entry of that path (exact text) gone from its list; the other list kept.
void remove_recent(Recents& recents, std::string_view kind, const std::string& path);

// Two empty lists for any problem.
Recents load_recents(const std::filesystem::path& folder);
Result<void> save_recents(const std::filesystem::path& folder, const Recents& recents);

}  // namespace pm

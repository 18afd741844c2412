#pragma once
// Paths taken apart into names and put together again, by their text
// alone: nothing here looks at the disk. Confinement, link resolution, the
// backlinks, opening and the change watcher all answer by these rules.
#include <string>
#include <string_view>
#include <vector>

namespace pm {

// `path` split at any of `separators`, empty names and "." ignored, ".."
// taking away the last name collected (never more than there are). Answers
// whether a ".." found no name left to take away.
bool append_names(std::vector<std::string_view>& names, std::string_view path, std::string_view separators = "/");

// `names` joined by "/"; below "/" when `absolute` ("/" alone for none).
std::string join_names(const std::vector<std::string_view>& names, bool absolute);

// `path` by those rules with "/" between names; an absolute path stays
// absolute: "a/../../b/./c" is "b/c", "/../a/.." is "/".
std::string lexical_normal(std::string_view path);

// Whether `path` is `folder` or lies below it, name by name ("/x/notes" does
// not take in "/x/notes-evil"; "/" takes in every absolute path). Both are
// in one form: canonical, or lexically normal.
bool path_inside(std::string_view folder, std::string_view path);

// Lower-cased extension of a final name, "" when it has none or it is not
// valid UTF-8. A name whose only "." is its first character has none.
std::string extension_lower(std::string_view name);

}  // namespace pm

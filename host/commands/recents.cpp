/*
 * Answers requests to list, add and remove recents. Each call loads them afresh from the config
 * folder, and both edits go through one shared load, change and save round.
 */
#include "recents.hpp"

#include <functional>

#include "settings/config_folder.hpp"
#include "settings/recents.hpp"

namespace pm {

Answer recent_list(CommandContext&) {
  auto folder = config_folder();
  // Without a config folder the list comes back empty, while an edit fails.
  return recents_json(folder ? load_recents(*folder) : Recents{});
}

// Loads the recents, changes them and writes them back whole.
static Answer change_recents(const std::function<void(Recents&)>& change) {
  const std::filesystem::path folder = TRY(config_folder());
  Recents recents = load_recents(folder);
  change(recents);
  TRY(save_recents(folder, recents));
  return json(nullptr);
}

Answer recent_add(CommandContext&, std::string kind, std::string path) {
  return change_recents([&](Recents& r) { add_recent(r, kind, path); });
}

Answer recent_remove(CommandContext&, std::string kind, std::string path) {
  return change_recents([&](Recents& r) { remove_recent(r, kind, path); });
}

}  // namespace pm

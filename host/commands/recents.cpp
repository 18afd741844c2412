#include "recents.hpp"

#include "settings/config_folder.hpp"
#include "settings/recents.hpp"

namespace pm {

Answer recent_list(CommandContext&) {
  auto folder = config_folder();
  return recents_json(folder ? load_recents(*folder) : Recents{});
}

Answer recent_add(CommandContext&, std::string kind, std::string path) {
  auto folder = config_folder();
  Recents recents = folder ? load_recents(*folder) : Recents{};
  add_recent(recents, kind, path);
  if (!folder) return folder.failure();
  auto saved = save_recents(*folder, recents);
  if (!saved) return saved.failure();
  return json(nullptr);
}

}  // namespace pm

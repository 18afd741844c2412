#include "opening.hpp"

#include "../fsbroker/path_text.hpp"
#include "not_implemented.hpp"

namespace pm {

Answer get_init(CommandContext& ctx) {
  std::optional<std::filesystem::path> root;
  {
    std::lock_guard lock(ctx.state.root_lock);
    root = ctx.state.root;
  }
  std::optional<std::string> doc;
  {
    std::lock_guard lock(ctx.state.initial_doc_lock);
    doc = ctx.state.initial_doc;
  }
  json info = json::object();
  info["root"] = root ? json(path_text(*root)) : json(nullptr);
  info["initialDoc"] = doc ? json(*doc) : json(nullptr);
  return info;
}

Answer open_path(CommandContext&, std::string) { return not_implemented("open_path"); }
Answer open_dropped(CommandContext&, std::string) { return not_implemented("open_dropped"); }

}  // namespace pm

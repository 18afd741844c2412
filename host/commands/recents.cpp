#include "recents.hpp"

#include "not_implemented.hpp"

namespace pm {
Answer recent_list(CommandContext&) { return not_implemented("recent_list"); }
Answer recent_add(CommandContext&, std::string, std::string) { return not_implemented("recent_add"); }
}  // namespace pm

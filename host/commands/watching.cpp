#include "watching.hpp"

#include "not_implemented.hpp"

namespace pm {
Answer watch_doc(CommandContext&, std::string) { return not_implemented("watch_doc"); }
Answer watch_root(CommandContext&) { return not_implemented("watch_root"); }
}  // namespace pm

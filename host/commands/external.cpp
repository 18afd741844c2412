#include "external.hpp"

#include "not_implemented.hpp"

namespace pm {
Answer open_external(CommandContext&, std::string) { return not_implemented("open_external"); }
}  // namespace pm

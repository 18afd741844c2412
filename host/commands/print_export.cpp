#include "print_export.hpp"

#include "not_implemented.hpp"

namespace pm {
Answer open_print_window(CommandContext&, std::string, std::string, bool) {
  return not_implemented("open_print_window");
}
Answer export_html(CommandContext&, std::string, std::string) { return not_implemented("export_html"); }
}  // namespace pm

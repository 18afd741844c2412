#include "host_services.hpp"

#include "process/spawn.hpp"

namespace pm {

Result<Unit> HostServices::spawn_instance(const std::string& arg) {
  auto exe = running_executable();
  if (!exe) return exe.failure();
  return spawn_detached(*exe, arg);
}

Result<Unit> HostServices::export_pdf(const std::string&, const std::string&, const PdfExport&) {
  return fail("printing is not available");
}

}  // namespace pm

/*
 * Supplies fallback bodies for the two host services that an implementation need not override.
 */
#include "host_services.hpp"

#include "process/spawn.hpp"

namespace pm {

Result<void> HostServices::spawn_instance(const std::string& arg) {
  // A failed executable lookup returns here, before anything is spawned.
  return spawn_detached(TRY(running_executable()), arg);
}

Result<void> HostServices::export_pdf(const std::string&, const std::string&, const PdfExport&) {
  return fail("printing is not available");
}

}  // namespace pm

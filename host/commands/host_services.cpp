/*
 * Starts the running program's executable again, detached, with one argument.
 */
#include "host_services.hpp"

#include "process/spawn.hpp"

namespace pm {

Result<Unit> HostServices::spawn_instance(const std::string& arg) {
  auto exe = running_executable();
  if (!exe) return exe.failure();
  return spawn_detached(*exe, arg);
}

}  // namespace pm

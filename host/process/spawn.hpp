#pragma once
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace pm {

// The running program, from /proc/self/exe.
Result<std::filesystem::path> running_executable();

// Starts `exe` with exactly one argument, no shell, inheriting environment
// and working folder. Not waited for, but reaped once it ends so that no
// zombie stays behind. Fails with the system's message.
Result<void> spawn_detached(const std::filesystem::path& exe, const std::string& arg);

}  // namespace pm

#pragma once
// The per-user configuration folder and whole-file writes into it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pm {

// $XDG_CONFIG_HOME (else ~/.config) joined with the application identifier,
// created with its parents on every call.
Result<std::filesystem::path> config_folder();

// Replaces the file's whole content so that no reader ever sees half of it
// and a crash loses nothing: a temporary file in the same folder, flushed,
// then renamed over the target. Fails with the system's message.
Result<Unit> write_file_atomic(const std::filesystem::path& target, std::string_view text);

// The whole file as bytes, or nothing when it cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

}  // namespace pm

#pragma once
// The per-user configuration folder; files are written into it whole with
// write_file_atomic.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_write.hpp"
#include "base/result.hpp"

namespace pm {

// $XDG_CONFIG_HOME (else ~/.config) joined with the application identifier,
// created with its parents on every call.
Result<std::filesystem::path> config_folder();

// The whole file as bytes, or nothing when it cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

}  // namespace pm

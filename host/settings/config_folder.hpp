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

// The base folder an XDG variable names when it holds an absolute path (a
// relative one is ignored, as the XDG rules ask), else `home_relative`
// below the home folder ($HOME, else the user's entry in the password
// database); nothing when there is no home folder either.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable, const char* home_relative);

// $XDG_CONFIG_HOME (else ~/.config) joined with the application identifier,
// created with its parents on every call. Fails with a text fit to show
// when there is no such folder to be had: then no settings are kept.
Result<std::filesystem::path> config_folder();

// Run once at start, before the web engine starts and before any thread:
// an XDG_CONFIG_HOME that names something other than a folder stops the
// engine's sandbox, which binds folders below it, and the reader with it.
// Such a value is taken out of the environment the engine sees, and
// config_folder fails for the rest of the run instead of falling back to
// another folder: the reader starts and keeps no settings.
void set_aside_unusable_config_home();

// The whole file as bytes, or nothing when it cannot be read.
std::optional<std::string> read_small_file(const std::filesystem::path& path);

}  // namespace pm

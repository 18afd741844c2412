#pragma once
// The one way the reader replaces a file of the user's: settings files and
// exported pages alike.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pm {

// Replaces the file's whole content so that no reader ever sees half of it
// and a failure part way (a full disk, a crash) leaves the old file as it
// was: a temporary file in the same folder, written and flushed, then
// renamed over the target, and the folder flushed so that the new name
// survives a power cut too. A target that exists keeps its permissions; a
// link at the target is written through, so the link stays and the file it
// names gets the text. Fails with the system's message, leaving no
// temporary file behind.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view text);

// How the names of write_file_atomic's temporary files for `target` begin,
// for a writer that clears away those a writer that died left behind.
std::string atomic_write_temp_prefix(const std::filesystem::path& target);

}  // namespace pm

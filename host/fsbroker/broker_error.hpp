#pragma once
// The host's fixed refusals, as the exact texts that cross the bridge (the
// page knows them as protocol.ts's HostErrorCode). The io texts for system
// failures come from io_error_text (path_text.hpp).
namespace pm::broker_error {

inline constexpr const char* kNoRoot = "no_root";
inline constexpr const char* kOutOfRoot = "out_of_root";
inline constexpr const char* kNotFound = "not_found";
// open_path of a path with no folder to open: empty, or "/" as a file.
inline constexpr const char* kBadPath = "bad_path";
// open_external of an address that is not http, https or mailto.
inline constexpr const char* kBlockedScheme = "blocked_scheme";
// A search given up because a newer one was asked for.
inline constexpr const char* kSuperseded = "superseded";
// fs_asset of a file inside the root that is not a picture type it serves.
inline constexpr const char* kUnsupportedType = "unsupported_type";
inline constexpr const char* kNotUtf8 = "io: stream did not contain valid UTF-8";
// Followed by RE2's description of what is wrong with the pattern.
inline constexpr const char* kInvalidPattern = "invalid_pattern: ";

}  // namespace pm::broker_error

#pragma once
// The broker's refusals, as the exact texts that cross the bridge. The io
// texts for system failures come from io_error_text (path_text.hpp).
namespace pm::broker_error {

inline constexpr const char* kNoRoot = "no_root";
inline constexpr const char* kOutOfRoot = "out_of_root";
inline constexpr const char* kNotFound = "not_found";
// A search given up because a newer one was asked for.
inline constexpr const char* kSuperseded = "superseded";
// fs_asset of a file inside the root that is not a picture type it serves.
inline constexpr const char* kUnsupportedType = "unsupported_type";
inline constexpr const char* kNotUtf8 = "io: stream did not contain valid UTF-8";

}  // namespace pm::broker_error

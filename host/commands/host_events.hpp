#pragma once
// Every host event the commands emit, by its name on the wire. The
// interface's protocol lists the same names; a test keeps the two in step.

namespace pm::host_event {

inline constexpr char kTreeChanged[] = "tree-changed";
inline constexpr char kDocChanged[] = "doc-changed";
// Payload: the note to show, once per root watcher, when the system's limit
// on watches leaves folders below the root unwatched.
inline constexpr char kWatchLimit[] = "watch-limit";

}  // namespace pm::host_event

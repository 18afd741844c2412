#pragma once
// Every host event the commands emit, by its name on the wire. The
// interface's protocol lists the same names; a test keeps the two in step.

namespace pm::host_event {

inline constexpr char kTreeChanged[] = "tree-changed";
inline constexpr char kDocChanged[] = "doc-changed";
// A file below the root was written in place (no payload): what a page that
// shows other documents inside the open one (embedded notes) reads again.
inline constexpr char kFilesChanged[] = "files-changed";
// Payload: the note to show, once per root watcher, when the system's limit
// on watches leaves folders below the root unwatched.
inline constexpr char kWatchLimit[] = "watch-limit";

}  // namespace pm::host_event

#pragma once
// What the reader is, fixed when the program is built.

namespace pm {

inline constexpr const char* kProductName = "Parchlet-Markdown";
inline constexpr const char* kVersion = "1.3.3";
// Names the per-user folders; never change it, or users lose their settings.
inline constexpr const char* kAppIdentifier = "org.parchlet.parchlet-markdown";
inline constexpr const char* kExecutableName = "parchlet-markdown";
// Where the executable carries its icons (data/icons, embedded at build time).
inline constexpr const char* kIconResourcePath = "/pm/icons";

}  // namespace pm

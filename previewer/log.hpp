#pragma once
// The previewer's diagnostic log and the per-user folder that holds it.
#include <string>
#include <string_view>

namespace pm::previewer {

// $XDG_STATE_HOME/parchlet-markdown, default ~/.local/state/parchlet-markdown.
std::string dataFolder();

// Appends "HH:MM:SS.mmm " + message + "\n" to preview.log in the data
// folder; every failure is swallowed.
void writeLog(std::string_view message);

}  // namespace pm::previewer

#pragma once
// A preview pane of our own: a window that loads a preview handler library,
// creates the handler for one file and drives it as a file browser does.
#include <string>

#include "base/result.hpp"
#include "host/handler_lookup.hpp"

namespace pm::previewhost {

// Runs the pane until its window closes. Answers the library's
// DllCanUnloadNow result after the handler was unloaded and released, or a
// sentence for the user when the handler could not be started.
Result<std::int32_t> run_preview_pane(const HandlerLocation& handler, const std::string& file_path);

}  // namespace pm::previewhost

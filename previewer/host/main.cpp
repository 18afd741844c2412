// parchlet-markdown-preview-host [--automation] FILE
//
// Shows FILE as a file browser's preview pane would: through the preview
// handler registered for its extension, in a window of its own. A quick
// look at a note from the command line.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/app_identity.hpp"
#include "core/host_switches_program.hpp"
#include "core/log.hpp"
#include "core/startup_timings.hpp"
#include "host/handler_lookup.hpp"
#include "host/preview_pane.hpp"
#include "registration/registration_call.hpp"
#include "webview/webview.hpp"

namespace {

constexpr char kProgram[] = "parchlet-markdown-preview-host";

int usage(FILE* to) {
  std::fprintf(to,
               "Usage: %s FILE\n"
               "Shows a preview of FILE through the preview handler registered for its\n"
               "file type, as a file browser's preview pane would.\n",
               kProgram);
  return to == stdout ? 0 : 2;
}

int fail_with(const std::string& sentence) {
  std::fprintf(stderr, "%s: %s\n", kProgram, sentence.c_str());
  return 1;
}

// The quick look is the application's too: its window carries the
// reader's class (the desktop entry's StartupWMClass), so that docks show it
// under the application's entry and icon.
void take_the_applications_identity() {
  g_set_prgname(pm::kAppIdentifier);
  g_set_application_name(pm::kProductName);
}

void show_the_applications_icon() {
  gdk_set_program_class(pm::kAppIdentifier);
  // Embedded, for a run from the build folder; installed, the theme has it too.
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), pm::kIconResourcePath);
  gtk_window_set_default_icon_name(pm::kAppIdentifier);
}

bool register_library_beside_us() {
  const std::filesystem::path library = pm::previewer::library_beside_program();
  if (!std::filesystem::exists(library)) return false;
  const auto answer = pm::previewer::call_registration_export(library, false);
  const bool done = answer && answer.value() == pm::com::S_OK;
  pm::previewer::write_log(std::string("PreviewHost: registered ") + library.string() + (done ? "" : " failed"));
  return done;
}

// The first registration, the user's before the machine's, whose library
// loads. A per-user registration of a library that has gone would otherwise
// shadow a working machine-wide one for ever; each one passed over is logged.
pm::Result<pm::previewhost::HandlerLocation> working_handler(const std::string& path) {
  std::string passed_over;
  for (const auto& candidate : pm::previewhost::handlers_by_root(path)) {
    auto loads = pm::previewhost::library_loads(candidate.location.library);
    if (loads) {
      if (!passed_over.empty()) {
        pm::previewer::write_log("PreviewHost: " + passed_over + "; using the " +
                                pm::registry::root_name(candidate.root) + " registration of " +
                                candidate.location.library);
      }
      return candidate.location;
    }
    if (!passed_over.empty()) passed_over += "; ";
    passed_over += std::string("the ") + pm::registry::root_name(candidate.root) + " registration names " +
                  candidate.location.library + ", which does not load: " + loads.error();
  }
  return pm::fail(passed_over.empty() ? std::string("no registration") : passed_over);
}

}  // namespace

int main(int argc, char** argv) {
  const double started = pm::previewer::epoch_milliseconds();
  pm::previewer::take_machine_registry_folder_from_environment();
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return usage(stdout);
    if (std::strcmp(argv[i], "--automation") == 0) {
      // For tests: the preview's web view accepts a WebDriver session.
      pm::previewer::program_switches().webview_automation = true;
    } else if (std::strcmp(argv[i], "--startup-timings") == 0) {
      // For the start-up probe: each step of the start in the log.
      pm::previewer::program_switches().startup_timings_from = started;
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      return usage(stderr);
    }
  }
  if (file == nullptr) return usage(stderr);

  char* real = ::realpath(file, nullptr);
  if (real == nullptr) return fail_with(std::string(file) + ": " + std::strerror(errno) + ".");
  const std::string path = real;
  std::free(real);
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return fail_with(std::string(file) + " is a folder, not a file.");

  auto handler = pm::previewhost::find_preview_handler(path);
  // The quick-look command works out of the box: a first run for a file the
  // library beside it previews registers that library.
  if (!handler && pm::previewhost::registers_for(path) && register_library_beside_us()) {
    handler = pm::previewhost::find_preview_handler(path);
  }
  if (!handler) return fail_with(handler.error());
  pm::previewer::mark_startup("handler found in the registry");
  if (auto working = working_handler(path)) {
    handler = std::move(*working);
  } else if (pm::previewhost::registers_for(path)) {
    // Nothing registered loads (an old build folder, a removed prefix): the
    // library beside us is registered in its place, if it is there.
    pm::previewer::write_log("PreviewHost: no registered preview library loads (" + working.error() + ")");
    if (register_library_beside_us()) {
      if (auto again = working_handler(path)) handler = std::move(*again);
    }
  }

  pm::previewer::mark_startup("library loads");
  take_the_applications_identity();
  gtk_init(&argc, &argv);
  pm::previewer::mark_startup("GTK initialised");
  show_the_applications_icon();
  auto unload = pm::previewhost::run_preview_pane(*handler, path);
  if (!unload) return fail_with(unload.error());
  // A handler that leaves objects or locks behind keeps its library loaded
  // in a real file browser for ever.
  pm::previewer::write_log("PreviewHost: DllCanUnloadNow hr=" + std::to_string(*unload));
  if (*unload != 0) return fail_with("the preview library cannot be unloaded after the preview closed (hr=" +
                                    std::to_string(*unload) + ").");
  return 0;
}

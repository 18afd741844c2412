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
#include "host/handler_lookup.hpp"
#include "host/preview_pane.hpp"
#include "core/host_switches_program.hpp"
#include "core/log.hpp"
#include "registration/registration_call.hpp"
#include "core/startup_timings.hpp"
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

int failWith(const std::string& sentence) {
  std::fprintf(stderr, "%s: %s\n", kProgram, sentence.c_str());
  return 1;
}

// The quick look is the application's too: its window carries the
// reader's class (the desktop entry's StartupWMClass), so that docks show it
// under the application's entry and icon.
void takeTheApplicationsIdentity() {
  g_set_prgname(pm::kAppIdentifier);
  g_set_application_name(pm::kProductName);
}

void showTheApplicationsIcon() {
  gdk_set_program_class(pm::kAppIdentifier);
  // Embedded, for a run from the build folder; installed, the theme has it too.
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), pm::kIconResourcePath);
  gtk_window_set_default_icon_name(pm::kAppIdentifier);
}

bool registerLibraryBesideUs() {
  const std::filesystem::path library = pm::previewer::libraryBesideProgram();
  if (!std::filesystem::exists(library)) return false;
  const auto answer = pm::previewer::callRegistrationExport(library, false);
  const bool done = answer && answer.value() == pm::com::S_OK;
  pm::previewer::writeLog(std::string("PreviewHost: registered ") + library.string() + (done ? "" : " failed"));
  return done;
}

// The first registration, the user's before the machine's, whose library
// loads. A per-user registration of a library that has gone would otherwise
// shadow a working machine-wide one for ever; each one passed over is logged.
pm::Result<pm::previewhost::HandlerLocation> workingHandler(const std::string& path) {
  std::string passedOver;
  for (const auto& candidate : pm::previewhost::handlersByRoot(path)) {
    auto loads = pm::previewhost::libraryLoads(candidate.location.library);
    if (loads) {
      if (!passedOver.empty()) {
        pm::previewer::writeLog("PreviewHost: " + passedOver + "; using the " +
                                pm::registry::rootName(candidate.root) + " registration of " +
                                candidate.location.library);
      }
      return candidate.location;
    }
    if (!passedOver.empty()) passedOver += "; ";
    passedOver += std::string("the ") + pm::registry::rootName(candidate.root) + " registration names " +
                  candidate.location.library + ", which does not load: " + loads.error();
  }
  return pm::fail(passedOver.empty() ? std::string("no registration") : passedOver);
}

}  // namespace

int main(int argc, char** argv) {
  const double started = pm::previewer::epochMilliseconds();
  pm::previewer::takeMachineRegistryFolderFromEnvironment();
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return usage(stdout);
    if (std::strcmp(argv[i], "--automation") == 0) {
      // For tests: the preview's web view accepts a WebDriver session.
      pm::previewer::programSwitches().webviewAutomation = true;
    } else if (std::strcmp(argv[i], "--startup-timings") == 0) {
      // For the start-up probe: each step of the start in the log.
      pm::previewer::programSwitches().startupTimingsFrom = started;
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      return usage(stderr);
    }
  }
  if (file == nullptr) return usage(stderr);

  char* real = ::realpath(file, nullptr);
  if (real == nullptr) return failWith(std::string(file) + ": " + std::strerror(errno) + ".");
  const std::string path = real;
  std::free(real);
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return failWith(std::string(file) + " is a folder, not a file.");

  auto handler = pm::previewhost::findPreviewHandler(path);
  // The quick-look command works out of the box: a first run for a file the
  // library beside it previews registers that library.
  if (!handler && pm::previewhost::registersFor(path) && registerLibraryBesideUs()) {
    handler = pm::previewhost::findPreviewHandler(path);
  }
  if (!handler) return failWith(handler.error());
  pm::previewer::markStartup("handler found in the registry");
  if (auto working = workingHandler(path)) {
    handler = std::move(*working);
  } else if (pm::previewhost::registersFor(path)) {
    // Nothing registered loads (an old build folder, a removed prefix): the
    // library beside us is registered in its place, if it is there.
    pm::previewer::writeLog("PreviewHost: no registered preview library loads (" + working.error() + ")");
    if (registerLibraryBesideUs()) {
      if (auto again = workingHandler(path)) handler = std::move(*again);
    }
  }

  pm::previewer::markStartup("library loads");
  takeTheApplicationsIdentity();
  gtk_init(&argc, &argv);
  pm::previewer::markStartup("GTK initialised");
  showTheApplicationsIcon();
  auto unload = pm::previewhost::runPreviewPane(*handler, path);
  if (!unload) return failWith(unload.error());
  // A handler that leaves objects or locks behind keeps its library loaded
  // in a real file browser for ever.
  pm::previewer::writeLog("PreviewHost: DllCanUnloadNow hr=" + std::to_string(*unload));
  if (*unload != 0) return failWith("the preview library cannot be unloaded after the preview closed (hr=" +
                                    std::to_string(*unload) + ").");
  return 0;
}

// parchlet-markdown-preview-register [--unregister]
//
// Registers the preview library that sits beside this program, or removes
// its registration, through the library's own exports: machine-wide when
// run as root, for the current user otherwise.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "com/exports.hpp"
#include "core/host_switches_program.hpp"
#include "core/log.hpp"
#include "registration/registration_call.hpp"

using namespace pm::com;

namespace {

int usage(FILE* to) {
  std::fprintf(to,
               "Usage: parchlet-markdown-preview-register [--unregister]\n"
               "Registers the markdown preview handler %s found beside this program,\n"
               "or with --unregister removes its registration. Run as root, it registers\n"
               "for every user; otherwise for the current user only.\n",
               pm::previewer::kLibraryFileName);
  // Help that was asked for goes to stdout and exits with 0; a wrong argument sends the same text
  // to stderr and exits with 2.
  return to == stdout ? 0 : 2;
}

// The library explains its failures only in its log: show what this call
// added there.
void show_log_since(const std::filesystem::path& log, std::uintmax_t offset) {
  std::ifstream in(log, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(offset));
  const std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (added.empty()) return;
  std::fprintf(stderr, "From %s:\n%s", log.c_str(), added.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  pm::previewer::take_machine_registry_folder_from_environment();
  bool unregister = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--unregister") == 0) {
      unregister = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      return usage(stdout);
    } else {
      std::fprintf(stderr, "parchlet-markdown-preview-register: unknown argument \"%s\"\n", argv[i]);
      return usage(stderr);
    }
  }

  const std::filesystem::path log = pm::previewer::state_folder() / pm::previewer::kLogFileName;
  std::error_code ec;
  const std::uintmax_t log_before = std::filesystem::file_size(log, ec);
  const char* name = unregister ? kDllUnregisterServer : kDllRegisterServer;
  const auto answer = pm::previewer::call_registration_export(pm::previewer::library_beside_program(), unregister);
  if (!answer) {
    std::fprintf(stderr, "parchlet-markdown-preview-register: %s\n", answer.error().c_str());
    return 1;
  }
  const HRESULT hr = answer.value();

  const char* code_name = hresult_name(hr);
  std::printf("%s: 0x%08" PRIX32 " %s\n", name, static_cast<std::uint32_t>(hr), code_name ? code_name : "");
  if (hr != S_OK) {
    show_log_since(log, ec ? 0 : log_before);
    return 1;
  }
  return 0;
}

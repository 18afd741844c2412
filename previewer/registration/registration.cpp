#include "registration/registration.hpp"

#include "core/log.hpp"
#include "registration/identifiers.hpp"

namespace pm::previewer {

using namespace pm::com;
using namespace pm::registry;

namespace {

constexpr char kProbeKey[] = "Software\\Classes\\pm-preview-probe";
constexpr char kPreviewHandlersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers";

std::string class_key() { return std::string("Software\\Classes\\CLSID\\") + kClsidText; }

std::string extension_handler_key(std::string_view extension) {
  return "Software\\Classes\\SystemFileAssociations\\" + std::string(extension) + "\\ShellEx\\" +
         kPreviewHandlerKeyText;
}

}  // namespace

std::vector<RegistrationRow> registration_rows(std::string_view library_path) {
  const std::string cls = class_key();
  const std::string server = cls + "\\InprocServer32";
  std::vector<RegistrationRow> rows = {
      {cls, "", std::string(kDisplayName)},
      {cls, "AppID", std::string(kAppIdText)},
      {cls, "DisableLowILProcessIsolation", std::uint32_t{1}},
      {server, "", std::string(library_path)},
      {server, "ThreadingModel", std::string("Apartment")},
      {kPreviewHandlersKey, kClsidText, std::string(kDisplayName)},
  };
  for (const char* extension : kExtensions) rows.push_back({extension_handler_key(extension), "", std::string(kClsidText)});
  return rows;
}

RegistryRoot choose_registry_root() {
  RegistryStore machine = open_root(RegistryRoot::LocalMachine);
  auto probe = machine.create_key(kProbeKey);
  if (!probe) {
    write_log("chooseRegistryRoot: HKEY_CURRENT_USER, the machine store is not writable: " + probe.error());
    return RegistryRoot::CurrentUser;
  }
  if (auto removed = machine.delete_tree(kProbeKey); !removed) {
    write_log("chooseRegistryRoot: probe key left behind: " + removed.error());
  }
  return RegistryRoot::LocalMachine;
}

HRESULT register_server(std::string_view library_path) {
  const RegistryRoot root = choose_registry_root();
  RegistryStore store = open_root(root);
  write_log("DllRegisterServer: " + std::string(library_path) + " under " + root_name(root) + " in " +
           store.file().string());
  const std::vector<RegistrationRow> rows = registration_rows(library_path);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RegistrationRow& row = rows[i];
    auto status = store.create_key(row.key);
    if (status) status = store.set_value(row.key, row.name, row.data);
    if (status) continue;
    write_log("DllRegisterServer: row " + std::to_string(i + 1) + " FAILED: " + status.error());
    if (i == 0) return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT unregister_server() {
  const RegistryRoot root = choose_registry_root();
  RegistryStore store = open_root(root);
  write_log(std::string("DllUnregisterServer: ") + root_name(root) + " in " + store.file().string());
  // What is already gone needs no line.
  auto note = [](const Result<bool>& removed) {
    if (!removed) write_log("DllUnregisterServer: " + removed.error());
  };
  note(store.delete_tree(class_key()));
  note(store.delete_value(kPreviewHandlersKey, kClsidText));
  for (const char* extension : kExtensions) note(store.delete_tree(extension_handler_key(extension)));
  return S_OK;
}

}  // namespace pm::previewer

#include "registration/registration.hpp"

#include "registration/identifiers.hpp"
#include "core/log.hpp"

namespace pm::previewer {

using namespace pm::com;
using namespace pm::registry;

namespace {

constexpr char kProbeKey[] = "Software\\Classes\\pm-preview-probe";
constexpr char kPreviewHandlersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers";

std::string classKey() { return std::string("Software\\Classes\\CLSID\\") + kClsidText; }

std::string extensionHandlerKey(std::string_view extension) {
  return "Software\\Classes\\SystemFileAssociations\\" + std::string(extension) + "\\ShellEx\\" +
         kPreviewHandlerKeyText;
}

}  // namespace

std::vector<RegistrationRow> registrationRows(std::string_view libraryPath) {
  const std::string cls = classKey();
  const std::string server = cls + "\\InprocServer32";
  std::vector<RegistrationRow> rows = {
      {cls, "", std::string(kDisplayName)},
      {cls, "AppID", std::string(kAppIdText)},
      {cls, "DisableLowILProcessIsolation", std::uint32_t{1}},
      {server, "", std::string(libraryPath)},
      {server, "ThreadingModel", std::string("Apartment")},
      {kPreviewHandlersKey, kClsidText, std::string(kDisplayName)},
  };
  for (const char* extension : kExtensions) rows.push_back({extensionHandlerKey(extension), "", std::string(kClsidText)});
  return rows;
}

RegistryRoot chooseRegistryRoot() {
  RegistryStore machine = openRoot(RegistryRoot::local_machine);
  RegStatus probe = machine.create_key(kProbeKey);
  if (!probe) {
    writeLog("chooseRegistryRoot: HKEY_CURRENT_USER, the machine store is not writable: " + probe.error().message);
    return RegistryRoot::current_user;
  }
  if (RegStatus removed = machine.delete_tree(kProbeKey); !removed) {
    writeLog("chooseRegistryRoot: probe key left behind: " + removed.error().message);
  }
  return RegistryRoot::local_machine;
}

HRESULT registerServer(std::string_view libraryPath) {
  const RegistryRoot root = chooseRegistryRoot();
  RegistryStore store = openRoot(root);
  writeLog("DllRegisterServer: " + std::string(libraryPath) + " under " + rootName(root) + " in " +
           store.file().string());
  const std::vector<RegistrationRow> rows = registrationRows(libraryPath);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RegistrationRow& row = rows[i];
    RegStatus status = store.create_key(row.key);
    if (status) status = store.set_value(row.key, row.name, row.data);
    if (status) continue;
    writeLog("DllRegisterServer: row " + std::to_string(i + 1) + " FAILED: " + status.error().message);
    if (i == 0) return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT unregisterServer() {
  const RegistryRoot root = chooseRegistryRoot();
  RegistryStore store = openRoot(root);
  writeLog(std::string("DllUnregisterServer: ") + rootName(root) + " in " + store.file().string());
  auto note = [](const RegStatus& status) {
    // What is already gone needs no line.
    if (!status && status.error().code != RegErrc::not_found) {
      writeLog("DllUnregisterServer: " + status.error().message);
    }
  };
  note(store.delete_tree(classKey()));
  note(store.delete_value(kPreviewHandlersKey, kClsidText));
  for (const char* extension : kExtensions) note(store.delete_tree(extensionHandlerKey(extension)));
  return S_OK;
}

}  // namespace pm::previewer

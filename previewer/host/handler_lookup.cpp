#include "host/handler_lookup.hpp"

#include <dlfcn.h>

#include <optional>
#include <string_view>
#include <variant>

#include "com/exports.hpp"
#include "registration/identifiers.hpp"
#include "registry/roots.hpp"

namespace pm::previewhost {

namespace {

using registry::RegistryRoot;

constexpr RegistryRoot kLookupOrder[] = {RegistryRoot::current_user, RegistryRoot::local_machine};

// A key's default string value in one root.
std::optional<std::string> defaultStringIn(RegistryRoot root, const std::string& key) {
  auto value = registry::openRoot(root).get_value(key, "");
  // A damaged store is passed over, as an unreadable root would be.
  if (!value || !value.value().has_value()) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&*value.value())) return *text;
  return std::nullopt;
}

// A key's default string value, from the first root that has it.
std::optional<std::string> defaultString(const std::string& key) {
  for (RegistryRoot root : kLookupOrder) {
    if (auto text = defaultStringIn(root, key)) return text;
  }
  return std::nullopt;
}

std::string associationKey(const std::string& extension) {
  return "Software\\Classes\\SystemFileAssociations\\" + extension + "\\ShellEx\\" +
         previewer::kPreviewHandlerKeyText;
}

std::string serverKey(const com::CLSID& clsid) {
  return "Software\\Classes\\CLSID\\" + com::to_registry_string(clsid) + "\\InprocServer32";
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string fileName(const std::string& filePath) {
  const std::size_t slash = filePath.rfind('/');
  return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
}

// The lower-cased extension with its dot, or nothing for a name without one.
std::string extensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return lowerAscii(name.substr(dot));
}

}  // namespace

bool registersFor(const std::string& filePath) {
  const std::string extension = extensionOf(fileName(filePath));
  for (std::string_view ours : previewer::kExtensions) {
    if (extension == ours) return true;
  }
  return false;
}

Result<HandlerLocation> findPreviewHandler(const std::string& filePath) {
  const std::string name = fileName(filePath);
  const std::string extension = extensionOf(name);
  if (extension.empty()) {
    return fail("\"" + name + "\" has no file extension, so no preview handler can be found for it.");
  }
  const auto clsidText = defaultString(associationKey(extension));
  if (!clsidText) return fail("No preview handler is registered for \"" + extension + "\" files.");
  const auto clsid = com::parse_guid(*clsidText);
  if (!clsid) return fail("The preview handler registered for \"" + extension + "\" files is not a class identifier.");
  const auto library = defaultString(serverKey(*clsid));
  if (!library || library->empty()) {
    return fail("The preview handler " + *clsidText + " registered for \"" + extension + "\" files names no library.");
  }
  return HandlerLocation{*clsid, *library};
}

std::vector<RootHandler> handlersByRoot(const std::string& filePath) {
  std::vector<RootHandler> found;
  const std::string extension = extensionOf(fileName(filePath));
  if (extension.empty()) return found;
  for (RegistryRoot root : kLookupOrder) {
    const auto clsidText = defaultStringIn(root, associationKey(extension));
    const auto clsid = clsidText ? com::parse_guid(*clsidText) : std::nullopt;
    const auto library = clsid ? defaultStringIn(root, serverKey(*clsid)) : std::nullopt;
    if (library && !library->empty()) found.push_back({root, HandlerLocation{*clsid, *library}});
  }
  return found;
}

Result<Unit> libraryLoads(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail(::dlerror());
  const bool exports = ::dlsym(handle, com::kDllGetClassObject) != nullptr &&
                       ::dlsym(handle, com::kDllCanUnloadNow) != nullptr;
  ::dlclose(handle);
  if (!exports) return fail("not a preview handler library");
  return Unit{};
}

}  // namespace pm::previewhost

/*
 * Resolves a file to a handler library in two registry steps, from extension to class identifier
 * and from class identifier to library path. find_preview_handler takes each step through the
 * merged view of both roots, while handlers_by_root keeps the roots apart and returns one
 * candidate per complete registration. Neither touches the library itself; library_loads does that
 * as a separate trial, so a caller can pass over a registration whose library is gone.
 */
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

// The order decides precedence: a value in the user's root hides the machine's.
constexpr RegistryRoot kLookupOrder[] = {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine};

// A key's default string value in one root.
std::optional<std::string> default_string_in(RegistryRoot root, const std::string& key) {
  auto value = registry::open_root(root).get_value(key, "");
  // A damaged store is passed over, as an unreadable root would be.
  if (!value || !value.value().has_value()) return std::nullopt;
  // A value of another type counts as absent, so the search goes on to the next root.
  if (const auto* text = std::get_if<std::string>(&*value.value())) return *text;
  return std::nullopt;
}

// A key's default string value, from the first root that has it.
std::optional<std::string> default_string(const std::string& key) {
  for (RegistryRoot root : kLookupOrder) {
    // An empty string counts as found and ends the search; callers check for it where it matters.
    if (auto text = default_string_in(root, key)) return text;
  }
  return std::nullopt;
}

std::string association_key(const std::string& extension) {
  return "Software\\Classes\\SystemFileAssociations\\" + extension + "\\ShellEx\\" +
         previewer::kPreviewHandlerKeyText;
}

std::string server_key(const com::CLSID& clsid) {
  return "Software\\Classes\\CLSID\\" + com::to_registry_string(clsid) + "\\InprocServer32";
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string file_name(const std::string& file_path) {
  const std::size_t slash = file_path.rfind('/');
  return slash == std::string::npos ? file_path : file_path.substr(slash + 1);
}

// The lower-cased extension with its dot, or nothing for a name without one.
std::string extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // "Notes.tar.MD" gives ".md", while ".profile", whose dot comes first, and "notes.", whose dot
  // comes last, give nothing.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return lower_ascii(name.substr(dot));
}

}  // namespace

bool registers_for(const std::string& file_path) {
  const std::string extension = extension_of(file_name(file_path));
  for (std::string_view ours : previewer::kExtensions) {
    if (extension == ours) return true;
  }
  return false;
}

Result<HandlerLocation> find_preview_handler(const std::string& file_path) {
  const std::string name = file_name(file_path);
  const std::string extension = extension_of(name);
  if (extension.empty()) {
    return fail("\"" + name + "\" has no file extension, so no preview handler can be found for it.");
  }
  const auto clsid_text = default_string(association_key(extension));
  if (!clsid_text) return fail("No preview handler is registered for \"" + extension + "\" files.");
  const auto clsid = com::parse_guid(*clsid_text);
  if (!clsid) return fail("The preview handler registered for \"" + extension + "\" files is not a class identifier.");
  // Looked up through both roots again, so the class may come from the user's root and its library
  // from the machine's.
  const auto library = default_string(server_key(*clsid));
  if (!library || library->empty()) {
    return fail("The preview handler " + *clsid_text + " registered for \"" + extension + "\" files names no library.");
  }
  return HandlerLocation{*clsid, *library};
}

std::vector<RootHandler> handlers_by_root(const std::string& file_path) {
  std::vector<RootHandler> found;
  const std::string extension = extension_of(file_name(file_path));
  if (extension.empty()) return found;
  for (RegistryRoot root : kLookupOrder) {
    const auto clsid_text = default_string_in(root, association_key(extension));
    // Both steps stay within one root here, unlike in find_preview_handler. A root with a missing,
    // unparsable or empty value adds no entry, so the result holds at most one per root.
    const auto clsid = clsid_text ? com::parse_guid(*clsid_text) : std::nullopt;
    const auto library = clsid ? default_string_in(root, server_key(*clsid)) : std::nullopt;
    if (library && !library->empty()) found.push_back({root, HandlerLocation{*clsid, *library}});
  }
  return found;
}

Result<void> library_loads(const std::string& library) {
  // RTLD_NOW resolves the library's functions at once, so a missing dependency shows here and not
  // at a later call. RTLD_LOCAL keeps its symbols from serving other libraries.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return fail(::dlerror());
  // Looked up before the library is closed, as the handle is no longer valid after that.
  const bool exports = ::dlsym(handle, com::kDllGetClassObject) != nullptr &&
                       ::dlsym(handle, com::kDllCanUnloadNow) != nullptr;
  ::dlclose(handle);
  if (!exports) return fail("not a preview handler library");
  return {};
}

}  // namespace pm::previewhost

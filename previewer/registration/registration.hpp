#pragma once
// Self-registration: the rows that make the file manager find this library
// for markdown files, written under the root this process may write, and
// their removal.
#include <string>
#include <string_view>
#include <vector>

#include "com/hresult.hpp"
#include "registry/registry_data.hpp"
#include "registry/roots.hpp"

namespace pm::previewer {

struct RegistrationRow {
  std::string key;
  std::string name;  // empty: the key's default value
  registry::RegValue data;
};

// The eight rows in the order they are written.
std::vector<RegistrationRow> registration_rows(std::string_view library_path);

// The machine root when this process can create a key there (the probe key
// is removed again), the user root otherwise.
registry::RegistryRoot choose_registry_root();

// S_OK, or SELFREG_E_CLASS when the first row (the class key) cannot be
// written; a later row that fails is logged and left.
com::HRESULT register_server(std::string_view library_path);
// Always S_OK: whatever is not there is already removed.
com::HRESULT unregister_server();

}  // namespace pm::previewer

/*
 * Keeps a table from host names to folders and turns a request into an open file. Mapping resolves
 * the folder to its real path and keeps it open; opening finds the host's entry and hands the rest
 * of the path to the broker with that root and descriptor.
 */
#include "webview/virtual_hosts.hpp"

#include <cerrno>
#include <cstdlib>

#include "base/media_type.hpp"
#include "fsbroker/broker_error.hpp"
#include "fsbroker/read.hpp"

namespace pm::webview {

namespace {

// Folds ASCII letters only: "Docs" equals "docs", while bytes outside A to Z must match exactly.
bool same_host(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string virtual_host_origin(std::string_view host) {
  return std::string(kVirtualHostScheme) + "://" + std::string(host);
}

Result<void> VirtualHosts::map(std::string_view host, const std::string& folder, HostResourceAccessKind kind) {
  if (host.empty()) return fail(broker_error::kNotFound);
  // Given a null buffer, realpath allocates its result, hence the free below.
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return fail(broker_error::kNotFound);
  std::filesystem::path root(real);
  std::free(real);
  // Opened before the old entry is erased, so a failure leaves the host's earlier mapping in
  // place.
  Fd fd = TRY(open_root_folder(root));
  for (auto it = mappings_.begin(); it != mappings_.end(); ++it) {
    if (same_host(it->host, host)) {
      mappings_.erase(it);
      break;
    }
  }
  mappings_.push_back(Mapping{std::string(host), std::move(root), std::move(fd), kind});
  return {};
}

// The pointer leads into mappings_, so the next map() may invalidate it.
const VirtualHosts::Mapping* VirtualHosts::find(std::string_view host) const {
  for (const auto& m : mappings_) {
    if (same_host(m.host, host)) return &m;
  }
  return nullptr;
}

Result<ServedFile> VirtualHosts::open(std::string_view host, std::string_view path) const {
  const Mapping* m = find(host);
  if (m == nullptr) return fail(broker_error::kNotFound);
  // The path of a URL always begins with "/"; below it, the broker's rules.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return fail(broker_error::kNotFound);
  Fd fd = TRY(open_regular_file(RootRef{m->root, m->root_fd.get()}, path));
  return ServedFile{std::move(fd), media_type_for(path), m->kind == HostResourceAccessKind::Allow};
}

}  // namespace pm::webview

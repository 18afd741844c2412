#pragma once
// Folders mapped to virtual host names, and the confined way a request for
// host + path becomes an open file: the broker's rules (no climb above the
// folder, no link leading out, no NUL), regular files only.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.hpp"
#include "base/result.hpp"
#include "webview/webview.hpp"

namespace pm::webview {

struct ServedFile {
  Fd fd;
  std::string media_type;
  bool allow_cors = false;
};

class VirtualHosts {
 public:
  // Fails when the folder does not exist or cannot be opened.
  Result<void> map(std::string_view host, const std::string& folder, HostResourceAccessKind kind);
  // `path` is the request's decoded path ("/images/a.png"). Fails with the
  // broker's texts ("not_found", "out_of_root", "io: …").
  Result<ServedFile> open(std::string_view host, std::string_view path) const;

 private:
  struct Mapping {
    std::string host;
    std::filesystem::path root;
    Fd root_fd;
    HostResourceAccessKind kind;
  };
  const Mapping* find(std::string_view host) const;
  std::vector<Mapping> mappings_;
};

}  // namespace pm::webview

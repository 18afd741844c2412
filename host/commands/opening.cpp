#include "opening.hpp"

#include "fsbroker/broker_error.hpp"
#include "fsbroker/confine.hpp"
#include "base/fd.hpp"
#include "base/path_names.hpp"
#include "base/path_text.hpp"

namespace pm {

namespace fs = std::filesystem;

Answer get_init(CommandContext& ctx) {
  const auto held = root_of(ctx.state);
  std::optional<std::string> doc;
  {
    std::lock_guard lock(ctx.state.initial_doc_lock);
    doc = ctx.state.initial_doc;
  }
  json info = json::object();
  info["root"] = held ? json(path_text(held->path)) : json(nullptr);
  info["initialDoc"] = doc ? json(*doc) : json(nullptr);
  return info;
}

namespace {

// "a/b/" names b, as "a/b" does.
fs::path without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return fs::path(path);
}

bool has_final_name(const fs::path& p) {
  const fs::path name = p.filename();
  return !name.empty() && name != "." && name != "..";
}

Failure as_io(const Failure& f) { return fail("io: " + f.text); }

}  // namespace

Answer open_path(CommandContext& ctx, std::string path) {
  const fs::path p = without_trailing_separators(path);
  fs::path candidate;
  std::optional<std::string> doc;
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    candidate = TRY(canonicalize(p).map_failure(as_io));
  } else {
    // Only an empty path or the top folder has no parent folder at all; a
    // bare name's parent is the empty path, which cannot be resolved.
    if (p.empty() || p == p.root_path()) return fail(broker_error::kBadPath);
    // A file that exists is taken first and its folder then: a link to a
    // note elsewhere opens the note's own folder. (A bare name has no
    // folder to take.)
    auto file = p.has_parent_path() ? canonicalize(p) : Result<fs::path>(fail(""));
    if (file) {
      candidate = file->parent_path();
      doc = path_text(file->filename());
    } else {
      candidate = TRY(canonicalize(p.parent_path()).map_failure(as_io));
      if (has_final_name(p)) doc = path_text(p.filename());
    }
  }

  // The root lock only while no root is held: setting it is the one change
  // the root ever sees, and it must not meet a broker command half way.
  std::unique_lock root_lock(ctx.state.root_lock, std::defer_lock);
  auto held = root_of(ctx.state);
  if (!held) {
    root_lock.lock();
    if (!ctx.state.root) {
      // The folder is opened once, now, and held until the process ends.
      ctx.state.root_fd = TRY(open_root_folder(candidate).map_failure(as_io));
      ctx.state.root = candidate;
      ctx.state.root_held.store(true, std::memory_order_release);
    }
    held.emplace(RootRef{*ctx.state.root, ctx.state.root_fd.get()});
  }
  if (held->path == candidate) {
    std::lock_guard doc_lock(ctx.state.initial_doc_lock);
    ctx.state.initial_doc = doc;
    return json("rooted");
  }
  if (root_lock.owns_lock()) root_lock.unlock();
  TRY(ctx.host.spawn_instance(path));
  return json("spawned");
}

Answer open_folder(CommandContext& ctx, std::string path) {
  std::error_code ec;
  // With `ec` a failed lookup counts as no folder instead of throwing.
  if (!fs::is_directory(without_trailing_separators(path), ec)) return fail(broker_error::kNotFound);
  return open_path(ctx, std::move(path));
}

Answer open_dropped(CommandContext& ctx, std::string path) {
  const fs::path canonical = TRY(canonicalize(fs::path(path)));
  const auto root = root_of(ctx.state);
  const bool document = is_markdown_file(canonical) || is_data_file(canonical);
  if (root && document && path_inside(root->path.native(), canonical.native())) {
    return json(relative_form(root->path, canonical));
  }
  TRY(ctx.host.spawn_instance(path));
  return json(nullptr);
}

}  // namespace pm

// The file broker's commands: each takes the root lock for its whole body
// (resolve_link, pure path arithmetic, reads the root without it), so they
// run one at a time; each answers "no_root" when
// no folder is open, and turns the broker's records into wire JSON with the
// members in their wire order. The bodies work on the root's held
// descriptor: its path is only shown and compared, never opened.
#include "broker.hpp"

#include <cerrno>
#include <functional>
#include <mutex>

#include "base/path_text.hpp"
#include "fsbroker/broker_error.hpp"
#include "fsbroker/read.hpp"
#include "fsbroker/resolve_link.hpp"
#include "fsbroker/walk.hpp"

namespace pm {

namespace {

BrokerProbe& probe() {
  static BrokerProbe held;
  return held;
}

template <typename Body>
Answer with_root(CommandContext& ctx, Body&& body) {
  std::lock_guard lock(ctx.state.root_lock);
  if (!ctx.state.root) return fail(broker_error::kNoRoot);
  // A root held without its descriptor would be a fault of whoever set it.
  if (!ctx.state.root_fd.valid()) return fail(io_error_text(EBADF));
  const BrokerProbe& seen = probe();
  if (seen.entered) seen.entered();
  Answer answer = body(RootRef{*ctx.state.root, ctx.state.root_fd.get()});
  if (seen.leaving) seen.leaving();
  return answer;
}

json optional_ms(const std::optional<std::uint64_t>& ms) { return ms ? json(*ms) : json(nullptr); }

}  // namespace

void set_broker_probe(BrokerProbe p) { probe() = std::move(p); }

json tree_json(TreeNode node) {
  json out = json::object();
  out["name"] = std::move(node.name);
  out["rel"] = std::move(node.rel);
  out["isDir"] = node.is_dir;
  if (!node.is_dir && node.modified_ms) out["modifiedMs"] = *node.modified_ms;
  if (node.is_dir) {
    json children = json::array();
    children.get_ref<json::array_t&>().reserve(node.children.size());
    for (TreeNode& c : node.children) children.push_back(tree_json(std::move(c)));
    out["children"] = std::move(children);
  }
  return out;
}

json tree_json(FolderTree tree) {
  std::vector<std::string> unreadable = std::move(tree.unreadable);
  const bool gone = tree.gone;
  json out = tree_json(static_cast<TreeNode&&>(tree));
  // Members of the root node alone, present when they have something to tell.
  if (!unreadable.empty()) out["unreadable"] = std::move(unreadable);
  if (gone) out["gone"] = true;
  return out;
}

json search_json(const std::vector<SearchResult>& results) {
  json out = json::array();
  for (const SearchResult& r : results) {
    json hits = json::array();
    for (const SearchHit& h : r.hits) {
      json hit = json::object();
      hit["line"] = h.line;
      hit["ordinal"] = h.ordinal;
      hit["preview"] = h.preview;
      hit["start"] = h.start;
      hit["len"] = h.len;
      hits.push_back(std::move(hit));
    }
    json result = json::object();
    result["rel"] = r.rel;
    result["name"] = r.name;
    result["hits"] = std::move(hits);
    result["truncated"] = r.truncated;
    out.push_back(std::move(result));
  }
  return out;
}

json backlinks_json(const std::vector<Backlink>& links) {
  json out = json::array();
  for (const Backlink& b : links) {
    json link = json::object();
    link["rel"] = b.rel;
    link["name"] = b.name;
    link["count"] = b.count;
    link["previews"] = b.previews;
    out.push_back(std::move(link));
  }
  return out;
}

Answer fs_tree_command(CommandContext& ctx, bool include_data) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    auto tree = fs_tree(root, include_data, walk_threads());
    if (!tree) return tree.failure();
    return tree_json(std::move(*tree));
  });
}

Answer fs_read_text_command(CommandContext& ctx, std::string rel) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    auto text = fs_read_text(root, rel);
    if (!text) return text.failure();
    return json(std::move(*text));
  });
}

Answer fs_read_part_command(CommandContext& ctx, std::string rel, std::uint64_t offset, std::uint64_t length) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    auto part = fs_read_part(root, rel, offset, length);
    if (!part) return part.failure();
    json out = json::object();
    out["text"] = std::move(part->text);
    out["size"] = part->size;
    out["modifiedMs"] = optional_ms(part->modified_ms);
    out["next"] = part->next;
    return out;
  });
}

Answer fs_stat_command(CommandContext& ctx, std::string rel) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    auto st = fs_stat(root, rel);
    if (!st) return st.failure();
    json out = json::object();
    out["size"] = st->size;
    out["modifiedMs"] = optional_ms(st->modified_ms);
    out["createdMs"] = optional_ms(st->created_ms);
    return out;
  });
}

Answer fs_asset_command(CommandContext& ctx, std::string rel) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    auto url = fs_asset(root, rel);
    if (!url) return url.failure();
    return json(std::move(*url));
  });
}

Answer resolve_link_command(CommandContext& ctx, std::string doc_rel, std::string href) {
  // Pure path arithmetic: it reads the root without the root lock, so a
  // running walk never delays it and it never delays a walk.
  const auto root = root_of(ctx.state);
  if (!root) return fail(broker_error::kNoRoot);
  const LinkResolution r = resolve_link(root->path, doc_rel, href);
  json out = json::object();
  out["targetAbs"] = r.target_abs;
  out["higherAbs"] = r.higher_abs;
  out["inRoot"] = r.in_root;
  return out;
}
Answer fs_search_command(CommandContext& ctx, std::string query, bool include_data, std::optional<bool> match_case,
                         std::optional<bool> whole_word, std::optional<bool> regex) {
  const SearchOptions options{match_case.value_or(false), whole_word.value_or(false), regex.value_or(false)};
  const CallTicket ticket = ctx.ticket;
  const std::function<bool()> superseded = [&ticket] { return ticket.superseded(); };
  // Searches the reader typed past need not queue for the root lock.
  if (superseded()) return fail(broker_error::kSuperseded);
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    auto found = fs_search(root, query, include_data, walk_threads(), superseded, options);
    if (!found) return found.failure();
    return search_json(*found);
  });
}
Answer find_pattern_command(CommandContext&, std::string pattern, std::vector<std::string> texts,
                            std::optional<bool> match_case, std::optional<bool> whole_word) {
  const SearchOptions options{match_case.value_or(false), whole_word.value_or(false), true};
  auto found = find_in_texts(pattern, options, texts);
  if (!found) return found.failure();
  json out = json::array();
  for (const Spans& s : *found) out.push_back(s);
  return out;
}
Answer fs_backlinks_command(CommandContext& ctx, std::string rel) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    auto found = fs_backlinks(root, rel, walk_threads());
    if (!found) return found.failure();
    return backlinks_json(*found);
  });
}

}  // namespace pm

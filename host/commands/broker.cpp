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

#include "base/json_text.hpp"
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

namespace {

// Appends to the tree's text.
class TreeWriter {
 public:
  explicit TreeWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void raw(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
  void text(const std::string& s) {
    // The listing holds UTF-8 names only; anything else is written as the
    // general writer would, with U+FFFD.
    if (auto quoted = quoted_utf8(s)) return raw(*quoted);
    raw(json(s).dump(-1, ' ', false, json::error_handler_t::replace));
  }

  // The node's members, in wire order; its children are freed as written.
  void members(TreeNode& node) {
    raw("\"name\":");
    text(node.name);
    raw(",\"rel\":");
    text(node.rel);
    raw(node.is_dir ? ",\"isDir\":true" : ",\"isDir\":false");
    if (!node.is_dir && node.modified_ms) {
      raw(",\"modifiedMs\":");
      raw(std::to_string(*node.modified_ms));
    }
    if (!node.is_dir) return;
    raw(",\"children\":[");
    for (std::size_t k = 0; k < node.children.size(); ++k) {
      if (k) raw(",");
      raw("{");
      members(node.children[k]);
      raw("}");
      node.children[k] = TreeNode();
    }
    raw("]");
    std::vector<TreeNode>().swap(node.children);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// The text's length but for escapes, so that it is written without growing.
std::size_t tree_text_size(const TreeNode& node) {
  std::size_t n = node.name.size() + node.rel.size() + 64;
  for (const TreeNode& c : node.children) n += tree_text_size(c);
  return n;
}

}  // namespace

json tree_answer(FolderTree tree) {
  std::size_t size = tree_text_size(tree) + 32;
  for (const std::string& rel : tree.unreadable) size += rel.size() + 4;
  std::vector<std::uint8_t> text;
  text.reserve(size);
  TreeWriter w(text);
  w.raw("{");
  w.members(tree);
  // Members of the root node alone, present when they have something to tell.
  if (!tree.unreadable.empty()) {
    w.raw(",\"unreadable\":[");
    for (std::size_t k = 0; k < tree.unreadable.size(); ++k) {
      if (k) w.raw(",");
      w.text(tree.unreadable[k]);
    }
    w.raw("]");
  }
  if (tree.gone) w.raw(",\"gone\":true");
  w.raw("}");
  return written_json<json>(std::move(text));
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
    return tree_answer(TRY(fs_tree(root, include_data, walk_threads())));
  });
}

Answer fs_read_text_command(CommandContext& ctx, std::string rel) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    return json(TRY(fs_read_text(root, rel)));
  });
}

Answer fs_read_part_command(CommandContext& ctx, std::string rel, std::uint64_t offset, std::uint64_t length) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    TextPart part = TRY(fs_read_part(root, rel, offset, length));
    json out = json::object();
    out["text"] = std::move(part.text);
    out["size"] = part.size;
    out["modifiedMs"] = optional_ms(part.modified_ms);
    out["next"] = part.next;
    return out;
  });
}

Answer fs_stat_command(CommandContext& ctx, std::string rel) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    const FileStat st = TRY(fs_stat(root, rel));
    json out = json::object();
    out["size"] = st.size;
    out["modifiedMs"] = optional_ms(st.modified_ms);
    out["createdMs"] = optional_ms(st.created_ms);
    return out;
  });
}

Answer fs_asset_command(CommandContext& ctx, std::string rel) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    return json(TRY(fs_asset(root, rel)));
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
    return search_json(TRY(fs_search(root, query, include_data, walk_threads(), superseded, options)));
  });
}
Answer find_pattern_command(CommandContext&, std::string pattern, std::vector<std::string> texts,
                            std::optional<bool> match_case, std::optional<bool> whole_word) {
  const SearchOptions options{match_case.value_or(false), whole_word.value_or(false), true};
  json out = json::array();
  for (const Spans& s : TRY(find_in_texts(pattern, options, texts))) out.push_back(s);
  return out;
}
Answer fs_backlinks_command(CommandContext& ctx, std::string rel) {
  return with_root(ctx, [&](const RootRef& root) -> Answer {
    return backlinks_json(TRY(fs_backlinks(root, rel, walk_threads())));
  });
}

}  // namespace pm

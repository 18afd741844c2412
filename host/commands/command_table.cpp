// Every host command, named once, with its kind and argument names in
// parameter order.
#include "broker.hpp"
#include "dispatch.hpp"
#include "external.hpp"
#include "opening.hpp"
#include "print_export.hpp"
#include "recents.hpp"
#include "watching.hpp"

namespace pm {

// Entry order matters only for duplicates: dispatch stops at the first equal name, so a second
// entry with that name would never run.
std::vector<CommandEntry> host_commands() {
  using K = CommandKind;
  std::vector<CommandEntry> t;
  // Sync entries run inline on the calling thread, and their answer is delivered before dispatch
  // returns.
  t.push_back(command("get_init", K::Sync, {}, &get_init));
  t.push_back(command("open_path", K::Sync, {"path"}, &open_path));
  t.push_back(command("open_folder", K::Sync, {"path"}, &open_folder));
  t.push_back(command("open_dropped", K::Sync, {"path"}, &open_dropped));
  // Names pair with parameters by position alone. Both here are strings, so swapping them would
  // still compile and pass the href as doc_rel.
  t.push_back(command("resolve_link", K::Sync, {"docRel", "href"}, &resolve_link_command));
  t.push_back(command("watch_doc", K::Sync, {"rel"}, &watch_doc));
  t.push_back(command("watch_root", K::Sync, {}, &watch_root));
  t.push_back(command("open_print_window", K::Sync, {"rel", "theme", "wide", "pdf"}, &open_print_window));
  t.push_back(command("recent_list", K::Sync, {}, &recent_list));
  t.push_back(command("recent_add", K::Sync, {"kind", "path"}, &recent_add));
  t.push_back(command("recent_remove", K::Sync, {"kind", "path"}, &recent_remove));
  t.push_back(gives_memory_back(command("fs_tree", K::Async, {"includeData"}, &fs_tree_command)));
  t.push_back(command("fs_read_text", K::Async, {"rel"}, &fs_read_text_command));
  // Offset and length must be whole numbers of zero or more: -1 or 1.5 is refused before the body
  // runs.
  t.push_back(command("fs_read_part", K::Async, {"rel", "offset", "length"}, &fs_read_part_command));
  t.push_back(command("fs_stat", K::Async, {"rel"}, &fs_stat_command));
  t.push_back(command("fs_asset", K::Async, {"rel"}, &fs_asset_command));
  // A search typed further makes the one before it pointless: the page
  // shows only the newest answer.
  t.push_back(gives_memory_back(newest_only(command("fs_search", K::Async,
      {"query", "includeData", "matchCase", "wholeWord", "regex"}, &fs_search_command))));
  // One element of texts that is not a string refuses the whole list. Calls are not numbered, so a
  // newer one does not supersede this.
  t.push_back(command("find_pattern", K::Async, {"pattern", "texts", "matchCase", "wholeWord"}, &find_pattern_command));
  t.push_back(gives_memory_back(command("fs_backlinks", K::Async, {"rel"}, &fs_backlinks_command)));
  // Dialog entries go through run_dialog, so waiting for the user occupies no pool worker.
  t.push_back(command("export_html", K::Dialog, {"defaultName", "html", "docRel"}, &export_html));
  t.push_back(command("export_pdf", K::Dialog, {"defaultName", "docRel", "job"}, &export_pdf));
  t.push_back(command("open_external", K::Dialog, {"url"}, &open_external));
  return t;
}

}  // namespace pm

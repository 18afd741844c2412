#include "dispatch.hpp"

#include <malloc.h>

#include <algorithm>
#include <exception>

namespace pm {

namespace detail {

// The integer, unsigned and floating types all fall to the default.
static std::string_view json_kind(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "text";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "a list";
    case json::value_t::discarded: return "nothing";
    default: return "a number";
  }
}

// A number 5 for "rel" of fs_stat gives: invalid argument "rel" for command fs_stat: expected
// text, found a number. With a null `found` the text ends in "missing".
std::string argument_error(std::string_view arg, std::string_view command, std::string_view expected,
                           const json* found) {
  std::string text = "invalid argument \"" + std::string(arg) + "\" for command " + std::string(command) +
                     ": expected " + std::string(expected) + ", ";
  text += found ? "found " + std::string(json_kind(*found)) : std::string("missing");
  return text;
}

// Arguments that are not an object read as having no members. A member holding JSON null still
// gives a pointer, which keeps "found null" apart from "missing". The pointer is into `args` and
// lives no longer than it.
static const json* member(const json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

bool extract(const json& args, std::string_view arg, std::string_view command, std::optional<std::string>& out,
             std::string& error) {
  const json* v = member(args, arg);
  if (!v || !v->is_string()) {
    error = argument_error(arg, command, "text", v);
    return false;
  }
  out = v->get<std::string>();
  return true;
}

// Nothing is converted: 1 and "true" are both refused.
bool extract(const json& args, std::string_view arg, std::string_view command, std::optional<bool>& out,
             std::string& error) {
  const json* v = member(args, arg);
  if (!v || !v->is_boolean()) {
    error = argument_error(arg, command, "a boolean", v);
    return false;
  }
  out = v->get<bool>();
  return true;
}

bool extract(const json& args, std::string_view arg, std::string_view command,
             std::optional<std::optional<std::string>>& out, std::string& error) {
  const json* v = member(args, arg);
  if (!v || v->is_null()) {
    // Fills the outer optional with an empty inner one. The outer says the argument was accepted
    // and `command` dereferences it, so it must be set even when there is no value.
    out.emplace();
    return true;
  }
  if (!v->is_string()) {
    error = argument_error(arg, command, "text or null", v);
    return false;
  }
  out.emplace(v->get<std::string>());
  return true;
}

bool extract(const json& args, std::string_view arg, std::string_view command,
             std::optional<std::optional<bool>>& out, std::string& error) {
  const json* v = member(args, arg);
  if (!v || v->is_null()) {
    out.emplace();
    return true;
  }
  if (!v->is_boolean()) {
    error = argument_error(arg, command, "a boolean or null", v);
    return false;
  }
  out.emplace(v->get<bool>());
  return true;
}

bool extract(const json& args, std::string_view arg, std::string_view command, std::optional<std::uint64_t>& out,
             std::string& error) {
  const json* v = member(args, arg);
  const bool whole = v && (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0));
  if (!whole) {
    error = argument_error(arg, command, "a whole number of zero or more", v);
    return false;
  }
  out = v->get<std::uint64_t>();
  return true;
}

bool extract(const json& args, std::string_view arg, std::string_view command, std::optional<json>& out,
             std::string& error) {
  const json* v = member(args, arg);
  if (!v || !v->is_object()) {
    error = argument_error(arg, command, "an object", v);
    return false;
  }
  out = *v;
  return true;
}

bool extract(const json& args, std::string_view arg, std::string_view command,
             std::optional<std::vector<std::string>>& out, std::string& error) {
  const json* v = member(args, arg);
  const bool texts = v && v->is_array() && std::all_of(v->begin(), v->end(), [](const json& e) { return e.is_string(); });
  if (!texts) {
    error = argument_error(arg, command, "a list of texts", v);
    return false;
  }
  out.emplace(v->get<std::vector<std::string>>());
  return true;
}

}  // namespace detail

// A body must never take the process down: whatever escapes it becomes an
// error text like any other failure.
static Answer run_guarded(const CommandEntry& entry, CommandContext& ctx, const json& args) {
  try {
    return entry.run(ctx, args);
  } catch (const std::exception& e) {
    return fail("internal error in " + entry.name + ": " + e.what());
  } catch (...) {
    return fail("internal error in " + entry.name);
  }
}

bool Dispatcher::dispatch(CommandContext ctx, std::string_view name, json args,
                          std::function<void(Answer)> done) const {
  for (const CommandEntry& entry : table_) {
    if (entry.name != name) continue;
    // Numbered here, on the dispatching thread, so the numbers follow the
    // order of the calls and not the order in which workers pick them up.
    if (entry.calls) ctx.ticket = entry.calls->next();
    if (entry.kind == CommandKind::Sync) {
      done(run_guarded(entry, ctx, args));
    } else {
      auto task = [&entry, ctx, args = std::move(args), done = std::move(done)]() mutable {
        // Read before answering: once answered, the dispatcher (and its
        // table) may be gone.
        const bool trim = entry.gives_memory_back;
        done(run_guarded(entry, ctx, args));
        // A walk's answer for a large folder is tens of megabytes, built and
        // freed on a worker and by readers whose heaps the allocator keeps
        // for later; given back now, the reader does not keep the largest
        // answer it ever gave for the rest of its life. (Not after every
        // read or picture: trimming walks every heap.)
        if (trim) ::malloc_trim(0);
      };
      if (entry.kind == CommandKind::Dialog) {
        ctx.host.run_dialog(std::move(task));
      } else {
        ctx.host.run_async(std::move(task));
      }
    }
    return true;
  }
  return false;
}

}  // namespace pm

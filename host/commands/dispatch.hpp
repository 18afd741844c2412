#pragma once
// The one table of host commands and the rules every command shares:
// exact names, arguments taken in parameter order before the body runs,
// sync bodies inline, async bodies on the worker pool, bodies that wait for
// the user on threads of their own.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/app_state.hpp"
#include "base/call_numbers.hpp"
#include "base/result.hpp"
#include "host_services.hpp"

namespace pm {

using json = nlohmann::ordered_json;
using Answer = Result<json>;

// Dialog commands answer the page asynchronously like Async ones, but their
// bodies wait for a person: they run apart from the worker pool, so a box
// nobody answers never holds up a read.
enum class CommandKind { Sync, Async, Dialog };

struct CommandContext {
  AppState& state;
  HostServices& host;
  // For a command that only its newest call matters for: whether a newer
  // call has been made since this one.
  CallTicket ticket = {};
  // The label of the window whose page called.
  std::string window = {};
};

using CommandBody = std::function<Answer(CommandContext&, const json& args)>;

struct CommandEntry {
  std::string name;
  CommandKind kind;
  CommandBody run;
  // Set when a newer call supersedes the older ones still at work.
  std::shared_ptr<CallNumbers> calls = nullptr;
  // Set for the walks of the whole folder, whose answers for a large one are
  // tens of megabytes: the memory they took is given back when they end.
  bool gives_memory_back = false;
};

namespace detail {
std::string argument_error(std::string_view arg, std::string_view command, std::string_view expected,
                           const json* found);
bool extract(const json& args, std::string_view arg, std::string_view command, std::optional<std::string>& out,
             std::string& error);
bool extract(const json& args, std::string_view arg, std::string_view command, std::optional<bool>& out,
             std::string& error);
// An optional text: a missing member or null gives no value.
bool extract(const json& args, std::string_view arg, std::string_view command,
             std::optional<std::optional<std::string>>& out, std::string& error);
// An optional boolean: a missing member or null gives no value.
bool extract(const json& args, std::string_view arg, std::string_view command,
             std::optional<std::optional<bool>>& out, std::string& error);
// A whole number of zero or more.
bool extract(const json& args, std::string_view arg, std::string_view command, std::optional<std::uint64_t>& out,
             std::string& error);
bool extract(const json& args, std::string_view arg, std::string_view command, std::optional<json>& out,
             std::string& error);
bool extract(const json& args, std::string_view arg, std::string_view command,
             std::optional<std::vector<std::string>>& out, std::string& error);
}  // namespace detail

// Wraps a typed body so that each argument is looked up by name, in order,
// and a missing or wrongly typed one fails before the body runs.
template <typename... Args>
CommandEntry command(std::string name, CommandKind kind, std::array<std::string_view, sizeof...(Args)> arg_names,
                     Answer (*body)(CommandContext&, Args...)) {
  CommandBody run = [name, arg_names, body](CommandContext& ctx, const json& args) -> Answer {
    std::tuple<std::optional<Args>...> values;
    std::string error;
    bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (detail::extract(args, arg_names[I], name, std::get<I>(values), error) && ...);
    }(std::index_sequence_for<Args...>{});
    if (!ok) return fail(error);
    return std::apply([&](auto&... v) { return body(ctx, std::move(*v)...); }, values);
  };
  return CommandEntry{std::move(name), kind, std::move(run)};
}

// Marks a command of which only the newest call's answer is wanted: each
// call is numbered as it is dispatched, in the page's order, and an older
// one still at work sees that it was superseded.
inline CommandEntry newest_only(CommandEntry entry) {
  entry.calls = std::make_shared<CallNumbers>();
  return entry;
}

inline CommandEntry gives_memory_back(CommandEntry entry) {
  entry.gives_memory_back = true;
  return entry;
}

class Dispatcher {
 public:
  explicit Dispatcher(std::vector<CommandEntry> table) : table_(std::move(table)) {}

  // Runs the named command and hands its answer to `done` (on the worker
  // thread for async commands). Answers false, and calls nothing, when no
  // command has exactly that name.
  bool dispatch(CommandContext ctx, std::string_view name, json args, std::function<void(Answer)> done) const;

  const std::vector<CommandEntry>& entries() const { return table_; }

 private:
  std::vector<CommandEntry> table_;
};

// The reader's 21 commands.
std::vector<CommandEntry> host_commands();

}  // namespace pm

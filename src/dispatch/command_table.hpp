#pragma once
// The program's own commands: name, mode and handler. Handlers decode their arguments through Args, in the
// order of the command's table row, and answer a JSON value or throw Failure with the failure text.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/failure.hpp"
#include "dispatch/app.hpp"
#include "shell/command_call.hpp"

namespace durnavel {

// Objects keep the order in which their keys were written: answers and events have fixed key orders.
using Json = nlohmann::ordered_json;

// The arguments of one call. Each accessor decodes one argument and throws Failure with the page's
// "invalid args `{key}` for command `{command}`: {reason}" text when it cannot.
class Args {
 public:
  Args(App& app, shell::CommandCall call) : app_(&app), call_(std::move(call)) {}

  App& app() const { return *app_; }
  const std::string& command() const { return call_.name(); }

  std::string text(std::string_view key) const;
  // The beginning of a result written as JSON text, sent before the rest (CommandCall::send_ahead); the
  // handler's JsonText then holds only the remainder.
  void send_ahead(std::string part) const { call_.send_ahead(std::move(part)); }
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  // The argument as given, of any type; null when it is missing or the call carries bytes. Never throws.
  const Json* given(std::string_view key) const noexcept;
  // A list whose items `decode_item` reads; a Failure it throws is the reason in the invalid-args text.
  template <typename T>
  std::vector<T> list(std::string_view key, T (*decode_item)(const nlohmann::json&)) const {
    std::vector<T> out;
    for_each_item(key, [&](const Json& item) { out.push_back(decode_item(item)); });
    return out;
  }

  // An injected long-lived object (`st`, `monitor`): the registered one, or Failure with the shell's
  // not-registered text naming `name` and the command.
  template <typename T>
  std::shared_ptr<T> state(std::string_view name) const {
    auto object = app_->state().try_get<T>();
    if (!object) throw Failure(not_registered_text(name));
    return object;
  }

 private:
  std::string not_registered_text(std::string_view name) const;
  const Json* lookup(std::string_view key) const;
  void for_each_item(std::string_view key, const std::function<void(const Json&)>& visit) const;

  App* app_;
  shell::CommandCall call_;
};

// A result already written as JSON text, for results too large to build as values first.
struct JsonText {
  std::string text;
};

using SyncHandler = std::function<Json(const Args&)>;
// A synchronous handler whose work grows with its input or waits on the system: it runs on the runtime's
// blocking pool, off the UI thread, and answers from there.
struct BlockingHandler {
  SyncHandler run;
};
using AsyncHandler = std::function<Task<Json>(Args)>;
using AsyncTextHandler = std::function<Task<JsonText>(Args)>;

class CommandTable {
 public:
  void add_sync(std::string name, SyncHandler handler);
  void add_blocking(std::string name, SyncHandler handler);
  void add_async(std::string name, AsyncHandler handler);
  void add_async(std::string name, AsyncTextHandler handler);

  struct Command {
    std::variant<SyncHandler, BlockingHandler, AsyncHandler, AsyncTextHandler> handler;
  };
  const Command* find(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace durnavel

#include "dispatch/dispatcher.hpp"

#include "base/log.hpp"

namespace durnavel {

namespace {

// The failure text of whatever a handler threw.
std::string failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "command failed";
  }
}

void resolve(const shell::CommandCall& call, const Json& value) { call.resolve(value); }
void resolve(const shell::CommandCall& call, JsonText value) { call.resolve_text(std::move(value.text)); }

template <typename Handler>
Task<void> run_async(App& app, Handler handler, shell::CommandCall call) {
  std::exception_ptr error;
  try {
    resolve(call, co_await handler(Args(app, call)));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) call.reject(failure_text(error));
}

}  // namespace

bool dispatch(App& app, const CommandTable& table, const shell::CommandCall& call) {
  const CommandTable::Command* command = table.find(call.name());
  if (!command) return false;
  if (const auto* sync = std::get_if<SyncHandler>(&command->handler)) {
    try {
      call.resolve((*sync)(Args(app, call)));
    } catch (...) {
      call.reject(failure_text(std::current_exception()));
    }
    return true;
  }
  std::visit(
      [&](const auto& handler) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(handler)>, SyncHandler>) {
          app.runtime().spawn(run_async(app, handler, call), log::target::commands);
        }
      },
      command->handler);
  return true;
}

}  // namespace durnavel

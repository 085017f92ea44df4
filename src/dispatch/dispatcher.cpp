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

Task<void> run_async(App& app, AsyncHandler handler, shell::CommandCall call) {
  std::exception_ptr error;
  try {
    Json value = co_await handler(Args(app, call));
    call.resolve(value);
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
  app.runtime().spawn(run_async(app, std::get<AsyncHandler>(command->handler), call), log::target::commands);
  return true;
}

}  // namespace durnavel

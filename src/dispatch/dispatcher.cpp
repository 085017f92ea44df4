#include "dispatch/dispatcher.hpp"

#include "base/failure.hpp"
#include "base/log.hpp"

namespace durnavel {

namespace {

// Whatever a handler threw, as a failure: a Failure whole, with its kind and item; anything else by its
// text alone.
Failure failure_of(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure& failure) {
    return failure;
  } catch (const std::exception& e) {
    return Failure(e.what());
  } catch (...) {
    return Failure("command failed");
  }
}

void resolve(const shell::CommandCall& call, const Json& value) { call.resolve(value); }
void resolve(const shell::CommandCall& call, JsonText value) { call.resolve_text(std::move(value.text)); }

void run_sync(App& app, const SyncHandler& handler, const shell::CommandCall& call) {
  try {
    call.resolve(handler(Args(app, call)));
  } catch (...) {
    call.reject(failure_of(std::current_exception()));
  }
}

template <typename Handler>
Task<void> run_async(App& app, Handler handler, shell::CommandCall call) {
  std::exception_ptr error;
  try {
    resolve(call, co_await handler(Args(app, call)));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) call.reject(failure_of(error));
}

}  // namespace

bool dispatch(App& app, const CommandTable& table, const shell::CommandCall& call) {
  const CommandTable::Command* command = table.find(call.name());
  if (!command) return false;
  std::visit(
      [&](const auto& handler) {
        using Handler = std::decay_t<decltype(handler)>;
        if constexpr (std::is_same_v<Handler, SyncHandler>) {
          run_sync(app, handler, call);
        } else if constexpr (std::is_same_v<Handler, BlockingHandler>) {
          app.runtime().post_blocking([&app, run = handler.run, call] { run_sync(app, run, call); });
        } else {
          app.runtime().spawn(run_async(app, handler, call), log::target::commands);
        }
      },
      command->handler);
  return true;
}

}  // namespace durnavel

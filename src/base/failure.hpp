#pragma once
// A failure that carries the one text the page, the log or a caller sees, and beside it what happened, for
// the callers that act on it: they read the kind and the item, never the text. Handlers and the engine
// client throw it; the dispatcher answers the page with what() unchanged, its kind and its item.
#include <stdexcept>
#include <string>
#include <string_view>

namespace durnavel {

// The few things a caller decides on. Everything else is Other.
enum class FailureKind {
  Other,
  // No response came from the engine: it did not accept the connection, closed it unanswered, ran out of
  // time, or has no recorded port.
  EngineUnreachable,
  // The engine answered that what was asked for does not exist (HTTP 404).
  NotFound,
  // The engine cannot read a pattern list it was given; the list it had before is back in effect. The item
  // is the pattern it named.
  IgnoresRefused,
  // The system keyring is locked: the user must unlock it before it takes or gives a secret.
  KeyringLocked,
  // The system keyring did not answer (stopped, gone, or too slow).
  KeyringUnreachable,
  // A move of the companies folder's content stopped after something had moved: the folder stays paused, and
  // the text says where the files are. Any other failure of a location change moved nothing.
  MoveStopped,
};

// The kind's name on the command channel.
constexpr std::string_view failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::EngineUnreachable:
      return "engineUnreachable";
    case FailureKind::NotFound:
      return "notFound";
    case FailureKind::IgnoresRefused:
      return "ignoresRefused";
    case FailureKind::KeyringLocked:
      return "keyringLocked";
    case FailureKind::KeyringUnreachable:
      return "keyringUnreachable";
    case FailureKind::MoveStopped:
      return "moveStopped";
    case FailureKind::Other:
      break;
  }
  return "other";
}

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& text, FailureKind kind = FailureKind::Other, std::string item = {})
      : std::runtime_error(text), kind_(kind), item_(std::move(item)) {}
  const std::string text() const { return what(); }
  FailureKind kind() const { return kind_; }
  // The item the work stopped at (a folder-relative path, a refused pattern), when the failure is about one;
  // else empty.
  const std::string& item() const { return item_; }

 private:
  FailureKind kind_;
  std::string item_;
};

}  // namespace durnavel

namespace durnavel {

// A start-up failure that ends the program with its own text (no "Failed to setup app" wrapping).
class FatalStartup : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace durnavel

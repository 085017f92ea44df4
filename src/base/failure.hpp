#pragma once
// A failure that carries the one text the page, the log or a caller sees. Handlers and the engine client
// throw it; the dispatcher answers the page with what() unchanged.
#include <stdexcept>
#include <string>

namespace durnavel {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& text) : std::runtime_error(text) {}
  const std::string text() const { return what(); }
};

}  // namespace durnavel

namespace durnavel {

// A start-up failure that ends the program with its own text (no "Failed to setup app" wrapping).
class FatalStartup : public Failure {
 public:
  using Failure::Failure;
};

}  // namespace durnavel

#include "tokens/token_slot.hpp"

namespace durnavel::tokens {

void TokenSlot::change(Text text, bool unwritten) {
  known_ = true;
  text_ = std::move(text);
  unwritten_ = unwritten;
  ++version_;
}

void TokenSlot::read(Version started, Text value) {
  if (known_ || version_ != started) return;
  change(std::move(value), false);
}

void TokenSlot::use_unwritten(std::string text) { change(std::move(text), true); }

void TokenSlot::sign_out() { change(std::nullopt, true); }

void TokenSlot::written(Version arrived, std::string text) {
  if (version_ != arrived) return;
  change(std::move(text), false);
}

std::optional<TokenSlot::Pending> TokenSlot::pending() const {
  if (!unwritten_) return std::nullopt;
  return Pending{text_, version_};
}

void TokenSlot::caught_up(Version version) {
  if (version == version_) unwritten_ = false;
}

}  // namespace durnavel::tokens

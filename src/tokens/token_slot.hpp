#pragma once
// What this run knows of the page's session tokens, and whether the credential store has caught up with it.
// The page reads its tokens from here; the store is read once and then only written. A renewed pair is used
// from the moment it arrives, whether or not the store takes it: the service no longer honours the pair it
// replaced, so falling back to the stored one would end the session.
#include <cstdint>
#include <optional>
#include <string>

namespace durnavel::tokens {

class TokenSlot {
 public:
  // Counts the changes of the text, so that the outcome of store work can tell whether it is still current.
  using Version = std::uint64_t;
  using Text = std::optional<std::string>;  // none: no session

  // What the store must still be brought to: the text to write, or none to delete the entry.
  struct Pending {
    Text text;
    Version version;
  };

  // The text once known (read from the store, or set since); none of the outer optional before that.
  std::optional<Text> known() const { return known_ ? std::optional<Text>(text_) : std::nullopt; }
  Version version() const { return version_; }

  // The store was read, the read having started at `started`: taken only when nothing was known and
  // nothing changed meanwhile.
  void read(Version started, Text value);
  // The page uses `text` from now on; the store is still to take it.
  void use_unwritten(std::string text);
  // The page signed out: no text from now on; the store's entry is still to be deleted.
  void sign_out();
  // The store took `text`, a save that arrived at `arrived`: it becomes the text unless something else
  // arrived since (that later change reaches the store after this one).
  void written(Version arrived, std::string text);

  std::optional<Pending> pending() const;
  // The store now holds the pending state of `version`: nothing is pending unless a newer change came.
  void caught_up(Version version);

 private:
  void change(Text text, bool unwritten);

  bool known_ = false;
  Text text_;
  bool unwritten_ = false;
  Version version_ = 0;
};

}  // namespace durnavel::tokens

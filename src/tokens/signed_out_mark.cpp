#include "tokens/signed_out_mark.hpp"

#include <fstream>

#include "base/atomic_file.hpp"
#include "base/log.hpp"
#include "base/private_folder.hpp"

namespace durnavel::tokens {

namespace {

constexpr std::string_view kMarkText = "signed out\n";

enum class AtMark { Nothing, Mark, Other };

// Only a plain file holding the mark's text is the mark: a folder, a link or a file of other words that
// happens to bear its name says nothing about a sign-out, and is not this program's to remove.
AtMark what_is_at(const std::filesystem::path& mark) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(mark, ec);
  if (!std::filesystem::exists(status)) return AtMark::Nothing;
  if (!std::filesystem::is_regular_file(status)) return AtMark::Other;
  std::ifstream in(mark, std::ios::binary);
  std::string text(kMarkText.size() + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text == kMarkText ? AtMark::Mark : AtMark::Other;
}

}  // namespace

void write_signed_out_mark(const std::filesystem::path& mark) {
  if (mark.empty()) return;
  create_private_folder(mark.parent_path());
  write_file_atomically(mark, kMarkText);
}

bool signed_out_marked(const std::filesystem::path& mark) {
  if (mark.empty()) return false;
  const AtMark at = what_is_at(mark);
  if (at == AtMark::Other)
    log::warn(log::target::window, "{} is not a sign-out mark: not taken as a sign-out, and left as it is",
              mark.string());
  return at == AtMark::Mark;
}

void remove_signed_out_mark(const std::filesystem::path& mark) {
  if (mark.empty() || what_is_at(mark) != AtMark::Mark) return;
  std::error_code ec;
  std::filesystem::remove(mark, ec);
}

}  // namespace durnavel::tokens

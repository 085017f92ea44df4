#include "tokens/signed_out_mark.hpp"

#include "base/atomic_file.hpp"
#include "base/private_folder.hpp"

namespace durnavel::tokens {

void write_signed_out_mark(const std::filesystem::path& mark) {
  if (mark.empty()) return;
  create_private_folder(mark.parent_path());
  write_file_atomically(mark, "signed out\n");
}

bool signed_out_marked(const std::filesystem::path& mark) {
  std::error_code ec;
  return !mark.empty() && std::filesystem::exists(mark, ec);
}

void remove_signed_out_mark(const std::filesystem::path& mark) {
  if (mark.empty()) return;
  std::error_code ec;
  std::filesystem::remove(mark, ec);
}

}  // namespace durnavel::tokens

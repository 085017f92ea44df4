#pragma once
// A sign-out the credential store has not taken yet, kept across runs: a small file in the program's own
// data folder, so that a quit before the keyring deleted the session does not sign the user back in at the
// next start. It holds no token, only that the user signed out.
#include <filesystem>
#include <string_view>

namespace durnavel::tokens {

inline constexpr std::string_view kSignedOutMarkName = "signed-out";

// Each operation does nothing for an empty path (no place for the mark).

// Writes the mark atomically, making its folder (the user's alone) when missing. Throws Failure, also where
// a folder stands at its place.
void write_signed_out_mark(const std::filesystem::path& mark);
// Only a plain file holding the mark's text is a sign-out; anything else there is logged and left alone.
bool signed_out_marked(const std::filesystem::path& mark);
// Removes the mark, and nothing else that stands at its place. Never throws: a mark that cannot be removed
// keeps the user signed out, which is the safe side.
void remove_signed_out_mark(const std::filesystem::path& mark);

}  // namespace durnavel::tokens

#pragma once
// A rename that never replaces what lies at the target, even when it appeared a moment ago.
#include <filesystem>

namespace durnavel::browse {

// Renames `from` in the directory `from_dir` to `to` in `to_dir` (descriptors, or AT_FDCWD) unless
// something exists at the target. Answers 0, or the errno: EEXIST when the target is taken. Uses the
// kernel's no-replace rename and, on file systems without it, a hard link to the new name followed by
// removal of the old one.
int rename_without_replacing_at(int from_dir, const char* from, int to_dir, const char* to);
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The fallback on its own: link `to` to `from`, then unlink `from` (undoing the link when that fails).
int link_then_unlink_at(int from_dir, const char* from, int to_dir, const char* to);
int link_then_unlink(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace durnavel::browse

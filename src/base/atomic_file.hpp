#pragma once
// Replacing a small file so that readers see either the old content or the new one, never a part.
#include <filesystem>
#include <string_view>

namespace durnavel {

// Writes `content` to a new temporary file beside `file`, flushes it to disk and renames it over `file`.
// The file is private to the user (0600). The folder must exist. Throws Failure ("write {file}: {reason}")
// and leaves no temporary file behind.
void write_file_atomically(const std::filesystem::path& file, std::string_view content);

}  // namespace durnavel

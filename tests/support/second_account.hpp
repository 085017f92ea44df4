#pragma once
// Another local account's view of the files, for tests that run as root: work done in a child process
// under `nobody`, which holds no rights of the test's user.
#include <filesystem>
#include <functional>

namespace durnavel::test {

// Runs `work` in a child process as `nobody` and answers whether it returned true.
bool as_nobody(const std::function<bool()>& work);

// Whether `nobody` can read `path`: open a file, or list a folder.
bool nobody_can_read(const std::filesystem::path& path);

// Hands `path` and everything below it to `nobody`, and lets others through the folders above it up to
// and including `from`, so that `nobody` can work there as the owner.
void give_to_nobody(const std::filesystem::path& path, const std::filesystem::path& from);

}  // namespace durnavel::test

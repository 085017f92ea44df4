#pragma once
// Folders no other account on the machine may enter: the program's own, and the ones it creates for the
// clients' documents.
#include <filesystem>

namespace durnavel {

// Creates `folder` and each missing folder above it with mode 0700; folders that exist are left as they
// are. Answers whether `folder` is a folder afterwards. Never throws.
bool create_private_folder(const std::filesystem::path& folder);

// For the program's own folders where an earlier version left them open: takes the group's and others'
// rights away from `folder` if it exists. Never throws.
void keep_folder_private(const std::filesystem::path& folder);

// Whether accounts other than the owner may open `folder`: its group or others may list or search it.
bool others_can_enter(const std::filesystem::path& folder);

}  // namespace durnavel

#pragma once
// Where a folder picker starts for a proposed path that may not exist yet (the set-up proposes a folder
// it will create): the nearest folder that exists, so the user starts beside it rather than at home.
#include <filesystem>

namespace durnavel::shell {

// `proposed` itself when it is a folder, else its nearest existing ancestor folder; empty when none is.
std::filesystem::path nearest_existing_folder(const std::filesystem::path& proposed);

}  // namespace durnavel::shell

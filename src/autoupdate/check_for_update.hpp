#pragma once
// One check of the update feed: the manifest, then the newer version's package, verified against the
// configured key before anyone sees its bytes.
#include <optional>
#include <string>
#include <string_view>

#include "autoupdate/pending_update_slot.hpp"
#include "dispatch/app.hpp"

namespace durnavel::autoupdate {

// A verified newer version, nullopt when the feed offers nothing newer. Throws Failure with the text the
// caller logs or answers (a build that cannot update itself, the feed, the download, the signature).
// Skips a version no newer than one that was rolled back (saying so once per run), and runs one at a time:
// a check while another runs answers Failure at once.
Task<std::optional<ReadyUpdate>> check_and_download(App& app);

// The trusted comment a package is signed with: "durnavel-sync <version> <platform>".
std::string signed_label(const std::string& version, std::string_view platform);

}  // namespace durnavel::autoupdate

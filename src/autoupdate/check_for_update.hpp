#pragma once
// One check of the update feed: the manifest, then the newer version's package, verified against the
// configured key before anyone sees its bytes.
#include <optional>

#include "autoupdate/pending_update_slot.hpp"
#include "dispatch/app.hpp"

namespace durnavel::autoupdate {

// A verified newer version, nullopt when the feed offers nothing newer. Throws Failure with the text the
// caller logs or answers (a build that cannot update itself, the feed, the download, the signature).
Task<std::optional<ReadyUpdate>> check_and_download(App& app);

}  // namespace durnavel::autoupdate

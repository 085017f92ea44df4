#pragma once
// The update feed's manifest, `latest.json`: the newest release and, per platform, its package.
//
//   {
//     "version": "0.11.2",                       strict semantic version
//     "notes": "…", "pub_date": "…",             optional, free text
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://…/durnavel-sync-0.11.2-linux-x86_64.tar.gz",
//         "size": 12345678,                      the package's length in bytes
//         "signature": "untrusted comment: …\n…"  the text of the package's .minisig file
//       }
//     }
//   }
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "autoupdate/semantic_version.hpp"

namespace durnavel::autoupdate {

struct ReleasePackage {
  std::string url;
  std::uint64_t size = 0;
  std::string signature;
};

struct ReleaseOffer {
  SemanticVersion version;
  ReleasePackage package;
};

// The platform key of this build, such as "linux-x86_64".
std::string_view this_platform();

// What the manifest offers this platform when its version is newer than `current`; nullopt when it is
// equal or older, or a pre-release while `current` is a release. Throws Failure "update feed: {}" when the
// manifest is malformed or a newer release has no package for `platform`.
std::optional<ReleaseOffer> newer_release(std::string_view manifest_text, const SemanticVersion& current,
                                          std::string_view platform);

}  // namespace durnavel::autoupdate

#include "autoupdate/check_for_update.hpp"

#include "autoupdate/minisign_signature.hpp"
#include "autoupdate/release_manifest.hpp"
#include "autoupdate/updater_context.hpp"
#include "autoupdate/user_install.hpp"
#include "base/failure.hpp"
#include "base/log.hpp"

namespace durnavel::autoupdate {

namespace {

// Held for the length of one check; a check that finds it taken answers at once.
class DownloadTurn {
 public:
  explicit DownloadTurn(std::atomic<bool>& running) : running_(running), held_(!running.exchange(true)) {}
  ~DownloadTurn() {
    if (held_) running_.store(false);
  }
  bool held() const { return held_; }

 private:
  std::atomic<bool>& running_;
  bool held_;
};

// Whether `offer` is no newer than the version that was rolled back in `root`: such a version failed at
// its start here, and only a newer one is worth a try.
bool rolled_back(const std::filesystem::path& root, const SemanticVersion& offer) {
  const auto failed = parse_semantic_version(rolled_back_version(root));
  return failed && compare_versions(offer, *failed) <= 0;
}

}  // namespace

std::string signed_label(const std::string& version, std::string_view platform) {
  return fmt::format("durnavel-sync {} {}", version, platform);
}

Task<std::optional<ReadyUpdate>> check_and_download(App& app) {
  const auto context = updater_context(app);
  const auto& settings = app.config().updater;
  DownloadTurn turn(*context->download_running);
  if (!turn.held()) throw Failure("update: a download is already running");
  // A build that cannot install, or has no usable key, does not even ask the feed; nothing is ever
  // installed unverified.
  const auto layout = context->installation();
  const MinisignPublicKey key = decode_configured_public_key(settings.pubkey);
  const auto current = parse_semantic_version(app.config().version);
  if (!current)
    throw Failure("update: the running version " + app.config().version + " is not a semantic version");
  if (settings.endpoints.empty()) throw Failure("update: no update feed configured");

  const std::string endpoint = settings.endpoints.front();
  // Downloads go on the long lane: a feed that stalls holds none of the short work's threads.
  const auto manifest =
      co_await app.runtime().run_long([&] { return fetch(endpoint, context->feed_limits, context->fetch); });
  auto offer =
      newer_release(std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()),
                    *current, this_platform());
  if (!offer) co_return std::nullopt;
  if (rolled_back(layout.root, offer->version)) {
    if (!context->rollback_logged->exchange(true))
      log::info(log::target::autoupdate, "update: {} was rolled back; waiting for a newer version",
                rolled_back_version(layout.root));
    co_return std::nullopt;
  }
  log::info(log::target::autoupdate, "update: {} -> {}", current->text, offer->version.text);

  FetchLimits limits = context->package_limits;
  if (offer->package.size > limits.max_bytes)
    throw Failure(fmt::format("update: the package is {} bytes, more than the {} allowed",
                              offer->package.size, limits.max_bytes));
  limits.max_bytes = offer->package.size;
  auto package =
      co_await app.runtime().run_long([&] { return fetch(offer->package.url, limits, context->fetch); });
  if (package.size() != offer->package.size)
    throw Failure(fmt::format("update: the package is {} bytes, {} were announced", package.size(),
                              offer->package.size));
  // The signature's trusted comment names what was signed: a package relabelled in the manifest (an older
  // release offered as a newer one, another platform's) is refused.
  const auto label = verify_minisign(key, package, offer->package.signature);
  const auto expected = signed_label(offer->version.text, this_platform());
  if (label != expected)
    throw Failure(fmt::format("signature: the package is signed as \"{}\", not as \"{}\"", label, expected));
  log::info(log::target::autoupdate, "update: downloaded {} bytes", package.size());
  co_return ReadyUpdate{UpdateHandle{current->text, offer->version.text}, std::move(package)};
}

}  // namespace durnavel::autoupdate

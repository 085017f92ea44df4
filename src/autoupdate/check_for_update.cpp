#include "autoupdate/check_for_update.hpp"

#include "autoupdate/minisign_signature.hpp"
#include "autoupdate/release_manifest.hpp"
#include "autoupdate/updater_context.hpp"
#include "base/failure.hpp"
#include "base/log.hpp"

namespace durnavel::autoupdate {

Task<std::optional<ReadyUpdate>> check_and_download(App& app) {
  const auto context = updater_context(app);
  const auto& settings = app.config().updater;
  // A build that cannot install, or has no usable key, does not even ask the feed; nothing is ever
  // installed unverified.
  context->installation();
  const MinisignPublicKey key = decode_configured_public_key(settings.pubkey);
  const auto current = parse_semantic_version(app.config().version);
  if (!current)
    throw Failure("update: the running version " + app.config().version + " is not a semantic version");
  if (settings.endpoints.empty()) throw Failure("update: no update feed configured");

  const std::string endpoint = settings.endpoints.front();
  const auto manifest = co_await app.runtime().run_blocking(
      [&] { return fetch(endpoint, context->feed_limits, context->fetch); });
  auto offer =
      newer_release(std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()),
                    *current, this_platform());
  if (!offer) co_return std::nullopt;
  log::info(log::target::autoupdate, "update: {} -> {}", current->text, offer->version.text);

  FetchLimits limits = context->package_limits;
  if (offer->package.size > limits.max_bytes)
    throw Failure(fmt::format("update: the package is {} bytes, more than the {} allowed",
                              offer->package.size, limits.max_bytes));
  limits.max_bytes = offer->package.size;
  auto package =
      co_await app.runtime().run_blocking([&] { return fetch(offer->package.url, limits, context->fetch); });
  if (package.size() != offer->package.size)
    throw Failure(fmt::format("update: the package is {} bytes, {} were announced", package.size(),
                              offer->package.size));
  verify_minisign(key, package, offer->package.signature);
  log::info(log::target::autoupdate, "update: downloaded {} bytes", package.size());
  co_return ReadyUpdate{UpdateHandle{current->text, offer->version.text}, std::move(package)};
}

}  // namespace durnavel::autoupdate

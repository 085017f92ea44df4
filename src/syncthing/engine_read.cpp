#include "syncthing/engine_read.hpp"

#include <exception>
#include <memory>

// clang-format off
#include <boost/asio/redirect_error.hpp>
// clang-format on

#include "base/percent_encode.hpp"

namespace durnavel::syncthing {

std::string encode_path(std::string_view text) { return percent_encode(text, "/"); }

const nlohmann::json* field(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

template <typename Reply>
Task<std::optional<Reply>> read_or_nothing(const EngineRead<Reply>& get, const std::string& path_and_query) {
  try {
    co_return co_await get(path_and_query);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

namespace {

// The reads of one read_all_or_nothing. Everything here runs on one strand, so it needs no lock.
template <typename Reply>
struct ReadBatch {
  explicit ReadBatch(asio::strand<asio::any_io_executor> strand) : all_done(strand) {}
  std::vector<std::string> paths;
  std::vector<std::optional<Reply>> replies;
  std::size_t next = 0;
  std::size_t readers = 0;
  asio::steady_timer all_done;  // cancelled by the last reader to finish
};

// Takes the next unread path until none is left.
template <typename Reply>
Task<void> reader(const EngineRead<Reply>& get, std::shared_ptr<ReadBatch<Reply>> batch) {
  while (batch->next < batch->paths.size()) {
    const std::size_t i = batch->next++;
    batch->replies[i] = co_await read_or_nothing(get, batch->paths[i]);
  }
  if (--batch->readers == 0) batch->all_done.cancel();
}

template <typename Reply>
Task<std::vector<std::optional<Reply>>> read_on_strand(const EngineRead<Reply>& get,
                                                       std::shared_ptr<ReadBatch<Reply>> batch,
                                                       std::size_t in_flight) {
  auto strand = co_await asio::this_coro::executor;
  batch->readers = std::min(std::max<std::size_t>(in_flight, 1), batch->paths.size());
  for (std::size_t i = 0, n = batch->readers; i < n; ++i)
    asio::co_spawn(strand, reader(get, batch), asio::detached);
  while (batch->readers > 0) {
    batch->all_done.expires_at(asio::steady_timer::time_point::max());
    boost::system::error_code ignored;
    co_await batch->all_done.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  co_return std::move(batch->replies);
}

}  // namespace

template <typename Reply>
Task<std::vector<std::optional<Reply>>> read_all_or_nothing(const EngineRead<Reply>& get,
                                                            std::vector<std::string> paths,
                                                            std::size_t in_flight) {
  if (paths.empty()) co_return std::vector<std::optional<Reply>>{};
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto batch = std::make_shared<ReadBatch<Reply>>(strand);
  batch->replies.resize(paths.size());
  batch->paths = std::move(paths);
  // The caller's frame holds `get` until every reader has finished.
  co_return co_await asio::co_spawn(strand, read_on_strand(get, batch, in_flight), asio::use_awaitable);
}

template Task<std::optional<nlohmann::json>> read_or_nothing(const EngineGet&, const std::string&);
template Task<std::optional<std::string>> read_or_nothing(const EngineGetText&, const std::string&);
template Task<std::vector<std::optional<nlohmann::json>>> read_all_or_nothing(const EngineGet&,
                                                                              std::vector<std::string>,
                                                                              std::size_t);
template Task<std::vector<std::optional<std::string>>> read_all_or_nothing(const EngineGetText&,
                                                                           std::vector<std::string>,
                                                                           std::size_t);

}  // namespace durnavel::syncthing

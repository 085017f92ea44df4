// The engine's REST replies: any body (its first byte picks the content type) goes through the reply
// parser and then through every reader of replies: folder status, connections, the primary folder, and
// the sync index with the folder listing built from it. Each answer and failure text can be sent to the
// page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/asio.hpp"
#include "base/failure.hpp"
#include "browse/folder_listing.hpp"
#include "browse/need_list_reader.hpp"
#include "browse/sync_index.hpp"
#include "fuzz/fuzz_support.hpp"
#include "monitor/primary_folder.hpp"
#include "syncthing/folder_status.hpp"
#include "syncthing/rest_reply.hpp"

using namespace durnavel;
using nlohmann::ordered_json;

namespace {

template <typename T>
T run(Task<T> task) {
  asio::io_context io;
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return result.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FolderTree tree;
  if (size == 0) return 0;
  static constexpr std::string_view kTypes[] = {"application/json", "text/plain; charset=utf-8", "",
                                                "text/html"};
  const std::string_view type = kTypes[data[0] % 4];
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  fuzz::require(fuzz::serialisable(ordered_json(syncthing::status_failure_text(data[0] * 3u))),
                "a status text");
  // The need lists' reader takes exactly the texts that parse.
  const std::string text = syncthing::reply_body_text(type, body);
  static constexpr std::string_view kLists[] = {"progress", "queued", "rest"};
  const bool lists_read = browse::read_need_lists(text, kLists).has_value();
  syncthing::Json reply;
  try {
    reply = syncthing::parse_reply_body(type, body);
  } catch (const Failure& failure) {
    fuzz::require_parse_failure(failure.text());
    fuzz::require(!lists_read, "need lists read from a text that is not JSON");
    return 0;
  }
  fuzz::require(lists_read, "need lists refused from a text that parses");
  {
    fuzz::require_answered([&] {
      fuzz::require(fuzz::serialisable(syncthing::to_json(syncthing::folder_status_from(reply, reply))),
                    "a folder status");
    });
    (void)syncthing::connected_in(reply, "PEER");
    fuzz::require_answered([&] {
      const auto folder = monitor::parse_primary_folder(reply, "ME");
      fuzz::require(fuzz::serialisable(ordered_json{folder.id, folder.path, folder.peer.value_or("")}),
                    "a folder");
    });
    // Every read of the index and every file lookup of the listing gets this reply.
    const syncthing::EngineGet get = [reply](const std::string&) -> Task<nlohmann::json> { co_return reply; };
    const syncthing::EngineGetText get_text = [text](const std::string&) -> Task<std::string> {
      co_return text;
    };
    fuzz::require_answered([&] {
      const syncthing::FolderRef folder{"companies", tree.root().string(), "PEER"};
      const auto entries = run(
          browse::list_folder(get, get_text, folder, "/Client A", {browse::FileSyncState::Kind::Uploading}));
      fuzz::require(fuzz::serialisable(ordered_json(entries)), "a listing that is not UTF-8");
    });
  }
  return 0;
}

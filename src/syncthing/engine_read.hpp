#pragma once
// What the file operations read from the sync engine, and how they name the companies folder. The engine
// client supplies the read; the operations never start or restart the engine through it.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/asio.hpp"

namespace durnavel::syncthing {

// A GET of a REST path and query of the running engine giving a `Reply`, or Failure with the client's
// text. It never starts the engine.
template <typename Reply>
using EngineRead = std::function<Task<Reply>(const std::string& path_and_query)>;

// The GET with the parsed reply.
using EngineGet = EngineRead<nlohmann::json>;

// The GET with the reply's text (what EngineGet would parse), for long replies that are read without
// building them. A reply that is not JSON is not a failure of this read.
using EngineGetText = EngineRead<std::string>;

// The companies folder: the engine's first folder, its local path and the device it is shared with.
struct FolderRef {
  std::string id;
  std::string path;
  std::optional<std::string> peer;
};

// A text as a query value: ASCII letters, digits and - . / _ ~ stay, every other byte becomes %XX
// (upper-case hex). "Client/Factura 01.pdf" gives "Client/Factura%2001.pdf".
std::string encode_path(std::string_view text);

// The member `key` of an object, or nullptr: engine replies are read field by field, and a missing or
// mistyped field counts as absent.
const nlohmann::json* field(const nlohmann::json& value, const char* key);

// The reply of a GET, or nullopt when it failed: for reads whose failure only leaves something unknown.
// For EngineGet and EngineGetText.
template <typename Reply>
Task<std::optional<Reply>> read_or_nothing(const EngineRead<Reply>& get, const std::string& path_and_query);

// read_or_nothing of each path, with up to `in_flight` reads under way at once; the replies come back in
// the order of `paths`. The engine answers side by side, so many small reads take about as long as the
// slowest few of them rather than their sum. For EngineGet and EngineGetText.
template <typename Reply>
Task<std::vector<std::optional<Reply>>> read_all_or_nothing(const EngineRead<Reply>& get,
                                                            std::vector<std::string> paths,
                                                            std::size_t in_flight);

}  // namespace durnavel::syncthing

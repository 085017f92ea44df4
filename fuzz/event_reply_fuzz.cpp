// The engine's answer to the event long poll: any bytes, parsed as the REST client does and handed to the
// event loop's state machine, give a cursor that moves forward and texts that can be sent to the page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/failure.hpp"
#include "fuzz/fuzz_support.hpp"
#include "syncthing/event_reply.hpp"
#include "syncthing/rest_reply.hpp"

using namespace durnavel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  syncthing::Json reply;
  try {
    reply = syncthing::parse_reply_body("application/json", body);
  } catch (const Failure& failure) {
    fuzz::require_parse_failure(failure.text());
    return 0;
  }
  syncthing::EventCursor cursor;
  cursor.since = 5;
  const auto before = cursor.since;
  const auto actions = syncthing::handle_events_reply(cursor, reply);
  fuzz::require(cursor.since >= before, "the cursor went back");
  if (actions.current_file) {
    fuzz::require(fuzz::serialisable(nlohmann::ordered_json(*actions.current_file)),
                  "a file name that is not UTF-8");
  }
  if (reply.is_array()) {
    for (const auto& event : reply) {
      if (!event.is_object() || !event.contains("data")) continue;
      if (auto file = syncthing::first_download(event["data"])) {
        fuzz::require(fuzz::serialisable(nlohmann::ordered_json(*file)), "a download name that is not UTF-8");
      }
    }
  }
  return 0;
}

#include "browse/folder_entry.hpp"

#include <gtest/gtest.h>

namespace durnavel::browse {
namespace {

using nlohmann::ordered_json;

// The listing's text is written directly; it must be exactly what the values would give, for names that
// need escaping, non-ASCII names, every state shape and the full range of sizes.
TEST(EntriesJson, SameTextAsTheValues) {
  std::vector<FolderEntry> entries = {
      {"Factura \"01\".pdf", "/Client/Factura \"01\".pdf", false, 1234, 1700000000123, false, {}},
      {"back\\slash", "/back\\slash", true, 0, 0, false, {FileSyncState::Kind::Downloading}},
      {"tab\there\nnew\x01\x1f",
       "/x/tab\there\nnew\x01\x1f",
       false,
       1,
       2,
       true,
       {FileSyncState::Kind::Queued}},
      {"àrea €  日本.pdf", "/àrea/àrea €  日本.pdf", false, UINT64_MAX, UINT64_MAX, false,
       FileSyncState::error(ErrorReason::DiskFull)},
      {"/slash ok", "", false, 0, 0, false, {FileSyncState::Kind::WaitingUpload}},
  };
  EXPECT_EQ(entries_json(entries), ordered_json(entries).dump());
  EXPECT_EQ(ordered_json::parse(entries_json(entries)), ordered_json(entries));
  EXPECT_EQ(entries_json({}), "[]");
}

}  // namespace
}  // namespace durnavel::browse

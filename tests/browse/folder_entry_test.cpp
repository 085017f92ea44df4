#include "browse/folder_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/name_order_table.hpp"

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

// The compact form: the head ends at the text's first line break after the first screen of rows, each state
// is given once, in the first part that uses it, and each part parses back to the same values; also with
// fewer entries than a screen, and none.
TEST(EntriesRowsText, HeadRestAndStatesOnce) {
  const std::vector<FolderEntry> entries = {
      {"Sub", "/C/Sub", true, 0, 5, false, {}},
      {"a\"b\nc.pdf", "/C/a\"b\nc.pdf", false, 12, 1700000000123, false, {}},
      {"nou.pdf", "/C/nou.pdf", false, 0, 0, true, {FileSyncState::Kind::Queued}},
      {"x.pdf", "/C/x.pdf", false, UINT64_MAX, 7, false, FileSyncState::error(ErrorReason::InvalidName)},
  };
  const std::string text = entries_rows_text(entries, "/C", 2);
  EXPECT_EQ(text,
            "[{\"dir\":\"/C\",\"states\":[{\"kind\":\"synced\"}],\"rows\":[\"Sub\",1,0,5,0,"
            "\"a\\\"b\\nc.pdf\",0,12,1700000000123,0]},\n{\"states\":[{\"kind\":\"queued\"},"
            "{\"kind\":\"error\",\"reason\":\"invalidName\"}],\"rows\":[\"nou.pdf\",2,0,0,1,\"x.pdf\",0,"
            "18446744073709551615,7,2]}]");
  const auto split = text.find('\n');
  EXPECT_EQ(ordered_json::parse(text.substr(1, split - 2)).at("rows").size(), 10u);
  EXPECT_EQ(ordered_json::parse(text).size(), 2u);

  const std::string whole_head = entries_rows_text(entries, "/C", 64);
  EXPECT_EQ(whole_head.substr(whole_head.size() - 28), "]},\n{\"states\":[],\"rows\":[]}]");
  EXPECT_EQ(entries_rows_text({}, "", 64), "[{\"dir\":\"\",\"states\":[],\"rows\":[]},\n{\"states\":[],\"rows\":[]}]");

  // Made apart, the parts are the same text, a state seen in the head not given again.
  RowStates states;
  const std::span<const FolderEntry> all(entries);
  std::string apart = rows_head_text(all.first(3), "/C", states);
  apart += rows_rest_text(all.subspan(3), states);
  EXPECT_EQ(apart, entries_rows_text(entries, "/C", 3));
}

// A listing's token: the same for a copy, another for any one difference the page would read, and blind to
// what it would not (an error's reason kept on another state).
TEST(ListingToken, ChangesWithWhatThePageReads) {
  const std::vector<FolderEntry> listing = {
      {"Sub", "/C/Sub", true, 0, 5, false, {}},
      {"a.pdf", "/C/a.pdf", false, 12, 1700000000123, false, {}},
      {"b.pdf", "/C/b.pdf", false, 0, 0, true, FileSyncState::error(ErrorReason::InUse)},
  };
  const std::string token = listing_token(listing);
  EXPECT_EQ(token.size(), 16u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(listing_token(std::vector<FolderEntry>(listing)), token);

  auto same_state = listing;
  same_state[1].local.reason = ErrorReason::DiskFull;  // not an error: the page reads no reason
  EXPECT_EQ(listing_token(same_state), token);

  struct Change {
    const char* what;
    std::function<void(std::vector<FolderEntry>&)> apply;
  };
  const Change changes[] = {
      {"name", [](auto& e) { e[1].name = "A.pdf"; }},
      {"path", [](auto& e) { e[1].path = "/D/a.pdf"; }},
      {"name into path", [](auto& e) { e[1].name = "a.pdf/C"; e[1].path = "/a.pdf"; }},
      {"kind", [](auto& e) { e[0].is_dir = false; }},
      {"incoming", [](auto& e) { e[2].incoming = false; }},
      {"size", [](auto& e) { e[1].size = 13; }},
      {"time", [](auto& e) { e[1].modified_ms += 1; }},
      {"state", [](auto& e) { e[1].local = {FileSyncState::Kind::Queued}; }},
      {"reason", [](auto& e) { e[2].local.reason = ErrorReason::DiskFull; }},
      {"order", [](auto& e) { std::swap(e[1], e[2]); }},
      {"one less", [](auto& e) { e.pop_back(); }},
      {"one more", [](auto& e) { e.push_back(e.back()); }},
      {"none", [](auto& e) { e.clear(); }},
  };
  for (const auto& change : changes) {
    auto changed = listing;
    change.apply(changed);
    EXPECT_NE(listing_token(changed), token) << change.what;
  }
}

// The second part carries the token after its rows, whichever way the parts are made.
TEST(EntriesRowsText, TheTokenEndsTheRest) {
  const std::vector<FolderEntry> entries = {{"a.pdf", "/C/a.pdf", false, 1, 2, false, {}}};
  const auto parsed = ordered_json::parse(entries_rows_text(entries, "/C", 0, "0123456789abcdef"));
  EXPECT_EQ(parsed.at(1).at("token"), "0123456789abcdef");
  EXPECT_EQ(parsed.at(1).at("rows").size(), 5u);
  EXPECT_FALSE(ordered_json::parse(entries_rows_text(entries, "/C", 0)).at(1).contains("token"));
}

// The shared table's order from any order the names arrive in, hidden names (a leading dot) too, with the
// directories still first.
TEST(SortEntries, TheSharedNameOrderWithDirectoriesFirst) {
  const std::vector<std::string> order = test::shared_name_order();
  const auto sorted_names = [](std::vector<std::string> names, std::size_t directories) {
    std::vector<FolderEntry> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
      FolderEntry entry;
      entry.name = names[i];
      entry.is_dir = i < directories;
      entries.push_back(std::move(entry));
    }
    sort_entries(entries);
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.name);
    return out;
  };
  std::vector<std::string> reversed(order.rbegin(), order.rend());
  EXPECT_EQ(sorted_names(reversed, 0), order);
  // Names equal to the collation arrive split up: every third name first.
  std::vector<std::string> interleaved;
  for (std::size_t start : {2, 1, 0}) {
    for (std::size_t i = start; i < order.size(); i += 3) interleaved.push_back(order[i]);
  }
  EXPECT_EQ(sorted_names(interleaved, 0), order);
  // The last ten names as directories: they come first, in the same order among themselves.
  std::vector<std::string> expected(order.end() - 10, order.end());
  expected.insert(expected.end(), order.begin(), order.end() - 10);
  EXPECT_EQ(sorted_names(reversed, 10), expected);

  // A large folder's keys are made on several threads: 300 copies of the table, from its end, still come
  // in its order.
  std::vector<std::string> many;
  std::vector<std::string> many_sorted;
  for (const auto& name : reversed) many.insert(many.end(), 300, name);
  for (const auto& name : order) many_sorted.insert(many_sorted.end(), 300, name);
  EXPECT_EQ(sorted_names(many, 0), many_sorted);
}

}  // namespace
}  // namespace durnavel::browse

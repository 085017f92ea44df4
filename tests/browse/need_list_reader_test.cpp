#include "browse/need_list_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace durnavel::browse {
namespace {

constexpr std::string_view kNeedLists[] = {"progress", "queued", "rest"};

// Each list as "key" or "key/" (a directory), for short expectations.
using Shown = std::vector<std::vector<std::string>>;

std::optional<Shown> read(std::string_view text) {
  const auto lists = read_need_lists(text, kNeedLists);
  if (!lists) return std::nullopt;
  Shown shown;
  for (const auto& list : *lists) {
    shown.emplace_back();
    for (const auto& item : list) shown.back().push_back(item.key + (item.is_dir ? "/" : ""));
  }
  return shown;
}

TEST(NeedListReader, KeepsNamesAndTypesOfTheWantedLists) {
  const struct {
    const char* what;
    std::string text;
    std::optional<Shown> lists;  // nullopt: not JSON
  } cases[] = {
      {"an engine reply",
       R"({"progress":[{"name":"Client/a.pdf","type":"FILE_INFO_TYPE_FILE","size":3,
           "version":{"counters":[{"id":"ABC","value":1}]},"modified":"2026-01-01T00:00:00Z"}],
           "queued":[{"name":"Client/New","type":"FILE_INFO_TYPE_DIRECTORY","blocksHash":null}],
           "rest":[{"version":{"counters":[]},"type":"Directory","name":"Client\\Old"}],
           "page":1,"perpage":2000})",
       Shown{{"/Client/a.pdf"}, {"/Client/New/"}, {"/Client/Old/"}}},
      {"nested directories and non-ASCII names (NFC)",
       R"({"rest":[{"name":"A/B/C","type":"FILE_INFO_TYPE_DIRECTORY"},
           {"name":"A/B/Cafe\u0301 \u00e0rea.pdf","type":"FILE_INFO_TYPE_FILE"},
           {"name":"Ελλάδα/ДИРЕКТОРИЯ","type":"DİRECTORY"}]})",
       Shown{{},
             {},
             {"/A/B/C/", "/A/B/Caf\u00e9 \u00e0rea.pdf",
              "/\u0395\u03bb\u03bb\u03ac\u03b4\u03b1/"
              "\u0414\u0418\u0420\u0415\u041a\u0422\u041e\u0420\u0418\u042f"}}},
      {"missing and mistyped fields count as absent",
       R"({"progress":[{"type":"FILE_INFO_TYPE_FILE"},{"name":7},{"name":null},{"name":["x"]},
           {"name":{"name":"inner"}},"text",3,["nested",{"name":"in an array"}],
           {"name":"typed","type":1},{"name":"typed-object","type":{"t":"DIRECTORY"}},
           {"name":"no-type"}],
           "queued":{"name":"not a list"},"rest":"text"})",
       Shown{{"/typed", "/typed-object", "/no-type"}, {}, {}}},
      {"a later duplicate member or field replaces the earlier one",
       R"({"progress":[{"name":"first"}],"progress":[{"name":"a","name":"b","type":"DIRECTORY","type":"FILE"}],
           "rest":[{"name":"x"}],"rest":5})",
       Shown{{"/b"}, {}, {}}},
      {"other members and deeper lists of the same names are skipped",
       R"({"other":{"progress":[{"name":"deep"}]},"files":[{"name":"not wanted"}],"queued":[]})",
       Shown{{}, {}, {}}},
      {"a reply that is not an object has no lists", R"([{"name":"a"}])", Shown{{}, {}, {}}},
      {"a blank reply", " \n", Shown{{}, {}, {}}},
      {"truncated", R"({"progress":[{"name":"a","type":"FILE)", std::nullopt},
      {"truncated after a whole list", R"({"progress":[{"name":"a"}])", std::nullopt},
      {"trailing content", R"({"progress":[]} {})", std::nullopt},
      {"not JSON", "<html>busy</html>", std::nullopt},
      {"invalid UTF-8 in a name", "{\"progress\":[{\"name\":\"\xff\"}]}", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.text), c.lists) << c.what;
    // The reader takes exactly the texts that parse as JSON.
    EXPECT_EQ(c.lists.has_value(), nlohmann::json::accept(c.text) || c.text == " \n") << c.what;
  }
}

TEST(NeedListReader, DirectoryTypesInAnyCase) {
  const struct {
    const char* type;
    bool dir;
  } cases[] = {
      {"FILE_INFO_TYPE_DIRECTORY", true},
      {"directory", true},
      {"Directory", true},
      {"FILE_INFO_TYPE_FILE", false},
      {"SYMLINK_DIRECTORY", true},
      {"DIRECTOR", false},
      {"\u00c0 DIRECTORY", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_directory(c.type), c.dir) << c.type;
}

TEST(NeedListReader, ReadsAFullPageOfEngineRecords) {
  nlohmann::json files = nlohmann::json::array();
  for (int i = 0; i < 2000; ++i) {
    files.push_back({{"name", "Client/f" + std::to_string(i)},
                     {"type", i % 100 == 0 ? "FILE_INFO_TYPE_DIRECTORY" : "FILE_INFO_TYPE_FILE"},
                     {"version", {{"counters", {{{"id", "ABCDEFG"}, {"value", i}}}}}},
                     {"size", i}});
  }
  static constexpr std::string_view kFiles[] = {"files"};
  const auto lists = read_need_lists(nlohmann::json{{"files", files}, {"page", 1}}.dump(), kFiles);
  ASSERT_TRUE(lists);
  ASSERT_EQ(lists->front().size(), 2000u);
  EXPECT_EQ(lists->front()[1999].key, "/Client/f1999");
  EXPECT_EQ(std::count_if(lists->front().begin(), lists->front().end(),
                          [](const NeedItem& item) { return item.is_dir; }),
            20);
}

}  // namespace
}  // namespace durnavel::browse

// Decoding the page's command messages: what is taken, and what becomes a plain failure text.
#include "shell/page_message.hpp"

#include <gtest/gtest.h>

namespace durnavel::shell {
namespace {

TEST(PageMessage, ACommandWithOrWithoutArgumentsIsTaken) {
  const auto with = decode_page_message(R"({"cmd":"st_my_id","args":{"a":[1,{"b":"]"}]}})");
  ASSERT_TRUE(std::holds_alternative<PageMessage>(with));
  EXPECT_EQ(std::get<PageMessage>(with).name, "st_my_id");
  EXPECT_EQ(std::get<PageMessage>(with).args.dump(), R"({"a":[1,{"b":"]"}]})");
  const auto without = decode_page_message(R"({"cmd":"ui_ready"})");
  ASSERT_TRUE(std::holds_alternative<PageMessage>(without));
  EXPECT_EQ(std::get<PageMessage>(without).args, nlohmann::ordered_json::object());
}

TEST(PageMessage, WhatCannotBeDecodedIsAPlainFailureText) {
  const std::string deep =
      R"({"cmd":"ui_log","args":{"x":)" + std::string(200000, '[') + std::string(200000, ']') + "}}";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "malformed command: not JSON"},
      {R"({"cmd":"x","args":"\ud800"})", "malformed command: not JSON"},  // a lone surrogate
      {R"(["cmd"])", "malformed command: not an object"},
      {R"({"args":{}})", "malformed command: no cmd"},
      {R"({"cmd":7})", "malformed command: no cmd"},
      {deep, "malformed command: nested too deeply"},
  };
  for (const auto& [text, failure] : cases) {
    const auto decoded = decode_page_message(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << text.substr(0, 40);
    EXPECT_EQ(std::get<std::string>(decoded), failure) << text.substr(0, 40);
  }
}

TEST(PageMessage, NestingIsCountedOutsideStringsOnly) {
  EXPECT_EQ(nesting_depth(R"({"a":"[[[{{{\"[["})"), 1);
  EXPECT_EQ(nesting_depth(R"([[1],[[2]]])"), 3);
  // The message's own object and its args take two levels.
  const auto nested = [](int levels) {
    return R"({"cmd":"x","args":{"a":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
  };
  EXPECT_TRUE(std::holds_alternative<PageMessage>(decode_page_message(nested(kMaxMessageDepth - 2))));
  EXPECT_TRUE(std::holds_alternative<std::string>(decode_page_message(nested(kMaxMessageDepth - 1))));
}

}  // namespace
}  // namespace durnavel::shell

// The bytes of the page's event stream: records in order, partial writes, and a stream lost mid-record.
#include "shell/page_event_outbox.hpp"

#include <gtest/gtest.h>

namespace durnavel::shell {
namespace {

TEST(PageEventOutbox, RecordsGoOutInOrderOneALineAcrossPartialWrites) {
  PageEventOutbox outbox;
  EXPECT_EQ(outbox.pending(), "");
  outbox.push("sync:overview", Json{{"state", "upToDate"}});
  outbox.push("sync:changed", nullptr);
  const std::string all =
      "{\"event\":\"sync:overview\",\"payload\":{\"state\":\"upToDate\"}}\n"
      "{\"event\":\"sync:changed\",\"payload\":null}\n";
  EXPECT_EQ(outbox.pending(), all);
  outbox.written(10);
  EXPECT_EQ(outbox.pending(), all.substr(10));
  outbox.written(all.size() - 10 - 5);
  EXPECT_EQ(outbox.pending(), all.substr(all.size() - 5));
  outbox.push("window:visibility", true);
  outbox.written(5);
  EXPECT_EQ(outbox.pending(), "{\"event\":\"window:visibility\",\"payload\":true}\n");
}

TEST(PageEventOutbox, AStreamLostMidRecordSendsThatRecordWholeOnTheNext) {
  PageEventOutbox outbox;
  outbox.push("a", 1);
  outbox.push("b", 2);
  const std::string first = "{\"event\":\"a\",\"payload\":1}\n";
  const std::string second = "{\"event\":\"b\",\"payload\":2}\n";
  outbox.written(first.size() + 3);  // the first record whole, three bytes of the second
  outbox.stream_lost();
  EXPECT_EQ(outbox.pending(), second);
}

TEST(PageEventOutbox, ClearDropsEverythingQueuedAndBrokenTextIsRepaired) {
  PageEventOutbox outbox;
  outbox.push("old", 1);
  outbox.written(4);
  outbox.clear();
  EXPECT_EQ(outbox.pending(), "");
  outbox.push("drag:drop", Json("a\xff\nb"));
  EXPECT_EQ(outbox.pending(), "{\"event\":\"drag:drop\",\"payload\":\"a\xef\xbf\xbd\\nb\"}\n");
}

}  // namespace
}  // namespace durnavel::shell

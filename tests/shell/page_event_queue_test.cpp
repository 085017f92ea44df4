// The events queued for the page and the one request the page keeps pending for them.
#include "shell/page_event_queue.hpp"

#include <gtest/gtest.h>

namespace durnavel::shell {
namespace {

std::optional<std::string> batch_of(const std::optional<PageEventQueue::Answer>& answer) {
  if (!answer) return std::nullopt;
  return answer->batch;
}

TEST(PageEventQueue, HeldRequestIsAnsweredByTheNextEventAndLaterEventsWaitForTheNextRequest) {
  PageEventQueue queue;
  auto first = queue.request();
  EXPECT_FALSE(first.previous);
  EXPECT_FALSE(first.now);
  EXPECT_TRUE(queue.holding());

  EXPECT_EQ(batch_of(queue.push("1")), "[1]");
  EXPECT_FALSE(queue.holding());
  // Between the answer and the page's next request, events queue in order.
  EXPECT_FALSE(queue.push("2"));
  EXPECT_FALSE(queue.push("3"));
  auto second = queue.request();
  EXPECT_EQ(batch_of(second.now), "[2,3]");
  EXPECT_FALSE(queue.holding());
  EXPECT_EQ(queue.queued(), 0u);
}

TEST(PageEventQueue, ANewRequestWhileOneIsHeldReleasesTheOldOneEmpty) {
  PageEventQueue queue;
  queue.request();
  auto again = queue.request();
  EXPECT_EQ(batch_of(again.previous), "[]");
  EXPECT_FALSE(again.now);
  EXPECT_TRUE(queue.holding());
  EXPECT_EQ(batch_of(queue.push("1")), "[1]");
}

TEST(PageEventQueue, ReloadDropsQueuedEventsAndReleasesTheHeldRequest) {
  PageEventQueue queue;
  queue.push("old");
  EXPECT_FALSE(queue.reset());
  EXPECT_FALSE(queue.request().now);  // nothing of the old page reaches the new one
  EXPECT_EQ(batch_of(queue.reset()), "[]");
  EXPECT_FALSE(queue.holding());
  queue.push("new");
  EXPECT_EQ(batch_of(queue.request().now), "[new]");
}

TEST(PageEventRecord, KeepsEventThenPayloadAndRepairsBrokenText) {
  EXPECT_EQ(page_event_record("sync:overview", Json{{"state", "upToDate"}}),
            R"({"event":"sync:overview","payload":{"state":"upToDate"}})");
  EXPECT_EQ(page_event_record("drag:drop", Json("a\xff")),
            "{\"event\":\"drag:drop\",\"payload\":\"a\xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace durnavel::shell

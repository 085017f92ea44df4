#include "syncthing/engine_read.hpp"

#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "support/run_task.hpp"

namespace durnavel::syncthing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Replies in the order asked, a failed read as nothing, and never more reads under way than allowed,
// while the reads do overlap: each one waits a little, as a reply from the engine does.
TEST(ReadAllOrNothing, RepliesInOrderWithBoundedOverlap) {
  int running = 0, most = 0;
  const EngineGet get = [&](const std::string& path) -> Task<json> {
    ++running;
    most = std::max(most, running);
    asio::steady_timer pause(co_await asio::this_coro::executor, 2ms);
    co_await pause.async_wait(asio::use_awaitable);
    --running;
    if (path.ends_with("7")) throw Failure("syncthing returned 404 Not Found");
    co_return json(path);
  };
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back("/rest/db/file?file=" + std::to_string(i));

  const auto replies = test::run_task(read_all_or_nothing(get, paths, 4));
  ASSERT_EQ(replies.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].ends_with("7")) {
      EXPECT_EQ(replies[i], std::nullopt) << paths[i];
    } else {
      EXPECT_EQ(replies[i], json(paths[i]));
    }
  }
  EXPECT_EQ(most, 4);
  EXPECT_EQ(running, 0);
  EXPECT_TRUE(test::run_task(read_all_or_nothing(get, {}, 4)).empty());
}

}  // namespace
}  // namespace durnavel::syncthing

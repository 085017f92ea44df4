// The body that is written while it is read: parts pushed from another thread arrive in order and whole
// through GIO's asynchronous reads, a read waits for the next part, the end ends it, and a cancelled read
// does not wait for a writer that never comes.
#include "shell/gtk/chunk_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace durnavel::gtk {
namespace {

struct Reading {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::string text;
  bool ended = false;
  bool failed = false;
  char buffer[5];
  GCancellable* cancellable = nullptr;
  ~Reading() { g_main_loop_unref(loop); }
};

// Reads `stream` to its end (or first failure) five bytes at a time, on this thread's main loop.
void read_next(GInputStream* stream, Reading& reading) {
  g_input_stream_read_async(
      stream, reading.buffer, sizeof reading.buffer, G_PRIORITY_DEFAULT, reading.cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& reading = *static_cast<Reading*>(data);
        GError* error = nullptr;
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        if (n < 0) {
          reading.failed = true;
          g_error_free(error);
        } else if (n == 0) {
          reading.ended = true;
        } else {
          reading.text.append(reading.buffer, static_cast<std::size_t>(n));
          read_next(G_INPUT_STREAM(source), reading);
          return;
        }
        g_main_loop_quit(reading.loop);
      },
      &reading);
}

TEST(ChunkStream, PartsPushedWhileReadingArriveInOrderUntilTheEnd) {
  ChunkStream body = make_chunk_stream();
  Reading reading;
  read_next(body.stream, reading);
  std::thread writer([writer = body.writer]() mutable {
    writer.push("[{\"head\":1},\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    writer.push("");
    writer.push("{\"rest\":[1,2,3]}]");
    writer.end();
    writer.push("dropped");
  });
  g_main_loop_run(reading.loop);
  writer.join();
  EXPECT_TRUE(reading.ended);
  EXPECT_EQ(reading.text, "[{\"head\":1},\n{\"rest\":[1,2,3]}]");
  g_object_unref(body.stream);
}

TEST(ChunkStream, ACancelledReadEndsWithoutAWriter) {
  ChunkStream body = make_chunk_stream();
  body.writer.push("ab");
  Reading reading;
  GCancellable* cancellable = g_cancellable_new();
  reading.cancellable = cancellable;
  read_next(body.stream, reading);
  g_timeout_add(
      50,
      [](gpointer c) {
        g_cancellable_cancel(G_CANCELLABLE(c));
        return G_SOURCE_REMOVE;
      },
      cancellable);
  g_main_loop_run(reading.loop);
  EXPECT_EQ(reading.text, "ab");
  EXPECT_TRUE(reading.failed);
  EXPECT_FALSE(reading.ended);
  g_object_unref(cancellable);
  g_object_unref(body.stream);
}

}  // namespace
}  // namespace durnavel::gtk

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

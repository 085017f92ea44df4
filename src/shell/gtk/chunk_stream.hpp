#pragma once
// An input stream whose bytes arrive in parts, from any thread, while it is being read: the body of a
// page-scheme answer that is sent as it is made. A read waits for the next part (or the end); reads run on
// GIO's worker threads, so the waiting blocks no main loop.
#include <gio/gio.h>

#include <memory>
#include <string>

namespace durnavel::gtk {

class ChunkQueue;

// The writing side. Parts pushed after the end (or after the reader closed the stream) are dropped.
class ChunkWriter {
 public:
  explicit ChunkWriter(std::shared_ptr<ChunkQueue> queue) : queue_(std::move(queue)) {}
  void push(std::string part);
  // Ends the stream: a read past the parts pushed returns end of stream.
  void end();

 private:
  std::shared_ptr<ChunkQueue> queue_;
};

struct ChunkStream {
  GInputStream* stream;  // owned by the caller (g_object_unref)
  ChunkWriter writer;
};

ChunkStream make_chunk_stream();

}  // namespace durnavel::gtk

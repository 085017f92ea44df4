#include "shell/gtk/chunk_stream.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace durnavel::gtk {

class ChunkQueue {
 public:
  void push(std::string part) {
    if (part.empty()) return;
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
      parts_.push_back(std::move(part));
    }
    ready_.notify_one();
  }

  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    ready_.notify_one();
  }

  // Up to `count` bytes of the next part, 0 at the end, -1 when cancelled.
  gssize read(void* buffer, gsize count, GCancellable* cancellable) {
    std::unique_lock lock(mutex_);
    // The wait looks at the cancellable now and then: a cancelled read must not wait for a writer that
    // may never come.
    while (parts_.empty() && !ended_) {
      if (g_cancellable_is_cancelled(cancellable)) return -1;
      ready_.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (parts_.empty()) return 0;
    std::string& part = parts_.front();
    const gsize n = std::min<gsize>(count, part.size() - offset_);
    std::memcpy(buffer, part.data() + offset_, n);
    offset_ += n;
    if (offset_ == part.size()) {
      parts_.pop_front();
      offset_ = 0;
    }
    return static_cast<gssize>(n);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> parts_;
  std::size_t offset_ = 0;
  bool ended_ = false;
};

void ChunkWriter::push(std::string part) { queue_->push(std::move(part)); }
void ChunkWriter::end() { queue_->end(); }

namespace {

struct ChunkInputStream {
  GInputStream parent;
  std::shared_ptr<ChunkQueue>* queue;
};

struct ChunkInputStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(ChunkInputStream, chunk_input_stream, G_TYPE_INPUT_STREAM)

gssize chunk_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                  GError** error) {
  auto* self = reinterpret_cast<ChunkInputStream*>(stream);
  const gssize n = (*self->queue)->read(buffer, count, cancellable);
  if (n < 0) g_cancellable_set_error_if_cancelled(cancellable, error);
  return n;
}

gboolean chunk_close(GInputStream* stream, GCancellable*, GError**) {
  // The reader is done: whatever is still written goes nowhere.
  (*reinterpret_cast<ChunkInputStream*>(stream)->queue)->end();
  return TRUE;
}

void chunk_finalize(GObject* object) {
  delete reinterpret_cast<ChunkInputStream*>(object)->queue;
  G_OBJECT_CLASS(chunk_input_stream_parent_class)->finalize(object);
}

void chunk_input_stream_class_init(ChunkInputStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = chunk_finalize;
  // Only the blocking read is given: GIO runs it on a worker thread for an asynchronous read.
  G_INPUT_STREAM_CLASS(klass)->read_fn = chunk_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = chunk_close;
}

void chunk_input_stream_init(ChunkInputStream* self) {
  self->queue = new std::shared_ptr<ChunkQueue>(std::make_shared<ChunkQueue>());
}

}  // namespace

ChunkStream make_chunk_stream() {
  auto* stream = static_cast<ChunkInputStream*>(g_object_new(chunk_input_stream_get_type(), nullptr));
  return {G_INPUT_STREAM(stream), ChunkWriter(*stream->queue)};
}

}  // namespace durnavel::gtk

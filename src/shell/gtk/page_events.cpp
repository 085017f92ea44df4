#include "shell/gtk/page_events.hpp"

#include <gio/gunixinputstream.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/log.hpp"

namespace durnavel::gtk {

PageEvents::~PageEvents() { close_stream(); }

void PageEvents::open_stream(WebKitURISchemeRequest* request) {
  close_stream();
  outbox_.stream_lost();
  int ends[2];
  // A socket rather than a pipe: a write after the page let go fails with EPIPE instead of raising SIGPIPE.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    GError* error =
        g_error_new(G_IO_ERROR, g_io_error_from_errno(errno), "no event stream: %s", g_strerror(errno));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* body = g_unix_input_stream_new(ends[0], TRUE);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, -1);
  webkit_uri_scheme_response_set_content_type(response, "application/x-ndjson");
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
  stream_fd_ = ends[1];
  flush();
}

void PageEvents::emit(std::string_view event, const shell::Json& payload) {
  outbox_.push(event, payload);
  flush();
}

void PageEvents::page_reloaded() {
  close_stream();
  outbox_.clear();
}

void PageEvents::flush() {
  if (stream_fd_ < 0 || writable_watch_) return;
  while (!outbox_.pending().empty()) {
    const auto bytes = outbox_.pending();
    const ssize_t sent = send(stream_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      outbox_.written(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The page has not read for a while: go on once it has.
      writable_watch_ = g_unix_fd_add(
          stream_fd_, G_IO_OUT,
          +[](gint, GIOCondition, gpointer self) -> gboolean {
            auto* events = static_cast<PageEvents*>(self);
            events->writable_watch_ = 0;
            events->flush();
            return G_SOURCE_REMOVE;
          },
          this);
      return;
    }
    // The page let go of its stream; what it did not take waits for the next one.
    log::debug(log::target::window, "the page's event stream ended: {}", g_strerror(errno));
    close_stream();
    outbox_.stream_lost();
    return;
  }
}

void PageEvents::close_stream() {
  if (writable_watch_) g_source_remove(writable_watch_);
  writable_watch_ = 0;
  if (stream_fd_ >= 0) close(stream_fd_);
  stream_fd_ = -1;
}

}  // namespace durnavel::gtk

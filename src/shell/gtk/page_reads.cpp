#include "shell/gtk/page_reads.hpp"

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/chunk_stream.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/page_message.hpp"
#include "shell/shell.hpp"

namespace durnavel::gtk {

namespace {

// Reads only: a request from the page's own scheme must not be able to change anything.
constexpr std::array<std::string_view, 1> kReadableCommands = {"list_folder_rows"};

// Answers `request` with `body`, `length` bytes long (-1: not known yet).
void respond(WebKitURISchemeRequest* request, bool ok, GInputStream* body, gint64 length) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, ok ? 200 : 422, ok ? "OK" : "Unprocessable Content");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json; charset=utf-8");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish(WebKitURISchemeRequest* request, bool ok, std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  respond(request, ok, stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers `request` with a body still being written; what is pushed to the writer follows.
ChunkWriter start_streamed(WebKitURISchemeRequest* request) {
  ChunkStream body = make_chunk_stream();
  respond(request, true, body.stream, -1);
  g_object_unref(body.stream);
  return body.writer;
}

}  // namespace

bool PageReads::readable(std::string_view command) {
  for (const auto name : kReadableCommands)
    if (name == command) return true;
  return false;
}

void PageReads::serve(WebKitURISchemeRequest* request, std::string_view path) {
  const std::string command(path.substr(kPathPrefix.size()));
  // The query is the arguments' JSON; it goes through the same checks as a message of the channel.
  std::string args = "{}";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (const char* query = std::strchr(uri, '?')) {
    char* decoded = g_uri_unescape_string(query + 1, nullptr);
    if (decoded) args = decoded;
    g_free(decoded);
  }
  const std::string message =
      std::string(R"({"cmd":)") + shell::Json(command).dump() + ",\"args\":" + args + "}";
  auto decoded = readable(command) ? shell::decode_page_message(message)
                                   : std::variant<shell::PageMessage, std::string>("refused");
  if (auto* failure = std::get_if<std::string>(&decoded)) {
    finish(request, false, shell::failure_answer_text(Failure(*failure)));
    return;
  }
  auto& read = std::get<shell::PageMessage>(decoded);

  // The answer may come from any thread; the request is finished on the UI thread. An answer sent in parts
  // becomes a response whose body is written as the parts come.
  struct Answer {
    WebKitURISchemeRequest* request;
    std::optional<ChunkWriter> body;
  };
  g_object_ref(request);
  auto answer = std::make_shared<Answer>(Answer{request, std::nullopt});
  const auto send = [answer](bool ok, std::string body) {
    post_to_ui([answer, ok, body = std::move(body)]() mutable {
      if (answer->body) {
        // A failure after the first part cuts the body short, which the page reads as a failure.
        if (ok) answer->body->push(std::move(body));
        answer->body->end();
      } else {
        finish(answer->request, ok, std::move(body));
      }
      g_object_unref(answer->request);
    });
  };
  // A failure's body is the channel's failure answer, its kind and item beside its text.
  shell::CommandCall call(
      read.name, std::move(read.args),
      [send](bool ok, const shell::Json& value) {
        const std::string text = value.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
        send(ok, ok ? text : shell::answer_text(false, text));
      },
      [send](std::string value_json) { send(true, std::move(value_json)); },
      [send](const Failure& failure) { send(false, shell::failure_answer_text(failure)); });
  call.take_parts_ahead([answer](std::string part) {
    post_to_ui([answer, part = std::move(part)]() mutable {
      if (!answer->body) answer->body = start_streamed(answer->request);
      answer->body->push(std::move(part));
    });
  });
  shell::route_or_refuse(route_, call);
}

}  // namespace durnavel::gtk

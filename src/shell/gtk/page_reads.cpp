#include "shell/gtk/page_reads.hpp"

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "shell/gtk/ui_thread.hpp"
#include "shell/page_message.hpp"
#include "shell/shell.hpp"

namespace durnavel::gtk {

namespace {

// Reads only: a request from the page's own scheme must not be able to change anything.
constexpr std::array<std::string_view, 1> kReadableCommands = {"list_folder_rows"};

void finish(WebKitURISchemeRequest* request, bool ok, std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, ok ? 200 : 422, ok ? "OK" : "Unprocessable Content");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json; charset=utf-8");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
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
    finish(request, false, shell::Json(*failure).dump());
    return;
  }
  auto& read = std::get<shell::PageMessage>(decoded);

  // The answer may come from any thread; the request is finished on the UI thread.
  g_object_ref(request);
  const auto send = [request](bool ok, std::string body) {
    post_to_ui([request, ok, body = std::move(body)]() mutable {
      finish(request, ok, std::move(body));
      g_object_unref(request);
    });
  };
  shell::CommandCall call(
      read.name, std::move(read.args),
      [send](bool ok, const shell::Json& value) {
        send(ok, value.dump(-1, ' ', false, shell::Json::error_handler_t::replace));
      },
      [send](std::string value_json) { send(true, std::move(value_json)); });
  shell::route_or_refuse(route_, call);
}

}  // namespace durnavel::gtk

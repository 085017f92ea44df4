#include "shell/gtk/page_scheme.hpp"

#include <string>

#include "base/failure.hpp"
#include "shell/gtk/page_policy.hpp"
#include "shell/page_assets.hpp"

namespace durnavel::gtk {

namespace {

struct Served {
  const config::AppConfig& config;
  PageEvents& events;
  PageReads& reads;
};

void not_found(WebKitURISchemeRequest* request, const std::string& path) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, const Served& served) {
  const auto& config = served.config;
  std::string path = webkit_uri_scheme_request_get_path(request);
  const bool events = path == PageEvents::kStreamPath;
  const bool read = path.rfind(PageReads::kPathPrefix, 0) == 0;
  if (events || read) {
    // Events and reads are for the application's own page only.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (!view || !is_own_page(config, webkit_web_view_get_uri(view)))
      not_found(request, path);
    else if (events)
      served.events.open_stream(request);
    else
      served.reads.serve(request, path);
    return;
  }
  if (path.empty() || path == "/") path = "/index.html";
  const config::EmbeddedAsset* asset = config.find_asset(path);
  if (!asset) {
    not_found(request, path);
    return;
  }
  auto* body = new std::string;
  try {
    *body = shell::decompress_asset(*asset);
  } catch (const Failure& failure) {
    delete body;
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", failure.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, std::string(asset->mime).c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", config.content_security_policy().c_str());
  // The header map replaces the response's own headers, content type included: without it here,
  // nosniff makes the web view refuse the stylesheet.
  soup_message_headers_append(headers, "Content-Type", std::string(asset->mime).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const config::AppConfig& config, PageEvents& events,
                          PageReads& reads) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, config.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.page_scheme.c_str());
  webkit_web_context_register_uri_scheme(
      context, config.page_scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) { serve(request, *static_cast<Served*>(data)); },
      new Served{config, events, reads}, [](gpointer data) { delete static_cast<Served*>(data); });
}

}  // namespace durnavel::gtk

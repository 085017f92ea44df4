#include "shell/gtk/glib_log_writer.hpp"

#include <glib.h>

#include <mutex>
#include <string>
#include <string_view>

#include "base/log.hpp"

namespace durnavel::gtk {

void send_glib_messages_to_log() {
  static std::once_flag log_writer_once;
  std::call_once(log_writer_once, [] {
    g_log_set_writer_func(
        +[](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) -> GLogWriterOutput {
          std::string domain = "glib";
          std::string message;
          for (gsize i = 0; i < count; ++i) {
            const std::string_view key = fields[i].key;
            if (fields[i].length != -1) continue;  // binary fields carry nothing for a log line
            const char* value = static_cast<const char*>(fields[i].value);
            if (key == "GLIB_DOMAIN" && value) domain = value;
            if (key == "MESSAGE" && value) message = value;
          }
          const auto ours = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
                                ? log::Level::Warn
                            : (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) ? log::Level::Info
                                                                                 : log::Level::Debug;
          if (log::enabled(ours)) log::write(ours, domain, message);
          return G_LOG_WRITER_HANDLED;
        },
        nullptr, nullptr);
  });
}

}  // namespace durnavel::gtk

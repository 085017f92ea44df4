#include "shell/desktop_entry.hpp"

#include <sstream>

namespace durnavel::shell {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Quoting rule of the Exec key: an argument with a reserved character goes in double quotes, with `"`,
// "`", "$" and "\" escaped by a backslash.
std::string quote_argument(std::string_view arg) {
  std::string out;
  for (char c : arg) {
    if (c == '%') {
      out += "%%";  // a literal percent sign, not a field code
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.find_first_of(kReserved) == std::string::npos) return out;
  std::string quoted = "\"";
  for (char c : out) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Escape rule of every string value, applied after the quoting.
std::string escape_string_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string desktop_exec_value(const std::vector<std::string>& command) {
  std::string line;
  for (const auto& arg : command) {
    if (!line.empty()) line += ' ';
    line += quote_argument(arg);
  }
  return escape_string_value(line);
}

namespace {

// The [Desktop Entry] group's head: an application named `name` that runs `command`.
std::string entry_head(std::string_view name, const std::vector<std::string>& command) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + escape_string_value(name) + "\n";
  text += "Exec=" + desktop_exec_value(command) + "\n";
  return text + "Terminal=false\n";
}

}  // namespace

std::string autostart_entry_text(std::string_view name, const std::vector<std::string>& command) {
  return entry_head(name, command) + "NoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
}

std::string application_entry_text(std::string_view name, const std::vector<std::string>& command) {
  return entry_head(name, command) + "Categories=Office;FileTransfer;\n";
}

bool autostart_entry_enabled(std::string_view text) {
  std::istringstream lines{std::string(text)};
  std::string raw;
  bool in_main_group = false;
  while (std::getline(lines, raw)) {
    const auto line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const auto key = trim(line.substr(0, eq));
    const auto value = trim(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

}  // namespace durnavel::shell

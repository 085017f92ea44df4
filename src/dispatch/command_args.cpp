// Decoding of command arguments, with the texts the page receives when an argument does not fit.
#include <fmt/format.h>

#include "base/json_found.hpp"
#include "dispatch/command_table.hpp"

namespace durnavel {

namespace {

struct Reason {
  std::string text;
};

std::string as_string(const Json& value) {
  if (!value.is_string()) throw Reason{invalid_type(value, "a string")};
  return value.get<std::string>();
}

std::vector<std::string> as_string_list(const Json& value) {
  if (!value.is_array()) throw Reason{invalid_type(value, "a sequence")};
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) out.push_back(as_string(item));
  return out;
}

}  // namespace

const Json* Args::given(std::string_view key) const noexcept {
  if (!std::holds_alternative<Json>(call_.payload())) return nullptr;
  const Json& payload = std::get<Json>(call_.payload());
  if (!payload.is_object()) return nullptr;
  auto found = payload.find(key);
  return found == payload.end() ? nullptr : &*found;
}

const Json* Args::lookup(std::string_view key) const {
  if (std::holds_alternative<shell::RawBytes>(call_.payload())) {
    throw Failure(fmt::format(
        "invalid args `{}` for command `{}`: command {} expected a value for key {} but the IPC call used a "
        "bytes payload",
        key, command(), command(), key));
  }
  return given(key);
}

template <typename F>
static auto decode_required(const Args& args, const Json* value, std::string_view key, F convert) {
  if (!value) {
    throw Failure(fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key,
                              args.command(), args.command(), key));
  }
  try {
    return convert(*value);
  } catch (const Reason& reason) {
    throw Failure(fmt::format("invalid args `{}` for command `{}`: {}", key, args.command(), reason.text));
  }
}

std::string Args::text(std::string_view key) const {
  return decode_required(*this, lookup(key), key, as_string);
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  const Json* value = lookup(key);
  if (!value || value->is_null()) return std::nullopt;
  return decode_required(*this, value, key, as_string);
}

bool Args::boolean(std::string_view key) const {
  return decode_required(*this, lookup(key), key, [](const Json& value) {
    if (!value.is_boolean()) throw Reason{invalid_type(value, "a boolean")};
    return value.get<bool>();
  });
}

std::vector<std::string> Args::text_list(std::string_view key) const {
  return decode_required(*this, lookup(key), key, as_string_list);
}

void Args::for_each_item(std::string_view key, const std::function<void(const Json&)>& visit) const {
  decode_required(*this, lookup(key), key, [&](const Json& value) {
    if (!value.is_array()) throw Reason{invalid_type(value, "a sequence")};
    for (const auto& item : value) {
      try {
        visit(item);
      } catch (const Failure& failure) {
        throw Reason{failure.what()};
      }
    }
    return true;
  });
}

std::string Args::not_registered_text(std::string_view name) const {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
      name, command());
}

}  // namespace durnavel

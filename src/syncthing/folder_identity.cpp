#include "syncthing/folder_identity.hpp"

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/atomic_file.hpp"
#include "base/log.hpp"

namespace durnavel::syncthing {

namespace {

// A record is a few dozen bytes; anything much bigger is not one.
constexpr std::streamsize kRecordLimit = 64 * 1024;

}  // namespace

std::optional<FolderIdentity> identity_at(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderIdentity{.path = path,
                        .dev = static_cast<std::uint64_t>(info.st_dev),
                        .ino = static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FolderIdentity> FolderIdentityRecord::read() const {
  const std::lock_guard lock(mutex_);
  std::ifstream in(file_, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kRecordLimit + 1, '\0');
  in.read(text.data(), kRecordLimit + 1);
  if (in.gcount() > kRecordLimit) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto path = json.find("path");
  const auto dev = json.find("dev");
  const auto ino = json.find("ino");
  if (path == json.end() || !path->is_string() || dev == json.end() || !dev->is_number_unsigned() ||
      ino == json.end() || !ino->is_number_unsigned())
    return std::nullopt;
  FolderIdentity identity{
      .path = path->get<std::string>(), .dev = dev->get<std::uint64_t>(), .ino = ino->get<std::uint64_t>()};
  const auto held = json.find("held");
  identity.held = held != json.end() && held->is_boolean() && held->get<bool>();
  const auto missing = json.find("missing");
  if (missing != json.end() && missing->is_number_unsigned())
    identity.missing = missing->get<std::uint64_t>();
  return identity;
}

void FolderIdentityRecord::write(const FolderIdentity& identity) {
  nlohmann::ordered_json json;
  json["path"] = identity.path;
  json["dev"] = identity.dev;
  json["ino"] = identity.ino;
  json["held"] = identity.held;
  json["missing"] = identity.missing;
  const std::lock_guard lock(mutex_);
  write_file_atomically(file_, json.dump());
}

bool FolderIdentityRecord::held_at(const std::string& path) const {
  const auto identity = read();
  return identity && identity->held && identity->path == path;
}

void FolderIdentityRecord::record(const std::string& path) {
  const auto identity = identity_at(path);
  if (!identity) return;
  try {
    write(*identity);
  } catch (const std::exception& failure) {
    log::warn(log::target::syncthing, "cannot record which folder is at {}: {}", path, failure.what());
  }
}

}  // namespace durnavel::syncthing

#include "support/fake_engine.hpp"

#include "base/failure.hpp"
#include "syncthing/rest_reply.hpp"

namespace durnavel::test {

FakeEngine::FakeEngine() {
  answer("/rest/config/folders",
         nlohmann::json::array({{{"id", "companies"},
                                 {"path", "/srv/companies"},
                                 {"paused", false},
                                 {"devices", {{{"deviceID", "ME"}}, {{"deviceID", "PEER"}}}}}}));
  answer("/rest/system/status", {{"myID", "ME"}});
  answer("/rest/db/status?folder=companies", {{"needTotalItems", 0}, {"needFiles", 0}});
  answer("/rest/system/connections", {{"connections", {{"PEER", {{"connected", true}}}}}});
  answer("/rest/db/completion?folder=companies&device=PEER", {{"needItems", 0}});
  answer("/rest/folder/errors?folder=companies", {{"errors", nlohmann::json::array()}});
}

void FakeEngine::answer(const std::string& path, nlohmann::json value) {
  std::lock_guard lock(mutex_);
  ++config_version_;
  failures_.erase(path);
  answers_[path] = std::move(value);
}

void FakeEngine::fail(const std::string& path, Failure failure) {
  std::lock_guard lock(mutex_);
  ++config_version_;
  failures_.insert_or_assign(path, std::move(failure));
}

void FakeEngine::forget(const std::string& path) {
  std::lock_guard lock(mutex_);
  ++config_version_;
  answers_.erase(path);
  failures_.erase(path);
}

void FakeEngine::set_down(std::optional<Failure> failure) {
  std::lock_guard lock(mutex_);
  ++config_version_;
  down_ = std::move(failure);
}

nlohmann::json& FakeEngine::folder() {
  std::lock_guard lock(mutex_);
  ++config_version_;  // the caller may change it
  return answers_.at("/rest/config/folders").at(0);
}

std::vector<std::string> FakeEngine::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeEngine::requested(const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const auto& request : requests_) {
    const auto space = request.find(' ');
    const auto rest = request.substr(space + 1);
    if (rest == path || rest.starts_with(path + " ")) return true;
  }
  return false;
}

void FakeEngine::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

nlohmann::json FakeEngine::respond(const std::string& method, const std::string& path,
                                   const std::optional<nlohmann::json>& body) {
  std::lock_guard lock(mutex_);
  requests_.push_back(method + " " + path + (body ? " " + body->dump() : ""));
  if (down_) throw *down_;
  if (auto failure = failures_.find(path); failure != failures_.end()) throw failure->second;
  if (method != "GET") ++config_version_;
  const std::string folder_prefix = "/rest/config/folders/";
  if (method == "GET" && path.starts_with(folder_prefix) && !answers_.count(path)) {
    const auto id = path.substr(folder_prefix.size());
    if (auto list = answers_.find("/rest/config/folders");
        list != answers_.end() && list->second.is_array()) {
      for (const auto& folder : list->second) {
        if (folder.is_object() && folder.value("id", "") == id) return folder;
      }
    }
    throw syncthing::status_failure(404);
  }
  if (method == "PATCH" && path.starts_with(folder_prefix)) {
    const auto id = path.substr(folder_prefix.size());
    for (auto& folder : answers_["/rest/config/folders"]) {
      if (folder.value("id", "") == id && body && body->contains("paused"))
        folder["paused"] = (*body)["paused"];
    }
    return nullptr;
  }
  auto found = answers_.find(path);
  if (found == answers_.end()) throw syncthing::status_failure(404);
  return found->second;
}

monitor::EngineAccess FakeEngine::access() {
  monitor::EngineAccess access;
  access.get_if_running = [this](std::string path) -> Task<nlohmann::json> {
    co_return respond("GET", path, std::nullopt);
  };
  access.get_text_if_running = [this](std::string path) -> Task<std::string> {
    co_return respond("GET", path, std::nullopt).dump();
  };
  access.request = [this](syncthing::Method method, std::string path,
                          std::optional<nlohmann::json> body) -> Task<nlohmann::json> {
    static const char* const kNames[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
    co_return respond(kNames[static_cast<int>(method)], path, body);
  };
  access.config_version = [this] {
    std::lock_guard lock(mutex_);
    return config_version_;
  };
  return access;
}

}  // namespace durnavel::test

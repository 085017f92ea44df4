#include "shell/basic_facilities.hpp"

#include <unistd.h>

#include <climits>

#include "base/failure.hpp"

namespace durnavel::shell {

namespace {

using Json = nlohmann::ordered_json;

std::string text_arg(const Json& args, const char* key) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) throw Failure(std::string("invalid args: ") + key);
  return found->get<std::string>();
}

Json host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return nullptr;
  return std::string(name);
}

}  // namespace

std::string join_paths(const Json& parts) {
  if (!parts.is_array()) throw Failure("invalid args: paths");
  std::filesystem::path joined;
  for (const auto& part : parts) {
    if (!part.is_string()) throw Failure("invalid args: paths");
    joined /= part.get<std::string>();
  }
  return joined.lexically_normal().string();
}

void register_basic_facilities(FacilityRouter& router, BasicFacilityHost host) {
  using Handler = FacilityRouter::Handler;
  auto answer = [](std::function<Json(const Json&)> work) -> Handler {
    return [work = std::move(work)](const CommandCall& call, const ScopeEntries&) {
      call.resolve(work(call_args(call)));
    };
  };

  router.add("plugin:app|name", answer([name = host.app_name](const Json&) { return Json(name); }));
  router.add("plugin:app|version",
             answer([version = host.app_version](const Json&) { return Json(version); }));

  Autostart* autostart = host.autostart;
  router.add("plugin:autostart|enable", answer([autostart](const Json&) {
               autostart->enable();
               return Json(nullptr);
             }));
  router.add("plugin:autostart|disable", answer([autostart](const Json&) {
               autostart->disable();
               return Json(nullptr);
             }));
  router.add("plugin:autostart|is_enabled",
             answer([autostart](const Json&) { return Json(autostart->is_enabled()); }));

  EventSubscriptions* events = host.events;
  router.add("plugin:event|listen",
             answer([events](const Json& args) { return Json(events->listen(text_arg(args, "event"))); }));
  router.add("plugin:event|unlisten", answer([events](const Json& args) {
               const auto id = args.find("eventId");
               if (id == args.end() || !id->is_number_unsigned()) throw Failure("invalid args: eventId");
               events->unlisten(text_arg(args, "event"), id->get<std::uint64_t>());
               return Json(nullptr);
             }));

  router.add("plugin:os|hostname", answer([](const Json&) { return host_name(); }));

  router.add("plugin:path|resolve_directory", answer([documents = host.documents_dir](const Json& args) {
               if (text_arg(args, "directory") != "document") throw Failure("unsupported directory");
               return Json(documents().string());
             }));
  router.add("plugin:path|join", answer([](const Json& args) {
               const auto parts = args.find("paths");
               return Json(join_paths(parts == args.end() ? Json() : *parts));
             }));

  router.add("plugin:process|exit", answer([exit = host.exit](const Json& args) {
               int code = 0;
               if (const auto found = args.find("code"); found != args.end()) {
                 if (!found->is_number_integer()) throw Failure("invalid args: code");
                 code = found->get<int>();
               }
               exit(code);
               return Json(nullptr);
             }));
}

}  // namespace durnavel::shell

#include "shell/http_facility.hpp"

#include <sodium.h>

#include <algorithm>

#include "base/failure.hpp"
#include "shell/url_pattern.hpp"

namespace durnavel::shell {

namespace {

using Json = nlohmann::ordered_json;

std::string to_base64(const std::string& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::string from_base64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw Failure("invalid request body");
  bytes.resize(length);
  return bytes;
}

std::uint64_t rid_of(const Json& args) {
  const auto found = args.find("rid");
  if (found == args.end() || !found->is_number_unsigned()) throw Failure("invalid args: rid");
  return found->get<std::uint64_t>();
}

Json headers_json(const HeaderList& headers) {
  Json list = Json::array();
  for (const auto& [name, value] : headers) list.push_back(Json::array({name, value}));
  return list;
}

}  // namespace

void HttpFacility::register_commands(FacilityRouter& router) {
  router.add("plugin:http|fetch", [this](const CommandCall& call, const ScopeEntries& scope) {
    call.resolve(prepare_request(call_args(call), scope));
  });
  router.add("plugin:http|fetch_send", [this](const CommandCall& call, const ScopeEntries&) {
    send(call, rid_of(call_args(call)), Answer::head);
  });
  router.add("plugin:http|fetch_whole", [this](const CommandCall& call, const ScopeEntries& scope) {
    send(call, prepare_request(call_args(call), scope), Answer::whole);
  });
  router.add("plugin:http|fetch_read_body", [this](const CommandCall& call, const ScopeEntries&) {
    call.resolve(read_body(rid_of(call_args(call))));
  });
  router.add("plugin:http|fetch_cancel", [this](const CommandCall& call, const ScopeEntries&) {
    cancel(rid_of(call_args(call)));
    call.resolve(nullptr);
  });
  router.add("plugin:http|fetch_cancel_body", [this](const CommandCall& call, const ScopeEntries&) {
    cancel_body(rid_of(call_args(call)));
    call.resolve(nullptr);
  });
}

std::uint64_t HttpFacility::prepare_request(const Json& args, const ScopeEntries& scope) {
  Pending pending;
  pending.scope = scope;
  const auto url = args.find("url");
  if (url == args.end() || !url->is_string()) throw Failure("invalid args: url");
  pending.request.url = url->get<std::string>();
  if (const auto method = args.find("method"); method != args.end() && method->is_string())
    pending.request.method = method->get<std::string>();
  if (const auto headers = args.find("headers"); headers != args.end() && headers->is_array()) {
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        throw Failure("invalid args: headers");
      pending.request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  if (const auto body = args.find("body"); body != args.end() && body->is_string())
    pending.request.body = from_base64(body->get<std::string>());
  pending.limits = limits_;
  if (const auto timeout = args.find("timeoutMs"); timeout != args.end() && !timeout->is_null()) {
    if (!timeout->is_number_integer() || timeout->get<std::int64_t>() <= 0)
      throw Failure("invalid args: timeoutMs");
    // The page may only shorten the program's own limit.
    pending.limits.overall =
        std::min(pending.limits.overall, std::chrono::milliseconds(timeout->get<std::int64_t>()));
  }
  // Refused before any connection is made.
  if (!url_in_scope(scope.allow, scope.deny, pending.request.url))
    throw Failure("url not allowed by the scope");

  std::lock_guard lock(mutex_);
  const std::uint64_t rid = next_rid_++;
  pending_.emplace(rid, std::move(pending));
  return rid;
}

void HttpFacility::send(const CommandCall& call, std::uint64_t rid, Answer answer) {
  Pending pending;
  {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(rid);
    if (found == pending_.end()) throw Failure("unknown request");
    pending = found->second;  // stays listed so that fetch_cancel can reach it
  }
  const ScopeEntries scope = std::move(pending.scope);
  HttpExchange exchange(
      std::move(pending.request), std::move(pending.limits),
      [scope](std::string_view url) { return url_in_scope(scope.allow, scope.deny, url); },
      std::move(pending.cancelled));
  transfers_.start(std::move(exchange), [this, call, rid, answer](HttpTransfers::Outcome outcome) {
    auto* response = std::get_if<HttpResponse>(&outcome);
    {
      std::lock_guard lock(mutex_);
      pending_.erase(rid);
      if (response && answer == Answer::head) bodies_[rid] = std::move(response->body);
    }
    if (!response) return call.reject(std::get<Failure>(outcome).text());
    Json head{{"status", response->status},
              {"statusText", response->status_text},
              {"url", response->url},
              {"headers", headers_json(response->headers)},
              {"rid", rid}};
    if (answer == Answer::whole) head["body"] = to_base64(response->body);
    call.resolve(head);
  });
}

Json HttpFacility::read_body(std::uint64_t rid) {
  std::string body;
  {
    std::lock_guard lock(mutex_);
    const auto found = bodies_.find(rid);
    if (found == bodies_.end()) throw Failure("unknown response");
    body = std::move(found->second);
    bodies_.erase(found);
  }
  return to_base64(body);
}

void HttpFacility::cancel(std::uint64_t rid) {
  {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(rid);
    if (found == pending_.end()) return;
    found->second.cancelled->store(true);
    pending_.erase(found);
  }
  transfers_.wake();
}

void HttpFacility::cancel_body(std::uint64_t rid) {
  std::lock_guard lock(mutex_);
  bodies_.erase(rid);
}

}  // namespace durnavel::shell

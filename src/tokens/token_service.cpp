#include "tokens/token_service.hpp"

#include <mutex>

namespace durnavel::tokens {

namespace {

std::once_flag set_once;
std::string service_name{kDefaultTokenService};

}  // namespace

void set_token_service(std::string_view service) {
  std::call_once(set_once, [service] { service_name = std::string(service); });
}

const std::string& token_service_name() { return service_name; }

}  // namespace durnavel::tokens

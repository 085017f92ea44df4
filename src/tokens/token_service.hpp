#pragma once
// The credential-store service name under which the session tokens are kept: set once at start-up to the
// application identifier; the first value set stays.
#include <string>
#include <string_view>

namespace durnavel::tokens {

inline constexpr std::string_view kDefaultTokenService = "com.durnavel.sync";

void set_token_service(std::string_view service);

// The name set at start-up, or "com.durnavel.sync" before that.
const std::string& token_service_name();

}  // namespace durnavel::tokens

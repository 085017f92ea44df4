#pragma once
#include <string_view>

namespace durnavel::shell {

// The standard reason phrase of an HTTP status code ("" for a code without one).
std::string_view standard_reason_phrase(long status);

}  // namespace durnavel::shell

#pragma once
// The text of an operating-system error as the file operations report it: the system's description
// followed by " (os error {code})".
#include <string>

namespace durnavel::browse {

std::string os_error_text(int code);

}  // namespace durnavel::browse

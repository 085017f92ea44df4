#pragma once
// The page's token commands: the shell's credential store, the process-wide cache and the service name
// set at start-up. Synchronous (UI thread); each throws Failure with the page's failure text.
#include <optional>
#include <string>

#include "dispatch/app.hpp"

namespace durnavel::tokens {

std::optional<std::string> tokens_load(App& app);
void tokens_save(App& app, const std::string& json);
void tokens_clear(App& app);

}  // namespace durnavel::tokens

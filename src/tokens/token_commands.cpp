#include "tokens/token_commands.hpp"

#include "tokens/token_service.hpp"
#include "tokens/token_store.hpp"

namespace durnavel::tokens {

std::optional<std::string> tokens_load(App& app) {
  return process_token_cache().load(app.shell().credentials(), token_service_name());
}

void tokens_save(App& app, const std::string& json) {
  process_token_cache().save(app.shell().credentials(), token_service_name(), json);
}

void tokens_clear(App& app) { process_token_cache().clear(app.shell().credentials(), token_service_name()); }

}  // namespace durnavel::tokens

#pragma once
// The page's session-token commands.
#include "dispatch/command_table.hpp"

namespace durnavel::tokens {

// tokens_load, tokens_save and tokens_clear, which run on the runtime (the credential store's work
// on its blocking pool), so that a keyring that is slow to answer never holds up the window.
void register_token_commands(CommandTable& table);

}  // namespace durnavel::tokens

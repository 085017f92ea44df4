#include "commands/folder_privacy_commands.hpp"

#include "base/private_folder.hpp"

namespace durnavel::commands {

namespace {

// A folder that does not exist yet answers false: the set-up makes it the user's alone. Off the UI
// thread: a picked folder may lie on a network share that stalls.
Task<Json> folder_open_to_others(Args args) {
  std::string path = args.text("path");
  auto check = [path = std::move(path)] {
    const std::filesystem::path folder(path);
    return folder.is_absolute() && others_can_enter(folder);
  };
  // (Through a local and with no early co_return: GCC 12 freed a local of this frame twice otherwise.)
  const bool open = co_await args.app().runtime().run_blocking(std::move(check));
  co_return open;
}

}  // namespace

void register_folder_privacy_commands(CommandTable& table) {
  table.add_async("folder_open_to_others", folder_open_to_others);
}

}  // namespace durnavel::commands

#include "commands/folder_privacy_commands.hpp"

#include "base/private_folder.hpp"

namespace durnavel::commands {

namespace {

const char* privacy_name(FolderPrivacy privacy) {
  switch (privacy) {
    case FolderPrivacy::Closable:
      return "closable";
    case FolderPrivacy::StaysOpen:
      return "staysOpen";
    case FolderPrivacy::Private:
      break;
  }
  return "private";
}

// Read by the same rule the set-up and a location change close the folder by, so that the screen says what
// will happen. A folder that does not exist yet is private: it is made so. Off the UI thread: a picked
// folder may lie on a network share that stalls.
Task<Json> read_folder_privacy(Args args) {
  std::string path = args.text("path");
  auto check = [path = std::move(path)] {
    const std::filesystem::path folder(path);
    return folder.is_absolute() ? folder_privacy(folder) : FolderPrivacy::Private;
  };
  // (Through a local and with no early co_return: GCC 12 freed a local of this frame twice otherwise.)
  const FolderPrivacy privacy = co_await args.app().runtime().run_blocking(std::move(check));
  co_return privacy_name(privacy);
}

}  // namespace

void register_folder_privacy_commands(CommandTable& table) {
  table.add_async("folder_privacy", read_folder_privacy);
}

}  // namespace durnavel::commands

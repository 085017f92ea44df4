#include "syncthing/engine_home.hpp"

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/failure.hpp"
#include "syncthing/credential_files.hpp"
#include "syncthing/engine_lockdown.hpp"
#include "syncthing/quiet_stdio.hpp"

extern char** environ;

namespace durnavel::syncthing {

namespace {

// Runs `program generate` on `home` and waits for it; its output goes nowhere.
void generate_home(const std::filesystem::path& home, const std::filesystem::path& program) {
  const auto fail = [](const std::string& why) {
    throw Failure(fmt::format("generate syncthing configuration: {}", why));
  };
  std::vector<std::string> args = {program.string(), "generate", "--home=" + home.string(),
                                   "--no-default-folder", "--skip-port-probing"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  init_quiet_stdio(actions);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw Failure(fmt::format("spawn syncthing: {}", std::strerror(spawned)));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail(std::strerror(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(fmt::format("exit status {}", status));
}

}  // namespace

void prepare_engine_home(const std::filesystem::path& home, const std::filesystem::path& program,
                         const std::string& api_key) {
  const auto config = home / kConfigFile;
  std::error_code ec;
  if (!std::filesystem::exists(config, ec)) generate_home(home, program);
  const auto xml = read_file(config);
  if (!xml) throw Failure(fmt::format("engine configuration: cannot read {}", config.string()));

  const auto credentials = load_gui_credentials(home);
  const PanelAccess access{
      api_key, credentials.user,
      gui_password_hash(credentials.password, config_value(*xml, "gui", "password").value_or(""))};
  const auto locked = locked_down_config(*xml, access);
  if (locked != *xml) write_file_atomically(config, locked);
}

}  // namespace durnavel::syncthing

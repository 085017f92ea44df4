// A message from the page, exactly as the window's channel receives it, through the dispatcher with every
// command of the program registered over fakes: the engine is a stand-in, the desktop records, and the
// file commands act on a scratch companies folder. Every call is answered exactly once, in time, with
// JSON that can be sent back, and nothing outside the folder changes.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "app/all_commands.hpp"
#include "commands/browse_commands.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/dispatcher.hpp"
#include "fuzz/fuzz_support.hpp"
#include "monitor/engine_access.hpp"
#include "monitor/monitor_state.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/fake_engine.hpp"
#include "support/program_runtime.hpp"
#include "window/window_state.hpp"

namespace {

using namespace durnavel;
using nlohmann::ordered_json;

// The file commands' view of the engine and the monitor, over the stand-in engine and the scratch folder.
class ScratchBrowseHost : public commands::BrowseHost {
 public:
  ScratchBrowseHost(test::FakeEngine& engine, std::string root) : engine_(engine), root_(std::move(root)) {}
  bool engine_registered() override { return true; }
  Task<std::optional<syncthing::FolderRef>> wait_primary_folder() override {
    co_return syncthing::FolderRef{"companies", root_, "PEER"};
  }
  Task<nlohmann::json> get_if_running(const std::string& path_and_query) override {
    return engine_.access().get_if_running(path_and_query);
  }
  Task<std::string> get_text_if_running(const std::string& path_and_query) override {
    return engine_.access().get_text_if_running(path_and_query);
  }
  // The stand-in engine keeps no connections: a listing's reads go one after another.
  std::size_t kept_connections() override { return 0; }
  Overview overview() override { return {"upToDate", root_}; }

 private:
  test::FakeEngine& engine_;
  std::string root_;
};

struct World {
  fuzz::FolderTree tree;
  test::FakeEngine engine;
  shell::FakeShell shell{shell::Paths{tree.base() / "data", tree.base() / "logs"}};
  Runtime runtime = test::program_runtime();
  config::AppConfig config;
  App app{shell, runtime, config};
  const CommandTable table = all_commands();

  World() {
    engine.folder()["path"] = tree.root().string();
    app.state().manage(std::make_shared<monitor::EngineAccess>(engine.access()));
    app.state().manage(std::make_shared<monitor::MonitorState>(std::chrono::steady_clock::now()));
    app.state().manage<commands::BrowseHost>(
        std::make_shared<ScratchBrowseHost>(engine, tree.root().string()));
    app.state().manage(std::make_shared<window::WindowState>(window::LaunchReason{}));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  // As the window's channel does: a JSON object with a text "cmd" and optional "args".
  const auto message = ordered_json::parse(data, data + size, nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) return 0;
  const std::string name = message["cmd"].get<std::string>();
  ordered_json payload = message.contains("args") ? message["args"] : ordered_json::object();

  auto answers = std::make_shared<std::atomic<int>>(0);
  auto sendable = std::make_shared<std::atomic<bool>>(true);
  // Every way an answer leaves, as the window's channel takes them: a value it writes out, a result already
  // written as JSON text that it passes on unchanged, or a failure it writes out with its kind and item.
  shell::CommandCall call(
      name, std::move(payload),
      [answers, sendable](bool, const ordered_json& value) {
        if (!fuzz::serialisable(value)) *sendable = false;
        ++*answers;
      },
      [answers, sendable](std::string value_json) {
        if (!fuzz::sendable_json_text(value_json)) *sendable = false;
        ++*answers;
      },
      [answers, sendable](const Failure& failure) {
        if (!fuzz::serialisable(ordered_json(failure.text())) ||
            !fuzz::serialisable(ordered_json(failure.item())) ||
            !fuzz::sendable_json_text(shell::failure_answer_text(failure))) {
          *sendable = false;
        }
        ++*answers;
      });
  bool taken = false;
  try {
    taken = dispatch(world.app, world.table, call);
  } catch (const std::exception&) {
    fuzz::require(false, "the dispatcher threw");
  }
  if (!taken) call.reject("Command " + name + " not found");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (answers->load() == 0 && std::chrono::steady_clock::now() < deadline) {
    world.shell.run_ui();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  fuzz::require(answers->load() == 1, "a call was not answered exactly once");
  fuzz::require(sendable->load(), "an answer that cannot be serialised");
  world.tree.require_outside_untouched();
  world.tree.reset();
  return 0;
}

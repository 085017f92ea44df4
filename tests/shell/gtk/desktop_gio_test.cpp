// The GIO desktop facilities for real: the freedesktop trash, the default handler and the file manager's
// D-Bus interface, all inside a private desktop environment that main() sets up before GIO first reads it.
#include "shell/gtk/desktop_gio.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/failure.hpp"
#include "base/unique_fd.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::gtk {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// A session bus of this test process alone, so that parallel test processes never meet on one bus. It
// ends with the process, also when the process dies.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      const std::string print_address = "--print-address=" + std::to_string(fds[1]);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", print_address.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    char buffer[512];
    std::string line;
    for (ssize_t got;
         line.find('\n') == std::string::npos && (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
      line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    address_ = line.substr(0, line.find('\n'));
  }
  ~PrivateSessionBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// The private environment: HOME, data and config folders, an opener application that records what it
// is given, and the folder the tests work in (on the same device as the trash).
struct Environment {
  test::TempDir base;
  fs::path home = base.path() / "home";
  fs::path data = home / ".local" / "share";
  fs::path config = home / ".config";
  fs::path opened_log = base.path() / "opened.log";
  fs::path work = home / "Sync";
  PrivateSessionBus bus;
};
Environment* environment = nullptr;

void prepare(Environment& env) {
  fs::create_directories(env.data / "applications");
  fs::create_directories(env.config);
  fs::create_directories(env.work);
  const fs::path opener = env.base.path() / "opener.sh";
  write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + env.opened_log.string() + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  write_file(env.data / "applications" / "durnavel-test-opener.desktop",
             "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + opener.string() +
                 " %f\nMimeType=application/pdf;inode/directory;\nNoDisplay=true\n");
  write_file(env.config / "mimeapps.list",
             "[Default Applications]\napplication/pdf=durnavel-test-opener.desktop\n"
             "inode/directory=durnavel-test-opener.desktop\n");
  setenv("HOME", env.home.c_str(), 1);
  setenv("XDG_DATA_HOME", env.data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", env.config.c_str(), 1);
  setenv("XDG_CACHE_HOME", (env.home / ".cache").c_str(), 1);
  setenv("XDG_DATA_DIRS", "/usr/share", 1);  // the MIME database, and no other user's applications
  setenv("XDG_CURRENT_DESKTOP", "", 1);
  setenv("GIO_USE_VFS", "local", 1);
  setenv("GIO_USE_VOLUME_MONITOR", "unix", 1);
  unsetenv("DISPLAY");  // no display to launch onto
  unsetenv("WAYLAND_DISPLAY");
  if (env.bus.address().empty()) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  } else {
    setenv("DBUS_SESSION_BUS_ADDRESS", env.bus.address().c_str(), 1);
  }
}

// Lines the opener has written so far, waiting up to 10 s for `count` of them.
std::vector<std::string> opened(std::size_t count) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    lines.clear();
    std::ifstream in(environment->opened_log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class GioDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(environment->opened_log);
    fs::remove_all(environment->data / "Trash");
    fs::remove_all(environment->work);
    fs::create_directories(environment->work);
  }
  fs::path work(const std::string& name) const { return environment->work / name; }
  // The item through a descriptor of its directory, held for the rest of the test.
  shell::TrashItem held(const std::string& name) {
    const fs::path path = work(name);
    held_dirs.emplace_back(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return {held_dirs.back().get(), path.filename().string(), path};
  }
  std::deque<UniqueFd> held_dirs;
  GioDesktop desktop{std::chrono::milliseconds(500)};
};

TEST_F(GioDesktopTest, TrashMovesEveryItemIntoThePrivateTrash) {
  write_file(work("Client/a.pdf"), "a");
  write_file(work("Client/b c.pdf"), "b");
  desktop.trash({held("Client/a.pdf"), held("Client/b c.pdf")});
  EXPECT_FALSE(fs::exists(work("Client/a.pdf")));
  EXPECT_FALSE(fs::exists(work("Client/b c.pdf")));
  const fs::path trash = environment->data / "Trash";
  EXPECT_EQ(read_file(trash / "files" / "a.pdf"), "a");
  EXPECT_EQ(read_file(trash / "files" / "b c.pdf"), "b");
  const std::string info = read_file(trash / "info" / "b c.pdf.trashinfo");
  EXPECT_NE(info.find("Path=" + work("Client").string() + "/b%20c.pdf"), std::string::npos) << info;
}

TEST_F(GioDesktopTest, TrashChecksEveryItemBeforeMovingAny) {
  write_file(work("a.pdf"), "a");
  try {
    desktop.trash({held("a.pdf"), held("missing.pdf")});
    FAIL() << "trashed a missing file";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.text().find(work("missing.pdf").string()), std::string::npos) << failure.text();
  }
  EXPECT_EQ(read_file(work("a.pdf")), "a");
  EXPECT_FALSE(fs::exists(environment->data / "Trash" / "files" / "a.pdf"));
}

TEST_F(GioDesktopTest, OpenHandsTheItemToItsDefaultApplication) {
  write_file(work("Factura 1.pdf"), "%PDF-1.4\n");
  desktop.open(work("Factura 1.pdf").string());
  desktop.open(environment->work.string());
  // Each open starts the application on its own: they may finish in either order.
  auto handed = opened(2);
  std::sort(handed.begin(), handed.end());
  std::vector<std::string> expected{work("Factura 1.pdf").string(), environment->work.string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(handed, expected);
  EXPECT_THROW(desktop.open("relative/path.pdf"), Failure);
}

// A file manager on the session bus that records ShowItems calls, or holds them unanswered.
class StandInFileManager {
 public:
  explicit StandInFileManager(bool answer) : answer_(answer) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
  }
  ~StandInFileManager() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  bool owns_name() const { return owns_name_; }
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_pointer) {
    auto* self = static_cast<StandInFileManager*>(self_pointer);
    if (g_strcmp0(method, "ShowItems") != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "no");
      return;
    }
    const gchar** uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(^a&s&s)", &uris, &startup);
    {
      std::lock_guard lock(self->mutex_);
      for (auto** uri = uris; uri && *uri; ++uri) self->shown_.emplace_back(*uri);
    }
    g_free(uris);
    if (self->answer_) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      self->held_.push_back(invocation);  // a file manager that has stalled
    }
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* bus =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, &error)
                : nullptr;
    g_free(address);
    if (error) g_clear_error(&error);
    guint registration = 0;
    if (bus) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
          "<arg type='as' name='uris' direction='in'/><arg type='s' name='startupId' direction='in'/>"
          "</method></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      registration = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                                       node->interfaces[0], &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owns_name_ = result == 1;
        g_variant_unref(reply);
      }
    }
    {
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_);
    for (auto* invocation : held_) g_dbus_method_invocation_return_value(invocation, nullptr);
    if (bus) {
      g_dbus_connection_unregister_object(bus, registration);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  const bool answer_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  bool owns_name_ = false;
  std::vector<std::string> shown_;
  std::vector<GDBusMethodInvocation*> held_;
};

std::string uri_of(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text(uri);
  g_free(uri);
  return text;
}

class GioRevealTest : public GioDesktopTest {
 protected:
  void SetUp() override {
    if (!getenv("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    GioDesktopTest::SetUp();
    write_file(work("Client/informe é.pdf"));
  }
};

TEST_F(GioRevealTest, AsksTheFileManagerToShowTheItem) {
  StandInFileManager file_manager(true);
  ASSERT_TRUE(file_manager.owns_name());
  desktop.reveal(work("Client/informe é.pdf"));
  EXPECT_EQ(file_manager.shown(), std::vector<std::string>{uri_of(work("Client/informe é.pdf"))});
  EXPECT_TRUE(opened(0).empty());
}

TEST_F(GioRevealTest, OpensTheFolderWhenTheFileManagerStalls) {
  StandInFileManager file_manager(false);
  ASSERT_TRUE(file_manager.owns_name());
  desktop.reveal(work("Client/informe é.pdf"));
  EXPECT_EQ(file_manager.shown().size(), 1u);
  EXPECT_EQ(opened(1), std::vector<std::string>{work("Client").string()});
}

TEST_F(GioRevealTest, OpensTheFolderWithoutAFileManager) {
  desktop.reveal(work("Client/informe é.pdf"));
  EXPECT_EQ(opened(1), std::vector<std::string>{work("Client").string()});
}

}  // namespace
}  // namespace durnavel::gtk

int main(int argc, char** argv) {
  // The opener that GIO launches is detached from this process; as the subreaper of its own descendants
  // the test collects them at the end instead of leaving them to whichever process adopts orphans.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int result = 0;
  {
    durnavel::gtk::Environment env;
    durnavel::gtk::prepare(env);
    durnavel::gtk::environment = &env;
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
    durnavel::gtk::environment = nullptr;
    // The shared session connection ends the process when its bus goes away; the bus is about to.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
  }
  while (::waitpid(-1, nullptr, 0) > 0) {
  }
  return result;
}

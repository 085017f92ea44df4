#include "browse/synced_item_actions.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "base/failure.hpp"
#include "browse/synced_path.hpp"
#include "shell/fake/fake_shell.hpp"
#include "support/failure_text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::browse {
namespace {

namespace fs = std::filesystem;
using test::failure_of;
using test::write_file;

struct Fixture {
  test::TempDir dir;
  fs::path root = dir.path() / "Sync";
  std::optional<std::string> folder = root.string();
  shell::FakeDesktop desktop;
  Fixture() {
    write_file(root / "Client" / "a.pdf");
    write_file(root / "Client" / "b.pdf");
    write_file(root / "Client" / "c.pdf");
    fs::create_directories(root / "Client" / "Sub");
  }
  fs::path canonical(const fs::path& relative) const { return fs::canonical(root / relative); }
};

TEST(SyncedItemActions, WithoutAFolderNothingIsTouched) {
  Fixture f;
  const std::optional<std::string> none;
  EXPECT_EQ(failure_of([&] { open_sync_folder(f.desktop, none, std::nullopt); }), text::no_folder);
  EXPECT_EQ(failure_of([&] { open_synced_file(f.desktop, none, "/Client/a.pdf"); }), text::no_folder);
  EXPECT_EQ(failure_of([&] { reveal_synced_file(f.desktop, none, "/Client/a.pdf"); }), text::no_folder);
  EXPECT_EQ(failure_of([&] { delete_synced_files(f.desktop, none, {"/Client/a.pdf"}); }), text::no_folder);
  EXPECT_TRUE(f.desktop.opened.empty() && f.desktop.revealed.empty() && f.desktop.trashed.empty());
  EXPECT_TRUE(fs::exists(f.root / "Client" / "a.pdf"));
}

TEST(SyncedItemActions, OpenAndReveal) {
  Fixture f;
  open_sync_folder(f.desktop, f.folder, std::nullopt);
  open_sync_folder(f.desktop, f.folder, "");
  open_sync_folder(f.desktop, f.folder, "/");
  open_sync_folder(f.desktop, f.folder, "Client\\Sub");
  open_synced_file(f.desktop, f.folder, "/Client/a.pdf");
  open_synced_file(f.desktop, f.folder, "/Client/Sub");  // a folder opens in the file manager
  reveal_synced_file(f.desktop, f.folder, "/Client/b.pdf");
  const std::string root = f.canonical("").string();
  EXPECT_EQ(f.desktop.opened, (std::vector<std::string>{root, root, root, root + "/Client/Sub",
                                                        root + "/Client/a.pdf", root + "/Client/Sub"}));
  EXPECT_EQ(f.desktop.revealed, std::vector<fs::path>{f.canonical("Client/b.pdf")});

  EXPECT_EQ(failure_of([&] { open_synced_file(f.desktop, f.folder, "/Client/gone.pdf"); }), text::item_gone);
  EXPECT_EQ(failure_of([&] { reveal_synced_file(f.desktop, f.folder, "/Client/../.."); }),
            text::invalid_path);
  f.desktop.fail_with = "no handler";
  EXPECT_EQ(failure_of([&] { open_sync_folder(f.desktop, f.folder, "/Client"); }),
            "No s’ha pogut obrir la carpeta");
  EXPECT_EQ(failure_of([&] { open_synced_file(f.desktop, f.folder, "/Client/a.pdf"); }),
            "No s’ha pogut obrir el fitxer");
  EXPECT_EQ(failure_of([&] { reveal_synced_file(f.desktop, f.folder, "/Client/a.pdf"); }),
            "No s’ha pogut mostrar el fitxer");
}

TEST(DeleteSyncedFiles, AllOrNothing) {
  Fixture f;
  fs::create_symlink(f.root / "Client" / "a.pdf", f.root / "Client" / "link.pdf");
  const struct {
    std::vector<std::string> paths;
    std::string_view text;
  } cases[] = {
      {{"/Client/a.pdf", "/Client/Sub", "/Client/c.pdf"}, "Només es poden eliminar fitxers"},
      {{"/Client/a.pdf", "/Client/link.pdf"},
       "Només es poden eliminar fitxers"},                                      // the link itself is no file
      {{"/Client/a.pdf", "/Client/gone.pdf", "/Client/Sub"}, text::item_gone},  // resolution comes first
      {{"/Client/a.pdf", "/Client/../../x"}, text::invalid_path},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { delete_synced_files(f.desktop, f.folder, c.paths); }), c.text);
  }
  EXPECT_TRUE(f.desktop.trashed.empty());
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "link.pdf"})
    EXPECT_TRUE(fs::exists(f.root / "Client" / name));

  EXPECT_EQ(delete_synced_files(f.desktop, f.folder, {"/Client/a.pdf", "Client\\b.pdf"}), 2u);
  EXPECT_EQ(f.desktop.trashed,
            (std::vector<fs::path>{f.root / "Client" / "a.pdf", f.root / "Client" / "b.pdf"}));
  EXPECT_FALSE(fs::exists(f.root / "Client" / "a.pdf"));
  EXPECT_EQ(delete_synced_files(f.desktop, f.folder, {}), 0u);

  f.desktop.fail_with = "trash unavailable";
  EXPECT_EQ(failure_of([&] { delete_synced_files(f.desktop, f.folder, {"/Client/c.pdf"}); }),
            "No s’han pogut eliminar els fitxers");
  EXPECT_TRUE(fs::exists(f.root / "Client" / "c.pdf"));
}

TEST(DeleteSyncedFiles, TwoSpellingsOfOneFileGoOnce) {
  Fixture f;
  EXPECT_EQ(delete_synced_files(f.desktop, f.folder, {"/Client/a.pdf", "Client\\a.pdf", "//Client//a.pdf"}),
            1u);
  EXPECT_EQ(f.desktop.trashed, std::vector<fs::path>{f.canonical("Client") / "a.pdf"});
  EXPECT_TRUE(fs::exists(f.root / "Client" / "b.pdf"));
}

// A thousand files of one folder under a limit of 256 open descriptors: the folder is held once, not once
// for every file.
TEST(DeleteSyncedFiles, ManyFilesOfOneFolderHoldItOnce) {
  Fixture f;
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "factura-" + std::to_string(i) + ".pdf";
    write_file(f.root / "Client" / "Sub" / name);
    paths.push_back("/Client/Sub/" + name);
  }
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit lowered = before;
  lowered.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::string failure;
  std::uint64_t deleted = 0;
  try {
    deleted = delete_synced_files(f.desktop, f.folder, paths);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(deleted, paths.size());
  EXPECT_TRUE(fs::is_empty(f.root / "Client" / "Sub"));
}

// A name on disk that is not UTF-8 (here Latin-1) is listed in a form that leads back to it.
TEST(SyncedItemActions, NameThatIsNotUtf8) {
  Fixture f;
  const std::string latin1 = "factura \xE9s.pdf";
  write_file(f.root / "Client" / latin1, "latin1");
  const std::string listed = "/Client/factura \uEFE9s.pdf";  // how the listing names it
  reveal_synced_file(f.desktop, f.folder, listed);
  EXPECT_EQ(f.desktop.revealed, std::vector<fs::path>{f.canonical("Client") / latin1});
  EXPECT_EQ(delete_synced_files(f.desktop, f.folder, {listed}), 1u);
  EXPECT_FALSE(fs::exists(f.root / "Client" / latin1));
}

}  // namespace
}  // namespace durnavel::browse

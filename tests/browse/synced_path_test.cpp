#include "browse/synced_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/failure.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::browse {
namespace {

namespace fs = std::filesystem;
using test::write_file;
using namespace std::string_literals;

TEST(NormalizeRelPath, GivesTheKeyForm) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", "/"},
      {"/", "/"},
      {"///a", "/a"},
      {"a\\b\\", "/a/b/"},
      {"/a//b", "/a//b"},
      {"//Client//x/", "/Client//x/"},
      {"Client A\\Factures\\f.pdf", "/Client A/Factures/f.pdf"},
      {"\\\\Client", "/Client"},
      {"/Cafe\u0301/nu\u0308.pdf", "/Caf\u00e9/n\u00fc.pdf"},  // decomposed accents come out composed
      {"/Caf\u00e9", "/Caf\u00e9"},
      // A "/"-separated path is in key form: its backslash belongs to a name.
      {"/Client/a\\b.pdf", "/Client/a\\b.pdf"},
      {"Client/a\\b\\", "/Client/a\\b\\"},
      {"/x\\y.pdf", "/x\\y.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_rel_path(c.in), c.out) << c.in;
}

// A companies folder with a sibling that shares its name's beginning, and links in and out of it.
struct Tree {
  test::TempDir dir;
  fs::path root = dir.path() / "Sync";
  fs::path outside = dir.path() / "SyncOld";
  Tree() {
    write_file(root / "Client" / "Sub" / "f.pdf");
    write_file(root / "Client" / "..." / "x");
    write_file(outside / "secret.txt");
    fs::create_directory_symlink(outside, root / "link_out");
    fs::create_symlink(outside / "secret.txt", root / "Client" / "secret_link.txt");
    fs::create_directory_symlink(root / "Client", root / "link_in");
    fs::create_symlink(root / "nowhere", root / "dangling");
    write_file(root / "Cafe\u0301.pdf");  // stored decomposed
    write_file(root / "Client" / "a\\b.pdf");  // a backslash is a character of a name here
  }
};

std::string outcome(const fs::path& root, std::string_view rel) {
  try {
    const fs::path resolved = resolve_inside(root, rel);
    return "path:" + fs::relative(resolved, fs::canonical(root)).string();
  } catch (const Failure& failure) {
    return failure.text();
  }
}

TEST(ResolveInside, HostileAndOrdinaryPaths) {
  Tree tree;
  const std::string long_name(300, 'a');
  std::string long_path;
  for (int i = 0; i < 40; ++i) long_path += "/" + std::string(120, 'b');
  const struct {
    std::string rel;
    std::string expected;  // "path:" and the path below the root, or the failure text
  } cases[] = {
      {"", "path:."},
      {"/", "path:."},
      {"\\", "path:."},
      {"Client", "path:Client"},
      {"/Client/Sub/f.pdf", "path:Client/Sub/f.pdf"},
      {"Client\\Sub\\f.pdf", "path:Client/Sub/f.pdf"},
      {"//Client//Sub//", "path:Client/Sub"},
      {"Client/.../x", "path:Client/.../x"},  // three dots are an ordinary name
      {"link_in/Sub", "path:Client/Sub"},     // a link that stays inside is followed
      {"/Client/../Other", std::string(text::invalid_path)},
      {"./Client", std::string(text::invalid_path)},
      {"Client/..", std::string(text::invalid_path)},
      {"Client\\..\\..\\SyncOld", std::string(text::invalid_path)},
      {"link_out", std::string(text::invalid_path)},
      {"link_out/secret.txt", std::string(text::invalid_path)},
      {"Client/secret_link.txt", std::string(text::invalid_path)},
      {"Client\0/../../SyncOld"s, std::string(text::invalid_path)},
      {"Client/Sub/f.pdf\0.txt"s, std::string(text::invalid_path)},
      {"Missing", std::string(text::item_gone)},
      {"dangling", std::string(text::item_gone)},
      {"/etc/passwd", std::string(text::item_gone)},  // read below the root, never as an absolute path
      {"C:\\Temp", std::string(text::item_gone)},
      {long_name, std::string(text::item_gone)},
      {long_path, std::string(text::item_gone)},
      {"Caf\u00e9.pdf", std::string(text::item_gone)},  // the composed key does not find a decomposed name
      {"Cafe\u0301.pdf", "path:Cafe\u0301.pdf"},        // looked up exactly as it arrives
      {"/Client/a\\b.pdf", "path:Client/a\\b.pdf"},  // the name with a backslash, as the listing gives it
      {"Client\\a\\b.pdf", std::string(text::item_gone)},  // the Windows form separates there
      {"/Client/..\\..\\SyncOld", std::string(text::item_gone)},  // one odd name, not a way out
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(tree.root, c.rel), c.expected) << c.rel;
}

TEST(ResolveInside, RootThatCannotBeFound) {
  test::TempDir dir;
  for (std::string_view rel : {"", "/", "Client", "../x"}) {
    EXPECT_EQ(outcome(dir.path() / "missing", rel), text::folder_missing) << rel;
    EXPECT_EQ(outcome("", rel), text::folder_missing) << rel;
  }
}

TEST(ResolveInside, RootReachedThroughALinkComparesCanonically) {
  Tree tree;
  const fs::path alias = tree.dir.path() / "alias";
  fs::create_directory_symlink(tree.root, alias);
  EXPECT_EQ(resolve_inside(alias, "Client/Sub/f.pdf"), fs::canonical(tree.root / "Client/Sub/f.pdf"));
  EXPECT_EQ(outcome(alias, "link_out/secret.txt"), text::invalid_path);
}

TEST(ResolveSyncedPath, NeedsTheOverviewFolderPath) {
  Tree tree;
  EXPECT_EQ(resolve_synced_path(tree.root.string(), "Client"), fs::canonical(tree.root / "Client"));
  try {
    resolve_synced_path(std::nullopt, "Client");
    FAIL() << "resolved without a folder";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.text(), text::no_folder);
  }
}

TEST(ResolveItemInside, KeepsALinkAsTheItem) {
  Tree tree;
  fs::create_symlink(tree.root / "Client" / "Sub" / "f.pdf", tree.root / "Client" / "inner_link.pdf");
  const auto link = resolve_item_inside(tree.root, "/Client/inner_link.pdf");
  EXPECT_EQ(link.path, fs::canonical(tree.root / "Client") / "inner_link.pdf");
  EXPECT_EQ(link.parent, fs::canonical(tree.root / "Client"));
  EXPECT_FALSE(is_plain_file(link.path));

  const auto file = resolve_item_inside(tree.root, "link_in\\Sub\\f.pdf");
  EXPECT_EQ(file.path, fs::canonical(tree.root / "Client/Sub/f.pdf"));
  EXPECT_EQ(file.parent, fs::canonical(tree.root / "Client/Sub"));
  EXPECT_TRUE(is_plain_file(file.path));

  EXPECT_EQ(resolve_item_inside(tree.root, "/").path, fs::canonical(tree.root));
  EXPECT_FALSE(is_plain_file(resolve_item_inside(tree.root, "Client").path));
  EXPECT_THROW(resolve_item_inside(tree.root, "Client/secret_link.txt"), Failure);
}

}  // namespace
}  // namespace durnavel::browse

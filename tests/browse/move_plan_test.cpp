#include "browse/move_plan.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/failure.hpp"
#include "base/unique_fd.hpp"
#include "browse/free_name.hpp"
#include "browse/no_replace_rename.hpp"
#include "browse/synced_path.hpp"
#include "support/failure_text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::browse {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::failure_of;
using test::read_file;
using test::write_file;
using Plan = std::vector<PlannedMove>;

struct Fixture {
  test::TempDir dir;
  fs::path root = dir.path() / "Sync";
  Fixture() {
    write_file(root / "Client A" / "x" / "informe.pdf", "from x");
    write_file(root / "Client A" / "y" / "informe.pdf", "from y");
    fs::create_directories(root / "Client B");
  }
  Plan plan(const std::vector<std::string>& paths, const std::string& into) {
    return build_move_plan(root, paths, into);
  }
};

TEST(BuildMovePlan, NamesFreeOnDiskAndInThePlan) {
  const std::vector<std::string> both = {"/Client A/x/informe.pdf", "/Client A/y/informe.pdf"};
  {
    Fixture f;
    EXPECT_EQ(f.plan(both, "/Client B"), (Plan{{"/Client A/x/informe.pdf", "/Client B/informe.pdf"},
                                               {"/Client A/y/informe.pdf", "/Client B/informe (2).pdf"}}));
  }
  {
    Fixture f;
    write_file(f.root / "Client B" / "informe.pdf");
    EXPECT_EQ(f.plan(both, "/Client B"), (Plan{{"/Client A/x/informe.pdf", "/Client B/informe (2).pdf"},
                                               {"/Client A/y/informe.pdf", "/Client B/informe (3).pdf"}}));
  }
  {
    Fixture f;
    write_file(f.root / "Client B" / "informe (2).pdf");
    EXPECT_EQ(f.plan(both, "/Client B"), (Plan{{"/Client A/x/informe.pdf", "/Client B/informe.pdf"},
                                               {"/Client A/y/informe.pdf", "/Client B/informe (3).pdf"}}));
  }
  {
    Fixture f;  // a dangling link holds its name
    fs::create_symlink(f.root / "nowhere", f.root / "Client B" / "informe.pdf");
    EXPECT_EQ(f.plan({"/Client A/x/informe.pdf"}, "/Client B"),
              (Plan{{"/Client A/x/informe.pdf", "/Client B/informe (2).pdf"}}));
  }
}

TEST(BuildMovePlan, KeysAndSkippedItems) {
  Fixture f;
  write_file(f.root / "Client B" / "ja.pdf");
  write_file(f.root / "Cafe\u0301.pdf");
  EXPECT_EQ(f.plan({"/Client B/ja.pdf"}, "/Client B"), Plan{});  // already there
  EXPECT_EQ(f.plan({}, "/Client B"), Plan{});
  EXPECT_EQ(f.plan({"Client A\\x\\informe.pdf"}, ""), (Plan{{"/Client A/x/informe.pdf", "/informe.pdf"}}));
  EXPECT_EQ(f.plan({"/Client A/x/informe.pdf"}, "/"), (Plan{{"/Client A/x/informe.pdf", "/informe.pdf"}}));
  EXPECT_EQ(f.plan({"/Client A/x/informe.pdf"}, "/Client B/"),
            (Plan{{"/Client A/x/informe.pdf", "/Client B//informe.pdf"}}));
  EXPECT_EQ(f.plan({"/Cafe\u0301.pdf"}, "/Client B"), (Plan{{"/Caf\u00e9.pdf", "/Client B/Caf\u00e9.pdf"}}));
  EXPECT_EQ(f.plan({"/Client A/x/informe.pdf", "/Client A/x/informe.pdf"}, "/Client B"),
            (Plan{{"/Client A/x/informe.pdf", "/Client B/informe.pdf"},
                  {"/Client A/x/informe.pdf", "/Client B/informe (2).pdf"}}));
}

TEST(BuildMovePlan, AllOrNothingFailures) {
  Fixture f;
  fs::create_symlink(f.root / "Client A" / "x" / "informe.pdf", f.root / "Client A" / "link.pdf");
  const struct {
    std::vector<std::string> paths;
    std::string into;
    std::string_view text;
  } cases[] = {
      {{"/Client A/x/informe.pdf", "/Client A/x"}, "/Client B", "Només es poden moure fitxers"},
      {{"/Client A/link.pdf"}, "/Client B", "Només es poden moure fitxers"},  // the link, not its target
      {{"/"}, "/Client B", "Només es poden moure fitxers"},
      {{"/Client A/x/informe.pdf", "/Client A/gone.pdf"}, "/Client B", text::item_gone},
      {{"/Client A/../x"}, "/Client B", text::invalid_path},
      {{"/Client A/x/informe.pdf"}, "/Client B/../..", text::invalid_path},
      {{"/Client A/x/informe.pdf"}, "/Client A/x/informe.pdf", "No és una carpeta"},
      {{"/Client A/x/informe.pdf"}, "/Nowhere", text::item_gone},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of([&] { f.plan(c.paths, c.into); }), c.text) << c.into;
  EXPECT_TRUE(fs::is_empty(f.root / "Client B"));
}

TEST(BuildMovePlan, FreeNameCounterIsBounded) {
  Fixture f;
  write_file(f.root / "Client B" / "informe.pdf");
  for (unsigned i = 2; i <= kMaxFreeNameCounter; ++i) {
    write_file(f.root / "Client B" / ("informe (" + std::to_string(i) + ").pdf"));
  }
  EXPECT_EQ(failure_of([&] { f.plan({"/Client A/x/informe.pdf"}, "/Client B"); }),
            "No s’ha pogut moure informe.pdf");
}

// Thousands of files of one name into one folder: each takes about one or two tries, not one for every
// name given out before it.
TEST(FreeNames, ManyFilesOfOneNameCostAFewTriesEach) {
  test::TempDir dir;
  write_file(dir.path() / "informe.pdf");
  write_file(dir.path() / "informe (3).pdf");
  const UniqueFd held(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(held.get(), 0);
  FreeNames names(held.get());
  constexpr unsigned kFiles = 5000;
  std::set<std::string> given;
  for (unsigned i = 0; i < kFiles; ++i) {
    const auto name = names.take("informe.pdf");
    ASSERT_TRUE(name);
    EXPECT_TRUE(given.insert(*name).second) << *name;
    EXPECT_FALSE(fs::exists(dir.path() / *name)) << *name;
  }
  // (2), then (4) and on: (3) is taken on disk.
  EXPECT_TRUE(given.count("informe (2).pdf"));
  EXPECT_FALSE(given.count("informe (3).pdf"));
  EXPECT_TRUE(given.count("informe (5002).pdf"));
  EXPECT_LE(names.tries(), 2u * kFiles + 2);
}

TEST(ApplyMoves, ExecutesInOrderAndStopsAtTheFirstFailure) {
  Fixture f;
  write_file(f.root / "Client A" / "z.pdf", "z");
  const Plan plan =
      f.plan({"/Client A/x/informe.pdf", "/Client A/y/informe.pdf", "/Client A/z.pdf"}, "/Client B");
  write_file(f.root / "Client B" / "informe (2).pdf", "appeared meanwhile");
  const auto failure = test::failure_caught([&] { apply_moves(f.root, plan); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text(), "Ja hi ha un fitxer anomenat informe (2).pdf a la carpeta de destí");
  EXPECT_EQ(failure->item(), plan[1].to);  // where it stopped, for the page to tell what may be left
  EXPECT_EQ(read_file(f.root / "Client B" / "informe.pdf"), "from x");  // the earlier move stays
  EXPECT_EQ(read_file(f.root / "Client B" / "informe (2).pdf"), "appeared meanwhile");
  EXPECT_EQ(read_file(f.root / "Client A" / "y" / "informe.pdf"), "from y");
  EXPECT_TRUE(fs::exists(f.root / "Client A" / "z.pdf"));  // later items are not tried
}

TEST(ApplyMoves, CountsAndAcceptsPlanVariants) {
  Fixture f;
  EXPECT_EQ(apply_moves(f.root, {}), 0u);
  EXPECT_EQ(apply_moves(f.root, {{"/Client A/x/informe.pdf", "/Client B//informe.pdf"},
                                 {"Client A\\y\\informe.pdf", "/informe.pdf"}}),
            2u);
  EXPECT_EQ(read_file(f.root / "Client B" / "informe.pdf"), "from x");
  EXPECT_EQ(read_file(f.root / "informe.pdf"), "from y");
}

TEST(ApplyMoves, TheSameFileTwice) {
  Fixture f;
  const Plan plan = f.plan({"/Client A/x/informe.pdf", "/Client A/x/informe.pdf"}, "/Client B");
  EXPECT_EQ(failure_of([&] { apply_moves(f.root, plan); }), text::item_gone);
  EXPECT_EQ(read_file(f.root / "Client B" / "informe.pdf"), "from x");
  EXPECT_FALSE(fs::exists(f.root / "Client B" / "informe (2).pdf"));
}

TEST(ApplyMoves, RefusedItems) {
  Fixture f;
  write_file(f.dir.path() / "outside.txt", "outside");
  fs::create_symlink(f.root / "Client A" / "x" / "informe.pdf", f.root / "Client A" / "link.pdf");
  fs::create_symlink(f.root / "nowhere", f.root / "Client B" / "taken.pdf");
  const struct {
    PlannedMove move;
    std::string text;
  } cases[] = {
      {{"/Client A/x/informe.pdf", "informe.pdf"}, std::string(text::invalid_path)},
      {{"/Client A/x/informe.pdf", "/Client B/"}, std::string(text::invalid_path)},
      {{"/Client A/x/informe.pdf", "/Client B/.."}, std::string(text::invalid_path)},
      {{"/Client A/x/informe.pdf", "/Client B/."}, std::string(text::invalid_path)},
      {{"/Client A/x/informe.pdf", "/Client B/..\\..\\outside.txt"}, std::string(text::invalid_path)},
      {{"/Client A/x/informe.pdf", std::string("/Client B/a\0b", 12)}, std::string(text::invalid_path)},
      {{"/Client A/x/informe.pdf", "/Client B/../../informe.pdf"}, std::string(text::invalid_path)},
      {{"/Client A/x/informe.pdf", "/Nowhere/informe.pdf"}, std::string(text::item_gone)},
      {{"/Client A/x", "/Client B/x"}, "Només es poden moure fitxers"},
      {{"/Client A/link.pdf", "/Client B/link.pdf"}, "Només es poden moure fitxers"},
      {{"/Client A/x/informe.pdf", "/Client B/taken.pdf"},
       "Ja hi ha un fitxer anomenat taken.pdf a la carpeta de destí"},
      {{"/Client A/x/informe.pdf", "/Client B/Sub"}, "Ja hi ha un fitxer anomenat Sub a la carpeta de destí"},
      {{"/Client A/x/informe.pdf", "/Client B/file.pdf/new.pdf"},
       "No s’ha pogut moure new.pdf"},  // the rename fails
      // Names not valid UTF-8 are shown readable, so the text can still reach the page.
      {{"/Client A/x/informe.pdf", "/Client B/file.pdf/n\xdc.pdf"}, "No s’ha pogut moure n\xef\xbf\xbd.pdf"},
      {{"/Client A/x/informe.pdf", "/Client B/t\xdc.pdf"},
       "Ja hi ha un fitxer anomenat t\xef\xbf\xbd.pdf a la carpeta de destí"},
  };
  fs::create_directories(f.root / "Client B" / "Sub");
  write_file(f.root / "Client B" / "file.pdf");
  write_file(f.root / "Client B" / "t\xdc.pdf");
  for (const auto& c : cases) {
    const auto failure = test::failure_caught([&] { apply_moves(f.root, {c.move}); });
    ASSERT_TRUE(failure) << c.move.to;
    EXPECT_EQ(failure->text(), c.text) << c.move.to;
    EXPECT_EQ(failure->item(), c.move.to);  // every failure of an entry names it, whatever its text
  }
  EXPECT_EQ(read_file(f.root / "Client A" / "x" / "informe.pdf"), "from x");
  EXPECT_TRUE(fs::is_symlink(f.root / "Client A" / "link.pdf"));
  EXPECT_EQ(read_file(f.dir.path() / "outside.txt"), "outside");
}

TEST(RenameWithoutReplacing, NeverReplacesEitherWay) {
  for (auto rename : {&rename_without_replacing, &link_then_unlink}) {
    test::TempDir dir;
    write_file(dir.path() / "a", "a");
    write_file(dir.path() / "b", "b");
    EXPECT_EQ(rename(dir.path() / "a", dir.path() / "b"), EEXIST);
    EXPECT_EQ(read_file(dir.path() / "a"), "a");
    EXPECT_EQ(read_file(dir.path() / "b"), "b");
    EXPECT_EQ(rename(dir.path() / "a", dir.path() / "c"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "a"));
    EXPECT_EQ(read_file(dir.path() / "c"), "a");
    EXPECT_EQ(rename(dir.path() / "missing", dir.path() / "d"), ENOENT);
  }
}

TEST(PlannedMoveJson, ObjectOrPairOfTexts) {
  EXPECT_EQ(nlohmann::ordered_json(PlannedMove{"/a/x.pdf", "/b/x.pdf"}).dump(),
            R"({"from":"/a/x.pdf","to":"/b/x.pdf"})");
  EXPECT_EQ(planned_move_from_json(json::parse(R"({"to":"/b","from":"/a","extra":1})")),
            (PlannedMove{"/a", "/b"}));
  EXPECT_EQ(planned_move_from_json(json::parse(R"(["/a","/b"])")), (PlannedMove{"/a", "/b"}));
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {R"({"from":"/a"})", "missing field `to`"},
      {R"({"to":"/b"})", "missing field `from`"},
      {R"({"from":5,"to":"/b"})", "invalid type: integer `5`, expected a string"},
      {R"({"from":"/a","to":null})", "invalid type: null, expected a string"},
      {R"(["/a"])", "invalid length 1, expected struct MovePlan with 2 elements"},
      {R"(["/a","/b","/c"])", "invalid length 3, expected fewer elements in array"},
      {R"(["/a",true])", "invalid type: boolean `true`, expected a string"},
      {R"("x")", "invalid type: string \"x\", expected struct MovePlan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { planned_move_from_json(json::parse(c.json)); }), c.text) << c.json;
  }
}

}  // namespace
}  // namespace durnavel::browse

#include "browse/file_import.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "base/failure.hpp"
#include "browse/free_name.hpp"
#include "browse/synced_path.hpp"
#include "support/failure_text.hpp"
#include "support/files.hpp"
#include "support/program_runtime.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::browse {
namespace {

namespace fs = std::filesystem;
using test::failure_of;
using test::read_file;
using test::write_file;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(FreeName, SplitAndNumber) {
  const struct {
    const char* name;
    const char* numbered;
  } cases[] = {
      {"informe.pdf", "informe (2).pdf"}, {"arxiu.tar.gz", "arxiu.tar (2).gz"},
      {".gitignore", ".gitignore (2)"},   {"LLEGEIX", "LLEGEIX (2)"},
      {"fitxer.", "fitxer (2)."},         {"a..b", "a. (2).b"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_name(split_name(c.name), 2), c.numbered) << c.name;
}

TEST(FreeName, UniqueDestinationCountsEveryKindOfTakenName) {
  test::TempDir dir;
  write_file(dir.path() / "informe.pdf");
  fs::create_directory(dir.path() / "informe (2).pdf");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "informe (3).pdf");  // dangling, still taken
  EXPECT_EQ(unique_destination(dir.path(), "informe.pdf"), dir.path() / "informe (4).pdf");
  EXPECT_EQ(unique_destination(dir.path(), "nou.pdf"), dir.path() / "nou.pdf");
}

struct Fixture {
  test::TempDir dir;
  fs::path root = dir.path() / "Sync";
  fs::path into = root / "Client";
  fs::path drop = dir.path() / "Desktop";
  Fixture() {
    fs::create_directories(into);
    fs::create_directories(drop);
  }
  std::string source(const std::string& name, const std::string& content) {
    write_file(drop / name, content);
    return (drop / name).string();
  }
};

TEST(CopyIntoFolder, FreeNamesAndLinksFollowed) {
  Fixture f;
  write_file(f.drop / "other" / "informe.pdf", "second");
  fs::create_symlink(f.drop / "informe.pdf", f.drop / "link.pdf");
  const std::vector<std::string> sources = {
      f.source("informe.pdf", "first"), (f.drop / "other" / "informe.pdf").string(),
      (f.drop / "link.pdf").string(),  // a link to a file is followed
  };
  EXPECT_EQ(copy_into_folder(sources, f.into),
            (std::vector<std::string>{"informe.pdf", "informe (2).pdf", "link.pdf"}));
  EXPECT_EQ(read_file(f.into / "informe.pdf"), "first");
  EXPECT_EQ(read_file(f.into / "informe (2).pdf"), "second");
  EXPECT_EQ(read_file(f.into / "link.pdf"), "first");
  EXPECT_FALSE(fs::is_symlink(f.into / "link.pdf"));
  EXPECT_TRUE(copy_into_folder({}, f.into).empty());

  // Dropped onto the folder it already lies in: copied again beside itself.
  EXPECT_EQ(copy_into_folder({(f.into / "informe.pdf").string()}, f.into),
            std::vector<std::string>{"informe (3).pdf"});
  EXPECT_EQ(read_file(f.into / "informe.pdf"), "first");
}

// Anything but a document among the sources is named to the user, and nothing at all is copied: not the
// documents beside it, and never the kernel's views of the running system (a process's environment).
TEST(CopyIntoFolder, RefusesWhatIsNotADocumentBeforeCopyingAnything) {
  Fixture f;
  fs::create_directories(f.drop / "Carpeta");
  ASSERT_EQ(::mkfifo((f.drop / "cua").c_str(), 0600), 0);
  fs::create_symlink(f.drop / "Carpeta", f.drop / "enllaç a carpeta");
  fs::create_symlink(f.drop / "enlloc", f.drop / "enllaç trencat");
  const struct {
    std::string source;
    std::string text;
  } cases[] = {
      {(f.drop / "Carpeta").string(), "No s’ha pogut copiar Carpeta: és una carpeta"},
      {(f.drop / "cua").string(), "No s’ha pogut copiar cua: no és un fitxer"},
      {"/proc/self/environ", "No s’ha pogut copiar environ: no és un fitxer"},
      {"/proc/self/status", "No s’ha pogut copiar status: no és un fitxer"},
      {"/sys/kernel/mm/transparent_hugepage/enabled", "No s’ha pogut copiar enabled: no és un fitxer"},
      {"/dev/null", "No s’ha pogut copiar null: no és un fitxer"},
      {(f.drop / "enllaç a carpeta").string(), "No s’ha pogut copiar enllaç a carpeta: és una carpeta"},
      {(f.drop / "enllaç trencat").string(), "No s’ha pogut copiar enllaç trencat: ja no existeix"},
      {(f.drop / "no hi és.pdf").string(), "No s’ha pogut copiar no hi és.pdf: ja no existeix"},
      {"/", "No s’ha pogut copiar /: és una carpeta"},
  };
  for (const auto& c : cases) {
    if (c.source.rfind("/sys/", 0) == 0 && !fs::exists(c.source)) continue;
    const std::vector<std::string> sources = {f.source("abans.pdf", "1"), c.source,
                                              f.source("després.pdf", "2")};
    EXPECT_EQ(failure_of([&] { copy_into_folder(sources, f.into); }), c.text) << c.source;
    EXPECT_TRUE(names_in(f.into).empty()) << c.source;
  }
}

TEST(CopyIntoFolder, NeverWritesThroughATakenName) {
  Fixture f;
  const fs::path victim = f.dir.path() / "victim.txt";
  write_file(victim, "keep");
  fs::create_symlink(victim, f.into / "a.txt");                        // a link in the way
  fs::create_symlink(f.dir.path() / "nowhere", f.into / "a (2).txt");  // a dangling one
  EXPECT_EQ(copy_into_folder({f.source("a.txt", "new")}, f.into), std::vector<std::string>{"a (3).txt"});
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_FALSE(fs::exists(f.dir.path() / "nowhere"));
}

TEST(CopyIntoFolder, CopyKeepsContentsModeAndDate) {
  Fixture f;
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  const std::string source = f.source("big.bin", big);
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(240);
  fs::last_write_time(source, when);
  copy_into_folder({source}, f.into);
  EXPECT_EQ(read_file(f.into / "big.bin"), big);
  EXPECT_EQ(fs::status(f.into / "big.bin").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(f.into / "big.bin"), when);
}

// Makes writes fail past `bytes` for this process, the way a full disk would, until it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(CopyIntoFolder, FailedCopyLeavesNothingAndKeepsEarlierCopies) {
  Fixture f;
  const std::vector<std::string> sources = {f.source("one.pdf", "1"), f.source("two.pdf", "2"),
                                            f.source("three.pdf", std::string(1 << 20, 'x')),
                                            f.source("four.pdf", "4"), f.source("five.pdf", "5")};
  std::string text;
  {
    FileSizeLimit limit(64 * 1024);
    text = failure_of([&] { copy_into_folder(sources, f.into); });
  }
  EXPECT_EQ(text, "No s’ha pogut copiar three.pdf: File too large (os error 27)");
  EXPECT_EQ(names_in(f.into), (std::set<std::string>{"one.pdf", "two.pdf"}));
}

TEST(CopyIntoFolder, NameTooLongForItsNumberLeavesNothing) {
  Fixture f;
  const std::string name = std::string(251, 'n') + ".pdf";  // 255 bytes: the longest name there is
  write_file(f.into / name, "already there");
  const std::string text = failure_of([&] { copy_into_folder({f.source(name, "new")}, f.into); });
  EXPECT_EQ(text, "No s’ha pogut copiar " + name + ": File name too long (os error 36)");
  EXPECT_EQ(names_in(f.into), std::set<std::string>{name});
  EXPECT_EQ(read_file(f.into / name), "already there");
}

TEST(CopyIntoFolder, FreeNameCounterIsBounded) {
  Fixture f;
  write_file(f.into / "x.txt");
  for (unsigned i = 2; i <= kMaxFreeNameCounter; ++i)
    write_file(f.into / ("x (" + std::to_string(i) + ").txt"));
  EXPECT_EQ(failure_of([&] { copy_into_folder({f.source("x.txt", "new")}, f.into); }),
            "No s’ha pogut copiar x.txt: File exists (os error 17)");
  EXPECT_EQ(names_in(f.into).size(), kMaxFreeNameCounter);
}

TEST(CopyIntoFolder, ConcurrentImportsLoseAndOverwriteNothing) {
  Fixture f;
  constexpr int kThreads = 8;
  constexpr int kFiles = 25;
  std::vector<std::vector<std::string>> sources(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kFiles; ++i) {
      const std::string content = "thread " + std::to_string(t) + " file " + std::to_string(i);
      write_file(f.drop / std::to_string(t) / ("doc" + std::to_string(i % 5) + ".pdf"), content);
      sources[t].push_back(f.source(std::to_string(t) + "-" + std::to_string(i) + "/doc.pdf", content));
    }
  }
  std::vector<std::vector<std::string>> given(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { given[t] = copy_into_folder(sources[t], f.into); });
  }
  for (auto& thread : threads) thread.join();

  std::map<std::string, int> contents;
  for (const auto& entry : fs::directory_iterator(f.into)) ++contents[read_file(entry.path())];
  EXPECT_EQ(contents.size(), static_cast<std::size_t>(kThreads * kFiles));
  for (const auto& [content, copies] : contents) EXPECT_EQ(copies, 1) << content;
  std::set<std::string> all_names;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(given[t].size(), static_cast<std::size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
      EXPECT_EQ(read_file(f.into / given[t][i]),
                "thread " + std::to_string(t) + " file " + std::to_string(i));
      all_names.insert(given[t][i]);
    }
  }
  EXPECT_EQ(all_names.size(), static_cast<std::size_t>(kThreads * kFiles));
}

TEST(ImportFiles, ResolvesTheDestinationOnThePool) {
  Fixture f;
  Runtime runtime = test::program_runtime();
  const auto run = [&](const std::string& into, std::vector<std::string> sources) {
    return asio::co_spawn(runtime.executor(),
                          import_files(runtime, f.root.string(), into, std::move(sources)), asio::use_future)
        .get();
  };
  const std::string source = f.source("informe.pdf", "x");
  EXPECT_EQ(run("/Client", {source}), std::vector<std::string>{"informe.pdf"});
  EXPECT_EQ(run("", {source}), std::vector<std::string>{"informe.pdf"});
  EXPECT_EQ(run("/", {source}), std::vector<std::string>{"informe (2).pdf"});
  EXPECT_TRUE(fs::exists(f.root / "informe (2).pdf"));
  EXPECT_EQ(failure_of([&] { run("/Client/informe.pdf", {source}); }), kNotADirectoryText);
  EXPECT_EQ(failure_of([&] { run("/Client/..", {source}); }), text::invalid_path);
  EXPECT_EQ(failure_of([&] { run("/Nowhere", {source}); }), text::item_gone);
}

// Copies go on a lane of their own: with every thread for short work held, an import still runs, and so
// a queue of large imports holds none of the threads that listings read on.
TEST(ImportFiles, RunsApartFromShortBlockingWork) {
  Fixture f;
  Runtime runtime(1, 1, 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto held =
      asio::co_spawn(runtime.executor(),
                     runtime.run_blocking([released] { return released.wait_for(std::chrono::seconds(20)); }),
                     asio::use_future);
  auto import = asio::co_spawn(
      runtime.executor(), import_files(runtime, f.root.string(), "/Client", {f.source("informe.pdf", "x")}),
      asio::use_future);
  const auto status = import.wait_for(std::chrono::seconds(10));
  release.set_value();
  EXPECT_EQ(status, std::future_status::ready);
  EXPECT_EQ(import.get(), std::vector<std::string>{"informe.pdf"});
  EXPECT_EQ(held.get(), std::future_status::ready);
}

}  // namespace
}  // namespace durnavel::browse

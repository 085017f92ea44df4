// import_files' copying of 5,000 small files into a client folder against `cp` of the same files into an
// empty folder beside it, in interleaved rounds. Goal: at most 2x cp. The import runs as the command runs
// it (the destination held, each source checked and copied under a free name), without the engine's wait
// for the primary folder, which does not grow with the files.
// Run: cmake --build build --target import_bench && build/bench/import_bench
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "browse/file_import.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace durnavel;
using namespace durnavel::bench;

constexpr int kFiles = 5000;
constexpr int kRounds = 7;

// cp with every source on one command line, as a user would run it.
void copy_with_cp(const std::vector<std::string>& sources, const fs::path& into) {
  std::vector<char*> argv{const_cast<char*>("cp"), const_cast<char*>("--")};
  for (const auto& source : sources) argv.push_back(const_cast<char*>(source.c_str()));
  std::string target = into.string();
  argv.push_back(target.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  const fs::path drop = scratch / "Desktop";
  const fs::path companies = scratch / "companies";
  fs::create_directories(drop);
  std::vector<std::string> sources;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file = drop / ("Factura " + std::to_string(i) + ".pdf");
    std::ofstream(file) << std::string(2000 + i % 3000, 'x');
    sources.push_back(file.string());
  }

  std::vector<double> imported, copied;
  for (int round = 0; round < kRounds; ++round) {
    const std::string client = "Client " + std::to_string(round);
    fs::create_directories(companies / client);
    const fs::path plain = scratch / ("cp " + std::to_string(round));
    fs::create_directories(plain);

    auto start = Steady::now();
    const auto names = browse::import_into(companies, client, sources);
    imported.push_back(millis(Steady::now() - start));
    if (names.size() != sources.size()) std::abort();

    start = Steady::now();
    copy_with_cp(sources, plain);
    copied.push_back(millis(Steady::now() - start));
    fs::remove_all(companies / client);
    fs::remove_all(plain);
  }
  const double base = median(copied);
  std::printf("%d files of 2-5 kB, median of %d rounds:\n", kFiles, kRounds);
  std::printf("  cp:            %8.1f ms\n", base);
  std::printf("  import_files:  %8.1f ms  ratio %.2fx (goal: at most 2x)\n", median(imported),
              median(imported) / base);
  fs::remove_all(scratch);
  return 0;
}

// A small folder's read while eight large imports run, with the imports on their own lane (as the program
// runs them) against the imports on the pool that short reads use (as they once ran), in interleaved
// rounds. Measured: how long a short read waits from its request to its answer while the imports copy, and
// the same read with nothing else running (the floor). Goal: with the lane, the wait stays near the floor.
// Run: cmake --build build --target short_read_bench && build/bench/short_read_bench [MB per file]
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "browse/file_import.hpp"

namespace {

namespace fs = std::filesystem;
using namespace durnavel;
using namespace durnavel::bench;

constexpr int kImports = 8;
constexpr int kRounds = 3;

// The short read: a small folder's names, as a listing reads them.
std::size_t read_small_folder(const fs::path& folder) {
  std::size_t names = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) std::abort();
  while (::readdir(dir)) ++names;
  ::closedir(dir);
  return names;
}

// How long short reads wait while `imports` copy: the longest and the median of reads made one after
// another, 20 ms apart, until the imports end.
struct Waits {
  double longest = 0;
  double median = 0;
};

Waits short_reads_during(Runtime& runtime, const fs::path& small, std::atomic<int>& imports_left) {
  std::vector<double> waits;
  while (imports_left.load() > 0) {
    const auto asked = Steady::now();
    run(runtime, runtime.run_blocking([&] { return read_small_folder(small); }));
    waits.push_back(millis(Steady::now() - asked));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (waits.empty()) return {};
  return {*std::max_element(waits.begin(), waits.end()), durnavel::bench::median(waits)};
}

Task<void> import_one(Runtime& runtime, fs::path root, std::string into, std::string source, bool own_lane,
                      std::atomic<int>& left) {
  // Named, not temporaries in the awaited calls: g++ 12 destroys such temporaries twice.
  std::vector<std::string> sources{source};
  if (own_lane) {
    co_await browse::import_files(runtime, root.string(), into, std::move(sources));
  } else {
    auto work = [&] { return browse::import_into(root, into, sources); };
    co_await runtime.run_blocking(std::move(work));
  }
  --left;
}

Waits round(const fs::path& scratch, const std::vector<std::string>& sources, const fs::path& small,
            bool own_lane) {
  Runtime runtime;
  const fs::path companies = scratch / "companies";
  fs::create_directories(companies / "Client");
  std::atomic<int> left = kImports;
  for (const auto& source : sources)
    runtime.spawn(import_one(runtime, companies, "/Client", source, own_lane, left));
  const Waits waits = short_reads_during(runtime, small, left);
  runtime.stop();
  fs::remove_all(companies);
  return waits;
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
  std::string pattern = (fs::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  const fs::path small = scratch / "small";
  fs::create_directories(small);
  for (int i = 0; i < 20; ++i) std::ofstream(small / ("nota " + std::to_string(i) + ".txt")) << i;
  std::vector<std::string> sources;
  const std::string block(1 << 20, 'x');
  for (int i = 0; i < kImports; ++i) {
    const fs::path file = scratch / ("video " + std::to_string(i) + ".mp4");
    std::ofstream out(file, std::ios::binary);
    for (long m = 0; m < megabytes; ++m) out << block;
    sources.push_back(file.string());
  }

  std::vector<double> floor, lane_longest, lane_median, shared_longest, shared_median;
  for (int r = 0; r < kRounds; ++r) {
    {
      Runtime idle;
      std::vector<double> reads;
      for (int i = 0; i < 10; ++i) {
        const auto asked = Steady::now();
        run(idle, idle.run_blocking([&] { return read_small_folder(small); }));
        reads.push_back(millis(Steady::now() - asked));
      }
      floor.push_back(durnavel::bench::median(reads));
    }
    const Waits lane = round(scratch, sources, small, true);
    const Waits shared = round(scratch, sources, small, false);
    lane_longest.push_back(lane.longest);
    lane_median.push_back(lane.median);
    shared_longest.push_back(shared.longest);
    shared_median.push_back(shared.median);
  }
  std::printf("a 20-file folder read while %d imports of %ld MB copy, median of %d rounds:\n", kImports,
              megabytes, kRounds);
  std::printf("  nothing else running:      %8.2f ms\n", median(floor));
  std::printf("  imports on their own lane: %8.2f ms median, %8.2f ms longest\n", median(lane_median),
              median(lane_longest));
  std::printf("  imports on the short pool: %8.2f ms median, %8.2f ms longest\n", median(shared_median),
              median(shared_longest));
  std::printf("  longest wait, shared pool / own lane: %.0fx\n",
              median(shared_longest) / median(lane_longest));
  fs::remove_all(scratch);
  return 0;
}

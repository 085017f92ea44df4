// list_folder of a directory of 10,000 files with sync states, against a plain directory read with a stat
// of each entry of the same directory in the same run. Goal: at most 2x the plain read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <vector>

#include "browse/folder_listing.hpp"
#include "base/asio.hpp"

namespace fs = std::filesystem;
using namespace durnavel;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 10000;
constexpr int kRounds = 30;

std::size_t plain_read(const fs::path& directory) {
  DIR* dir = ::opendir(directory.c_str());
  std::size_t total = 0;
  while (const dirent* item = ::readdir(dir)) {
    struct stat info {};
    if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) total += info.st_size;
  }
  ::closedir(dir);
  return total;
}

std::size_t listing(const browse::EngineGet& get, const browse::FolderRef& folder) {
  asio::io_context io;
  auto result = asio::co_spawn(io, browse::list_folder(get, folder, "/Client", {}), asio::use_future);
  io.run();
  return result.get().size();
}

template <typename F>
double median_ms(F run) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "durnavel-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const fs::path client = root / "Client";
  fs::create_directories(client);
  for (int i = 0; i < kFiles; ++i) {
    // Mixed names: most plain ASCII, some with accents, as in a real client folder.
    const std::string name = (i % 10 == 0 ? "Factura àrea " : "Factura ") + std::to_string(i) + ".pdf";
    std::ofstream(client / name) << i;
  }

  // The engine's view: some files downloading or queued, some the peer still needs, some in error,
  // and incoming items not on disk yet; all below the page limit, so no file is looked up one by one.
  json progress = json::array(), queued = json::array(), files = json::array(), errors = json::array();
  for (int i = 0; i < 1500; ++i) {
    const json item = {{"name", "Client/Factura " + std::to_string(i * 3 + 1) + ".pdf"}, {"type", "FILE_INFO_TYPE_FILE"}};
    (i % 5 == 0 ? progress : queued).push_back(item);
  }
  for (int i = 0; i < 200; ++i) queued.push_back({{"name", "Client/Nou " + std::to_string(i) + ".pdf"}});
  for (int i = 0; i < 250; ++i) files.push_back({{"name", "Client/Factura " + std::to_string(i * 7 + 2) + ".pdf"}});
  for (int i = 0; i < 50; ++i) {
    errors.push_back({{"path", "Client/Factura " + std::to_string(i * 11 + 5) + ".pdf"}, {"error", "permission denied"}});
  }
  const json need = {{"progress", progress}, {"queued", queued}, {"rest", json::array()}};
  const json remote = {{"files", files}};
  const json folder_errors = {{"errors", errors}};
  const browse::EngineGet get = [&](const std::string& path) -> Task<json> {
    if (path.rfind("/rest/db/need?", 0) == 0) co_return need;
    if (path.rfind("/rest/db/remoteneed?", 0) == 0) co_return remote;
    co_return folder_errors;
  };
  const browse::FolderRef folder{"companies", root.string(), "PEER"};

  std::size_t sink = plain_read(client) + listing(get, folder);  // warm the caches
  const double plain = median_ms([&] { sink += plain_read(client); });
  const double listed = median_ms([&] { sink += listing(get, folder); });
  std::printf("list_folder of %d files with states: %.2f ms (median of %d)\n", kFiles, listed, kRounds);
  std::printf("readdir + stat of the same folder:     %.2f ms\n", plain);
  std::printf("ratio: %.2fx (goal: at most 2x)%s\n", listed / plain, sink == 0 ? " " : "");
  fs::remove_all(root);
  return 0;
}

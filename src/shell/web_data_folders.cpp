#include "shell/web_data_folders.hpp"

#include "base/private_folder.hpp"

namespace durnavel::shell {

namespace fs = std::filesystem;

namespace {

// What the page stores, and what the web view only keeps for itself.
constexpr const char* kPageData[] = {"localstorage", "databases", "storage"};
constexpr const char* kRemade[] = {"hsts-storage.sqlite", "mediakeys", "deviceidhashsalts", "itp",
                                   "serviceworkers"};

}  // namespace

WebDataFolders web_data_folders(const fs::path& state_home, const fs::path& cache_home,
                                const std::string& identifier) {
  return {state_home / identifier / "webview", cache_home / identifier / "webview"};
}

void settle_web_data(const WebDataFolders& folders, const fs::path& old_data, const fs::path& old_cache) {
  std::error_code ec;
  for (const auto& folder : {folders.data, folders.cache}) {
    create_private_folder(folder);
    keep_folder_private(folder.parent_path());
    keep_folder_private(folder);
  }
  for (const char* name : kPageData) {
    const auto from = old_data / name;
    if (!fs::exists(fs::symlink_status(from, ec))) continue;
    if (!fs::exists(fs::symlink_status(folders.data / name, ec))) fs::rename(from, folders.data / name, ec);
    fs::remove_all(from, ec);
  }
  for (const char* name : kRemade) fs::remove_all(old_data / name, ec);
  fs::remove_all(old_cache, ec);
}

}  // namespace durnavel::shell

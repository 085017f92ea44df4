#pragma once
// Where the web view keeps the page's data (its local storage holds the set-up record) and its cache: in
// the application's own state and cache folders, private to the user, never beside the installed
// versions. (The application data folder stays for what the program itself writes there.)
#include <filesystem>
#include <string>

namespace durnavel::shell {

struct WebDataFolders {
  std::filesystem::path data;   // <state home>/<identifier>/webview
  std::filesystem::path cache;  // <cache home>/<identifier>/webview
};

WebDataFolders web_data_folders(const std::filesystem::path& state_home,
                                const std::filesystem::path& cache_home, const std::string& identifier);

// Earlier versions let the web view use its default folders, named after the program: the data folder
// was the installation root. Moves the page's stored data from `old_data` into `folders.data` (unless
// that already holds some), drops what the web view makes again there, and the old cache folder. Creates
// both folders private (0700). Never throws.
void settle_web_data(const WebDataFolders& folders, const std::filesystem::path& old_data,
                     const std::filesystem::path& old_cache);

}  // namespace durnavel::shell

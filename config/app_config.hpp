#pragma once
// The application's fixed configuration: identity, the window `main`, the page's content security policy
// and the updater's settings. Built once at start-up and never changed.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace durnavel::config {

// One page file embedded in the program, Brotli-compressed.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-….js"
  std::string_view mime;
  const unsigned char* data;
  std::size_t size;
};

// What the start-up hands the builder: the page's files and the one script hash for every document.
struct AssetDescriptor {
  std::vector<EmbeddedAsset> assets;
  std::string script_hash;  // 'sha256-…', 53 characters
};

struct WindowConfig {
  std::string label = "main";
  std::string title = "Durnavel Sync";
  int width = 1080;
  int height = 700;
  int min_width = 760;
  int min_height = 480;
  bool center = true;
  bool resizable = true;
  bool visible = false;
  bool decorations = true;
  bool transparent = true;
  bool drag_drop_enabled = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode = "passive";
  // How long a proven start of a new version runs, its page answering, before the version is kept: a crash
  // before that still counts against it.
  std::chrono::seconds trial_keep_after{std::chrono::minutes(10)};
};

struct AppConfig {
  std::string identifier = "com.durnavel.sync";
  std::string product_name = "Durnavel Sync";
  std::string version = "0.11.1";
  std::string authors = "Durnavel";
  std::string description = "Durnavel Sync \u2014 desktop companion app";
  std::string short_name = "durnavel-sync";
  WindowConfig window;
  std::string page_scheme = "durnavel";  // the page is served as durnavel://app/…
  std::string page_origin = "durnavel://app";
  std::string ipc_origin = "ipc://localhost";
  // Development builds only: the page comes from the local development server instead of the assets.
  std::string dev_url;
  AssetDescriptor assets;
  UpdaterConfig updater;

  // The policy sent with every document served from the embedded assets.
  std::string content_security_policy() const;
  const EmbeddedAsset* find_asset(std::string_view path) const;
};

// Builds the configuration. Called once per process, on a thread with an 8 MiB stack.
AppConfig build_context(AssetDescriptor assets);

}  // namespace durnavel::config

#pragma once
// What every fuzz target checks, and the scratch folder tree the file commands act on: a companies folder
// with links that lead out of it, beside an outside folder that nothing may change.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/failure.hpp"

namespace durnavel::fuzz {

// Stops the run with a report that libFuzzer keeps with the input.
inline void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// True when the value can be written as JSON text (no invalid UTF-8 anywhere in it).
template <typename JsonType>
bool serialisable(const JsonType& value) {
  try {
    (void)value.dump();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The reply parser's failure text: of its one form, and sendable as it stands, even where it quotes the
// bytes of the body that could not be read.
inline void require_parse_failure(const std::string& text) {
  require(text.rfind("parse syncthing response: ", 0) == 0, "a parse failure of another form");
  require(serialisable(nlohmann::ordered_json(text)), "a parse failure text that is not UTF-8");
}

// Runs one step of a target: a Failure is an answer too, and its text must be sendable.
template <typename Step>
void require_answered(Step step) {
  try {
    step();
  } catch (const Failure& failure) {
    require(serialisable(nlohmann::ordered_json(failure.text())), "a failure text that is not UTF-8");
  }
}

// A result the dispatcher hands on as JSON text, as the window's channel sends it: valid JSON whose texts
// are valid UTF-8 (the parser refuses anything else).
inline bool sendable_json_text(const std::string& text) { return nlohmann::ordered_json::accept(text); }

class FolderTree {
 public:
  FolderTree() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/durnavel-fuzz.XXXXXX";
    require(::mkdtemp(pattern.data()) != nullptr, "make the scratch folder");
    base_ = pattern;
    outside_ = base_ / "Outside";
    std::filesystem::create_directories(outside_ / "Deep");
    for (const char* name : {"secret.pdf", "a.pdf", "Deep/b.pdf"}) write(outside_ / name, "outside");
    before_ = snapshot();
    reset();
  }
  ~FolderTree() {
    std::error_code ec;
    std::filesystem::remove_all(base_, ec);
  }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& base() const { return base_; }

  // The companies folder as every input starts with it.
  void reset() {
    std::error_code ec;
    std::filesystem::remove_all(base_ / "Sync", ec);
    root_ = base_ / "Sync";
    for (const char* name : {"Client A/a.pdf", "Client A/x/informe.pdf", "Client B/b.pdf", "c.pdf"}) {
      std::filesystem::create_directories((root_ / name).parent_path());
      write(root_ / name, "inside");
    }
    std::filesystem::create_directory_symlink(outside_, root_ / "out");
    std::filesystem::create_directory_symlink("../../Outside/Deep", root_ / "Client A" / "deep");
    std::filesystem::create_symlink(outside_ / "secret.pdf", root_ / "Client B" / "secret.pdf");
  }

  void require_outside_untouched() const { require(snapshot() == before_, "the outside folder changed"); }

 private:
  static void write(const std::filesystem::path& path, const char* text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "write a scratch file");
    std::fputs(text, file);
    std::fclose(file);
  }

  std::map<std::string, std::uintmax_t> snapshot() const {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside_)) {
      files[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    // Only the folders this tree made, and the data folders the program may make, lie beside them.
    for (const auto& entry : std::filesystem::directory_iterator(base_)) {
      const auto name = entry.path().filename();
      if (name != "Sync" && name != "Outside" && name != "data" && name != "logs")
        files["beside: " + name.string()] = 0;
    }
    return files;
  }

  std::filesystem::path base_;
  std::filesystem::path root_;
  std::filesystem::path outside_;
  std::map<std::string, std::uintmax_t> before_;
};

}  // namespace durnavel::fuzz

// The path rules with plan and execute: folder-relative texts from the input (one per line; the first is
// the destination) are resolved, planned, executed and deleted inside a scratch companies folder that has
// links leading out of it. Whatever they hold, nothing outside the folder changes, every resolved path
// lies inside it, and every answer and failure text can be sent to the page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "browse/move_plan.hpp"
#include "browse/synced_item_actions.hpp"
#include "browse/synced_path.hpp"
#include "fuzz/fuzz_support.hpp"
#include "shell/fake/fake_shell.hpp"

namespace {

using namespace durnavel;
using nlohmann::ordered_json;

std::vector<std::string> lines_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  return lines;
}

bool lies_inside(const std::filesystem::path& item, const std::filesystem::path& root) {
  const std::string text = item.string();
  const std::string base = root.string();
  return text == base ||
         (text.size() > base.size() && text.compare(0, base.size(), base) == 0 && text[base.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::FolderTree tree;
  static const std::filesystem::path canonical_root = std::filesystem::canonical(tree.root());
  const auto lines = lines_of(data, size);
  const std::string& into = lines[0];
  const std::vector<std::string> paths(lines.begin() + 1, lines.end());

  for (const auto& line : lines) {
    fuzz::require(fuzz::serialisable(ordered_json(browse::normalize_rel_path(line))),
                  "a key that is not UTF-8");
    fuzz::require_answered([&] {
      fuzz::require(lies_inside(browse::resolve_inside(tree.root(), line), canonical_root),
                    "resolved outside");
    });
  }
  fuzz::require_answered([&] {
    const auto plan = browse::build_move_plan(tree.root(), paths, into);
    fuzz::require(fuzz::serialisable(ordered_json(plan)), "a plan that is not UTF-8");
    fuzz::require_answered([&] { browse::apply_moves(tree.root(), plan); });
  });
  std::vector<browse::PlannedMove> pairs;
  for (std::size_t i = 0; i + 1 < paths.size(); i += 2) pairs.push_back({paths[i], paths[i + 1]});
  fuzz::require_answered([&] { browse::apply_moves(tree.root(), pairs); });
  shell::FakeDesktop desktop;
  fuzz::require_answered([&] { browse::delete_synced_files(desktop, tree.root().string(), paths); });
  for (const auto& item : desktop.trashed)
    fuzz::require(lies_inside(item, canonical_root), "trashed outside");

  tree.require_outside_untouched();
  tree.reset();
  return 0;
}

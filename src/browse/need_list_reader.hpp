#pragma once
// The engine's need replies read straight from their text. A page of 2,000 items is a few megabytes of
// full file records; the sync index only wants each item's name and whether it is a directory, so the
// reply is scanned once and nothing else of it is kept.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace durnavel::browse {

struct NeedItem {
  std::string key;  // normalize_rel_path of the item's name
  bool is_dir = false;
};

// Whether an item's "type" text names a directory ("FILE_INFO_TYPE_DIRECTORY", "Directory", ...).
bool names_directory(std::string_view type);

// For each of `lists`, the items of the reply's member of that name, in order. A reply that is not the
// expected shape counts as absent field by field: a member that is not an array gives no items, elements
// that are not objects or have no text "name" are skipped, a "type" that is not text names no directory.
// A later duplicate of a member replaces the earlier one. A blank text is a reply with nothing in it.
// nullopt when the text is not JSON.
std::optional<std::vector<std::vector<NeedItem>>> read_need_lists(std::string_view text,
                                                                  std::span<const std::string_view> lists);

}  // namespace durnavel::browse

#include "browse/need_list_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "base/unicode_text.hpp"
#include "browse/synced_path.hpp"

namespace durnavel::browse {

namespace {

using nlohmann::json;

bool contains_directory_ascii(std::string_view text) {
  static constexpr std::string_view kWord = "directory";
  const auto it = std::search(text.begin(), text.end(), kWord.begin(), kWord.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
  return it != text.end();
}

// The events of nlohmann's SAX parser, keeping only the names and types of the wanted lists' elements.
// Depth 1 holds the reply's members, 2 the elements of a wanted list, 3 the fields of one element.
class NeedListsHandler {
 public:
  explicit NeedListsHandler(std::span<const std::string_view> lists) : wanted_(lists), found_(lists.size()) {}

  std::vector<std::vector<NeedItem>> take() { return std::move(found_); }

  bool null() { return other_scalar(); }
  bool boolean(bool) { return other_scalar(); }
  bool number_integer(json::number_integer_t) { return other_scalar(); }
  bool number_unsigned(json::number_unsigned_t) { return other_scalar(); }
  bool number_float(json::number_float_t, const json::string_t&) { return other_scalar(); }
  bool binary(json::binary_t&) { return other_scalar(); }

  bool string(json::string_t& value) {
    if (in_field()) {
      if (field_ == Field::Name) name_ = std::move(value);
      if (field_ == Field::Type) is_dir_ = names_directory(value);
    }
    return true;
  }

  bool key(json::string_t& name) {
    if (depth_ == 1 && root_is_object_) {
      const auto found = std::find(wanted_.begin(), wanted_.end(), name);
      list_ = found == wanted_.end() ? kNone : static_cast<std::size_t>(found - wanted_.begin());
      if (list_ != kNone) found_[list_].clear();  // the last of duplicate members holds
    } else if (depth_ == 3 && in_item_) {
      field_ = name == "name" ? Field::Name : name == "type" ? Field::Type : Field::Other;
    }
    return true;
  }

  bool start_object(std::size_t) {
    if (depth_ == 0) {
      root_is_object_ = true;
    } else if (depth_ == 2 && in_list_) {
      in_item_ = true;
      name_.reset();
      is_dir_ = false;
    } else {
      other_scalar();  // a container where a name or type was expected is neither
    }
    ++depth_;
    return true;
  }

  bool start_array(std::size_t) {
    if (depth_ == 1 && root_is_object_ && list_ != kNone) in_list_ = true;
    other_scalar();
    ++depth_;
    return true;
  }

  bool end_object() {
    --depth_;
    if (depth_ == 2 && in_item_) {
      if (name_) found_[list_].push_back({normalize_rel_path(*name_), is_dir_});
      in_item_ = false;
    }
    return true;
  }

  bool end_array() {
    --depth_;
    if (depth_ == 1 && in_list_) {
      in_list_ = false;
      list_ = kNone;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }

 private:
  enum class Field { Name, Type, Other };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // A value directly in an element's field (not inside one of its containers).
  bool in_field() const { return depth_ == 3 && in_item_; }

  // A value that is not text: as a name it makes the element unnamed, as a type it names no directory.
  bool other_scalar() {
    if (in_field()) {
      if (field_ == Field::Name) name_.reset();
      if (field_ == Field::Type) is_dir_ = false;
    }
    return true;
  }

  std::span<const std::string_view> wanted_;
  std::vector<std::vector<NeedItem>> found_;
  std::size_t depth_ = 0;  // containers open
  bool root_is_object_ = false;
  std::size_t list_ = kNone;  // the wanted list whose member is being read
  bool in_list_ = false;      // inside that member's array
  bool in_item_ = false;      // inside one of its elements that is an object
  Field field_ = Field::Other;
  std::optional<std::string> name_;
  bool is_dir_ = false;
};

}  // namespace

bool names_directory(std::string_view type) {
  const bool ascii = std::all_of(type.begin(), type.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) return contains_directory_ascii(type);
  return unicode::to_lower(type).find("directory") != std::string::npos;
}

std::optional<std::vector<std::vector<NeedItem>>> read_need_lists(std::string_view text,
                                                                  std::span<const std::string_view> lists) {
  if (unicode::is_blank(text)) return std::vector<std::vector<NeedItem>>(lists.size());
  NeedListsHandler handler(lists);
  if (!json::sax_parse(text, &handler)) return std::nullopt;
  return handler.take();
}

}  // namespace durnavel::browse

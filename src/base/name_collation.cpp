#include "base/name_collation.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

#include "base/failure.hpp"

namespace durnavel::unicode {

namespace {

// As the page's Intl.Collator("ca", {sensitivity: "base", numeric: true}): primary strength only, digits
// read as numbers, and canonically equivalent texts alike.
std::unique_ptr<icu::Collator> make_collator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("ca"), status));
  if (U_FAILURE(status) || !collator) throw Failure("name collation unavailable");
  collator->setStrength(icu::Collator::PRIMARY);
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (U_FAILURE(status)) throw Failure("name collation unavailable");
  return collator;
}

// One collator per thread, cloned from one made once: the locale's rules are loaded a single time, and no
// two threads share the collator's working state.
const icu::Collator& thread_collator() {
  static const std::unique_ptr<icu::Collator> prototype = make_collator();
  thread_local const std::unique_ptr<icu::Collator> own(prototype->clone());
  return *own;
}

}  // namespace

std::string name_collation_key(std::string_view name) {
  // The name in UTF-16, as the collator reads it; an ASCII name is widened byte by byte.
  thread_local std::vector<UChar> text;
  text.resize(name.size());
  int32_t length = 0;
  bool ascii = true;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    text[static_cast<std::size_t>(length++)] = static_cast<UChar>(c);
  }
  if (!ascii) {
    // A UTF-8 sequence never gives more UTF-16 units than it has bytes.
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, name.data(),
                         static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) throw Failure("name collation failed");
  }
  const icu::Collator& collator = thread_collator();
  std::string key(name.size() + 16, '\0');
  for (;;) {
    // The size asked for counts the key's terminating zero byte, which is left out.
    const int32_t needed = collator.getSortKey(text.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                                               static_cast<int32_t>(key.size()));
    if (needed <= 0) throw Failure("name collation failed");
    if (static_cast<std::size_t>(needed) <= key.size()) {
      key.resize(static_cast<std::size_t>(needed) - 1);
      return key;
    }
    key.resize(static_cast<std::size_t>(needed));
  }
}

int compare_names(std::string_view key_a, std::string_view name_a, std::string_view key_b,
                  std::string_view name_b) {
  if (const int c = key_a.compare(key_b); c != 0) return c;
  // std::string_view compares chars as unsigned, like memcmp.
  return name_a.compare(name_b);
}

}  // namespace durnavel::unicode

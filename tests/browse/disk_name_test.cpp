#include "browse/disk_name.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/unicode_text.hpp"
#include "browse/synced_path.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace durnavel::browse {
namespace {

namespace fs = std::filesystem;

TEST(PageName, ValidNamesInNfcOthersEscapedReversibly) {
  const struct {
    std::string disk;
    std::string page;
  } cases[] = {
      {"informe.pdf", "informe.pdf"},         {"Cafe\u0301.pdf", "Caf\u00e9.pdf"},  // valid: NFC
      {"caf\xE9.pdf", "caf\uEFE9.pdf"},                                             // Latin-1 byte
      {"\xC3\xA9\xFF", "\u00e9\uEFFF"},        // valid part kept, bad byte escaped
      {"a\xE2\x82", "a\uEFE2\uEF82"},          // a truncated sequence, byte by byte
      {"\xED\xA0\x80", "\uEFED\uEFA0\uEF80"},  // an encoded surrogate is not UTF-8
      {"\uEF80 real", "\uEF80 real"},          // a real name with such a character stays
  };
  for (const auto& c : cases) {
    const std::string page = page_name(c.disk);
    EXPECT_EQ(page, c.page) << c.disk;
    EXPECT_TRUE(unicode::is_valid_utf8(page)) << c.disk;
    if (!unicode::is_valid_utf8(c.disk)) {
      EXPECT_EQ(unescaped_disk_name(page), c.disk) << c.disk;
    }
  }
  EXPECT_EQ(unescaped_disk_name("plain.pdf"), std::nullopt);
}

TEST(PageName, ResolutionPrefersTheExactName) {
  test::TempDir dir;
  test::write_file(dir.path() / "\uEFE9.pdf", "exact");
  test::write_file(dir.path() / "\xE9.pdf", "bytes");
  test::write_file(dir.path() / "Sub\xFF" / "f.pdf", "nested");
  EXPECT_EQ(resolve_inside(dir.path(), "/\uEFE9.pdf").filename(), "\uEFE9.pdf");
  fs::remove(dir.path() / "\uEFE9.pdf");
  EXPECT_EQ(resolve_inside(dir.path(), "/\uEFE9.pdf").filename(), "\xE9.pdf");
  EXPECT_EQ(test::read_file(resolve_inside(dir.path(), "Sub\uEFFF/f.pdf")), "nested");
}

}  // namespace
}  // namespace durnavel::browse

// Positions, find, paths, languages and character classes of code/text.

#include <gtest/gtest.h>

#include "code/text/find.h"
#include "code/text/language.h"
#include "code/text/paths.h"
#include "code/text/positions.h"
#include "code/text/unicode.h"

namespace hv::code {
namespace {

TEST(Positions, LineAndColumnClampToTheText) {
  struct Case {
    std::string_view text;
    uint64_t line, column, expected;
  };
  const Case cases[] = {
      {"ab\ncd", 2, 1, 3},
      {"ab\ncd", 2, 9, 5},
      {"ab\ncd", 0, 0, 0},
      {"ab\ncd", 7, 1, 3},
      {"ab\ncd", 1, 9, 2},  // stops at the line's "\n"
      {"ab\n", 2, 1, 3},    // the empty last line after a final feed
      {"", 3, 4, 0},
      // One position per character, also beyond the Basic Multilingual Plane.
      {"\xF0\x9F\x98\x80x\ny", 1, 2, 1},
      {"\xF0\x9F\x98\x80x\ny", 2, 1, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line_column_to_char(c.text, c.line, c.column), c.expected) << c.text << " " << c.line << ":" << c.column;
}

TEST(Positions, CountsCharactersNotBytes) {
  const std::string text = "\xC3\xA9t\xC3\xA9\n\xF0\x9F\x98\x80!";  // été, a newline, an emoji and "!"
  EXPECT_EQ(char_count(text), 6u);
  EXPECT_EQ(line_starts(text), (std::vector<uint64_t>{0, 4}));
  EXPECT_EQ(line_starts("a\n\n"), (std::vector<uint64_t>{0, 2, 3}));
  EXPECT_EQ(byte_of_char(text, 2), 3u);
  EXPECT_EQ(byte_of_char(text, 5), 10u);
  EXPECT_EQ(byte_of_char(text, 99), text.size());
  EXPECT_EQ(char_of_byte(text, 10), 5u);
  EXPECT_EQ(char_range_text(text, 4, 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(char_range_text(text, 4, 9), "\xF0\x9F\x98\x80!");
  EXPECT_EQ(char_range_text(text, 9, 2), "");
  EXPECT_EQ(line_of_char(text, 4), 2u);
  EXPECT_EQ(line_of_char(text, 3), 1u);
}

TEST(Positions, ReplaceCharRangePutsTheCursorBehindTheReplacement) {
  struct Case {
    std::string_view text;
    uint64_t from, to;
    std::string_view replacement, expected;
    uint64_t cursor;
  };
  const Case cases[] = {
      {"hello", 1, 3, "EY", "hEYlo", 3},
      {"h\xC3\xA9llo", 1, 2, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "h\xF0\x9F\x98\x80\xF0\x9F\x98\x80llo", 3},
      {"abc", 2, 9, "", "ab", 2},
      {"abc", 7, 9, "x", "abcx", 8},  // the cursor is from + the replacement, unclamped
  };
  for (const Case& c : cases) {
    const ReplacedText r = replace_char_range(c.text, c.from, c.to, c.replacement);
    EXPECT_EQ(r.text, c.expected) << c.text;
    EXPECT_EQ(r.anchor, c.cursor) << c.text;
    EXPECT_EQ(r.head, c.cursor) << c.text;
  }
}

TEST(Find, MatchesNeverOverlapAndFoldOnlyAscii) {
  struct Case {
    std::string_view text, query;
    bool match_case;
    std::vector<CharRange> expected;
  };
  const Case cases[] = {
      {"aaaa", "aa", true, {{0, 2}, {2, 4}}},
      {"aaa", "aa", true, {{0, 2}}},
      {"Foo foo", "foo", false, {{0, 3}, {4, 7}}},
      {"Foo foo", "foo", true, {{4, 7}}},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9", false, {{2, 3}}},  // É does not fold to é
      {"\xF0\x9F\x98\x80 ab \xF0\x9F\x98\x80 AB", "ab", false, {{2, 4}, {7, 9}}},
      {"abc", "", false, {}},
      {"", "a", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_all_matches(c.text, c.query, c.match_case), c.expected) << c.text;
}

TEST(Paths, NormalizePathGivesTheComparableForm) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\\\\?\\C:\\games\\demo", "c:/games/demo"},
      {"D:/x", "d:/x"},
      {"/home/me/demo", "/home/me/demo"},
      {"a\\b", "a/b"},
      {"C", "C"},
      {"1:/x", "1:/x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path(in), out) << in;
}

TEST(Language, FromTheLastExtensionOfTheWholePath) {
  const std::pair<std::string_view, CodeLanguage> cases[] = {
      {"scripts/a.luau", CodeLanguage::Luau}, {"x.lua", CodeLanguage::Luau},
      {"x.rhai", CodeLanguage::Rhai},         {"FILE.RS", CodeLanguage::Rust},
      {"main.Go", CodeLanguage::Go},          {"s/shade.wgsl", CodeLanguage::Wgsl},
      {"model.gltf", CodeLanguage::Json},     {"game.json", CodeLanguage::Json},
      {"Cargo.toml", CodeLanguage::Toml},     {"README.md", CodeLanguage::Markdown},
      {"notes.txt", CodeLanguage::PlainText}, {"Makefile", CodeLanguage::PlainText},
      {"a.", CodeLanguage::PlainText},        {"dir.luau/file", CodeLanguage::PlainText},
  };
  for (const auto& [path, language] : cases) EXPECT_EQ(language_for_path(path), language) << path;
  EXPECT_EQ(language_name(CodeLanguage::Wgsl), "WGSL");
  EXPECT_EQ(language_name(CodeLanguage::PlainText), "Plain Text");
}

TEST(Unicode, PropertiesAndLowerCasing) {
  EXPECT_TRUE(is_alphabetic(U'\u00E9'));
  EXPECT_TRUE(is_alphabetic(U'\u4E2D'));
  EXPECT_FALSE(is_alphabetic(U'\u0663'));
  EXPECT_TRUE(is_numeric(U'\u0663'));  // Arabic-Indic three
  EXPECT_TRUE(is_numeric(U'\u2163'));  // Roman numeral four
  EXPECT_TRUE(is_numeric(U'\u00BD'));  // one half
  EXPECT_FALSE(is_numeric(U'x'));
  EXPECT_TRUE(is_uppercase(U'\u00C9'));
  EXPECT_FALSE(is_uppercase(U'\u00E9'));
  EXPECT_TRUE(is_lowercase(U'\u00E9'));
  EXPECT_TRUE(is_lowercase(U'\u00AA'));  // ª is Lowercase without being a cased letter pair
  EXPECT_EQ(lower_case("Vec"), "vec");
  EXPECT_EQ(lower_case("\xC3\x84pfel \xCE\xA3"), "\xC3\xA4pfel \xCF\x83");
  EXPECT_EQ(lower_case("\xC4\xB0"), "i\xCC\x87");  // İ lowers to two characters
}

}  // namespace
}  // namespace hv::code

namespace hv::code {
namespace {

// Long texts are searched a block at a time: matches across a block's edge,
// letters of every case at every position of a word, and bytes above ASCII
// that must not fold.
TEST(Find, LongTextsMatchAsAPlainScanWould) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += i % 7 == 0 ? "LoCaL " : i % 5 == 0 ? "\xC3\x8Cl\xC3\xA9 " : "loca ";
  text += "local";
  std::vector<CharRange> expected;
  uint64_t chars = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    bool same = i + 5 <= text.size();
    for (std::size_t k = 0; same && k < 5; ++k) same = (text[i + k] | 0x20) == "local"[k] && text[i + k] > 0;
    if (same) {
      expected.push_back({chars, chars + 5});
      chars += 5;
      i += 5;
      continue;
    }
    chars += !is_continuation_byte(text[i]);
    ++i;
  }
  ASSERT_GT(expected.size(), 2000u);
  EXPECT_EQ(find_all_matches(text, "LOCAL", false), expected);
  EXPECT_EQ(find_all_matches(text, "LoCaL", true).size(), 2858u);
  EXPECT_EQ(char_count(text), chars);
  // Runs of the query that overlap a block's edge stay leftmost.
  const std::string as(65 * 1024 + 3, 'a');
  EXPECT_EQ(find_all_matches(as, "AA", false).size(), as.size() / 2);
  const uint64_t last = as.size() / 3 * 3;
  EXPECT_EQ(find_all_matches(as, "aaa", true).back(), (CharRange{last - 3, last}));
}

// Places are tested many at a time on a query's first and last bytes, then
// compared whole: a match at any place, after near misses that pass that
// test, and in a text's last bytes, which are searched one by one.
TEST(Find, AMatchAtAnyPlaceAmongNearMisses) {
  for (const std::string_view query : {"ab", "axb", "local", "a0123456789abcdefghb"}) {
    std::string miss(query);
    if (miss.size() > 2) miss[miss.size() / 2] = '#';
    else miss = ".";
    for (std::size_t place = 0; place < 48; ++place)
      for (const std::size_t tail : {0, 1, 5, 40}) {
        std::string text;
        while (text.size() < place) text += miss;
        text.resize(place);
        text += query;
        text += std::string(tail, '.');
        const std::vector<std::pair<std::size_t, std::size_t>> expected = {{place, place + query.size()}};
        for (const bool match_case : {true, false})
          EXPECT_EQ(find_all_byte_matches(text, query, match_case), expected) << query << " at " << place;
      }
  }
}

}  // namespace
}  // namespace hv::code

// Letter case folding beyond ASCII, alone and as the search command uses it.

#include <gtest/gtest.h>

#include <string>

#include "json/text/writer.h"
#include "play/commands/text_fold.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play {
namespace {

TEST(LowerCase, FoldsEveryScriptWithCase) {
  struct Case {
    std::string_view text, lower;
  };
  const Case cases[] = {
      {"Player", "player"},
      {"ÄÖÜ ÀÉÎ Ñ Ø Þ", "äöü àéî ñ ø þ"},
      {"ĀĂĄ ŁŃ Ÿ", "āăą łń ÿ"},        // Latin Extended-A, every other code point
      {"ΣΟΦΙΑ Ω", "σοφια ω"},             // Greek
      {"ЖУК Ё Ї", "жук ё ї"},             // Cyrillic
      {"ԱԲԳ", "աբգ"},                     // Armenian
      {"ႠႡ", "ⴀⴁ"},                       // Georgian
      {"ẞ Ḁ", "ß ḁ"},                     // Latin Extended Additional
      {"ＡＢＣ", "ａｂｃ"},               // full-width
      {"𐐀𐐁", "𐐨𐐩"},                     // Deseret, outside the first plane
      {"İ", "i\xCC\x87"},                 // two characters
      {"äöü ß 中文 ½", "äöü ß 中文 ½"},   // nothing to fold
      {"a\xFF" "B", "a\xFF" "b"},         // bytes that are not UTF-8 stay
  };
  for (const Case& c : cases) EXPECT_EQ(lower_unicode(c.text), c.lower) << c.text;
}

TEST(LowerCase, PlacesInTheLowerCaseStandInTheTextAsItIs) {
  EXPECT_EQ(chars_before_lowered("aİb", 0), 0u);
  EXPECT_EQ(chars_before_lowered("aİb", 1), 1u);
  EXPECT_EQ(chars_before_lowered("aİb", 2), 1u) << "inside İ's fold is at İ";
  EXPECT_EQ(chars_before_lowered("aİb", 4), 2u);
  EXPECT_EQ(chars_before_lowered("ÄÖ x", 5), 3u);
  EXPECT_EQ(chars_before_lowered("a\xFF" "b", 2), 2u);
  EXPECT_EQ(chars_before_lowered("ab", 99), 2u);
}

using SearchFold = testing::GameCommandTest;

TEST_F(SearchFold, FindsTextInAnyLetterCase) {
  write("docs/words.md", "Ärger im ΟΔΟΣ\nжук and İstanbul\n");
  const json::Value greek = ok("search", R"({"query": "οδοσ"})");
  ASSERT_EQ(greek.find("matches")->size(), 1u);
  EXPECT_EQ(text(*greek.find("matches")->items()[0].find("column")), "10");
  EXPECT_EQ(ok("search", R"({"query": "ärger"})").find("matches")->size(), 1u);
  EXPECT_EQ(ok("search", R"({"query": "ЖУК"})").find("matches")->size(), 1u);
  // The column counts characters of the line as it is, though İ folds to two.
  struct Column {
    std::string_view line, query, column;
  };
  const Column columns[] = {
      {"жук and İstanbul", "stanbul", "10"},
      {"İİİ x", "x", "5"},
      {"İİİ x", "İ", "1"},
      {"aİİb", "i̇b", "3"},
      {"ÄÖÜ end", "END", "5"},
  };
  for (const Column& c : columns) {
    write("docs/col.md", std::string(c.line) + "\n");
    json::Value args = json::Value::object();
    args.set("query", c.query);
    args.set("path", "docs/col.md");
    const json::Value found = ok("search", json::to_text(args));
    ASSERT_EQ(found.find("matches")->size(), 1u) << c.line << " / " << c.query;
    EXPECT_EQ(text(*found.find("matches")->items()[0].find("column")), c.column) << c.line << " / " << c.query;
  }
  write("docs/col.md", "İİİ x\n");
  const json::Value exact = ok("search", R"({"query": "x", "case": true, "path": "docs/col.md"})");
  ASSERT_EQ(exact.find("matches")->size(), 1u);
  EXPECT_EQ(text(*exact.find("matches")->items()[0].find("column")), "5");
  EXPECT_EQ(ok("search", R"({"query": "ärger", "case": true})").find("matches")->size(), 0u);
}

}  // namespace
}  // namespace hv::play

// Letter case folding beyond ASCII, alone and as the search command uses it.

#include <gtest/gtest.h>

#include <string>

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

using SearchFold = testing::GameCommandTest;

TEST_F(SearchFold, FindsTextInAnyLetterCase) {
  write("docs/words.md", "Ärger im ΟΔΟΣ\nжук and İstanbul\n");
  const json::Value greek = ok("search", R"({"query": "οδοσ"})");
  ASSERT_EQ(greek.find("matches")->size(), 1u);
  EXPECT_EQ(text(*greek.find("matches")->items()[0].find("column")), "10");
  EXPECT_EQ(ok("search", R"({"query": "ärger"})").find("matches")->size(), 1u);
  EXPECT_EQ(ok("search", R"({"query": "ЖУК"})").find("matches")->size(), 1u);
  // The column counts characters of the folded line: İ folds to two.
  const json::Value dotted = ok("search", R"({"query": "stanbul"})");
  EXPECT_EQ(text(*dotted.find("matches")->items()[0].find("column")), "11");
  EXPECT_EQ(ok("search", R"({"query": "ärger", "case": true})").find("matches")->size(), 0u);
}

}  // namespace
}  // namespace hv::play

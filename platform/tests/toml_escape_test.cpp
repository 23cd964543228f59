// TOML basic strings: every value written reads back as itself, and a
// value can never add a line or a key to the file it is written into.

#include <gtest/gtest.h>

#include "platform/text/toml_escape.h"

namespace hv {
namespace {

TEST(TomlEscape, EscapesWhatWouldBreakTheLine) {
  struct Case {
    std::string text, escaped, dropped;
  } cases[] = {
      {"My World", "My World", "My World"},
      {"say \"hi\"", R"(say \"hi\")", "say hi"},
      {R"(C:\Games)", R"(C:\\Games)", R"(C:\\Games)"},
      {"two\nlines\r\n", R"(two\nlines\r\n)", R"(two\nlines\r\n)"},
      {"tab\tbell\x07"
       "del\x7f",
       R"(tab\tbell\u0007del\u007F)", R"(tab\tbell\u0007del\u007F)"},
      {"\b\f", R"(\b\f)", R"(\b\f)"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"bad\xff", "bad\xef\xbf\xbd", "bad\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toml_escape(c.text), c.escaped) << c.text;
    EXPECT_EQ(toml_escape(c.text, TomlQuotes::Drop), c.dropped) << c.text;
    EXPECT_EQ(toml_escape(c.text).find('\n'), std::string::npos);
  }
}

TEST(TomlEscape, ReadsBackWhatItWrote) {
  for (std::string text : {"plain", "a \"quoted\" \\ path\\", "line\nbreak\r\n\ttab", "\x01\x1f\x7f", "\\n", "\\\"",
                           "emoji \xf0\x9f\x98\x80"}) {
    EXPECT_EQ(toml_unescape(toml_escape(text)), text) << text;
  }
}

TEST(TomlEscape, UnknownEscapesStayAsWritten) {
  struct Case {
    std::string body, text;
  } cases[] = {
      {R"(\x41)", R"(\x41)"},     {R"(\u00e9)", "\xc3\xa9"}, {R"(\U0001F600)", "\xf0\x9f\x98\x80"},
      {R"(\uD800)", R"(\uD800)"}, {R"(\u12)", R"(\u12)"},    {"end\\", "end\\"},
      {R"(\\n)", R"(\n)"},        {R"(a\"b)", "a\"b"},
  };
  for (const Case& c : cases) EXPECT_EQ(toml_unescape(c.body), c.text) << c.body;
}

}  // namespace
}  // namespace hv

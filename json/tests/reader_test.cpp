// The text reader: values, number kinds, escapes and the syntax messages with
// their positions.

#include <gtest/gtest.h>

#include <string>

#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::json {
namespace {

std::string error_of(std::string_view text) {
  auto r = parse(text);
  return r ? std::string("<ok>") : r.error().message;
}

struct SyntaxCase {
  const char* text;
  const char* message;
};

class SyntaxErrors : public testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, GiveTheMessageAndPlace) {
  EXPECT_EQ(error_of(GetParam().text), GetParam().message) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Reader, SyntaxErrors,
    testing::Values(
        SyntaxCase{"{\"name\": 1", "EOF while parsing an object at line 1 column 10"},
        SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"   ", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"[1, 2", "EOF while parsing a list at line 1 column 5"},
        SyntaxCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        SyntaxCase{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        SyntaxCase{"{1: 2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"[1, 2,]", "trailing comma at line 1 column 7"},
        SyntaxCase{"{\"a\": 1,}", "trailing comma at line 1 column 9"},
        SyntaxCase{"[1] x", "trailing characters at line 1 column 5"},
        SyntaxCase{"{}\n\n  {}", "trailing characters at line 3 column 3"},
        SyntaxCase{"tru", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"nul1", "expected ident at line 1 column 4"},
        SyntaxCase{"[+1]", "expected value at line 1 column 2"},
        SyntaxCase{"[.5]", "expected value at line 1 column 2"},
        SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"-x", "invalid number at line 1 column 2"},
        SyntaxCase{"1.", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1.e5", "invalid number at line 1 column 3"},
        SyntaxCase{"1e", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"[1e+]", "invalid number at line 1 column 5"},
        SyntaxCase{"1e400", "number out of range at line 1 column 5"},
        SyntaxCase{"-1.5e309", "number out of range at line 1 column 8"},
        SyntaxCase{"0.0001e313", "number out of range at line 1 column 10"},

        SyntaxCase{"\"a\\qb\"", "invalid escape at line 1 column 4"},
        SyntaxCase{"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        SyntaxCase{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        SyntaxCase{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        SyntaxCase{"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        SyntaxCase{"{\n  \"a\": [1,\n  }", "expected value at line 3 column 3"}));

// Where the reader says a string with bytes that are not UTF-8 fails, and
// where a number with a growing exponent does.
TEST(Reader, PlacesOfUtf8AndExponentFaults) {
  struct Case {
    std::string text;
    const char* message;
    std::size_t line, column;
  };
  const char* const utf8 = "invalid unicode code point";
  const char* const range = "number out of range";
  const Case cases[] = {
      // Just after the closing quote, wherever the bad byte is.
      {"\"\xff\"", utf8, 1, 3},
      {"\"\xc3\"", utf8, 1, 3},
      {"\"a\xff" "bcd\"", utf8, 1, 7},
      {"[\"ok\", \"\xe2\x82\", 1]", utf8, 1, 11},                // a cut three-byte character
      {"\"\xc0\xaf\"", utf8, 1, 4},                               // an overlong form
      {"\"\xed\xa0\x80\"", utf8, 1, 5},                           // a surrogate written as UTF-8
      {"\"\\n\xff\\u00e9\"", utf8, 1, 11},                       // with escapes around it
      {"{\"k\xff\": 1}", utf8, 1, 5},                             // in a key
      {"[\n  \"ab\xff\"\n]", utf8, 2, 7},
      {"\"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\"", utf8, 1, 11},   // past the eight-byte scan
      // Faults the scan meets before the closing quote come first.
      {"\"\xff", "EOF while parsing a string", 1, 2},
      {"\"\xff" "abc", "EOF while parsing a string", 1, 5},
      {"\"\xff\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\xff\\q\"", "invalid escape", 1, 4},
      {"\"\xff\\ud800x\"", "unexpected end of hex escape", 1, 9},
      // At the exponent digit that passes 2147483647, not the number's end.
      {"1e99999999999", range, 1, 12},
      {"[1e99999999999999999999]", range, 1, 13},
      {"-2.5e+99999999999", range, 1, 16},
      {"0.0001E99999999999", range, 1, 17},
      {"123456789012345678901234567890e99999999999", range, 1, 41},
      {"1e2147483648", range, 1, 12},
      {"{\n\"a\": 1e99999999999}", range, 2, 17},
      // An exponent inside the range is judged by the value, at the end.
      {"1e2147483647", range, 1, 12},
      {"1e0000000000000000000400", range, 1, 24},
  };
  for (const Case& c : cases) {
    Failure failure;
    TextReader reader(c.text, failure);
    Value out;
    ASSERT_FALSE(reader.parse_value(out) && reader.finish()) << c.text;
    EXPECT_EQ(failure.message, c.message) << c.text;
    EXPECT_EQ(line_column(c.text, failure.pos), std::make_pair(c.line, c.column)) << c.text;
  }
  // No fault where the value is zero or shrinks.
  for (const char* text : {"0e99999999999", "-0.000e99999999999", "1e-99999999999", "1e0000000000000000000005"}) {
    auto v = parse(text);
    ASSERT_TRUE(v) << text << ": " << v.error().message;
  }
  EXPECT_EQ(to_text(*parse("1e0000000000000000000005")), "100000.0");
}

TEST(Reader, NumbersKeepTheirKindAndValue) {
  struct Case {
    const char* text;
    Kind kind;
    const char* written;
  };
  const Case cases[] = {
      {"0", Kind::PosInt, "0"},
      {"18446744073709551615", Kind::PosInt, "18446744073709551615"},
      {"18446744073709551616", Kind::Float, "1.8446744073709552e19"},
      {"-1", Kind::NegInt, "-1"},
      {"-9223372036854775808", Kind::NegInt, "-9223372036854775808"},
      {"-9223372036854775809", Kind::Float, "-9.223372036854776e18"},
      {"-0", Kind::Float, "-0.0"},
      {"1.0", Kind::Float, "1.0"},
      {"1e3", Kind::Float, "1000.0"},
      {"2.5E-3", Kind::Float, "0.0025"},
      {"1e39", Kind::Float, "1e39"},
      {"1e-400", Kind::Float, "0.0"},
      {"-1e-400", Kind::Float, "-0.0"},
      {"1.5e-400", Kind::Float, "0.0"},
      {"123456e-330", Kind::Float, "0.0"},
      {"0.000001e-320", Kind::Float, "0.0"},
      {"1e-99999999999999999999", Kind::Float, "0.0"},
      {"5e-324", Kind::Float, "5e-324"},
      {"0.1", Kind::Float, "0.1"},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
    EXPECT_EQ(to_text(*v), c.written) << c.text;
  }
  EXPECT_EQ(parse("4294967296")->number().u, 4294967296u);
  EXPECT_EQ(parse("-7")->number().i, -7);
}

TEST(Reader, StringEscapesAndUnicode) {
  auto v = parse(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u0000x", "\ud83d\ude00", "ü€😀"])");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ((*v)[0].as_string(), "a\"b\\c/d\b\f\n\r\t");
  EXPECT_EQ((*v)[1].as_string(), std::string("\xC3\xA9\0x", 4));
  EXPECT_EQ((*v)[2].as_string(), "\xF0\x9F\x98\x80");
  EXPECT_EQ((*v)[3].as_string(), "ü€😀");
}

std::string nested(int depth, const char* inner = "") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(Reader, NestingStopsAtTheHundredTwentyEighthLevel) {
  EXPECT_TRUE(parse(nested(127)));
  EXPECT_EQ(error_of(nested(128)), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  EXPECT_TRUE(parse(objects + "1" + std::string(127, '}')));
  EXPECT_EQ(error_of(objects + "{\"a\":1}" + std::string(127, '}')),
            "recursion limit exceeded at line 1 column 636");
  // Deep input far past the limit fails at the limit, without exhausting the stack.
  EXPECT_EQ(error_of(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(Reader, ObjectsHoldEachKeyOnceSortedByBytes) {
  auto v = parse(R"({"b": 1, "a": 2, "b": 3, "ab": 4, "B": 5})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_text(*v), R"({"B":5,"a":2,"ab":4,"b":3})");
  EXPECT_EQ(v->find("b")->number().u, 3u);
}

TEST(Reader, PositionsCountBytesOfTheLine) {
  using Place = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(line_column("ab\ncd", 0), Place(1, 0));
  EXPECT_EQ(line_column("ab\ncd", 3), Place(2, 0));
  EXPECT_EQ(line_column("ab\ncd", 5), Place(2, 2));
  EXPECT_EQ(error_of("[\n1,\r\n]"), "trailing comma at line 3 column 1");
}

}  // namespace
}  // namespace hv::json

// Number forms, string escapes, the pretty form and writing records.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/read/read.h"
#include "json/text/numbers.h"
#include "json/text/json_quote.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "fixtures.h"

namespace hv::json {
namespace {

// Digits are the fewest that give the same double back. The float entries are widened first, hence
// 0.6000000238418579 for 0.6f. Exponents begin at 1e16 on the large side and at 1e-6 on the small
// side. Whole numbers keep `.0`, without which they would read back as integers, a different kind.
TEST(Numbers, JsonFormIsShortestRoundTrip) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.6f, "0.6000000238418579"},
      {0.55f, "0.550000011920929"},
      {0.8f, "0.800000011920929"},
      {0.4f, "0.4000000059604645"},
      {1.25f, "1.25"},
      {3.2f, "3.200000047683716"},
      {28.648f, "28.648000717163086"},
      {60.0f, "60.0"},
      {540.0, "540.0"},
      {2048.0, "2048.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1e20, "1e20"},
      {1.5e20, "1.5e20"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {123456.789, "123456.789"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_json_number(c.value), c.text) << c.text;
    // Infinity and NaN are written as null, which has no number to compare.
    if (std::isfinite(c.value)) {
      // -0.0 equals 0.0 in this comparison, so the check of the text above is what guards the
      // sign.
      EXPECT_EQ(parse(c.text)->number().f, c.value) << c.text;
    }
  }
}

// The plain form drops `.0` and uses no exponent, even for 1e20 and 1e-7; the debug form keeps
// `.0` and does use exponents. Both spell out infinity, which the JSON form can't.
TEST(Numbers, PlainAndDebugForms) {
  EXPECT_EQ(format_plain(2.0), "2");
  EXPECT_EQ(format_plain(64.0), "64");
  EXPECT_EQ(format_plain(2.5), "2.5");
  EXPECT_EQ(format_plain(-0.25), "-0.25");
  EXPECT_EQ(format_plain(1e20), "100000000000000000000");
  EXPECT_EQ(format_plain(1e-7), "0.0000001");
  EXPECT_EQ(format_plain(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(format_plain(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(format_plain(std::nan("")), "NaN");
  // A float gets the shortest digits that identify it as a float. Widened to double first, 0.1f
  // would need 0.10000000149011612.
  EXPECT_EQ(format_plain(0.1f), "0.1");
  EXPECT_EQ(format_plain(0.6f), "0.6");
  EXPECT_EQ(format_plain(1.5f), "1.5");
  EXPECT_EQ(format_debug(1.0f), "1.0");
  EXPECT_EQ(format_debug(0.0f), "0.0");
  EXPECT_EQ(format_debug(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(format_debug(0.5f), "0.5");
  EXPECT_EQ(format_debug(1e20f), "1e20");
  EXPECT_EQ(format_debug(1.5e-7f), "1.5e-7");
}

TEST(Writer, StringEscapes) {
  EXPECT_EQ(json_quote("a\"b\\c\b\f\n\r\t"), R"("a\"b\\c\b\f\n\r\t")");
  EXPECT_EQ(json_quote(std::string("\x01\x1f\x00", 3)), R"("\u0001\u001f\u0000")");
  // Slash, the delete character and text beyond ASCII need no escape and pass through unchanged.
  EXPECT_EQ(json_quote("/\x7f é 😀"), "\"/\x7f é 😀\"");
  EXPECT_EQ(to_text(Value("\x1f")), R"("\u001f")");
}

TEST(Writer, ALiteralInPartsTakesItsLineEndsAndLeadingTabsFromItsForm) {
  // A document's text as a language server gets it: lines end as the file's
  // do, and each line's leading spaces become tabs again; what follows them
  // is escaped as in any literal.
  struct Case {
    std::string text;
    // line_end holds text that is already escaped and is copied as it stands: "\\r\\n" in C++ is
    // the four characters of the two escapes. A default form changes neither line ends nor spaces.
    JsonLineForm form;
    std::string escaped;
  };
  // With 4 spaces per tab, six leading spaces become one tab and two spaces, and two stay as they
  // are. A tab or an invalid byte ends the leading run, so spaces after it are kept. Just the
  // newline is replaced by line_end: a text that already has a carriage return gets a second one,
  // as the last case shows.
  const Case cases[] = {
      {"", {}, ""},
      {"a\nb\n", {}, "a\\nb\\n"},
      {"a\nb", {.line_end = "\\r\\n"}, "a\\r\\nb"},
      {"\n\n", {.line_end = "\\r\\n"}, "\\r\\n\\r\\n"},
      {"    x\n      y\n  z\n", {.spaces_per_tab = 4}, "\\tx\\n\\t  y\\n  z\\n"},
      {"        \n", {.spaces_per_tab = 4}, "\\t\\t\\n"},
      {"    a    b", {.spaces_per_tab = 4}, "\\ta    b"},
      {"    \"q\"\n    \\", {.spaces_per_tab = 4}, "\\t\\\"q\\\"\\n\\t\\\\"},
      {"  \tx", {.spaces_per_tab = 4}, "  \\tx"},
      {"\xFF    a\n    \xFF", {.spaces_per_tab = 4}, "\xEF\xBF\xBD    a\\n\\t\xEF\xBF\xBD"},
      {"    caf\xC3\xA9 \xF0\x9F\x98\x80\n", {.line_end = "\\r\\n", .spaces_per_tab = 4}, "\\tcaf\xC3\xA9 \xF0\x9F\x98\x80\\r\\n"},
      {"\r\n", {.line_end = "\\r\\n"}, "\\r\\r\\n"},
  };
  for (const Case& c : cases) {
    // The function appends without quotes, so a caller can build a literal in parts; what is
    // already in the string must survive.
    std::string out = "{\"text\":\"";
    append_json_escaped(out, c.text, c.form);
    EXPECT_EQ(out, "{\"text\":\"" + c.escaped) << c.text;
  }
  // Room made as it is needed: every byte six times over, after what was there.
  std::string out = "prefix";
  out.shrink_to_fit();
  // The 5000 control bytes grow to 30000 characters, the newline to 4, and the 3000 spaces shrink
  // to 750 tabs of 2 characters each. Growth and shrinking in one call test the room that is
  // reserved.
  append_json_escaped(out, std::string(5000, '\x01') + "\n" + std::string(3000, ' '), {.line_end = "\\r\\n", .spaces_per_tab = 4});
  std::string want = "prefix";
  for (int i = 0; i < 5000; ++i) want += "\\u0001";
  want += "\\r\\n";
  for (int i = 0; i < 750; ++i) want += "\\t";
  EXPECT_EQ(out, want);
}

TEST(Writer, EscapesAreFoundAtEveryPlaceOfALongRun) {
  // Plain runs are skipped eight bytes at a time: a byte that needs care
  // must be seen in every lane, and a run's tail after the last eight.
  struct Case {
    std::string byte, escaped;
  };
  // The last three entries, and é, must come out unchanged, which guards against a test that flags
  // too much: a space is just above the control range and 0x7f just below the bytes with the high
  // bit. The zero byte is built by count, since a literal would be empty.
  const Case cases[] = {{"\"", "\\\""},     {"\\", "\\\\"},   {std::string(1, '\0'), "\\u0000"},
                        {"\x1f", "\\u001f"}, {"\n", "\\n"},     {"\xFF", "\xEF\xBF\xBD"},
                        {"\xC3\xA9", "\xC3\xA9"}, {"\x7f", "\x7f"}, {" ", " "}};
  for (const Case& c : cases)
    for (std::size_t at = 0; at < 20; ++at) {
      // The 19 filler bytes are split around the tested one, so it moves through two full groups
      // of eight and the tail of four.
      const std::string before(at, 'a'), after(19 - at, 'z');
      EXPECT_EQ(json_quote(before + c.byte + after), "\"" + before + c.escaped + after + "\"") << at << " " << c.escaped;
    }
}

// A string holding bytes that are not UTF-8 (a path, a script's bytes) is
// written as text the reader takes back, not as a document it refuses.
TEST(Writer, BytesThatAreNotUtf8StillReadBack) {
  // The literal is split because `b` is a hex digit and would otherwise be taken into the escape.
  // The three bytes EF BF BD are U+FFFD, the replacement character.
  EXPECT_EQ(json_quote("a\xFF" "b"), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(json_quote("\xC3"), "\"\xEF\xBF\xBD\"");
  // ED A0 80 would encode a surrogate, which UTF-8 forbids. Each of its three bytes is replaced on
  // its own, and the valid é after them is kept.
  EXPECT_EQ(json_quote("\xED\xA0\x80\xC3\xA9"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9\"");
  Value doc = Value::object();
  // Keys need the same repair as strings, or the document could not be parsed again. The valid
  // emoji shows that good text next to a bad byte is untouched.
  doc["name\xFE"] = "caf\xE9 \xF0\x9F\x98\x80";
  auto back = parse(to_text(doc, Style::Pretty));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(to_text(*back), "{\"name\xEF\xBF\xBD\":\"caf\xEF\xBF\xBD \xF0\x9F\x98\x80\"}");
}

// Members are added out of order and come out sorted. Empty containers stay on one line at each
// depth.
TEST(Writer, PrettyForm) {
  Value doc = Value::object();
  // The dot is part of a single key and doesn't make a nested object.
  doc["volume.music"] = 0.4f;
  doc["bindings"] = Value::object();
  doc["window"] = Value::array({1280, 720});
  doc["list"] = Value::array();
  // Neither `nested` nor its `b` exists yet; indexing creates them on the way.
  doc["nested"]["b"] = Value::array({Value::object(), Value::array({true, nullptr})});
  doc["name"] = "x";
  const char* expected =
      "{\n"
      "  \"bindings\": {},\n"
      "  \"list\": [],\n"
      "  \"name\": \"x\",\n"
      "  \"nested\": {\n"
      "    \"b\": [\n"
      "      {},\n"
      "      [\n"
      "        true,\n"
      "        null\n"
      "      ]\n"
      "    ]\n"
      "  },\n"
      "  \"volume.music\": 0.4000000059604645,\n"
      "  \"window\": [\n"
      "    1280,\n"
      "    720\n"
      "  ]\n"
      "}";
  EXPECT_EQ(to_text(doc, Style::Pretty), expected);
  EXPECT_EQ(to_text(doc),
            R"({"bindings":{},"list":[],"name":"x","nested":{"b":[{},[true,null]]},"volume.music":0.4000000059604645,"window":[1280,720]})");
  EXPECT_EQ(to_text(Value::array(), Style::Pretty), "[]");
  EXPECT_EQ(to_text(Value(-3), Style::Pretty), "-3");

  // Written member by member at their depth, the document reads the same.
  std::string pieces = "{";
  bool first = true;
  for (const Member& m : doc.members()) {
    pieces += first ? "\n  " : ",\n  ";
    first = false;
    append_json_string(pieces, m.name());
    pieces += ": ";
    // The depth tells how far the inner lines are indented; the first line gets no indent, because
    // the key before it has already placed it. With 0 the nested lines would come out two spaces
    // too far left.
    append_text(pieces, m.value, Style::Pretty, 1);
  }
  pieces += "\n}";
  EXPECT_EQ(pieces, expected);
  // At depth 2 the elements stand at 2 * (2 + 1) = 6 spaces and the closing bracket at 4. Empty
  // arrays, strings and the compact style show no effect of the depth.
  struct Case {
    Value value;
    Style style;
    int depth;
    const char* text;
  } cases[] = {
      {Value::array({1, 2}), Style::Pretty, 2, "[\n      1,\n      2\n    ]"},
      {Value::array(), Style::Pretty, 3, "[]"},
      {Value("a\nb"), Style::Pretty, 2, "\"a\\nb\""},
      {Value::array({1, 2}), Style::Compact, 2, "[1,2]"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    append_text(out, c.value, c.style, c.depth);
    EXPECT_EQ(out, std::string("x") + c.text) << c.text;
  }
}

TEST(Writer, RecordsWriteKeysInByteOrderAndFloatsWidened) {
  // Untouched members are written with their initial values, so a changed default in Field changes
  // this text.
  fixture::Field field;
  field.roughness = 0.55f;
  // Members not given are written as null where the record asks for it.
  EXPECT_EQ(to_text(field),
            R"({"cells":4097,"heightmap":null,"pool":null,"rivers":null,"roughness":0.550000011920929,"seed":1,)"
            R"("size":2048.0,"tiles":[]})");
  fixture::Crate crate;
  crate.name = "barrel";
  crate.mass = 0.6f;
  crate.size = 1.0f;
  // JSON has no infinity, so the element is written as null. Such a position can't be read back:
  // the reader refuses null where it expects an f32.
  crate.position = fixture::Vec3{1, std::numeric_limits<float>::infinity(), -0.5f};
  crate.vars = std::map<std::string, Value>{{"b", Value(1)}, {"a", Value::array({"x"})}};
  crate.lamp = fixture::Lamp{true};
  // Otherwise they are left out.
  EXPECT_EQ(to_text(crate),
            R"({"lamp":true,"mass":0.6000000238418579,"name":"barrel","position":[1.0,null,-0.5],)"
            R"("size":1.0,"vars":{"a":["x"],"b":1}})");
}

// In byte order `parts` would come before `scale`; here the order of the declaration is kept.
TEST(Writer, DeclarationOrderWhenARecordAsksForIt) {
  fixture::Plan plan{"tree", 2, {"trunk", "crown"}};
  EXPECT_EQ(to_text(plan, Style::Pretty),
            "{\n  \"name\": \"tree\",\n  \"scale\": 2.0,\n  \"parts\": [\n    \"trunk\",\n    \"crown\"\n  ]\n}");
}

TEST(Writer, ChoicesWriteTheirForm) {
  auto landmarks = fixture::landmark_form();
  // The tag `kind` isn't a member of Flat but is added by the form, and it is sorted among the
  // members, between `at` and `radius`. The unset last member is left out.
  fixture::Landmark flat = fixture::landmark::Flat{{120, 260}, 70, std::nullopt};
  EXPECT_EQ(to_text(flat, Style::Compact, landmarks), R"({"at":[120.0,260.0],"kind":"flat","radius":70.0})");
  EXPECT_EQ(to_text(fixture::Channel::Voice), R"("voice")");
  // Pool writes an unset shade as null, where Flat above drops its unset member; the choice
  // belongs to each record's form.
  fixture::Pool pool{6, std::nullopt};
  EXPECT_EQ(to_text(pool), R"({"level":6.0,"shade":null})");
  pool.shade = fixture::Shade{std::string("#5a7a3a")};
  EXPECT_EQ(to_text(pool), R"({"level":6.0,"shade":"#5a7a3a"})");
}

// Read, write, read again: the same record and the same text.
template <class T>
void expect_round_trip(std::string_view text, Form<T> form = form_of<T>()) {
  // The ASSERT macros return from this helper alone, so after a failed example the test goes on
  // with the next one.
  auto first = read_text<T>(text, form);
  ASSERT_TRUE(first) << text << ": " << first.error().message;
  std::string written = to_text(*first, Style::Pretty, form);
  auto second = read_text<T>(written, form);
  ASSERT_TRUE(second) << written << ": " << second.error().message;
  EXPECT_TRUE(*first == *second) << text;
  // Equal records are not enough: the second text must match the first, so writing a file again
  // without changes leaves it the same.
  EXPECT_EQ(to_text(*second, Style::Pretty, form), written) << text;
  // The second route goes through a parsed Value instead of straight from text. Both readers must
  // agree on the record.
  auto from_value = read<T>(*parse(written), form);
  ASSERT_TRUE(from_value) << from_value.error().message;
  EXPECT_TRUE(*from_value == *first) << text;
}

// The examples mix short and full forms, since a choice must come back as the same variant and not
// merely as an equivalent one. The empty Field is written with nulls for its unset members, and
// these must read back as unset. The `ridge` text is positional, with the kind as its first
// element.
TEST(RoundTrip, WorkedExamples) {
  expect_round_trip<fixture::Crate>(
      R"({"name": "barrel", "mesh": "cube", "position": [1.23456, 2, 3], "size": [1, 2, 1], "shade": [1, 0.8, 0],
          "mass": 0.55, "tag": 4294967295, "lamp": {"kind": "spot", "power": 40, "shade": "#ffcc00"},
          "vars": {"hp": 10, "tags": ["a", {"b": null}], "f": 1.5}, "stats": {"hp": 40},
          "buffs": [["poison", 6, 1], {"name": "burn"}], "walker": {"aim": {"who": "player"}},
          "role": {"def": "guard", "patrol": 3}, "mount": {"to": "hand", "offset": [0, 0.1, 0]},
          "extra": {"emitters": ["smoke"]}})");
  expect_round_trip<fixture::Crate>(R"({"role": "walk", "walker": {"aim": [1, 2, 3]}, "size": 2, "lamp": false})");
  expect_round_trip<fixture::Field>(R"({"size": 10, "rivers": {}, "pool": {"level": 6}, "tiles": ["a.png"]})");
  expect_round_trip<fixture::Field>("[]");
  expect_round_trip<fixture::Landmark>(R"({ "kind": "flat", "at": [120, 260], "radius": 70 })", fixture::landmark_form());
  expect_round_trip<fixture::Landmark>(R"(["ridge", [[0, 0], [100, 0.3]], 50, 40, 0.6])", fixture::landmark_form());
  expect_round_trip<fixture::Breeze>("[90, 5]");
}

// The texts are already in the writer's own form, with sorted keys and shortest digits, so the
// output can be compared byte for byte. They include the largest u64 and the smallest i64, which
// must not pass through a double, and `1.0` and `-0.0`, which must not turn into integers.
TEST(RoundTrip, ValuesKeepTheirText) {
  const char* texts[] = {
      R"({"a":[1,-2,3.5,1e20,"\u001f\"x",true,false,null,{}],"b":{"c":[]},"é":18446744073709551615})",
      R"([0.6000000238418579,-0.0,1.0,-9223372036854775808])",
  };
  for (const char* text : texts) {
    auto v = parse(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(to_text(*v), text);
    auto again = parse(to_text(*v, Style::Pretty));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *v);
  }
}

}  // namespace
}  // namespace hv::json

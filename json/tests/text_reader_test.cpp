// Records read straight from text: written order, duplicate keys refused,
// "trailing characters" for long arrays, and every message with its place.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures.h"
#include "json/read/read.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::json {
namespace {

using fixture::Crate;
using fixture::Level;

template <class T>
std::string text_error(std::string_view text, Form<T> form = form_of<T>()) {
  auto r = read_text<T>(text, form);
  return r ? std::string("<ok>") : r.error().message;
}

template <class T>
T text_ok(std::string_view text, Form<T> form = form_of<T>()) {
  auto r = read_text<T>(text, form);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
  return r ? *r : T{};
}

using fixture::Case;

class CrateTextErrors : public testing::TestWithParam<Case> {};

TEST_P(CrateTextErrors, EndWithTheirPlace) {
  EXPECT_EQ(text_error<Crate>(GetParam().text), GetParam().message) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    TextReader, CrateTextErrors,
    testing::Values(
        Case{R"({ "name": "a", "name": "b" })", "duplicate field `name` at line 1 column 21"},
        Case{"{\n  \"name\": \"a\",\n  \"name\" : \"b\"\n}", "duplicate field `name` at line 3 column 9"},
        Case{R"({"position": [1, 2]})", "invalid length 2, expected an array of length 3 at line 1 column 19"},
        Case{R"({"position": [1, 2, 3, 4]})", "trailing characters at line 1 column 24"},
        Case{R"({"position": [1, 2, 3,]})", "trailing comma at line 1 column 23"},
        Case{R"({"mass": "heavy"})", R"(invalid type: string "heavy", expected f32 at line 1 column 16)"},
        Case{R"({"mass": [1]})", "invalid type: sequence, expected f32 at line 1 column 9"},
        Case{R"({"mass": null})", "<ok>"},
        Case{R"({"tag": 1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 11"},
        Case{R"({"tag": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 10"},
        Case{R"({"tag": "pickup"})", R"(invalid type: string "pickup", expected u32 at line 1 column 16)"},
        Case{R"({"size": "big"})", "data did not match any variant of untagged enum Size at line 1 column 14"},
        Case{R"({"shade": [1, 0.8]})", "data did not match any variant of untagged enum Shade at line 1 column 18"},
        Case{R"({"role": 5})", "data did not match any variant of untagged enum Role at line 1 column 10"},
        Case{R"({"walker": {"aim": "player"}})",
             "data did not match any variant of untagged enum Aim at line 1 column 27"},
        Case{R"({"buffs": [{"left": 3}]})", "missing field `name` at line 1 column 22"},
        Case{R"({"buffs": [[]]})", "invalid length 0, expected struct Buff with 3 elements at line 1 column 13"},
        Case{R"({"mount": {"bone": "head"}})", "missing field `to` at line 1 column 26"},
        Case{R"({"lamp": 5})", "lamp must be an object of lamp settings, true or false, not 5 at line 1 column 10"},
        Case{R"({"walker": {"speed": 1, "speed": 2}})", "duplicate field `speed` at line 1 column 31"},
        Case{R"({"Name": "a"})",
             std::string("unknown field `Name`, expected one of ") + fixture::kCrateKeys + " at line 1 column 7"},
        Case{R"({"name": "a",})", "trailing comma at line 1 column 14"},
        Case{R"({"name": "a"} x)", "trailing characters at line 1 column 15"},
        Case{R"({"name": )", "EOF while parsing a value at line 1 column 9"},
        Case{R"("lamp")", R"(invalid type: string "lamp", expected struct Crate at line 1 column 6)"},
        Case{R"(7)", "invalid type: integer `7`, expected struct Crate at line 1 column 1"},
        // The place is found after a nested value was passed over whole.
        Case{R"({"vars": {"a": [[[[]]]]}, "zz": 1})",
             std::string("unknown field `zz`, expected one of ") + fixture::kCrateKeys + " at line 1 column 30"}));

TEST(TextReader, WrittenOrderDecidesWhichFaultIsReported) {
  // A value reader would report `aa` first (key order); the text reader meets `zz` first.
  EXPECT_EQ(text_error<Crate>(R"({"zz": 1, "aa": 2})").substr(0, 20), "unknown field `zz`, ");
  // A fault before a syntax error is reported; the syntax error is never reached.
  EXPECT_EQ(text_error<Crate>(R"({"mass": true, "name": [})"),
            "invalid type: boolean `true`, expected f32 at line 1 column 13");
}

TEST(TextReader, EntriesAcceptedFromText) {
  Crate d = text_ok<Crate>(R"({ "mesh": null, "position": null, "vars": { "hp": 10, "hp": 20 } })");
  EXPECT_FALSE(d.mesh);
  EXPECT_EQ(d.vars->at("hp"), Value(20));  // inside a value the last key wins
  d = text_ok<Crate>(R"(["barrel", "cube", [1, 2, 3]])");
  EXPECT_EQ(*d.name, "barrel");
  EXPECT_EQ(*d.position, (fixture::Vec3{1, 2, 3}));
  d = text_ok<Crate>(R"({"walker": [5], "buffs": [["poison", 6, 1], { "name": "burn" }], "mass": 1})");
  EXPECT_EQ(d.walker->speed, 5.0f);
  EXPECT_EQ(d.walker->accel, 12.0f);
  EXPECT_EQ(d.buffs->size(), 2u);
  EXPECT_EQ(*d.mass, 1.0f);
  d = text_ok<Crate>(R"({"walker": { "aim": { "who": "player", "gap": 2 } }, "shade": [1, 0.8, 0]})");
  EXPECT_EQ(std::get<fixture::Follow>(*d.walker->aim).gap, 2.0f);
  EXPECT_EQ(std::get<fixture::Vec3>(*d.shade), (fixture::Vec3{1, 0.8f, 0}));
}

TEST(TextReader, PositionalEntryTooLong) {
  std::string text = "[";
  for (std::size_t i = 0; i <= fixture::kCrateFields; ++i) text += (i ? ", null" : "null");
  text += "]";
  // At the element after the last member.
  EXPECT_EQ(text_error<Crate>(text), "trailing characters at line 1 column 98");
}

TEST(TextReader, DocumentLevelRules) {
  EXPECT_EQ(text_error<Level>(R"({"crates": null})"), "invalid type: null, expected a sequence at line 1 column 15");
  EXPECT_EQ(text_error<Level>(R"({"breeze": {}, "fog": 1})"),
            "unknown field `fog`, expected one of `breeze`, `field`, `crates` at line 1 column 20");
  EXPECT_EQ(text_error<Level>(R"({"breeze": {}, "breeze": {}})"), "duplicate field `breeze` at line 1 column 23");
  EXPECT_EQ(text_error<Level>(R"({"breeze": {"dir": 1}})"),
            "unknown field `dir`, expected `direction` or `speed` at line 1 column 17");
  Level s = text_ok<Level>(R"([null, {"seed": 3}])");
  EXPECT_FALSE(s.breeze);
  EXPECT_EQ(s.field->seed, 3u);
  EXPECT_TRUE(text_ok<Level>("{}").crates.empty());
}

// One object member by member, as the readers outside the record forms
// take it: each key before its colon, then its value, the faults of the
// syntax in their places, and a refusal from either side where it was made.
TEST(TextReader, ObjectsMemberByMember) {
  struct Case {
    std::string text, read, message;
  } cases[] = {
      {R"({"a": 1, "b\u0063": [2], "x": {}})", "a=1 bc=[2] x={}", ""},
      {"{ }", "", ""},
      {R"({"a": 1,})", "a=1", "trailing comma at line 1 column 9"},
      {R"({"a" 1})", "", "expected `:` at line 1 column 6"},
      {R"({"a": 1 "b": 2})", "a=1", "expected `,` or `}` at line 1 column 9"},
      {R"({1: 2})", "", "key must be a string at line 1 column 2"},
      {R"({"a": 1)", "a=1", "EOF while parsing an object at line 1 column 7"},
      {R"({"no" : 1})", "", "no key at line 1 column 5"},
      {R"({"a": "no value"})", "", "no value at line 1 column 6"},
      // Not an object: nothing is stepped over unread, nothing read past the end.
      {"", "", "EOF while parsing a value at line 1 column 0"},
      {"  ", "", "EOF while parsing a value at line 1 column 2"},
      {R"(["a": 1})", "", "expected `{` at line 1 column 1"},
      {R"( x"a": 1})", "", "expected `{` at line 1 column 2"},
  };
  for (const Case& c : cases) {
    Failure failure;
    TextReader in(c.text, failure);
    std::string read, at_key;
    auto on_key = [&](std::string_view key) {
      at_key = std::string(key);
      return key != "no" || in.fail_here("no key");
    };
    auto on_value = [&](std::string_view key) {
      EXPECT_EQ(key, at_key) << c.text;
      if (in.peek() == '"') return in.fail_here("no value");
      Value v;
      if (!in.parse_value(v)) return false;
      read += (read.empty() ? "" : " ") + std::string(key) + "=" + to_text(v);
      return true;
    };
    const bool ok = in.read_object(on_key, on_value) && in.finish();
    EXPECT_EQ(read, c.read) << c.text;
    EXPECT_EQ(ok ? std::string() : describe(c.text, failure), c.message) << c.text;
  }
}

TEST(TextReader, NestingBudgetIsShared) {
  // The document, the crates list, the crate and the vars object use 4 levels.
  std::string deep = R"({"crates": [{"vars": {"a": )" + std::string(123, '[') + std::string(123, ']') + "}}]}";
  EXPECT_TRUE(read_text<Level>(deep));
  std::string deeper = R"({"crates": [{"vars": {"a": )" + std::string(124, '[') + std::string(124, ']') + "}}]}";
  EXPECT_EQ(text_error<Level>(deeper), "recursion limit exceeded at line 1 column 151");
}

TEST(TextReader, IntegerWidthsListsAndBlocks) {
  using fixture::Field;
  const Case cases[] = {
      {R"({"seed": 3.0})", "invalid type: floating point `3.0`, expected u32 at line 1 column 12"},
      {R"({"seed": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"({"seed": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {R"({"cells": 4097.0})", "invalid type: floating point `4097.0`, expected usize at line 1 column 16"},
      {R"({"cells": -2})", "invalid value: integer `-2`, expected usize at line 1 column 12"},
      {R"({"Size": 10})", "unknown field `Size`, expected one of `size`, `seed`, `heightmap`, `tiles`, `rivers`, "
                          "`pool`, `cells`, `roughness` at line 1 column 7"},
      {R"({"size": 10, "size": 20})", "duplicate field `size` at line 1 column 19"},
      {R"({"tiles": null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"rivers": {"count": 2.0}})", "invalid type: floating point `2.0`, expected u32 at line 1 column 24"},
      {R"({"pool": {"depth": 3}})", "unknown field `depth`, expected `level` or `shade` at line 1 column 17"},
      {R"([1, 2, null, [], null, null, 5, 0.5, 9])", "trailing characters at line 1 column 38"},
      {R"([1, 2, 3])", "invalid type: integer `3`, expected a string at line 1 column 8"},
      {R"("x")", R"(invalid type: string "x", expected struct Field at line 1 column 3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<Field>(c.text), c.message) << c.text;
  Field t = text_ok<Field>(R"([4096, 7])");
  EXPECT_EQ(t.size, 4096.0f);
  EXPECT_EQ(t.seed, 7u);
  EXPECT_EQ(t.cells, 4097u);
  t = text_ok<Field>(R"({"size": 1e39, "rivers": [5], "pool": {"level": 6}, "heightmap": null})");
  EXPECT_TRUE(std::isinf(t.size));
  EXPECT_EQ(*t.rivers, (fixture::Rivers{5, 6, 2}));
  EXPECT_EQ(t.pool->level, 6.0f);
  EXPECT_FALSE(t.heightmap);
}

TEST(TextReader, EntriesInWrittenOrder) {
  using fixture::Sheet;
  const Case cases[] = {
      {R"({"rows": {}})", "missing field `fields` at line 1 column 12"},
      {R"({"fields": {}, "columns": {}})", "unknown field `columns`, expected `fields` or `rows` at line 1 column 24"},
      {R"({"fields": {}, "fields": {}})", "duplicate field `fields` at line 1 column 23"},
      {R"({"fields": []})", "invalid type: sequence, expected an object at line 1 column 11"},
      {"{\"fields\": {},\n \"rows\": {\"sword\": {}, \"shield\": {},\n  \"sword\": {}}}",
       "duplicate key \"sword\" at line 3 column 9"},
      {R"(["a"])", R"(invalid type: string "a", expected an object at line 1 column 4)"},
      {"[]", "invalid length 0, expected struct Sheet with 2 elements at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected struct Sheet at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<Sheet>(c.text), c.message) << c.text;
  Sheet t = text_ok<Sheet>(
      R"({"fields": {"zeta": "int", "alpha": {"type": "string", "type": "int"}}, "rows": {"b": {}, "a": {"x": 1}}})");
  ASSERT_EQ(t.fields.size(), 2u);
  EXPECT_EQ(t.fields[0].first, "zeta");
  EXPECT_EQ(t.fields[1].first, "alpha");
  EXPECT_EQ(t.fields[1].second.find("type")->as_string(), "int");  // inside a value the last key wins
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].first, "b");
  Sheet positional = text_ok<Sheet>(R"([{"a": "int"}])");
  EXPECT_EQ(positional.fields.size(), 1u);
  EXPECT_TRUE(positional.rows.empty());
}

TEST(TextReader, RequiredMembers) {
  using fixture::Stamp;
  EXPECT_EQ(text_error<Stamp>(R"({"game": "g", "name": "n", "version": "1", "made_at": 1, "extra": 2})"),
            "unknown field `extra`, expected one of `game`, `name`, `version`, `made_at` at line 1 column 64");
  EXPECT_EQ(text_error<Stamp>("{\"game\": \"g\"}\n"), "missing field `name` at line 1 column 13");
  EXPECT_EQ(text_error<Stamp>(R"(["g", "n", "1", 5] [])"), "trailing characters at line 1 column 20");
}

// An optional field the array form must still reach: an object may leave
// it out, an array that stops before it is too short.
struct Reading {
  std::string name;
  std::optional<float> low;
  std::optional<float> high;
  float scale = 1;
};

TEST(TextReader, OptionalFieldsNeededInTheArrayForm) {
  static const Form<Reading> form = record<Reading>("Reading", {
      {"name", &Reading::name, required},
      {"low", &Reading::low, needed_in_array},
      {"high", &Reading::high, needed_in_array},
      {"scale", &Reading::scale},
  });
  EXPECT_EQ(text_ok<Reading>(R"({"name": "a"})", form).low, std::nullopt);
  EXPECT_EQ(text_ok<Reading>(R"(["a", null, 2])", form).high, 2.0f);
  EXPECT_EQ(text_ok<Reading>(R"(["a", 1, 2])", form).scale, 1.0f);  // a field with a default may still stop
  EXPECT_EQ(text_error<Reading>(R"(["a", 1])", form),
            "invalid length 2, expected struct Reading with 4 elements at line 1 column 8");
  EXPECT_EQ(read<Reading>(*parse(R"(["a"])"), form).error().message,
            "invalid length 1, expected struct Reading with 4 elements");
}

TEST(TextReader, TaggedChoices) {
  auto form = fixture::landmark_form();
  const Case cases[] = {
      {R"({ "at": [0, 0], "radius": 5, "kind": "hill" })", "missing field `height` at line 1 column 45"},
      {R"({ "kind": "Hill" })", "unknown variant `Hill`, expected one of `ridge`, `hill`, `pit`, `flat` at line 1 column 16"},
      {R"({ "kind": 3 })", "invalid type: integer `3`, expected variant identifier at line 1 column 11"},
      {R"({ "kind": "pit", "kind": "pit" })", "duplicate field `kind` at line 1 column 23"},
      {R"({ "at": [0, 0] })", "missing field `kind` at line 1 column 16"},
      {R"({ "kind": "pit", "at": [0, 0], "radius": 10, "depth": 4, "height": 1 })",
       "unknown field `height`, expected one of `at`, `radius`, `depth` at line 1 column 70"},
      {R"({ "kind": "pit", "at": [0, 0], "at": [1, 1], "radius": 1, "depth": 1 })",
       "duplicate field `at` at line 1 column 70"},
      {R"(["ridge", [[0, 0], [100, 0]], 50])",
       "invalid length 2, expected struct variant Landmark::Ridge with 4 elements at line 1 column 33"},
      {R"(["hill", [1, 2], 1, 2, 3])", "invalid length 4, expected 3 elements in sequence at line 1 column 25"},
      {R"({ "kind": "hill", "at": [1, 2, 3], "radius": 1, "height": 1 })",
       "invalid length 3, expected 2 elements in sequence at line 1 column 61"},
      {R"({ "kind": "hill", "at": [1], "radius": 1, "height": 1 })",
       "invalid length 1, expected an array of length 2 at line 1 column 55"},
      {R"({ "kind": "hill", "at": [1, 2], "radius": null, "height": 1 })",
       "invalid type: unit value, expected f32 at line 1 column 61"},
      {"[]", "missing field `kind` at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected internally tagged enum Landmark at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error<fixture::Landmark>(c.text, form), c.message) << c.text;

  auto flat = text_ok<fixture::Landmark>(R"({ "kind": "flat", "at": [120, 260], "radius": 70, "height": null })", form);
  EXPECT_FALSE(std::get<fixture::landmark::Flat>(flat).height);
  auto ridge = text_ok<fixture::Landmark>(R"(["ridge", [[0, 0], [100, 0]], 50, 40])", form);
  EXPECT_EQ(std::get<fixture::landmark::Ridge>(ridge).path.size(), 2u);
  EXPECT_FALSE(std::get<fixture::landmark::Ridge>(ridge).roughness);
}

TEST(ValueReaderTagged, SameFormsFromValues) {
  auto form = fixture::landmark_form();
  auto error = [&](const char* text) {
    auto r = read<fixture::Landmark>(*parse(text), form);
    return r ? std::string("<ok>") : r.error().message;
  };
  EXPECT_EQ(error(R"({"kind": "lake"})"), "unknown variant `lake`, expected one of `ridge`, `hill`, `pit`, `flat`");
  EXPECT_EQ(error(R"({"at": [0, 0], "radius": 5, "kind": "hill"})"), "missing field `height`");
  EXPECT_EQ(error(R"({"kind": "hill", "at": [0, 0], "radius": null, "height": 1})"),
            "invalid type: unit value, expected f32");
  EXPECT_EQ(error(R"(["hill", [1, 2], 1, 2, 3])"), "invalid length 4, expected 3 elements in sequence");
  EXPECT_EQ(error(R"({"kind": true})"), "invalid type: boolean `true`, expected variant identifier");
  EXPECT_EQ(error(R"("hill")"), R"(invalid type: string "hill", expected internally tagged enum Landmark)");
  EXPECT_EQ(error(R"({"kind": "hill", "at": [0, 0], "radius": 1, "height": 2})"), "<ok>");
}

}  // namespace
}  // namespace hv::json

// What play-tests check: value paths, loose equality, every matcher and its
// message, kept values and "$name" texts, and the shortened answer text.

#include <gtest/gtest.h>

#include "play/playtest/expectations.h"
#include "play/tests/playtest_fake_sim.h"

namespace hv::play {
namespace {

using testing::js;

// Pins the rules by which a step's check is judged against a command's answer. A check maps paths
// to expected values: kept "$name" texts are put in first, the path is looked up in the answer,
// and the value found is compared loosely as a literal or through matchers. The tests take these
// stages one by one, then run them together through check_of, where an empty text means a pass.
// The last tests cover how values are kept from one answer for use in a later step.
TEST(PlaytestPaths, LeadIntoObjectsAndLists) {
  const json::Value v = js(R"({"a": {"b": [10, 20, {"c": true}], "": {"": 5}}, "list": [1, 2, 3], "n": 4})");
  struct Case {
    const char* path;
    const char* found;  // nullptr: missing
  } cases[] = {
      {"n", "4"},
      {"a.b.1", "20"},
      {"a.b.+1", "20"},
      {"a.b.2.c", "true"},
      {"list.+0", "1"},
      {"list.02", "3"},
      {"list.3", nullptr},
      {"list.-1", nullptr},
      {"list.+", nullptr},
      {"list.", nullptr},
      {"list.1.5", nullptr},
      {"list.1x", nullptr},
      {"list.99999999999999999999", nullptr},
      {"list.18446744073709551615", nullptr},
      {"n.x", nullptr},
      {"a..", "5"},
      {"missing", nullptr},
      {"A", nullptr},
  };
  // A segment that meets a list must be an unsigned whole number, with a leading + or zeros
  // allowed: list.02 is index 2 and gives 3. Text such as 1x and numbers too big for 64 bits count
  // as missing. Object keys match exactly, and an empty segment is the key "": a.. goes through a,
  // "" and "" to 5.
  for (const auto& c : cases) {
    const json::Value* got = lookup_value_path(v, c.path);
    if (!c.found) {
      EXPECT_EQ(got, nullptr) << c.path;
    } else {
      ASSERT_NE(got, nullptr) << c.path;
      EXPECT_EQ(*got, js(c.found)) << c.path;
    }
  }
  // Both "" and "." stand for the whole value. The addresses are compared, so the lookup must hand
  // back a pointer into the value it was given, not a copy.
  EXPECT_EQ(lookup_value_path(v, ""), &v);
  EXPECT_EQ(lookup_value_path(v, "."), &v);
  ASSERT_NE(lookup_value_path(v, "a."), nullptr);
  EXPECT_EQ(*lookup_value_path(v, "a."), js(R"({"": 5})"));
  const json::Value scalar = js("7");
  EXPECT_EQ(lookup_value_path(scalar, "x"), nullptr);
  EXPECT_EQ(lookup_value_path(scalar, "."), &scalar);
}

TEST(PlaytestLooseEquality, NumbersWithinAMillionth) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"1", "1.0", true},
      {"1", "1.0000009", true},
      {"1", "1.0000011", false},
      {"-3", "-3.0", true},
      {"[1, 2, 3]", "[1.0000001, 2, 3]", true},
      {"[1, 2, 3]", "[1, 2, 4]", false},
      {"[1, 2]", "[1, 2, 3]", false},
      {R"({"a": 1, "b": [2]})", R"({"b": [2.0000001], "a": 1})", true},
      {R"({"a": 1})", R"({"a": 1, "b": 2})", false},
      {R"({"a": 1})", R"({"b": 1})", false},
      {R"("1")", "1", false},
      {"null", "null", true},
      {"null", "false", false},
      {"true", "true", true},
      {R"("abc")", R"("abc")", true},
      {R"("abc")", R"("abC")", false},
  };
  for (const auto& c : cases) {
    // Checked both ways round, since an extra key or list element could slip through if only one
    // side's members were walked: {"a": 1} against {"a": 1, "b": 2} must differ in either order.
    EXPECT_EQ(loosely_equal(js(c.a), js(c.b)), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(loosely_equal(js(c.b), js(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(PlaytestAnswerText, CutAfter160Characters) {
  EXPECT_EQ(answer_text(js(R"({"b": [1, 2.5], "a": "x"})")), R"({"a":"x","b":[1,2.5]})");
  // A text of n characters is n + 2 characters of JSON.
  const std::string fits(158, 'a');
  EXPECT_EQ(answer_text(json::Value(fits)), "\"" + fits + "\"");
  const std::string over(159, 'a');
  // 159 letters and two quotes make 161 characters, one too many. The cut text keeps the opening
  // quote and 156 letters and adds three dots, which is 160 again.
  EXPECT_EQ(answer_text(json::Value(over)), "\"" + std::string(156, 'a') + "...");
  // Characters, not bytes: 158 two-byte characters fit, 159 do not.
  std::string wide;
  for (int i = 0; i < 158; ++i) wide += "é";
  EXPECT_EQ(answer_text(json::Value(wide)), "\"" + wide + "\"");
  // This makes 161 characters but 320 bytes; a cut by bytes could split an é in the middle.
  wide += "é";
  std::string cut;
  for (int i = 0; i < 156; ++i) cut += "é";
  EXPECT_EQ(answer_text(json::Value(wide)), "\"" + cut + "...");
}

TEST(PlaytestMatchers, ParseIntoLiteralOrMatcher) {
  EXPECT_EQ(parse_matcher(js("5")), ExpectedForm::Literal);
  // An object with no matcher name in it is plain data to compare with, even when it is empty.
  EXPECT_EQ(parse_matcher(js("{}")), ExpectedForm::Literal);
  EXPECT_EQ(parse_matcher(js(R"({"speed": 1})")), ExpectedForm::Literal);
  EXPECT_EQ(parse_matcher(js(R"({"near": 1, "within": 2})")), ExpectedForm::Matcher);
  EXPECT_EQ(parse_matcher(js(R"({"exists": true, "gt": 0})")), ExpectedForm::Matcher);
  // One known name turns the object into a matcher, and then the other keys must be known too:
  // speed alone is a literal, speed beside gt is an error.
  EXPECT_EQ(parse_matcher(js(R"({"gt": 0, "Speed": 1, "speed": 1})")).error().message,
            "unknown matcher \"Speed\"; known: eq, ne, gt, ge, lt, le, near, within, contains, len, exists");
  EXPECT_EQ(parse_matcher(js(R"({"within": 1, "eq": 1})")).error().message, "within goes with near");
}

TEST(PlaytestMatchers, MatcherNumber) {
  // The second argument names the matcher in the message. Text is refused even when it reads as a
  // number.
  EXPECT_EQ(matcher_number(js("2.5"), "gt"), 2.5);
  EXPECT_EQ(matcher_number(js(R"("2")"), "within").error().message, "within needs a number, the value is \"2\"");
}

// One check of a path against an answer: "" for a pass, else the message.
struct CheckCase {
  const char* check;
  const char* answer;
  std::string message;
};

// The default kept map is empty, so a case that relies on a "$name" must pass its own.
std::string check_of(const CheckCase& c, const KeptValues& kept = {}) {
  Status s = check_expectations(js(c.check), js(c.answer), kept);
  return s ? std::string() : s.error().message;
}

// null counts as absent for exists but is a real value for the other matchers, so {"eq": null}
// passes on null. When exists is false and the value is absent the check passes there, and the gt
// 100 beside it does not make it fail.
TEST(PlaytestMatchers, EveryMatcherAndItsMessage) {
  const CheckCase cases[] = {
      // Literals.
      {R"({"pos": [1, 2, 3]})", R"({"pos": [1.0000001, 2, 3]})", ""},
      {R"({"pos": [1, 2, 3]})", R"({"pos": [1, 2, 4]})", "pos is [1,2,4], wanted [1,2,3]"},
      {R"({"hp": 5})", R"({})", "hp is missing, wanted 5"},
      {R"({"hp": null})", R"({"hp": null})", ""},
      {R"({"hp": {}})", R"({"hp": {}})", ""},
      {R"({"": {"a": 1}})", R"({"a": 1.0})", ""},
      {R"({"": 3})", R"({"a": 1})", "the answer is {\"a\":1}, wanted 3"},
      {R"({".": 3})", R"(4)", ". is 4, wanted 3"},
      // exists.
      {R"({"hp": {"exists": false}})", R"({})", ""},
      {R"({"hp": {"exists": false}})", R"({"hp": null})", ""},
      {R"({"hp": {"exists": false, "gt": 100}})", R"({})", ""},
      {R"({"hp": {"exists": false}})", R"({"hp": 3})", "hp is 3, wanted none"},
      {R"({"hp": {"exists": true}})", R"({"hp": null})", "hp is missing"},
      {R"({"hp": {"exists": true}})", R"({})", "hp is missing"},
      {R"({"hp": {"exists": true, "gt": 0}})", R"({"hp": 1})", ""},
      {R"({"hp": {"exists": true, "gt": 0}})", R"({"hp": 0})", "hp is 0, wanted gt 0"},
      {R"({"hp": {"exists": 1}})", R"({"hp": 1})", "hp exists must be true or false"},
      // Without exists, a missing value fails and null is a value.
      {R"({"hp": {"gt": 0}})", R"({})", "hp is missing"},
      {R"({"hp": {"eq": null}})", R"({"hp": null})", ""},
      {R"({"hp": {"gt": 0}})", R"({"hp": null})", "hp gt needs a number, the value is null"},
      // Comparisons.
      {R"({"a": {"eq": 2}})", R"({"a": 2.0000005})", ""},
      {R"({"a": {"eq": 2}})", R"({"a": 3})", "a is 3, wanted eq 2"},
      {R"({"a": {"ne": 2}})", R"({"a": 2.0000005})", "a is 2.0000005, wanted ne 2"},
      {R"({"a": {"ne": "x"}})", R"({"a": 2})", ""},
      {R"({"a": {"gt": 2}})", R"({"a": 2})", "a is 2, wanted gt 2"},
      {R"({"a": {"gt": 2}})", R"({"a": 2.5})", ""},
      {R"({"a": {"ge": 2}})", R"({"a": 1.9999995})", ""},
      {R"({"a": {"ge": 2}})", R"({"a": 1.99})", "a is 1.99, wanted ge 2"},
      {R"({"a": {"lt": 2}})", R"({"a": 2})", "a is 2, wanted lt 2"},
      {R"({"a": {"le": 2}})", R"({"a": 2.0000005})", ""},
      {R"({"a": {"le": 2}})", R"({"a": 2.1})", "a is 2.1, wanted le 2"},
      {R"({"a": {"lt": "5"}})", R"({"a": 2})", "a lt needs a number, the value is \"5\""},
      {R"({"a": {"lt": 5}})", R"({"a": [2]})", "a lt needs a number, the value is [2]"},
      // Sorted order decides which failure speaks: ge before lt.
      {R"({"a": {"lt": 0, "ge": 9}})", R"({"a": 5})", "a is 5, wanted ge 9"},
      // contains.
      {R"({"name": {"contains": "ab"}})", R"({"name": "cabin"})", ""},
      {R"({"name": {"contains": "ab"}})", R"({"name": ["x", "ab"]})", ""},
      {R"({"name": {"contains": "ab"}})", R"({"name": ["abc"]})", "name is [\"abc\"], wanted contains \"ab\""},
      {R"({"name": {"contains": "AB"}})", R"({"name": "cabin"})", "name is \"cabin\", wanted contains \"AB\""},
      {R"({"name": {"contains": ""}})", R"({"name": ""})", ""},
      {R"({"name": {"contains": 1}})", R"({"name": "a1"})", "name is \"a1\", wanted contains 1"},
      {R"({"list": {"contains": 2}})", R"({"list": [1, 2.0000001]})", ""},
      {R"({"name": {"contains": "a"}})", R"({"name": 5})", "name contains needs text or a list, the value is 5"},
      // len.
      {R"({"items": {"len": 3}})", R"({"items": [1, 2, 3]})", ""},
      {R"({"items": {"len": 3}})", R"({"items": [1]})", "items has length 1, wanted 3"},
      {R"({"s": {"len": 5}})", R"({"s": "héllo"})", ""},
      {R"({"m": {"len": 2}})", R"({"m": {"a": 1, "b": 2}})", ""},
      {R"({"s": {"len": 1}})", R"({"s": 1})", "s len needs text, a list or a map, the value is 1"},
      {R"({"s": {"len": 1.0}})", R"({"s": "a"})", "s len must be a whole number"},
      {R"({"s": {"len": -1}})", R"({"s": "a"})", "s len must be a whole number"},
      // near.
      {R"({"pos": {"near": [0, 0, 0], "within": 5}})", R"({"pos": [3, 4, 0]})", ""},
      {R"({"pos": {"near": [0, 0, 0], "within": 5}})", R"({"pos": [3, 4, 1]})",
       "pos is [3,4,1], 5.099 from [0,0,0], wanted within 5"},
      {R"({"y": {"near": 1}})", R"({"y": 1.005})", ""},
      {R"({"y": {"near": 1}})", R"({"y": 1.5})", "y is 1.5, 0.500 from 1, wanted within 0.01"},
      {R"({"y": {"near": 1, "within": 0.25}})", R"({"y": 1.5})", "y is 1.5, 0.500 from 1, wanted within 0.25"},
      {R"({"v": {"near": []}})", R"({"v": []})", ""},
      {R"({"v": {"near": [1, 2]}})", R"({"v": [1]})",
       "v near compares numbers or lists of numbers of one length; the value is [1]"},
      {R"({"v": {"near": [1, "2"]}})", R"({"v": [1, 2]})",
       "v near compares numbers or lists of numbers of one length; the value is [1,2]"},
      {R"({"v": {"near": 1}})", R"({"v": "1"})",
       "v near compares numbers or lists of numbers of one length; the value is \"1\""},
      {R"({"v": {"near": 1, "within": "2"}})", R"({"v": 1})", "v within needs a number, the value is \"2\""},
      // Mixed keys are refused when the step runs as well.
      {R"({"hp": {"gt": 0, "speed": 1}})", R"({"hp": 1})",
       "hp unknown matcher \"speed\"; known: eq, ne, gt, ge, lt, le, near, within, contains, len, exists"},
      // Paths are checked in sorted order; the first failure ends the check.
      {R"({"b": 1, "a": 2})", R"({"a": 1, "b": 2})", "a is 1, wanted 2"},
  };
  // The near rows measure straight-line distance: [3, 4, 0] lies exactly 5 from the origin and
  // passes, so the limit is inclusive, while [3, 4, 1] lies the root of 26, about 5.099, away and
  // fails. Without within the limit is 0.01. ge and le allow a small tolerance as eq does, so
  // 1.9999995 passes ge 2. len counts characters, not bytes, so "héllo" has length 5.
  for (const auto& c : cases) EXPECT_EQ(check_of(c), c.message) << c.check << " against " << c.answer;
}

TEST(PlaytestKeptValues, SubstituteKeepingTheirType) {
  const KeptValues kept{{"id", js("7")}, {"pos", js("[1, 2, 3]")}, {"name", js(R"("crate")")}};
  struct Case {
    const char* value;
    const char* out;
  } cases[] = {
      {R"({"cmd": "get", "id": "$id"})", R"({"cmd": "get", "id": 7})"},
      {R"({"cmd": "get", "id": "id $id"})", R"({"cmd": "get", "id": "id $id"})"},
      {R"({"a": ["$pos", "$", "$$"]})", nullptr},
      {R"({"$id": "$name"})", R"({"$id": "crate"})"},
      {R"([1, null, true, "$id"])", R"([1, null, true, 7])"},
  };
  for (const auto& c : cases) {
    // A text is replaced when the whole of it is "$name": "id $id" stays as it is, and so do
    // object keys. The 7 goes in as a number, which matters because loose equality keeps the text
    // "1" and the number 1 apart.
    Result<json::Value> out = substitute_kept_values(js(c.value), kept);
    if (!c.out) {
      // "$$" asks for a value named "$", which was not kept, while a lone "$" is ordinary text.
      // One unknown name fails the whole substitution, even though $pos beside it is known.
      ASSERT_FALSE(out) << c.value;
      EXPECT_EQ(out.error().message, "$$ was not kept by an earlier step's as");
      continue;
    }
    ASSERT_TRUE(out) << c.value << ": " << out.error().message;
    EXPECT_EQ(*out, js(c.out)) << c.value;
  }
  EXPECT_EQ(substitute_kept_values(js(R"(["$", "$pos"])"), kept), js(R"(["$", [1, 2, 3]])"));
  EXPECT_EQ(substitute_kept_values(js(R"("$nope")"), kept).error().message,
            "$nope was not kept by an earlier step's as");
  // Expected values are substituted before they are compared; an unknown
  // name is the check's whole message.
  EXPECT_EQ(check_of({R"({"e.id": "$id"})", R"({"e": {"id": 7}})", ""}, kept), "");
  // The kept list lands inside the matcher: [1, 2, 3.001] is 0.001 from $pos, within the default
  // 0.01.
  EXPECT_EQ(check_of({R"({"e.id": {"near": "$pos"}})", R"({"e": {"id": [1, 2, 3.001]}})", ""}, kept), "");
  EXPECT_EQ(check_of({R"({"e.id": "$nope"})", R"({"e": {"id": 7}})", ""}, kept),
            "$nope was not kept by an earlier step's as");
}

TEST(PlaytestKeptValues, KeepStoresCopiesByName) {
  KeptValues kept{{"old", js("1")}, {"a", js("0")}};
  const json::Value answer = js(R"({"entity": {"id": 7, "pos": [1, 2, 3]}})");
  // a held 0 and is overwritten with 7; old is not named and stays. An empty path keeps the whole
  // answer.
  ASSERT_TRUE(keep_answer_values(kept, {{"a", "entity.id"}, {"whole", ""}}, answer));
  EXPECT_EQ(kept.at("a"), js("7"));
  EXPECT_EQ(kept.at("whole"), answer);
  EXPECT_EQ(kept.at("old"), js("1"));

  KeptValues partial;
  // Nothing is rolled back on failure: a is stored, b finds no entity.hp and stops the call, and c
  // is not stored although its path exists. A caller that sees the error must expect a partly
  // filled map.
  Status s = keep_answer_values(partial, {{"a", "entity.id"}, {"b", "entity.hp"}, {"c", "entity.pos"}}, answer);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message,
            "as b: the answer has no \"entity.hp\": {\"entity\":{\"id\":7,\"pos\":[1,2,3]}}");
  EXPECT_EQ(partial.size(), 1u);  // a was stored before b failed
}

}  // namespace
}  // namespace hv::play

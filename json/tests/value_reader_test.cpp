// Records read from parsed values: members in key order, messages without a
// place.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures.h"
#include "json/names/suggest.h"
#include "json/read/read.h"
#include "json/text/reader.h"

namespace hv::json {
namespace {

using fixture::Crate;

// Gives the message of whichever step fails. A syntax failure is marked with `<syntax> `, so a
// mistyped test text can't pass for a reader's message, and a read that succeeds gives `<ok>`, so
// an expected error that doesn't happen shows up as a plain mismatch.
template <class T>
std::string value_error(std::string_view text, Form<T> form = form_of<T>()) {
  auto v = parse(text);
  if (!v) return "<syntax> " + v.error().message;
  auto r = read<T>(*v, form);
  return r ? std::string("<ok>") : r.error().message;
}

// A failed read is reported with its text and message, then yields a default T. gtest's ASSERT
// macros need a function that returns void, so this one reports with EXPECT and lets the caller's
// checks run on.
template <class T>
T value_ok(std::string_view text, Form<T> form = form_of<T>()) {
  auto v = parse(text);
  EXPECT_TRUE(v) << text;
  auto r = read<T>(*v, form);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
  return r ? *r : T{};
}

using fixture::Case;

class CrateValueErrors : public testing::TestWithParam<Case> {};

// Each Case becomes a test of its own, so one changed message fails alone while the others still
// run. The whole message is compared, backticks and punctuation included.
TEST_P(CrateValueErrors, MatchTheFixedWords) {
  EXPECT_EQ(value_error<Crate>(GetParam().text), GetParam().message) << GetParam().text;
}

// An integer out of range gives `invalid value`, a wrong kind gives `invalid type`: 4294967296 is
// one more than the largest u32, while 1.0 counts as a floating point although it is whole. A
// fixed-length array reports the length it was given, worded one way when too short (2 for 3) and
// another when too long (4 for 3). The text `[1, 2]` for a whole Crate is read by position, so its
// 1 lands on `name` and a string is expected. In the `mount` case with `zz`, `bone` sorts first,
// so its type error wins over the unknown field.
INSTANTIATE_TEST_SUITE_P(
    ValueReader, CrateValueErrors,
    testing::Values(
        Case{R"({"colour": "#ff0000"})", std::string("unknown field `colour`, expected one of ") + fixture::kCrateKeys},
        // Members are visited in key order: `mass` before `zzz`.
        Case{R"({"zzz": 1, "mass": "heavy"})", R"(invalid type: string "heavy", expected f32)"},
        Case{R"({"position": [1, 2]})", "invalid length 2, expected an array of length 3"},
        Case{R"({"position": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
        Case{R"({"position": [1, "2", 3]})", R"(invalid type: string "2", expected f32)"},
        Case{R"({"position": [null, 0, 0]})", "invalid type: null, expected f32"},
        Case{R"({"position": {"x": 1}})", "invalid type: map, expected an array of length 3"},
        Case{R"({"size": [1, 2]})", "data did not match any variant of untagged enum Size"},
        Case{R"({"size": "2"})", "data did not match any variant of untagged enum Size"},
        Case{R"({"size": true})", "data did not match any variant of untagged enum Size"},
        Case{R"({"tag": -1})", "invalid value: integer `-1`, expected u32"},
        Case{R"({"tag": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        Case{R"({"tag": 1.0})", "invalid type: floating point `1.0`, expected u32"},
        Case{R"({"tag": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        Case{R"({"tag": "pickup"})", R"(invalid type: string "pickup", expected u32)"},
        Case{R"({"visible": 0})", "invalid type: integer `0`, expected a boolean"},
        Case{R"({"mesh": 3})", "invalid type: integer `3`, expected a string"},
        Case{R"({"vars": 5})", "invalid type: integer `5`, expected a map"},
        Case{R"({"stats": {"hp": "40"}})", R"(invalid type: string "40", expected f64)"},
        Case{R"({"stats": [1]})", "invalid type: sequence, expected a map"},
        Case{R"({"shade": [1, 0]})", "data did not match any variant of untagged enum Shade"},
        Case{R"({"shade": [1, 0, 0, 1]})", "data did not match any variant of untagged enum Shade"},
        Case{R"({"shade": 7})", "data did not match any variant of untagged enum Shade"},
        // Whatever went wrong inside the forms, the choice's own words.
        Case{R"({"role": {"def": "guard", "stat": "idle"}})", "data did not match any variant of untagged enum Role"},
        Case{R"({"role": {"def": "guard", "patrol": 1.0}})", "data did not match any variant of untagged enum Role"},
        Case{R"({"role": {"state": "idle"}})", "data did not match any variant of untagged enum Role"},
        Case{R"({"walker": {"aim": {"who": "a", "gap": null}}})",
             "data did not match any variant of untagged enum Aim"},
        Case{R"({"walker": {"speed": null}})", "invalid type: null, expected f32"},
        Case{R"({"walker": {"aim": [1, 2]}})", "data did not match any variant of untagged enum Aim"},
        Case{R"({"walker": {"spead": 2}})", "unknown field `spead`, expected one of `speed`, `accel`, `aim`"},
        Case{R"({"walker": "fast"})", R"(invalid type: string "fast", expected struct Walker)"},
        Case{R"({"buffs": [{"name": "burn", "stacks": 2.0}]})", "invalid type: floating point `2.0`, expected u32"},
        Case{R"({"buffs": [{"name": "burn", "stacks": -1}]})", "invalid value: integer `-1`, expected u32"},
        Case{R"({"buffs": [{"name": "burn", "stacks": 4294967296}]})",
             "invalid value: integer `4294967296`, expected u32"},
        Case{R"({"buffs": ["burn"]})", R"(invalid type: string "burn", expected struct Buff)"},
        Case{R"({"buffs": [[]]})", "invalid length 0, expected struct Buff with 3 elements"},
        Case{R"({"buffs": [["burn", 1, 2, 3]]})", "invalid length 4, expected fewer elements in array"},
        Case{R"({"buffs": {}})", "invalid type: map, expected a sequence"},
        Case{R"({"buffs": [{"left": 3}]})", "missing field `name`"},
        Case{R"({"mount": "player"})", R"(invalid type: string "player", expected struct Mount)"},
        Case{R"({"mount": {"bone": "hand"}})", "missing field `to`"},
        Case{R"({"mount": {"to": "a", "bone": null}})", "invalid type: null, expected a string"},
        Case{R"({"mount": {"to": "a", "offset": [1, 2]}})", "invalid length 2, expected an array of length 3"},
        Case{R"({"mount": {"to": "a", "offset": [1, 2, 3, 4]}})", "invalid length 4, expected fewer elements in array"},
        Case{R"({"mount": {"zz": 1, "to": "a", "bone": 5}})", "invalid type: integer `5`, expected a string"},
        Case{R"({"mount": []})", "invalid length 0, expected struct Mount with 3 elements"},
        // A hand-written converter words its own messages.
        Case{R"({"lamp": 1})", "lamp must be an object of lamp settings, true or false, not 1"},
        Case{R"({"lamp": "on"})", R"(lamp must be an object of lamp settings, true or false, not "on")"},
        Case{R"({"lamp": [1, 2]})", "lamp must be an object of lamp settings, true or false, not [1,2]"},
        Case{R"({"lamp": 2.0})", "lamp must be an object of lamp settings, true or false, not 2.0"},
        Case{R"({"lamp": {"kind": 5}})", "lamp: invalid type: integer `5`, expected a string"},
        Case{R"({"lamp": {"power": true}})", "lamp: invalid type: boolean `true`, expected f32"},
        Case{R"({"lamp": {"power": "far", "zz": 1}})", R"(lamp: invalid type: string "far", expected f32)"},
        Case{R"({"lamp": {"shade": 5}})", "lamp: data did not match any variant of untagged enum Shade"},
        Case{R"({"lamp": {"colour": [1, 0, 0]}})",
             "lamp: unknown field `colour`, expected one of `kind`, `shade`, `power`"},
        Case{R"([1, 2])", "invalid type: integer `1`, expected a string"},
        Case{R"(5)", "invalid type: integer `5`, expected struct Crate"},
        Case{R"("lamp")", R"(invalid type: string "lamp", expected struct Crate)"}));

// For a Crate member null means the same as leaving it out, and `[]` is a positional record with
// no elements given. This differs from a plain float member such as the walker's `speed`, where
// null is an error.
TEST(ValueReader, EmptyAndNullMembersLeaveEveryFieldUnset) {
  EXPECT_EQ(value_ok<Crate>("{}"), Crate{});
  EXPECT_EQ(value_ok<Crate>("[]"), Crate{});
  EXPECT_EQ(value_ok<Crate>(R"({"name": null, "visible": null, "lamp": null, "walker": null})"), Crate{});
}

// One text covers the less usual forms: an empty string, the largest u32, a float that overflows,
// nulls at several depths, and records given as arrays.
TEST(ValueReader, AcceptedFormsOfEachMember) {
  Crate d = value_ok<Crate>(R"({
      "name": "", "size": 2, "tag": 4294967295, "mass": 1e39,
      "shade": "#ffcc00", "vars": {"speed": 90, "tags": ["a"], "x": null}, "stats": {},
      "buffs": [["poison", null, 2], {"name": "burn"}],
      "walker": {"aim": ["guard", 3]}, "role": "guard",
      "mount": {"to": "a"}, "lamp": {"kind": "spot", "power": 40, "shade": null}})");
  // A name given as an empty string is still set; an unset one would not compare equal to "".
  EXPECT_EQ(d.name, "");
  EXPECT_EQ(std::get<float>(*d.size), 2.0f);
  EXPECT_EQ(*d.tag, 4294967295u);
  // 1e39 is beyond the largest float, about 3.4e38. It becomes infinity and is not refused, unlike
  // an integer that is too large for its member.
  EXPECT_TRUE(std::isinf(*d.mass));
  EXPECT_EQ(std::get<std::string>(*d.shade), "#ffcc00");
  // `vars` keeps raw values, so its null stays as an entry and the count is 3, not 2. Null unsets
  // a record's member but is data in a free map.
  ASSERT_EQ(d.vars->size(), 3u);
  EXPECT_TRUE(d.vars->at("x").is_null());
  EXPECT_EQ(d.vars->at("tags"), Value::array({"a"}));
  EXPECT_EQ(d.vars->at("speed"), Value(90));
  EXPECT_TRUE(d.stats->empty());
  ASSERT_EQ(d.buffs->size(), 2u);
  // In the positional form null holds a place: `["poison", null, 2]` leaves the second member
  // unset and still puts 2 in the third.
  EXPECT_EQ((*d.buffs)[0], (fixture::Buff{"poison", std::nullopt, 2u}));
  EXPECT_EQ((*d.buffs)[1], (fixture::Buff{"burn", std::nullopt, std::nullopt}));
  EXPECT_EQ(std::get<fixture::Follow>(*d.walker->aim), (fixture::Follow{"guard", 3.0f}));
  // The text gives the walker an `aim` and no `speed`, so the speed keeps the record's initial
  // value.
  EXPECT_EQ(d.walker->speed, 3.5f);
  EXPECT_EQ(std::get<std::string>(*d.role), "guard");
  // `bone` is a plain string, so leaving it out gives an empty one, while `offset` stays unset. A
  // null `bone` is an error, as the table above shows.
  EXPECT_EQ(d.mount->bone, "");
  EXPECT_FALSE(d.mount->offset);
  // `lamp` holds one of two forms, the settings or a bare boolean; std::get throws if the object
  // was read as the other one.
  auto& lamp = std::get<fixture::LampSettings>(d.lamp->value);
  EXPECT_EQ(*lamp.kind, "spot");
  EXPECT_EQ(*lamp.power, 40.0f);
  EXPECT_FALSE(lamp.shade);
  // The object form of a role. Its `patrol` takes the integer 3, while 1.0 makes the whole choice
  // fail in the table above.
  EXPECT_EQ(std::get<fixture::RoleFull>(*value_ok<Crate>(R"({"role": {"def": "g", "patrol": 3}})").role),
            (fixture::RoleFull{"g", std::nullopt, 3u}));
}

// A block that is present but empty is set and filled with its defaults, unlike a null block,
// which leaves the member unset. Code that tests whether there is a walker depends on this
// difference.
TEST(ValueReader, BlocksTakeTheirDefaultsAndShortForms) {
  const fixture::Walker defaults{3.5f, 12.0f, std::nullopt};
  // The three texts must give equal walkers: no members by key, no elements by position, and a
  // null for the one optional member.
  for (const char* text : {R"({"walker": {}})", R"({"walker": []})", R"({"walker": {"aim": null}})"}) {
    Crate d = value_ok<Crate>(text);
    ASSERT_TRUE(d.walker) << text;
    EXPECT_EQ(*d.walker, defaults) << text;
  }
  Crate d = value_ok<Crate>(R"({"walker": {"aim": {"who": "guard"}}, "size": [1, 2, 3],
                                "buffs": [], "extra": null, "role": "walk"})");
  // Follow's second member falls back to 1.5 when it is left out. Writing it as null is refused
  // instead, and the choice then reports that no variant matched.
  EXPECT_EQ(std::get<fixture::Follow>(*d.walker->aim), (fixture::Follow{"guard", 1.5f}));
  EXPECT_EQ(std::get<fixture::Vec3>(*d.size), (fixture::Vec3{1, 2, 3}));
  // An empty array gives a list that is set and has no elements, whereas null, as for `extra`
  // here, leaves the member unset.
  ASSERT_TRUE(d.buffs);
  EXPECT_TRUE(d.buffs->empty());
  EXPECT_FALSE(d.extra);
  EXPECT_EQ(std::get<std::string>(*d.role), "walk");
  // The elements decide which form an `aim` array takes: three numbers make a Vec3, a string and a
  // number make a Follow. `[1, 2]` fits neither, being too short for the first and lacking the
  // string for the second.
  d = value_ok<Crate>(R"({"walker": {"aim": [1, 2, 3]}, "buffs": [["burn", null, 2]]})");
  EXPECT_EQ(std::get<fixture::Vec3>(*d.walker->aim), (fixture::Vec3{1, 2, 3}));
  EXPECT_EQ(d.buffs->at(0), (fixture::Buff{"burn", std::nullopt, 2u}));
}

// Elements fill the members in their declared order, here `name`, `mesh`, `position`. Reordering
// the members of a record therefore changes what its array form means.
TEST(ValueReader, PositionalRecord) {
  Crate d = value_ok<Crate>(R"(["lamp", null, [1, 2, 3]])");
  EXPECT_EQ(*d.name, "lamp");
  EXPECT_FALSE(d.mesh);
  EXPECT_EQ(*d.position, (fixture::Vec3{1, 2, 3}));
  std::string long_array = "[";
  // The `<=` writes one element more than the record has members, 17 for 16. All are null, which
  // each member of a Crate accepts, so the length is the one thing wrong. A new member in Crate
  // changes the 17 in the message below.
  for (std::size_t i = 0; i <= fixture::kCrateFields; ++i) long_array += (i ? ", null" : "null");
  long_array += "]";
  EXPECT_EQ(value_error<Crate>(long_array), "invalid length 17, expected fewer elements in array");
}

// suggest_name works on the finished message, not on the record, so the wording of the
// unknown-field errors is its input; rewording them can silently end the hints. `mash` is one
// letter away from both `mesh` and `mass`, and `mesh` must win. `physics` and `id` are close to no
// member and get no hint.
TEST(ValueReader, UnknownFieldsGetTheHint) {
  struct Hint {
    const char* text;
    // An empty suffix means the message must come back unchanged.
    const char* suffix;
  };
  const Hint cases[] = {
      {R"({"shad": "#ff0000"})", "; did you mean `shade`?"},
      {R"({"Name": "a"})", "; did you mean `name`?"},
      {R"({"mash": "cube"})", "; did you mean `mesh`?"},
      {R"({"tga": 1})", "; did you mean `tag`?"},
      {R"({"buff": []})", "; did you mean `buffs`?"},
      {R"({"physics": "dynamic"})", ""},
      {R"({"id": 3})", ""},
      {R"({"walker": {"spead": 2}})", "; did you mean `speed`?"},
      // A converter's own message is not an unknown-field message.
      {R"({"lamp": {"powr": 1}})", ""},
  };
  for (const Hint& h : cases) {
    std::string message = value_error<Crate>(h.text);
    std::string hinted = suggest_name(message);
    // The lamp message begins with `lamp: `, so it stays as it is even though `powr` is close to
    // `power`.
    EXPECT_EQ(hinted, message + h.suffix) << h.text;
  }
}

// Both members are optional to give but not nullable: a missing one stays 0, a null one is an
// error. An array may also stop early, so `[90]` is fine here, while a fixed-length array such as
// a position must be complete.
TEST(ValueReader, TwoMembersFromObjectsArraysAndDefaults) {
  using fixture::Breeze;
  EXPECT_EQ(value_ok<Breeze>("{}"), (Breeze{0, 0}));
  EXPECT_EQ(value_ok<Breeze>("[]"), (Breeze{0, 0}));
  EXPECT_EQ(value_ok<Breeze>(R"({"speed": 4})"), (Breeze{0, 4}));
  EXPECT_EQ(value_ok<Breeze>("[90, 5]"), (Breeze{90, 5}));
  EXPECT_EQ(value_ok<Breeze>("[90]"), (Breeze{90, 0}));
  // With two names the list reads `a` or `b`, without the "one of" used for longer lists. `[90, 5,
  // 1]` reports the full length 3, although its first two elements are good.
  const Case errors[] = {
      {"[90, 5, 1]", "invalid length 3, expected fewer elements in array"},
      {R"({"dir": 90})", "unknown field `dir`, expected `direction` or `speed`"},
      {R"({"direction": 90, "aaa": 1})", "unknown field `aaa`, expected `direction` or `speed`"},
      {R"({"direction": null})", "invalid type: null, expected f32"},
      {R"({"speed": "fast"})", R"(invalid type: string "fast", expected f32)"},
      {"5", "invalid type: integer `5`, expected struct Breeze"},
      {"true", "invalid type: boolean `true`, expected struct Breeze"},
  };
  for (const Case& c : errors) EXPECT_EQ(value_error<Breeze>(c.text), c.message) << c.text;
}

// The wording of the expected list depends on the number of members, and these are its two
// smallest cases. The structs are local, so their forms are built here and passed in place of the
// default form_of.
TEST(ValueReader, ExpectedListsForOneAndNoFields) {
  struct One {
    float radius = 300;
  };
  struct None {};
  auto one = record<One>("Reach", {{"radius", &One::radius}});
  auto none = record<None>("Empty", {});
  EXPECT_EQ(value_error<One>(R"({"r": 1})", one), "unknown field `r`, expected `radius`");
  EXPECT_EQ(value_error<None>(R"({"r": 1})", none), "unknown field `r`, there are no fields");
  // With no members, an array of a single element is already too long.
  EXPECT_EQ(value_error<None>("[1]", none), "invalid length 1, expected fewer elements in array");
}

// A unit variant is written as its name or as an object with that name as its one key and null as
// the value. A payload other than null and a second key each have their own error.
TEST(ValueReader, UnitEnumsByNameOrSingleKeyObject) {
  using fixture::Channel;
  using fixture::Cue;
  EXPECT_EQ(value_ok<Channel>(R"("voice")"), Channel::Voice);
  EXPECT_EQ(value_ok<Channel>(R"({"ui": null})"), Channel::Ui);
  EXPECT_EQ(value_error<Channel>(R"("master")"),
            "unknown variant `master`, expected one of `music`, `sfx`, `voice`, `ui`");
  EXPECT_EQ(value_error<Channel>("3"), "invalid type: integer `3`, expected string or map");
  EXPECT_EQ(value_error<Channel>(R"({"ui": 1})"), "invalid type: integer `1`, expected unit variant");
  EXPECT_EQ(value_error<Channel>(R"({"ui": null, "sfx": null})"), "invalid value: map, expected map with a single key");
  // The accepted names come from the form and not from the C++ enum: `ui` is unknown here although
  // Channel has a Ui.
  auto two = unit_enum<Channel>("Two", {{"music", Channel::Music}, {"sfx", Channel::Sfx}});
  EXPECT_EQ(value_error<Channel>(R"("ui")", two), "unknown variant `ui`, expected `music` or `sfx`");
  // A member marked null_keeps_default keeps its initial value for null.
  EXPECT_EQ(value_ok<Cue>(R"({"name": "boom", "channel": null})"), (Cue{"boom", Channel::Sfx}));
  EXPECT_EQ(value_ok<Cue>(R"({"name": "boom", "channel": "music"})"), (Cue{"boom", Channel::Music}));
}

// Values one step outside each range must fail and the limits themselves must pass. For i32 these
// are 2147483648 and -2147483649 against -2147483648.
TEST(ValueReader, IntegerWidths) {
  struct Ints {
    std::int32_t a = 0;
    std::uint32_t b = 0;
    std::uint64_t d = 0;
  };
  auto form = record<Ints>("Ints", {{"a", &Ints::a}, {"b", &Ints::b}, {"d", &Ints::d}});
  EXPECT_EQ(value_error<Ints>(R"({"a": 2147483648})", form), "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(value_error<Ints>(R"({"a": -2147483649})", form), "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(value_error<Ints>(R"({"b": 4294967296})", form), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(value_error<Ints>(R"({"b": -1})", form), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(value_error<Ints>(R"({"d": -1})", form), "invalid value: integer `-1`, expected u64");
  // The u64 limit must be read as an integer: the nearest double to 18446744073709551615 is one
  // higher, which no longer fits.
  Ints ok = value_ok<Ints>(R"({"a": -2147483648, "b": 4294967295, "d": 18446744073709551615})", form);
  EXPECT_EQ(ok.a, INT32_MIN);
  EXPECT_EQ(ok.b, UINT32_MAX);
  EXPECT_EQ(ok.d, UINT64_MAX);
}

// The same text can be finite in one member and infinite in the other, since the member's type
// sets the range.
TEST(ValueReader, FloatsRoundToTheNearestThirtyTwoBitValue) {
  struct F {
    float f = 0;
    double d = 0;
  };
  auto form = record<F>("F", {{"f", &F::f}, {"d", &F::d}});
  F big = value_ok<F>(R"({"f": 1e39, "d": 1e39})", form);
  EXPECT_TRUE(std::isinf(big.f));
  EXPECT_EQ(big.d, 1e39);
  // A float has 24 significant bits, so 16777217, which is 2^24 + 1, lies halfway between 16777216
  // and 16777218; the tie goes to the even one, 16777216. It also shows that a float member
  // accepts an integer.
  EXPECT_EQ(value_ok<F>(R"({"f": 16777217})", form).f, 16777216.0f);
  EXPECT_EQ(value_ok<F>(R"({"f": -3})", form).f, -3.0f);
  EXPECT_EQ(value_ok<F>(R"({"f": 0.1})", form).f, 0.1f);
}

// The keyed form names the missing member, while the positional form can tell just that 2 elements
// are fewer than the 4 needed. Contrast Breeze, whose members have defaults and may be cut short.
TEST(ValueReader, RequiredMembers) {
  using fixture::Stamp;
  EXPECT_EQ(value_error<Stamp>(R"({"game": "g", "name": "n", "made_at": 1})"), "missing field `version`");
  EXPECT_EQ(value_error<Stamp>(R"(["g", "n"])"), "invalid length 2, expected struct Stamp with 4 elements");
  EXPECT_EQ(value_ok<Stamp>(R"(["g", "n", "1.0", 17])").made_at, 17u);
}

}  // namespace
}  // namespace hv::json

// The reader of emitter definitions: defaults, the reader's faults and the
// range rules in their order.

#include <gtest/gtest.h>

#include <string>

#include "engine/particles/emitter_def.h"

namespace hv::engine {
namespace {

// Error messages begin with the path, so "(read)" cannot be mistaken for one of them.
std::string outcome(std::string_view text) {
  Result<EmitterDef> r = read_emitter_def("particles/fire.json", text);
  return r ? std::string("(read)") : r.error().message;
}

// A definition that breaks two rules shows their order: with rate -1 and duration 0 the message is
// about the rate. Some rows sit on an edge: a drag of -0.0 passes because it is not below 0, a
// direction of length 0.00005 counts as zero, two size keys may share a time, and 1e39 is beyond
// the largest float, about 3.4e38, so spin is refused though its min looks smaller.
TEST(EmitterDefRead, RangeRulesInOrder) {
  const struct {
    const char* text;
    // A row may give just the start of a message, as the unknown field row does by stopping before
    // the column number. An empty string asks only for a refusal that names the file. A burst of
    // 2000 is checked against the default max of 1000 unless the text raises it.
    const char* message;  // after "particles/fire.json: "; a start for reader messages
  } cases[] = {
      {R"({})", "emits nothing: give a rate or a burst"},
      {R"({"burst": 1})", "(read)"},
      {R"({"rate": 100000})", "(read)"},
      {R"({"rate": 100000.5})", "rate must be from 0 to 100000"},
      {R"({"rate": -1, "duration": 0})", "rate must be from 0 to 100000"},
      {R"({"rate": 1, "duration": 0})", "duration must be above 0"},
      {R"({"rate": 1, "lifetime": [0.0005, 1]})", "lifetime min must be at least 0.001"},
      {R"({"rate": 1, "lifetime": [2, 1]})", "lifetime must be [min, max] with min at most max"},
      {R"({"rate": 1, "lifetime": [1]})", "invalid length 1, expected an array of length 2"},
      {R"({"rate": 1, "speed": [3, 1]})", "speed must be [min, max] with min at most max"},
      {R"({"rate": 1, "spin": [1, 1e39]})", "spin must be [min, max] with min at most max"},
      {R"({"rate": 1, "drag": -0.0})", "(read)"},
      {R"({"rate": 1, "drag": -0.1})", "drag must be 0 or more"},
      {R"({"rate": 1, "stretch": -1})", "gravity must be a number and stretch 0 or more"},
      {R"({"rate": 1, "direction": [0, 0.00005, 0]})", "direction must be a vector that is not zero"},
      {R"({"burst": 2000})", "burst 2000 is above max 1000"},
      {R"({"burst": 2000, "max": 2000})", "(read)"},
      {R"({"rate": 1, "max": 0})", "max must be from 1 to 50000"},
      {R"({"rate": 1, "max": 50001})", "max must be from 1 to 50000"},
      {R"({"burst": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"rate": 1, "seed": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"rate": 1, "shape": {"type": "box"}})", "missing field `size`"},
      {R"({"rate": 1, "shape": {"type": "box", "size": [1, -1, 1]}})", "shape size must be 0 or more"},
      {R"({"rate": 1, "shape": {"type": "cone", "angle": 180}})", "(read)"},
      {R"({"rate": 1, "shape": {"type": "cone", "angle": 0}})", "cone angle must be above 0 up to 180, radius 0 or more"},
      {R"({"rate": 1, "shape": {"type": "sphere", "radius": 2, "radial": true}})", "(read)"},
      {R"({"rate": 1, "shape": {"type": "sphere", "radius": -2}})", "shape radius must be 0 or more"},
      {R"({"rate": 1, "shape": {"type": "ring"}})", "unknown variant `ring`, expected one of `point`, `sphere`, `box`, `cone`"},
      {R"({"rate": 1, "shape": {"type": "point", "radius": 1}})", "unknown field `radius`"},
      {R"({"rate": 1, "size": []})", "size needs at least one key"},
      {R"({"rate": 1, "size": [[0.5, 1], [0.2, 1]]})", "size key times must go up within 0 to 1"},
      {R"({"rate": 1, "size": [[0, 1], [0, 2]]})", "(read)"},
      {R"({"rate": 1, "size": [{"t": 0.5}]})", "missing field `v`"},
      {R"({"rate": 1, "size": [[1.5, 1]]})", "size key times must go up within 0 to 1"},
      {R"({"rate": 1, "color": [[0.5, [1, 1, 1, -1]]]})", "color key at t 0.5 has a bad value"},
      {R"({"rate": 1, "color": [[0, [4, 1.5, 0.3, 1]]]})", "(read)"},
      {R"({"rate": 1, "color": [[0, [1, 1, 1]]]})", "invalid length 3, expected an array of length 4"},
      {R"({"rate": 1, "blend": "multiply"})", "unknown variant `multiply`"},
      {R"({"rate": 1, "rat": 2})",
       "unknown field `rat`, expected one of `rate`, `burst`, `duration`, `loop`, `lifetime`, `shape`, `speed`, "
       "`direction`, `gravity`, `drag`, `size`, `color`, `rotation`, `spin`, `blend`, `stretch`, `max`, `space`, "
       "`seed` at line 1 column"},
      {R"([1, 2])", "expected an object"},
      {R"({"rate": 1,})", ""},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(c.text);
    // The string_view makes this a comparison of characters; == on two const char pointers would
    // compare addresses. The path is added only for refusals, since outcome returns "(read)" bare.
    const std::string want = std::string_view(c.message) == "(read)" ? c.message : std::string("particles/fire.json: ") + c.message;
    EXPECT_TRUE(got.starts_with(want)) << c.text << "\n  got: " << got;
  }
}

TEST(EmitterDefRead, DefaultsAndForms) {
  Result<EmitterDef> burst = read_emitter_def("p.json", R"({"burst": 1})");
  ASSERT_TRUE(burst) << burst.error().message;
  EmitterDef expected;
  expected.burst = 1;
  // This compares the whole definition, so a reader that fills in a default differing from the
  // struct's own fails here. It would still pass if both changed together, which is why the checks
  // below spell out the values themselves.
  EXPECT_EQ(*burst, expected);
  EXPECT_EQ(burst->size, (std::vector<SizeKey>{{0, 0.1f}, {1, 0.1f}}));
  // A color key holds its four channels first and its time last, while a size key starts with its
  // time. The default color is white whose fourth channel goes from 1 at time 0 to 0 at time 1.
  EXPECT_EQ(burst->color, (std::vector<ColorKey>{{1, 1, 1, 1, 0}, {1, 1, 1, 0, 1}}));
  EXPECT_EQ(burst->shape, Shape(PointShape{}));
  EXPECT_EQ(burst->seed, 1u);

  Result<EmitterDef> full = read_emitter_def("p.json", R"({"rate": 10, "loop": true, "space": "local", "blend": "add",
      "shape": {"type": "cone", "radius": 0.5}, "color": [{"t": 0, "v": [4, 1.5, 0.3, 1]}],
      "size": [{"t": 0.25, "v": 2}], "seed": 18446744073709551615})");
  ASSERT_TRUE(full) << full.error().message;
  // The text gives only the radius, so 30 is the default angle of a cone.
  EXPECT_EQ(full->shape, Shape(ConeShape{30, 0.5f}));
  // Keys written as objects with "t" and "v" are read into the same form as the [time, value]
  // pairs used in the table above.
  EXPECT_EQ(full->color, (std::vector<ColorKey>{{4, 1.5f, 0.3f, 1, 0}}));
  // A single key away from 0 is kept as it is; no keys are added at times 0 or 1.
  EXPECT_EQ(full->size, (std::vector<SizeKey>{{0.25f, 2}}));
  EXPECT_EQ(full->space, Space::Local);
  EXPECT_EQ(full->blend, Blend::Add);
  // This is the largest u64, 2^64 - 1. Read by way of a double it would be rounded to 2^64, so the
  // check shows that the seed keeps all its digits.
  EXPECT_EQ(full->seed, 18446744073709551615ull);
}

}  // namespace
}  // namespace hv::engine

// The ragdoll file reader: the built-in humanoid, each check in its order,
// and the label in front of every message.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "json/text/reader.h"
#include "play/files/ragdoll_file.h"

namespace hv::play {
namespace {

// Gives the fixed word "read" when the text is accepted, so a case that should fail but loads
// shows up as a plain mismatch. The label passed here is the one that must lead every message.
std::string ragdoll_error(std::string_view text) {
  auto r = load_ragdoll_file("ragdolls/tail.json", text);
  return r ? "read" : r.error().message;
}

TEST(RagdollFile, TheBuiltInHumanoid) {
  // The built-in text goes through the same reader as a file, with "humanoid" as its label.
  Result<RagdollDef> humanoid = load_ragdoll_file("humanoid", humanoid_ragdoll_text());
  ASSERT_TRUE(humanoid) << humanoid.error().message;
  // The sizes are asserted, not just expected, because the loops below index both lists up to the
  // length of their own tables.
  ASSERT_EQ(humanoid->parts.size(), 11u);
  ASSERT_EQ(humanoid->joints.size(), 10u);

  // The expected values of one part. Parts stay JSON values after the read, so each is looked up
  // by key below.
  struct Part {
    const char* name;
    const char* mesh;
    std::array<double, 3> position;
    const char* scale;  // as written
    double mass;
  };
  // Compared by index, so the order of the parts counts as well as their values. The left side has
  // negative x, and each right part mirrors its left one.
  const Part parts[] = {
      {"pelvis", "cube", {0, 0.95, 0}, "[0.32,0.2,0.2]", 12},
      {"torso", "cube", {0, 1.3, 0}, "[0.36,0.45,0.22]", 20},
      {"head", "sphere", {0, 1.68, 0}, "0.24", 5},
      {"upper_arm_l", "capsule", {-0.25, 1.35, 0}, "[0.1,0.15,0.1]", 2.5},
      {"upper_arm_r", "capsule", {0.25, 1.35, 0}, "[0.1,0.15,0.1]", 2.5},
      {"lower_arm_l", "capsule", {-0.25, 1.03, 0}, "[0.09,0.15,0.09]", 1.5},
      {"lower_arm_r", "capsule", {0.25, 1.03, 0}, "[0.09,0.15,0.09]", 1.5},
      {"thigh_l", "capsule", {-0.1, 0.63, 0}, "[0.14,0.21,0.14]", 7},
      {"thigh_r", "capsule", {0.1, 0.63, 0}, "[0.14,0.21,0.14]", 7},
      {"shin_l", "capsule", {-0.1, 0.21, 0}, "[0.12,0.2,0.12]", 4},
      {"shin_r", "capsule", {0.1, 0.21, 0}, "[0.12,0.2,0.12]", 4},
  };
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    const json::Value& part = humanoid->parts[i];
    SCOPED_TRACE(parts[i].name);
    // The count comes first in the checks: with five keys found by name below, a size of 5 leaves
    // no room for an extra one.
    EXPECT_EQ(part.size(), 5u);  // name, mesh, position, scale and mass only
    EXPECT_EQ(part.find("name")->as_string(), parts[i].name);
    EXPECT_EQ(part.find("mesh")->as_string(), parts[i].mesh);
    const json::Value& position = *part.find("position");
    for (std::size_t axis = 0; axis < 3; ++axis)
      EXPECT_DOUBLE_EQ(position[axis].as_double(), parts[i].position[axis]);
    // Scale is compared as parsed JSON because it has two forms, a single number for the head and
    // an array of three for the others.
    EXPECT_EQ(*part.find("scale"), *json::parse(parts[i].scale));
    EXPECT_DOUBLE_EQ(part.find("mass")->as_double(), parts[i].mass);
  }

  using A3 = std::array<float, 3>;
  using A2 = std::array<float, 2>;
  // Ten joints tie eleven parts into a tree: each part except the pelvis is the first end of
  // exactly one joint. The balls swing equally both ways and have no axis. The hinges turn about x
  // and bend one way only, the lower arms from 0 to 140 and the shins from -140 to 0.
  const RagdollJoint joints[] = {
      {"torso", "pelvis", JointKind::Ball, A3{0, 1.07f, 0}, std::nullopt, A2{-30, 30}, false},
      {"head", "torso", JointKind::Ball, A3{0, 1.55f, 0}, std::nullopt, A2{-40, 40}, false},
      {"upper_arm_l", "torso", JointKind::Ball, A3{-0.25f, 1.5f, 0}, std::nullopt, A2{-80, 80}, false},
      {"upper_arm_r", "torso", JointKind::Ball, A3{0.25f, 1.5f, 0}, std::nullopt, A2{-80, 80}, false},
      {"lower_arm_l", "upper_arm_l", JointKind::Hinge, A3{-0.25f, 1.19f, 0}, A3{1, 0, 0}, A2{0, 140}, false},
      {"lower_arm_r", "upper_arm_r", JointKind::Hinge, A3{0.25f, 1.19f, 0}, A3{1, 0, 0}, A2{0, 140}, false},
      {"thigh_l", "pelvis", JointKind::Ball, A3{-0.1f, 0.85f, 0}, std::nullopt, A2{-70, 70}, false},
      {"thigh_r", "pelvis", JointKind::Ball, A3{0.1f, 0.85f, 0}, std::nullopt, A2{-70, 70}, false},
      {"shin_l", "thigh_l", JointKind::Hinge, A3{-0.1f, 0.415f, 0}, A3{1, 0, 0}, A2{-140, 0}, false},
      {"shin_r", "thigh_r", JointKind::Hinge, A3{0.1f, 0.415f, 0}, A3{1, 0, 0}, A2{-140, 0}, false},
  };
  // Whole joints are compared, floats included, with no tolerance. The text's numbers must
  // therefore round to the same floats as the literals above, such as 0.415f.
  for (std::size_t i = 0; i < std::size(joints); ++i) EXPECT_EQ(humanoid->joints[i], joints[i]) << "joint " << i;
}

TEST(RagdollFile, ReadsPartsAsWrittenAndJointsWithDefaults) {
  Result<RagdollDef> def = load_ragdoll_file("x", R"({"parts": [{"name": "a", "mass": 2}, {"name": "b", "body": "static"}],
      "joints": [{"a": "a", "b": "c2"}, {"b": "a", "a": "b", "limits": [0, 0], "axis": null}]
    , "joints": []})");
  // A key given twice stops the read at once.
  ASSERT_FALSE(def);
  EXPECT_TRUE(def.error().message.starts_with("x: duplicate field `joints` at line 3 column")) << def.error().message;

  // Leaving out the joints is allowed and gives an empty list, while the parts are required.
  def = load_ragdoll_file("x", R"({"parts": [{"name": "a", "mass": 2}, {"name": "b", "body": "static"}]})");
  ASSERT_TRUE(def) << def.error().message;
  EXPECT_TRUE(def->joints.empty());
  // The part is equal to what was written, so the reader adds no defaults to it.
  EXPECT_EQ(def->parts[1], *json::parse(R"({"name": "b", "body": "static"})"));

  // A joint may name a part written after it; equal limits pass.
  def = load_ragdoll_file("x", R"({"joints": [{"a": "tail", "b": "hip", "limits": [0, 0], "axis": null}],
                                   "parts": [{"name": "hip"}, {"name": "tail"}]})");
  ASSERT_TRUE(def) << def.error().message;
  // A joint without a kind is a hinge, and a null axis reads the same as none.
  EXPECT_EQ(def->joints[0].kind, JointKind::Hinge);
  EXPECT_FALSE(def->joints[0].axis);
}

// A file passes three stages: reading the text, checking the parts, checking the joints. Errors of
// the first stage end with a line and column; those of the later two name the part or joint by its
// index from 0 instead.
TEST(RagdollFile, EachCheckInItsOrder) {
  // Some cases hold two faults to fix the order. A part with a script but no name is told about
  // the name, a bad mass is reported before a joint to an unknown part, and a joint from "z" to
  // "z" is an unknown part before it is a self-joint. A key that parts cannot have is refused even
  // when its value is null. Names differ by case, so "Arm" and "arm" may stand together and only
  // the third part is a repeat. For columns, the 14 characters of the first text put the missing
  // field at its closing brace, column 14.
  const std::pair<const char*, const char*> cases[] = {
      // Reading the file: the reader's own messages with their place.
      {R"({"joints": []})", "missing field `parts` at line 1 column 14"},
      {R"({"parts": [{"name": "a"}], "bones": 1})",
       "unknown field `bones`, expected `parts` or `joints` at line 1 column 34"},
      {R"({"parts": [{"name": "a"}], "joints": null})", "invalid type: null, expected a sequence at line 1 column 41"},
      {R"({"parts": [{"name": "a"}]} x)", "trailing characters at line 1 column 28"},
      {R"({"parts": [{"name": "a"}], "joints": [{"a": "a", "b": "a", "kind": "Ball"}]})",
       "unknown variant `Ball`, expected one of `fixed`, `hinge`, `ball`, `slider` at line 1 column 73"},
      {R"({"parts": [{"name": "a"}], "joints": [{"a": "a"}]})", "missing field `b` at line 1 column 48"},
      {R"({"parts": [{"name": "a"}], "joints": [{"a": "a", "b": "a", "hinge": 1}]})",
       "unknown field `hinge`, expected one of `a`, `b`, `kind`, `anchor`, `axis`, `limits`, `collide` at line 1 "
       "column 66"},
      {R"({"parts": [{"name": "a"}], "joints": [{"a": "a", "a": "a", "b": "a"}]})",
       "duplicate field `a` at line 1 column 52"},
      {R"({"parts": [{"name": "a"}], "joints": [{"a": "a", "b": "b", "anchor": [1, 2]}]})",
       "invalid length 2, expected an array of length 3 at line 1 column 75"},
      // The parts, all before any joint.
      {R"({"parts": []})", "parts is empty"},
      {R"({"parts": [[1]]})", "parts[0] must be an entity object"},
      {R"({"parts": [{"mesh": "cube"}]})", "parts[0] needs a name"},
      {R"({"parts": [{"name": 3}]})", "parts[0] needs a name"},
      {R"({"parts": [{"name": null}]})", "parts[0] needs a name"},
      {R"({"parts": [{"name": "arm.l"}]})", "parts[0]: name \"arm.l\" must be non-empty with no dots"},
      {R"({"parts": [{"name": ""}]})", "parts[0]: name \"\" must be non-empty with no dots"},
      {R"({"parts": [{"name": "a\"b."}]})", "parts[0]: name \"a\\\"b.\" must be non-empty with no dots"},
      {R"({"parts": [{"name": "Arm"}, {"name": "arm"}, {"name": "arm"}]})", "parts[2]: two parts are named \"arm\""},
      {R"({"parts": [{"name": "a", "vars": null}]})", "parts[0] (a): ragdoll parts cannot have \"vars\""},
      {R"({"parts": [{"name": "a", "ai": {}, "script": "x.luau"}]})", "parts[0] (a): ragdoll parts cannot have \"script\""},
      {R"({"parts": [{"name": "a", "ground": true}]})", "parts[0] (a): ragdoll parts cannot have \"ground\""},
      {R"({"parts": [{"script": "x.luau"}]})", "parts[0] needs a name"},
      {R"({"parts": [{"name": "a"}, {"name": "b", "mass": "heavy"}]})",
       "parts[1] (b): invalid type: string \"heavy\", expected f32"},
      {R"({"parts": [{"name": "a", "mass": "x"}], "joints": [{"a": "q", "b": "a"}]})",
       "parts[0] (a): invalid type: string \"x\", expected f32"},
      // The joints.
      {R"({"parts": [{"name": "a"}], "joints": [{"a": "a\"", "b": "a"}]})", "joints[0]: no part named \"a\\\"\""},
      {R"({"parts": [{"name": "a"}], "joints": [{"a": "a", "b": "z"}]})", "joints[0]: no part named \"z\""},
      {R"({"parts": [{"name": "a"}], "joints": [{"a": "z", "b": "z"}]})", "joints[0]: no part named \"z\""},
      {R"({"parts": [{"name": "a"}, {"name": "b"}], "joints": [{"a": "a", "b": "b"}, {"a": "a", "b": "a"}]})",
       "joints[1]: a part cannot be joined to itself"},
      {R"({"parts": [{"name": "a"}, {"name": "b"}], "joints": [{"a": "a", "b": "b", "limits": [10, -10]}]})",
       "joints[0]: limits need min <= max"},
  };
  // The table leaves out the label, which is put in front here; the text is printed on a mismatch
  // to tell the cases apart.
  for (const auto& [text, message] : cases) EXPECT_EQ(ragdoll_error(text), "ragdolls/tail.json: " + std::string(message)) << text;
}

}  // namespace
}  // namespace hv::play

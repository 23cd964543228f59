/*
 * Checks the reader of a ragdoll's joint list through both of its entry points: one takes a whole
 * text and returns a result, the other continues from a text reader that is already open and fills
 * a vector. The accepted forms are compared field by field, and the refusals by their exact
 * message with line and column. Names are not matched against any parts at this level, so a joint
 * may name whatever it likes here.
 */
#include <gtest/gtest.h>

#include "json/read/messages.h"
#include "json/text/reader.h"
#include "play/files/ragdoll_joints.h"

namespace hv::play {
namespace {

// Turns both outcomes into one string, so a refusal case that is accepted by mistake reads "read"
// in the failure.
std::string joints_error(std::string_view text) {
  auto r = read_ragdoll_joints(text);
  return r ? "read" : r.error().message;
}

TEST(RagdollJoints, DefaultsAndForms) {
  // A joint may be an object with its keys in any order or an array in the fixed order a, b, kind,
  // anchor, axis, limits, collide. The array may stop early once a and b are given. A kind is a
  // plain string or an object with the kind as its key.
  auto joints = read_ragdoll_joints(R"([
    {"a": "arm", "b": "body"},
    ["tail", "body"],
    {"b": "hip", "a": "leg", "kind": {"ball": null}, "limits": [-30, 45.5], "anchor": null, "collide": true},
    ["head", "neck", "slider", [0, 1, 0], [0, 0, 1]]
  ])");
  ASSERT_TRUE(joints) << joints.error().message;
  ASSERT_EQ(joints->size(), 4u);
  const RagdollJoint& arm = (*joints)[0];
  EXPECT_EQ(arm.kind, JointKind::Hinge);
  EXPECT_FALSE(arm.anchor || arm.axis || arm.limits);
  EXPECT_FALSE(arm.collide);
  EXPECT_EQ((*joints)[1].a, "tail");
  EXPECT_EQ((*joints)[1].b, "body");
  EXPECT_EQ((*joints)[2].kind, JointKind::Ball);
  EXPECT_EQ((*joints)[2].limits, (std::array<float, 2>{-30, 45.5f}));
  EXPECT_TRUE((*joints)[2].collide);
  EXPECT_EQ((*joints)[3].kind, JointKind::Slider);
  // The fifth element of the array form is the axis; the fourth is the anchor.
  EXPECT_EQ((*joints)[3].axis, (std::array<float, 3>{0, 0, 1}));
}

TEST(RagdollJoints, Refusals) {
  // Only a and b are required. Limits that are too short give a length error, while a third number
  // is reported as trailing characters at its own column, 40. Unlike anchor, collide does not take
  // null.
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"a": "x"}])", "missing field `b` at line 1 column 11"},
      {R"([{}])", "missing field `a` at line 1 column 3"},
      {R"([{"a": "x", "b": "y", "kind": "rope"}])",
       "unknown variant `rope`, expected one of `fixed`, `hinge`, `ball`, `slider` at line 1 column 36"},
      {R"([{"a": "x", "b": "y", "limits": [1]}])", "invalid length 1, expected an array of length 2 at line 1 column 35"},
      {R"([{"a": "x", "b": "y", "limits": [1, 2, 3]}])", "trailing characters at line 1 column 40"},
      {R"([{"a": "x", "b": "y", "collide": null}])", "invalid type: null, expected a boolean at line 1 column 37"},
      {R"([{"a": "x", "b": "y", "motor": 1}])",
       "unknown field `motor`, expected one of `a`, `b`, `kind`, `anchor`, `axis`, `limits`, `collide` at line 1 column 29"},
      {R"([{"a": "x", "a": "y"}])", "duplicate field `a` at line 1 column 15"},
      {R"({"a": "x"})", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"(["x"])", "invalid type: string \"x\", expected struct RagdollJoint at line 1 column 4"},
      {R"([["x"]])", "invalid length 1, expected struct RagdollJoint with 7 elements at line 1 column 6"},
      {R"([[]])", "invalid length 0, expected struct RagdollJoint with 7 elements at line 1 column 3"},
      {R"([["a", "b", "hinge", null, null, null, false, 1]])", "trailing characters at line 1 column 47"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(joints_error(text), message) << text;
}

// The ragdoll file's reader hands over its own reader at the joints value.
TEST(RagdollJoints, ReadsFromAnOpenTextReader) {
  const std::string text = R"({"joints": [{"a": "p", "b": "q"}]})";
  json::Failure failure;
  json::TextReader in(text, failure);
  bool first = true, more = false;
  std::string_view key;
  // Steps past the brace, the key and the colon, in that order, so that the next thing to read is
  // the array itself.
  ASSERT_TRUE(in.begin_object() && in.next_key(first, more, key) && in.colon());
  std::vector<RagdollJoint> joints;
  // The object's closing brace still follows the array, and the call succeeds without needing the
  // text to end there.
  ASSERT_TRUE(read_ragdoll_joints(in, joints)) << failure.message;
  ASSERT_EQ(joints.size(), 1u);
  EXPECT_EQ(joints[0].b, "q");
}

}  // namespace
}  // namespace hv::play

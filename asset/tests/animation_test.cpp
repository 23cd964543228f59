// Animation import: clips, channels, counts and warnings.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "asset/load/import_gltf.h"
#include "fixture.h"

namespace hv::asset {
namespace {

using testing::GltfBuilder;

struct Anim {
  GltfBuilder b;
  // Two empty nodes, so that channels can target node 0 or 1.
  Anim() { b.doc["nodes"] = json::Value::array({json::Value::object(), json::Value::object()}); }

  // A channel on node 0 along `path` with its own sampler.
  void channel(json::Value& animation, std::uint32_t input, std::uint32_t output, const char* path,
               const char* interpolation = "LINEAR", std::uint32_t node = 0) {
    json::Value sampler = json::Value::object();
    sampler["input"] = input;
    sampler["output"] = output;
    sampler["interpolation"] = interpolation;
    animation["samplers"].push_back(sampler);
    json::Value ch = json::Value::object();
    // The sampler was pushed just above, so the last index is its own. Both arrays must already
    // exist, which animation() takes care of.
    ch["sampler"] = animation["samplers"].size() - 1;
    ch["target"]["node"] = node;
    ch["target"]["path"] = path;
    animation["channels"].push_back(ch);
  }
  // Without a name the key is left out, which lets a test see the name the importer makes up.
  json::Value animation(const char* name = nullptr) {
    json::Value a = json::Value::object();
    if (name) a["name"] = name;
    a["channels"] = json::Value::array();
    a["samplers"] = json::Value::array();
    return a;
  }
  // Goes through the complete import from GLB bytes, with no base folder. A failure is reported
  // and an empty model returned, so the test runs on to its own checks.
  ImportedModel import() {
    auto r = import_gltf(b.glb(), std::nullopt);
    EXPECT_TRUE(r) << r.error().message;
    return r ? std::move(*r) : ImportedModel{};
  }
};

TEST(AnimationImport, ClipsChannelsAndDurations) {
  Anim a;
  const auto t3 = a.b.floats({0, 0.5f, 2});
  const auto v3 = a.b.vec3s({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  const auto t4 = a.b.floats({0, 1, 2, 3});
  // A cubic spline stores three values per key (in-tangent, value, out-tangent), so 4 keys need
  // 12.
  std::vector<Vec4> twelve(12, Vec4{0, 0, 0, 1});
  const auto v12 = a.b.vec4s(twelve);
  // Only 4 values for 4 keys: enough for linear keys, too few for a cubic spline, so the channel
  // using them is skipped with a warning.
  const auto v4 = a.b.vec4s(std::vector<Vec4>(4, Vec4{0, 0, 0, 1}));
  const auto unsorted = a.b.floats({0, 2, 1});
  json::Value walk = a.animation("walk");
  a.channel(walk, t3, v3, "translation");
  a.channel(walk, t4, v12, "rotation", "CUBICSPLINE");
  a.channel(walk, t4, v4, "rotation", "CUBICSPLINE");
  json::Value second = a.animation();
  a.channel(second, unsorted, v3, "scale", "STEP", 1);
  a.b.doc["animations"] = json::Value::array({walk, second});
  const ImportedModel m = a.import();
  ASSERT_EQ(m.clips.size(), 2u);
  EXPECT_EQ(m.clips[0].name, "walk");
  // The made-up name uses the position in the file, counted from 0.
  EXPECT_EQ(m.clips[1].name, "animation 1");
  ASSERT_EQ(m.clips[0].channels.size(), 2u);
  const AnimChannel& t = m.clips[0].channels[0];
  EXPECT_EQ(t.path, ChannelPath::Translation);
  EXPECT_EQ(t.interpolation, Interpolation::Linear);
  // Three-component values are stored in a Vec4 with 0 in the last place.
  EXPECT_EQ(t.values, (std::vector<Vec4>{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}));
  EXPECT_EQ(m.clips[0].channels[1].values.size(), 12u);
  // The longest channel decides: translation ends at 2 and rotation at 3.
  EXPECT_EQ(m.clips[0].duration, 3.0f);
  EXPECT_EQ(m.warnings, (std::vector<std::string>{"animation walk has a channel with 4 keys and 4 values, skipped"}));
  // Stored as read: the last key time is the duration, not the largest.
  EXPECT_EQ(m.clips[1].channels[0].times, (std::vector<float>{0, 2, 1}));
  EXPECT_EQ(m.clips[1].channels[0].node, 1u);
  EXPECT_EQ(m.clips[1].duration, 1.0f);
}

TEST(AnimationImport, DroppedChannelsAndTheirWarnings) {
  Anim a;
  const auto times = a.b.floats({0, 1});
  const auto values = a.b.vec3s({{0, 0, 0}, {1, 1, 1}});
  const auto weights = a.b.floats({0, 1});
  // Two floats need 8 bytes and the view has 4, so the accessor cannot be read. As key times this
  // counts as 0 keys.
  const auto bad_times = a.b.accessor(a.b.view(std::string(4, '\0')), testing::kFloat, 2, "SCALAR");
  const auto bad_weights = a.b.accessor(a.b.view(std::string(4, '\0')), testing::kFloat, 2, "SCALAR");
  // 32 bytes do hold two elements of four unsigned ints, so it is the component type that makes
  // this unreadable as rotations.
  const auto int_rotation = a.b.accessor(a.b.view(std::string(32, '\0')), testing::kUnsignedInt, 2, "VEC4");
  const auto nan_times = a.b.floats({0, std::numeric_limits<float>::quiet_NaN()});
  json::Value mixed = a.animation("mixed");
  a.channel(mixed, times, values, "translation");
  a.channel(mixed, times, weights, "weights");
  a.channel(mixed, times, weights, "weights");
  a.channel(mixed, times, bad_weights, "weights");   // unreadable: no warning
  a.channel(mixed, bad_times, values, "scale");      // no keys
  a.channel(mixed, times, int_rotation, "rotation");  // unreadable: dropped
  a.channel(mixed, nan_times, values, "scale");       // a NaN last key leaves the duration
  json::Value empty = a.animation("empty");
  a.channel(empty, bad_times, values, "translation");
  a.b.doc["animations"] = json::Value::array({mixed, empty});
  const ImportedModel m = a.import();
  // Warnings follow the order of the channels and are not merged: two readable weight channels
  // give the same text twice.
  EXPECT_EQ(m.warnings, (std::vector<std::string>{"animation mixed has morph weight channels, skipped",
                                                  "animation mixed has morph weight channels, skipped",
                                                  "animation mixed has a channel with 0 keys and 2 values, skipped",
                                                  "animation empty has a channel with 0 keys and 2 values, skipped"}));
  ASSERT_EQ(m.clips.size(), 2u);
  // The translation and the scale with the NaN key remain; the other five channels are dropped.
  EXPECT_EQ(m.clips[0].channels.size(), 2u);
  // The 1 comes from the translation's last key. The NaN must not replace it or spread into the
  // result.
  EXPECT_EQ(m.clips[0].duration, 1.0f);
  // A clip that loses all its channels is still kept, with duration 0, so clip positions match the
  // file.
  EXPECT_TRUE(m.clips[1].channels.empty());
  EXPECT_EQ(m.clips[1].duration, 0.0f);
}

TEST(AnimationImport, NormalisedIntegerRotations) {
  Anim a;
  const auto times = a.b.floats({0});
  // 32767 is the largest short and must give exactly 1.
  const auto shorts = a.b.accessor(a.b.view(testing::bytes_of(std::vector<std::int16_t>{32767, 0, 0, 0})),
                                   testing::kShort, 1, "VEC4");
  // The bytes are -128, 0, 0 and 127. -128 / 127 falls below -1 and is clamped, and 127 gives 1.
  // The explicit length keeps the zero bytes in the string.
  const auto bytes = a.b.accessor(a.b.view(std::string("\x80\x00\x00\x7f", 4)), testing::kByte, 1, "VEC4");
  json::Value anim = a.animation();
  a.channel(anim, times, shorts, "rotation");
  a.channel(anim, times, bytes, "rotation", "STEP", 1);
  a.b.doc["animations"] = json::Value::array({anim});
  const ImportedModel m = a.import();
  ASSERT_EQ(m.clips[0].channels.size(), 2u);
  EXPECT_EQ(m.clips[0].channels[0].values[0], (Vec4{1, 0, 0, 0}));
  EXPECT_EQ(m.clips[0].channels[1].values[0], (Vec4{-1, 0, 0, 1}));
}

}  // namespace
}  // namespace hv::asset

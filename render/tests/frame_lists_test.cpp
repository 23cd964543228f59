// The draw list's lights, particles and lines beside the culled instances.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/cull/frame_lists.h"
#include "render/tests/instanced.h"

namespace hv::render {
namespace {

using engine::EntityRecord;
using engine::Vec3;

// The settings hold recognisable values, so a swapped or dropped field shows up in the
// comparisons; only the kind and the shadow setting vary.
EntityRecord lamp(std::uint8_t kind, std::uint8_t shadows) {
  EntityRecord e;
  e.position = {1, 2, 3};
  e.light = engine::kDefaultLight;
  e.light.kind = kind;
  e.light.shadows = shadows;
  e.light.color = {0.5f, 0.25f, 1};
  e.light.intensity = 7;
  e.light.range = 9;
  e.light.angle = 0.6f;
  e.light.inner_angle = 0.3f;
  return e;
}

// The local light of an entity with a light, through its extracted instance.
FrameLight light_of_entity(const EntityRecord& e) {
  // The span covers the one entity, so its instance and its light are both at index 0.
  const testing::Instanced i(std::span(&e, 1));
  return frame_light(i.f.instances.at(0), i.f.lights.at(0));
}

// An explicit shadow setting wins over the kind. With none given, a spot light wants a shadow and
// a point light does not; the last two cases turn both answers round.
TEST(FrameLists, ALightKeepsItsSettingsAndWantsAShadowByItsRule) {
  const struct {
    std::uint8_t kind;
    std::uint8_t shadows;
    std::uint32_t state;
  } cases[] = {
      {engine::kLightPoint, engine::kShadowsNotGiven, kShadowNone},
      {engine::kLightSpot, engine::kShadowsNotGiven, kShadowWanted},
      {engine::kLightPoint, engine::kShadowsOn, kShadowWanted},
      {engine::kLightSpot, engine::kShadowsOff, kShadowNone},
  };
  for (const auto& c : cases) {
    const FrameLight l = light_of_entity(lamp(c.kind, c.shadows));
    EXPECT_EQ(l.kind, c.kind);
    // The casts to int make the stream print numbers, since a uint8_t would print as a character.
    EXPECT_EQ(l.shadow, (LightShadow{c.state, 0, 0})) << int(c.kind) << " " << int(c.shadows);
    EXPECT_EQ(l.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(l.color, (std::array<float, 3>{0.5f, 0.25f, 1}));
    EXPECT_EQ(l.intensity, 7);
    EXPECT_EQ(l.range, 9);
    // Exact comparison holds because the same float literals must pass through unchanged.
    EXPECT_EQ(l.angle, 0.6f);
    EXPECT_EQ(l.inner_angle, 0.3f);
  }
}

// Forward is -z, as the unturned case shows. Quaternions are written x, y, z, w.
TEST(FrameLists, ALightShinesAlongItsTurnedForward) {
  // The sine and cosine of 45 degrees are both this value, so {0, h, 0, h} is a unit quaternion
  // for 90 degrees about y.
  const float h = std::sqrt(0.5f);
  const struct {
    engine::Quat rotation;
    std::array<float, 3> direction;
  } cases[] = {
      {{0, 0, 0, 1}, {0, 0, -1}},
      {{0, h, 0, h}, {-1, 0, 0}},   // a quarter turn left about up
      {{h, 0, 0, h}, {0, 1, 0}},    // a quarter turn about x looks up
      {{0, 1, 0, 0}, {0, 0, 1}},    // half a turn looks back
  };
  for (const auto& c : cases) {
    EntityRecord e = lamp(engine::kLightSpot, engine::kShadowsNotGiven);
    e.rotation = c.rotation;
    const FrameLight l = light_of_entity(e);
    // The turned vector carries rounding from h, so it is compared within a tolerance.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(l.direction[i], c.direction[i], 1e-6f) << i;
  }
}

// Entity 3 has both light flags and must be in both lists; entity 4 has only the main flag and
// must be in neither, although it has a light.
TEST(FrameLists, LightListsFollowTheCullFlagsInEntityOrder) {
  std::vector<EntityRecord> entities;
  std::vector<CullResult> results;
  const std::uint8_t flags[] = {0, kCullLight, kCullGiLight, kCullLight | kCullGiLight, kCullMain, kCullLight | kCullMain};
  for (std::size_t i = 0; i < std::size(flags); ++i) {
    EntityRecord e = lamp(engine::kLightPoint, engine::kShadowsNotGiven);
    // The range doubles as the entity's index, so the lists below can be read as indices.
    e.light.range = float(i);
    entities.push_back(e);
    results.push_back({0, flags[i], 0});
  }
  // For these flags it comes to 1, 2, 3 and 5, in rising order, which the filled lists then keep.
  std::vector<std::uint32_t> lit;
  for (std::uint32_t i = 0; i < results.size(); ++i)
    if (results[i].flags & (kCullLight | kCullGiLight)) lit.push_back(i);
  DrawList list;
  list.lights.resize(3);  // last frame's are gone
  fill_frame_lights(testing::Instanced(entities), results, lit, list);
  const auto ranges = [](const std::vector<FrameLight>& lights) {
    std::vector<float> out;
    for (const FrameLight& l : lights) out.push_back(l.range);
    return out;
  };
  EXPECT_EQ(ranges(list.lights), (std::vector<float>{1, 3, 5}));
  EXPECT_EQ(ranges(list.gi_lights), (std::vector<float>{2, 3}));
}

// Only x differs from zero in the position, so the distance from the origin is the absolute value
// of x. The tag sits in the red channel and identifies the particle after sorting.
GpuParticle particle(float x, float additive, float tag = 0) {
  GpuParticle p{};
  p.pos_size = {x, 0, 0, 1};
  p.spin = {0, additive, 0, 0};
  p.color = {tag, 0, 0, 1};
  return p;
}

std::vector<float> tags(const std::vector<GpuParticle>& ps) {
  std::vector<float> out;
  for (const GpuParticle& p : ps) out.push_back(p.color[0]);
  return out;
}

// Sorting goes by distance, not by signed x: -5 comes before 3, and 2 and -2 tie.
TEST(FrameLists, BlendedParticlesComeFarthestFirstThenTheAdditiveOnes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct Case {
    const char* what;
    std::vector<GpuParticle> in;
    std::vector<float> order;
    // A range is first index, count and 1 for additive or 0 for blended. An empty kind gets no
    // range. In the mixed case tags 4 and 2 fill {0, 2, 0} and tags 1 and 3 fill {2, 2, 1}, with 3
    // staying last despite its distance of 9.
    std::vector<ParticleRange> ranges;
  } cases[] = {
      {"none", {}, {}, {}},
      {"one blended", {particle(3, 0, 1)}, {1}, {{0, 1, 0}}},
      {"farthest first",
       {particle(1, 0, 1), particle(-5, 0, 2), particle(3, 0, 3)},
       {2, 3, 1},
       {{0, 3, 0}}},
      {"equal distances keep their order",
       {particle(2, 0, 1), particle(-2, 0, 2), particle(2, 0, 3), particle(9, 0, 4)},
       {4, 1, 2, 3},
       {{0, 4, 0}}},
      {"0.5 is still blended, additive ones keep their order after them",
       {particle(1, 1, 1), particle(2, 0.5f, 2), particle(9, 0.75f, 3), particle(5, 0, 4)},
       {4, 2, 1, 3},
       {{0, 2, 0}, {2, 2, 1}}},
      {"only additive", {particle(1, 1, 1), particle(5, 1, 2)}, {1, 2}, {{0, 2, 1}}},
      {"a NaN distance sorts as the largest", {particle(1, 0, 1), particle(nan, 0, 2)}, {2, 1}, {{0, 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawList list;
    list.particles.push_back(particle(0, 0, 99));  // last frame's are gone
    list.particle_ranges.push_back({0, 1, 0});
    fill_particles(c.in, {0, 0, 0}, list);
    EXPECT_EQ(tags(list.particles), c.order);
    EXPECT_EQ(list.particle_ranges, c.ranges);
  }
}

TEST(FrameLists, ManyParticlesSortAsFewDo) {
  // Well past the size where a simple sort would do: the order is the same rule.
  std::vector<GpuParticle> in;
  // 37 and 50 share no factor, so each distance from 0 to 49 occurs four times, 50 steps of i
  // apart, which gives plenty of ties. Every seventh particle is additive, and the tag is the
  // input position.
  for (int i = 0; i < 200; ++i) in.push_back(particle(float((i * 37) % 50), i % 7 == 0 ? 1.0f : 0.0f, float(i)));
  DrawList list;
  fill_particles(in, {0, 0, 0}, list);
  ASSERT_EQ(list.particles.size(), in.size());
  // Range 0 is the blended one, as blended particles come first, so its count is also where the
  // additive ones begin.
  const std::uint32_t blended = list.particle_ranges[0].count;
  for (std::uint32_t i = 1; i < blended; ++i) {
    const GpuParticle& a = list.particles[i - 1];
    const GpuParticle& b = list.particles[i];
    // No x is negative here, so x itself serves as the distance.
    ASSERT_GE(a.pos_size[0], b.pos_size[0]) << i;
    if (a.pos_size[0] == b.pos_size[0]) {
      ASSERT_LT(a.color[0], b.color[0]) << "ties keep their order";
    }
  }
  for (std::uint32_t i = blended; i < list.particles.size(); ++i) EXPECT_GT(list.particles[i].spin[1], 0.5f);
}

// Each end becomes a vertex with w = 1 and its line's colour.
TEST(FrameLists, LinesAreTwoPointsEachInOrder) {
  // One vertex is in the list beforehand, to show that appending keeps what is there.
  std::vector<LineVertex> list{{{9, 9, 9, 1}, {1, 1, 1, 1}}};
  const engine::DebugLine lines[] = {{{0, 1, 2}, {3, 4, 5}, {1, 0, 0, 1}}, {{6, 7, 8}, {9, 10, 11}, {0, 1, 0, 0.5f}}};
  append_lines(list, lines);
  const std::vector<LineVertex> expected{{{9, 9, 9, 1}, {1, 1, 1, 1}},
                                         {{0, 1, 2, 1}, {1, 0, 0, 1}},
                                         {{3, 4, 5, 1}, {1, 0, 0, 1}},
                                         {{6, 7, 8, 1}, {0, 1, 0, 0.5f}},
                                         {{9, 10, 11, 1}, {0, 1, 0, 0.5f}}};
  EXPECT_EQ(list, expected);
}

}  // namespace
}  // namespace hv::render

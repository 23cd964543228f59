/*
 * Checks the render step that decides, per entity, which passes draw it and which lights count,
 * and then lays out the records, slots and batches. The early tests build a few entities by hand,
 * turn them into a frame's instances with Instanced, run FrameCull::build against a CullView and
 * compare flags, shadow lights or batches with worked values. The later ones compare two routes to
 * the same answer: serial against pool, a cull kept over frames against a fresh one, separate
 * steps against build, and build against a slow reference written here. Random entities come from
 * fixed seeds, so both routes see the same input. The last test covers scatter sets, which are
 * appended to a list that already holds batches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "engine/world/entity_record.h"
#include "platform/threads/pool.h"
#include "render/cull/frame_cull.h"
#include "render/cull/frame_lists.h"
#include "render/tests/instanced.h"

namespace hv::render {
namespace {

using engine::EntityRecord;
using testing::Instanced;
using engine::Vec3;

// Fields not set here keep the record's defaults. With the two-entry table of Scene, mesh 0 has
// radius 2 and mesh 1 radius 1, which the distances in the cases below are worked from.
EntityRecord object_at(Vec3 position, std::uint32_t mesh = 0, std::uint32_t material = 0) {
  EntityRecord e;
  e.position = position;
  e.mesh = mesh;
  e.material = material;
  return e;
}

// The entity is made invisible so that its mesh adds no draw flags and the result shows the light
// alone. Kind and shadows have the same type, so swapping them still compiles; the order is kind
// first.
EntityRecord light_at(Vec3 position, std::uint8_t kind, std::uint8_t shadows, float intensity = 5, float range = 4) {
  EntityRecord e;
  e.position = position;
  e.visible = false;
  e.light = engine::kDefaultLight;
  e.light.kind = kind;
  e.light.shadows = shadows;
  e.light.intensity = intensity;
  e.light.range = range;
  return e;
}

// Looking down -z from the origin, 90 degrees wide and high; no far plane.
Frustum looking_down_minus_z() {
  // h is the sine and cosine of 45 degrees, which gives the side planes unit normals pointing
  // inward. A sphere is outside once its centre lies further behind a plane than its radius: at
  // (0, 0, 10) the last plane gives -10 - 0.1 = -10.1, so radius 2 is culled.
  const float h = std::sqrt(0.5f);
  return {{{{h, 0, -h, 0}, {-h, 0, -h, 0}, {0, h, -h, 0}, {0, -h, -h, 0}, {0, 0, -1, -0.1f}}}};
}

// A view with the optional passes off, so that a test turns on just what it checks. The frustum
// keeps its default, with which objects behind the camera are still drawn.
struct Scene {
  std::vector<float> radii{2.0f, 1.0f};
  CullView view;
  Scene() {
    view.mesh_radii = radii;
    view.gi = 0;
    view.sun_shadows = false;
    view.light_shadows = 0;
  }
  // Culls one entity in a frame of its own, with a new FrameCull, so nothing kept from an earlier
  // case can reach the result.
  std::uint8_t flags_of(const EntityRecord& e) const {
    FrameCull cull;
    DrawList list;
    cull.build(Instanced(std::span(&e, 1)), view, list, nullptr);
    return cull.cull_results()[0].flags;
  }
};

// The camera stays at the origin, so an entity's x or z is its distance. Shadow distance 30 gives
// a sun reach of 80 and 100 gives 200, each widened by the object's radius; GI reaches 150 plus
// the radius, or plus the range for a light. An object of radius 2 thus casts up to 82 m at the
// first setting, and a light of range 4 counts for GI up to 154 m.
TEST(FrameCull, FlagsFollowTheViewAndTheReaches) {
  struct Case {
    const char* what;
    EntityRecord entity;
    float shadow_distance;
    bool sun;
    float gi;
    bool frustum;
    std::uint8_t flags;
  };
  // Ten metres away it lies within the reach of every pass its case turns on, so the visible flag
  // alone must clear the result.
  EntityRecord hidden = object_at({0, 0, -10});
  hidden.visible = false;
  EntityRecord scaled = object_at({0, 0, 3});  // behind the camera, radius 2 x 2 = 4 reaches in front
  // The sign matters here: by signed value the largest scale would be 1 and the radius 2, and the
  // near plane, at -3 - 0.1 = -3.1, would reject the object. By absolute value the radius is 4 and
  // it stays.
  scaled.scale = {1, -2, 0.5f};
  EntityRecord dark_light = light_at({0, 0, -5}, engine::kLightPoint, engine::kShadowsOn, 0);
  const Case cases[] = {
      {"81 m, radius 2, reach 80", object_at({81, 0, 0}), 30, true, 0, false, kCullMain | kCullShadow},
      {"82.5 m is beyond reach 80 + 2", object_at({82.5f, 0, 0}), 30, true, 0, false, kCullMain},
      {"sun shadows off", object_at({1, 0, 0}), 30, false, 0, false, kCullMain},
      {"reach 200 at shadow distance 100", object_at({201, 0, 0}), 100, true, 0, false, kCullMain | kCullShadow},
      {"exactly radius + 150 is seen by GI", object_at({152, 0, 0}), 30, false, 1, false, kCullMain | kCullGi},
      {"beyond radius + 150", object_at({152.5f, 0, 0}), 30, false, 1, false, kCullMain},
      {"GI 0 sees nothing", object_at({1, 0, 0}), 30, false, 0, false, kCullMain},
      {"mesh outside the table", object_at({1, 0, 0}, 2), 30, true, 1, false, 0},
      {"invisible", hidden, 30, true, 1, false, 0},
      {"no frustum: behind the camera is drawn", object_at({0, 0, 50}), 30, false, 0, false, kCullMain},
      {"in the frustum", object_at({0, 0, -10}), 30, false, 0, true, kCullMain},
      {"behind the camera", object_at({0, 0, 10}), 30, false, 0, true, 0},
      {"largest absolute scale sets the radius", scaled, 30, false, 0, true, kCullMain},
      {"a light in view, GI on", light_at({0, 0, -5}, engine::kLightPoint, engine::kShadowsOff), 30, false, 1, true,
       kCullLight | kCullGiLight},
      {"a light behind, GI off", light_at({0, 0, 10}, engine::kLightSpot, engine::kShadowsOn), 30, false, 0, true, 0},
      {"a light with no frustum", light_at({0, 0, 10}, engine::kLightSpot, engine::kShadowsOn), 30, false, 0, false,
       kCullLight},
      {"a light of intensity 0", dark_light, 30, true, 1, false, 0},
      {"a light 154 m away, range 4", light_at({154, 0, 0}, engine::kLightPoint, 0), 30, false, 1, false,
       kCullLight | kCullGiLight},
      {"a light 154.5 m away, range 4", light_at({154.5f, 0, 0}, engine::kLightPoint, 0), 30, false, 1, false,
       kCullLight},
  };
  // A new Scene per case keeps a frustum set for one row from staying on for the next.
  for (const Case& c : cases) {
    Scene s;
    s.view.shadow_distance = c.shadow_distance;
    s.view.sun_shadows = c.sun;
    s.view.gi = c.gi;
    if (c.frustum) s.view.frustum = looking_down_minus_z();
    EXPECT_EQ(s.flags_of(c.entity), c.flags) << c.what;
  }
}

// An instance names its light by its place in the frame's lights; a place
// the list does not have is no light, eight at a time as one at a time.
TEST(FrameCull, AnInstanceNamingALightTheFrameLacksHasNone) {
  // With one light in the frame, place 0 is the sole valid one. Instances 0, 3, 6 and so on name
  // it, 1, 4, 7 name places 2, 5, 8 past the end, and the rest hold the no-light value. Sixteen
  // instances fill two groups of eight, with the three kinds at shifting positions inside a group.
  Scene s;
  s.view.frustum = looking_down_minus_z();
  const std::vector<InstanceLight> lights = {engine::kDefaultLight};
  std::vector<FrameInstance> instances(16);
  for (std::uint32_t i = 0; i < instances.size(); ++i) {
    instances[i].position = {0, 0, -5};
    instances[i].light = i % 3 == 0 ? 0 : i % 3 == 1 ? 1 + i : kNoInstanceLight;
  }
  for (const bool one_at_a_time : {false, true}) {
    FrameCull cull;
    // The way of testing is chosen before build, which is what reads it; both ways have to agree
    // on the flags and on the lit list.
    if (one_at_a_time) cull.take_one_at_a_time();
    DrawList list;
    cull.build({instances, lights}, s.view, list, nullptr);
    for (std::uint32_t i = 0; i < instances.size(); ++i)
      EXPECT_EQ(cull.cull_results()[i].flags, i % 3 == 0 ? kCullMain | kCullLight : kCullMain) << i;
    EXPECT_EQ(cull.lit(), (std::vector<std::uint32_t>{0, 3, 6, 9, 12, 15}));
    // Marked as a light all the same, it lists none.
    std::vector<CullResult> results = cull.cull_results();
    results[1].flags |= kCullLight;
    // Instance 3 names light 0 and is listed. Instance 1 names place 2 in a list of one, so the
    // flag forced on above must not lead to a read past the lights.
    fill_frame_lights({instances, lights}, results, std::vector<std::uint32_t>{1, 3}, list);
    EXPECT_EQ(list.lights.size(), 1u);
  }
}

// Below the limit the shadow lights keep the entity order; past it they are sorted by distance to
// the camera and cut to 64. Both sides are checked, reusing one cull and one list so that
// leftovers of the larger frame would show in the smaller.
TEST(FrameCull, ShadowLightsAreTheInViewCastersNearestFirstAtMost64) {
  Scene s;
  s.view.light_shadows = 4;
  std::vector<EntityRecord> entities;
  // 70 spot lights at distances 1..70 in a shuffled order.
  std::vector<int> distances(70);
  for (int i = 0; i < 70; ++i) distances[i] = i + 1;
  // The distances are all different, so the expected order has no ties and does not depend on how
  // the standard library shuffles.
  std::shuffle(distances.begin(), distances.end(), std::mt19937(7));
  for (int d : distances) entities.push_back(light_at({0, 0, -float(d)}, engine::kLightSpot, engine::kShadowsNotGiven));
  // None of these is a shadow light.
  entities.push_back(light_at({0, 0, -0.5f}, engine::kLightPoint, engine::kShadowsNotGiven));
  // At half a metre these stand nearer than the 70 real casters. If one were let in it would sort
  // to the front and shift the expected z values. A point light needs shadows asked for, whereas a
  // spot light casts unless told not to.
  entities.push_back(light_at({0, 0, -0.5f}, engine::kLightSpot, engine::kShadowsOff));
  entities.push_back(light_at({0, 0, -0.5f}, engine::kLightSpot, engine::kShadowsOn, 0));
  entities.push_back(light_at({0, 0, -0.5f}, engine::kNoLight, engine::kShadowsOn));
  s.view.frustum = looking_down_minus_z();
  entities.push_back(light_at({0, 0, 20}, engine::kLightSpot, engine::kShadowsOn));  // behind, out of reach

  FrameCull cull;
  DrawList list;
  cull.build(Instanced(entities), s.view, list, nullptr);
  ASSERT_EQ(cull.shadow_lights().size(), 64u);
  // The nearest 64 of the 70 remain, at z -1 to -64; the lights at 65 to 70 m are the ones
  // dropped.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(cull.shadow_lights()[i].centre.z, -float(i + 1)) << i;

  // A point light told to cast shadows is one; below 65 the entity order
  // holds. An object touching a shadow light's sphere casts a shadow
  // without the sun.
  const std::vector<EntityRecord> few = {light_at({0, 0, -9}, engine::kLightPoint, engine::kShadowsOn, 5, 3),
                                         light_at({0, 0, -2}, engine::kLightSpot, engine::kShadowsNotGiven, 5, 2),
                                         object_at({0, 0, -13.9f}), object_at({0, 0, -14.1f})};
  cull.build(Instanced(few), s.view, list, nullptr);
  // With two lights no sort takes place: the one at 9 m stays ahead of the one at 2 m because its
  // entity comes first.
  EXPECT_EQ(cull.shadow_lights(), (std::vector<ShadowLight>{{{0, 0, -9}, 3}, {{0, 0, -2}, 2}}));
  // From the light at z -9 with range 3, the object at -13.9 is 4.9 away, within 3 + 2, and the
  // one at -14.1 is 5.1 away, just outside.
  EXPECT_EQ(cull.cull_results()[2].flags, kCullMain | kCullShadow);
  EXPECT_EQ(cull.cull_results()[3].flags, kCullMain);
  // The fields are mesh, material, first slot and count. The camera's section takes slots 0 and 1
  // for the two objects, so the shadow section begins at 2 with the one caster.
  EXPECT_EQ(list.shadow_batches, (std::vector<MeshDraw>{{0, 0, 2, 1}}));

  // No local shadow views: no shadow lights at all.
  s.view.light_shadows = 0;
  // The cull still holds shadow lights from the frame before, so this also shows that a view
  // without local shadows empties them.
  cull.build(Instanced(entities), s.view, list, nullptr);
  EXPECT_TRUE(cull.shadow_lights().empty());
  cull.build(Instanced(few), s.view, list, nullptr);
  EXPECT_EQ(cull.cull_results()[2].flags, kCullMain);
}

// An entity is a caster when it touches any shadow light's sphere, however
// far along x that light stands; a light whose range is not a number
// shadows nothing.
TEST(FrameCull, EveryShadowLightIsTestedWhateverItsPlaceAlongX) {
  // No frustum is set, so the four lights all qualify and the objects all have the main flag; the
  // shadow flag is what differs. With mesh 1 an object touches a light within range + 1, with mesh
  // 0 within range + 2.
  Scene s;
  s.view.light_shadows = 4;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Neither x nor range is in order, so a search that stopped at the nearest lights along x would
  // miss a caster: the object at x 21 stands closer to the light at 10, yet the one at 60, 39 m
  // away with range 40, is what it touches. The light with no numeric range is still listed, but a
  // comparison with it is false.
  const std::vector<EntityRecord> lights = {
      light_at({60, 0, -20}, engine::kLightSpot, engine::kShadowsOn, 5, 40),  // the widest
      light_at({-50, 0, -20}, engine::kLightSpot, engine::kShadowsOn, 5, 2),
      light_at({10, 0, -20}, engine::kLightSpot, engine::kShadowsOn, 5, nan),
      light_at({0, 0, -20}, engine::kLightSpot, engine::kShadowsOn, 5, 3),
  };
  struct Case {
    const char* what;
    EntityRecord entity;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"4.9 m from the light at x -50, touch 3", object_at({-45.1f, 0, -20}, 1), kCullMain},
      {"2.5 m from the light at x -50", object_at({-47.5f, 0, -20}, 1), kCullMain | kCullShadow},
      {"39 m along x from the widest light", object_at({21, 0, -20}, 1), kCullMain | kCullShadow},
      {"41.1 m from the widest light", object_at({18.9f, 0, -20}, 1), kCullMain},
      {"4.9 m along z from the light at x 0, touch 5", object_at({0, 0, -24.9f}, 0), kCullMain | kCullShadow},
      {"at the light without a range", object_at({10, 0, -20}, 1), kCullMain},
  };
  // The lights first, then the cases, in one frame.
  std::vector<EntityRecord> entities = lights;
  for (const Case& c : cases) entities.push_back(c.entity);
  FrameCull cull;
  DrawList list;
  cull.build(Instanced(entities), s.view, list, nullptr);
  ASSERT_EQ(cull.shadow_lights().size(), 4u);
  // Cull results follow the entity order, so the results of the cases start after those of the
  // lights.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cull.cull_results()[lights.size() + i].flags, cases[i].flags) << cases[i].what;
}

// The touch is measured between the centres, not between their squares:
// right at the edge the squares round the other way, and far off they
// overflow to infinity on both sides.
TEST(FrameCull, AShadowLightTouchesBySphereDistance) {
  // Float holds values up to about 3.4e38. Squared, 1e20 is 1e40 and 2e19 is 4e38, both infinite,
  // and comparing infinity with infinity would report a touch 8e19 m too far away. At 3e19 m the
  // square overflows as well, but the distance is still within 4e19 and must count.
  struct Case {
    const char* what;
    float range;
    float mesh_radius;
    Vec3 at;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {"exactly range + radius away", 43.3022652f, 18.5581169f, {31.6707153f, 6.8679347f, 52.692543f},
       kCullMain | kCullShadow},
      {"a whole metre beyond", 43.3022652f, 18.5581169f, {31.6707153f, 6.8679347f, 53.692543f}, kCullMain},
      {"1e20 m from a light of range 2e19", 2e19f, 1.0f, {1e20f, 0, 0}, kCullMain},
      {"1e19 m from a light of range 2e19", 2e19f, 1.0f, {1e19f, 0, 0}, kCullMain | kCullShadow},
      {"3e19 m from a light of range 4e19, where the square overflows", 4e19f, 1.0f, {3e19f, 0, 0},
       kCullMain | kCullShadow},
  };
  for (const Case& c : cases) {
    Scene s;
    s.view.light_shadows = 4;
    s.radii = {c.mesh_radius};
    // The view was given the two-entry table when the Scene was made, so it has to be given the
    // table again after its contents and length change.
    s.view.mesh_radii = s.radii;
    const std::vector<EntityRecord> entities = {
        light_at({0, 0, 0}, engine::kLightPoint, engine::kShadowsOn, 5, c.range), object_at(c.at)};
    FrameCull cull;
    DrawList list;
    cull.build(Instanced(entities), s.view, list, nullptr);
    ASSERT_EQ(cull.shadow_lights().size(), 1u) << c.what;
    EXPECT_EQ(cull.cull_results()[1].flags, c.flags) << c.what;
  }
}

// The expected numbers rest on two numberings. Records count the drawn entities in order, so the
// last entity is record 5, not 6, because the one with mesh 5 is skipped. Slots run through the
// camera, shadow and GI sections one after the other, and a batch's first slot counts from the
// start of the whole list.
TEST(FrameCull, DrawsAreGroupedPerMeshAndMaterialInThreeSections) {
  Scene s;
  s.view.sun_shadows = true;
  s.view.shadow_distance = 30;  // reach 80
  s.view.gi = 1;
  EntityRecord far_caster = object_at({100, 0, 0}, 1);  // radius 1: beyond the sun's 81, within GI's 151
  EntityRecord swaying = object_at({0, 1, 0}, 1);
  // Sway is set above 1 to show that the record holds it to 1.
  swaying.sway = 3;
  swaying.color = {0.1f, 0.2f, 0.3f};
  swaying.emissive = 2;
  swaying.scale = {2, 3, 4};
  const std::vector<EntityRecord> entities = {
      object_at({1, 0, 0}, 0),     object_at({0, 0, 160}, 1),  // main only
      object_at({2, 0, 0}, 0, 7),  swaying,
      object_at({3, 0, 0}, 0),     object_at({4, 0, 0}, 5),  // mesh 5 is not in the table
      far_caster,
  };
  FrameCull cull;
  DrawList list;
  cull.build(Instanced(entities), s.view, list, nullptr);
  // Keys: (0,0), (1,0), then (0,7).
  EXPECT_EQ(list.batches, (std::vector<MeshDraw>{{0, 0, 0, 2}, {1, 0, 2, 3}, {0, 7, 5, 1}}));
  // The camera's batches use 2 + 3 + 1 slots, so this section starts at 6. Mesh 1 keeps one
  // caster, the swaying entity, since those at 160 and 100 m are beyond the sun's 81.
  EXPECT_EQ(list.shadow_batches, (std::vector<MeshDraw>{{0, 0, 6, 2}, {1, 0, 8, 1}, {0, 7, 9, 1}}));
  // Four shadow slots after the first six put this section at 10. Mesh 1 has two entries here, as
  // 100 m is within GI's 151 and 160 m is not.
  EXPECT_EQ(list.gi_batches, (std::vector<MeshDraw>{{0, 0, 10, 2}, {1, 0, 12, 2}, {0, 7, 14, 1}}));
  // One record per entity drawn by any pass, in entity order (mesh 5 is
  // drawn by none).
  const auto record_x = [&](std::size_t i) { return list.instances[i].model[12]; };
  ASSERT_EQ(list.instances.size(), 6u);
  // Elements 12 to 14 of the model are its translation. Two records have x 0: the one at z 160 and
  // the swaying one at y 1, told apart by the other two elements.
  const float entity_x[] = {1, 0, 2, 0, 3, 100};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(record_x(i), entity_x[i]) << i;
  EXPECT_EQ(list.instances[1].model[14], 160.0f);
  // Within a batch the entity order holds; an entity in all three sets has
  // a slot in each section, all naming its one record.
  EXPECT_EQ(list.slots, (std::vector<std::uint32_t>{0, 4, 1, 3, 5, 2, 0, 4, 3, 2, 0, 4, 3, 5, 2}));
  EXPECT_EQ(list.drawn()[3].model[13], 1.0f);  // swaying, second of mesh 1
  const GpuInstance& sw = list.drawn()[3];
  EXPECT_EQ(sw.color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_EQ(sw.params, (std::array<float, 4>{2, 0.6f, 0, 1}));  // sway held to 1
  // Without a rotation the scale stands on the diagonal.
  EXPECT_EQ(sw.model[0], 2.0f);
  EXPECT_EQ(sw.model[5], 3.0f);
  EXPECT_EQ(sw.model[10], 4.0f);
  EXPECT_EQ(sw.model[15], 1.0f);

  // GI off: the GI section is empty; the lists are reused.
  s.view.gi = 0;
  // The list still holds the 15 slots of the frame before; the result must be exactly the first
  // ten, with no GI slots left at the end.
  cull.build(Instanced(entities), s.view, list, nullptr);
  EXPECT_TRUE(list.gi_batches.empty());
  EXPECT_EQ(list.slots, (std::vector<std::uint32_t>{0, 4, 1, 3, 5, 2, 0, 4, 3, 2}));
  EXPECT_EQ(list.instances.size(), 6u);
}

TEST(FrameCull, ARotationTurnsTheModelColumns) {
  EntityRecord e = object_at({5, 6, 7});
  const float h = std::sqrt(0.5f);
  // The scale works before the rotation: the x axis stretched to 2 and then turned gives the first
  // column (0, 0, -2). In the other order the stretch would miss it and element 2 would be -1. The
  // zero is compared with a tolerance because the square roots are rounded.
  e.rotation = {0, h, 0, h};  // 90 degrees about y: x turns to -z
  e.scale = {2, 1, 1};
  const GpuInstance g = gpu_instance(Instanced(std::span(&e, 1)).f.instances[0]);
  EXPECT_NEAR(g.model[0], 0, 1e-6);
  EXPECT_NEAR(g.model[2], -2, 1e-6);
  EXPECT_EQ((std::array<float, 4>{g.model[12], g.model[13], g.model[14], g.model[15]}),
            (std::array<float, 4>{5, 6, 7, 1}));
}

// Equal arguments give equal entities within one build, but the standard leaves the distributions'
// algorithms open, so other libraries may give other entities. Tests should compare two runs over
// the result and not rely on fixed numbers from it.
std::vector<EntityRecord> random_entities(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-200, 200);
  std::uniform_int_distribution<int> pick(0, 99);
  std::vector<EntityRecord> out;
  for (std::size_t i = 0; i < n; ++i) {
    // Heights span a tenth of the ground extent. Mesh numbers go up to 11, so a table with fewer
    // radii leaves some entities undrawn.
    EntityRecord e = object_at({pos(rng), pos(rng) * 0.1f, pos(rng)}, static_cast<std::uint32_t>(pick(rng) % 12));
    // About one entity in ten gets a material from 1 to 3; the others stay on 0, so batches with a
    // material are few and scattered.
    if (pick(rng) < 10) e.material = 1 + pick(rng) % 3;
    if (pick(rng) < 5) e.visible = false;
    if (pick(rng) < 3) e.light = {{1, 1, 1}, 5, 10 + pos(rng) * 0.02f, 0.5f, 0.4f, static_cast<std::uint8_t>(pick(rng) % 3),
                                  static_cast<std::uint8_t>(pick(rng) % 2)};
    // This gives -2 to 2, so values on both sides of the 0 to 1 limit reach the records.
    e.sway = pos(rng) / 100;
    out.push_back(e);
  }
  return out;
}

// 4095 entities stand on one side of the threshold, and one more makes 4096. That added entity has
// a mesh outside the table and no light, so apart from its own cull result the two frames must
// match.
TEST(FrameCull, ThePoolGivesTheSerialResultOnBothSidesOfTheThreshold) {
  std::vector<float> radii(10, 1.5f);  // meshes 10 and 11 are not in the table
  CullView view;
  view.mesh_radii = radii;
  view.frustum = looking_down_minus_z();
  view.shadow_distance = 20;
  view.light_shadows = 8;
  WorkerPool pool(4, "hv-cull-");

  // The tuple holds copies of the lists, which therefore outlive the cull they came from.
  const auto run = [&](const std::vector<EntityRecord>& entities, WorkerPool* on) {
    FrameCull cull;
    DrawList list;
    cull.build(Instanced(entities), view, list, on);
    return std::make_tuple(list, cull.shadow_lights(), cull.cull_results());
  };
  std::vector<EntityRecord> below = random_entities(4095, 11);
  std::vector<EntityRecord> at = below;
  at.push_back(object_at({0, 0, 0}, 99));  // drawn by nothing, no light
  const auto serial_below = run(below, nullptr);
  // Two empty results would compare equal, so the scene is first shown to hold draws and shadow
  // lights.
  ASSERT_GT(std::get<0>(serial_below).instances.size(), 1000u);
  ASSERT_GT(std::get<1>(serial_below).size(), 0u);
  EXPECT_EQ(run(below, &pool), serial_below);
  // The entity added is in no list, and has only its own cull result.
  const auto without_last = [](auto result) {
    std::get<2>(result).pop_back();
    return result;
  };
  EXPECT_EQ(without_last(run(at, nullptr)), serial_below);
  EXPECT_EQ(without_last(run(at, &pool)), serial_below);

  // Many pieces and more than 64 shadow lights.
  const std::vector<EntityRecord> many = random_entities(40000, 12);
  const auto serial_many = run(many, nullptr);
  EXPECT_EQ(std::get<1>(serial_many).size(), kMaxShadowLights);
  EXPECT_EQ(run(many, &pool), serial_many);
}

// However many threads cut the work, and whatever the frame before left in
// the kept lists, a frame's lists are the one-thread lists.
TEST(FrameCull, EveryPoolSizeGivesTheOneThreadLists) {
  // One mesh is made larger than the rest, and some entities below are stretched, so the radius
  // varies within a piece of the work.
  std::vector<float> radii(10, 1.5f);
  radii[3] = 6;
  CullView view;
  view.mesh_radii = radii;
  view.frustum = looking_down_minus_z();
  // The frustum stays at the origin while the camera moves: reaches and the order of shadow lights
  // are measured from here, the in-view test is not.
  view.camera = {5, 1, -20};
  view.shadow_distance = 20;
  view.light_shadows = 8;
  // 30011 divides by none of 3, 5 and 8, so an equal share per thread leaves a remainder.
  std::vector<EntityRecord> entities = random_entities(30011, 21);
  for (std::size_t i = 0; i < entities.size(); i += 97) entities[i].scale = {0.5f, -3, 1};

  FrameCull one_thread;
  DrawList expected;
  one_thread.build(Instanced(entities), view, expected, nullptr);
  ASSERT_GT(expected.shadow_batches.size(), 10u);
  for (const int threads : {1, 3, 5, 8}) {
    WorkerPool pool(threads, "hv-cullp-");
    FrameCull cull;
    DrawList list;
    // The smaller, unrelated frame leaves the cull and the list with other sizes, keys and
    // contents, which the next build has to replace completely.
    cull.build(Instanced(random_entities(9000, 22)), view, list, &pool);  // a different frame first
    cull.build(Instanced(entities), view, list, &pool);
    EXPECT_EQ(list, expected) << threads;
    EXPECT_EQ(cull.cull_results(), one_thread.cull_results()) << threads;
    EXPECT_EQ(cull.shadow_lights(), one_thread.shadow_lights()) << threads;
    EXPECT_EQ(cull.lit(), one_thread.lit()) << threads;
  }
}

// Looking down -z with local shadows on.
CullView view_with_local_shadows(std::span<const float> radii) {
  // Sun shadows and GI keep the defaults of CullView, unlike in Scene, which turns them off. The
  // callers keep the radii alive for as long as they use the view.
  CullView view;
  view.mesh_radii = radii;
  view.frustum = looking_down_minus_z();
  view.light_shadows = 8;
  return view;
}

// Frame after frame the batch keys are kept while the pairs come in the
// same order, and renumbered when a pair is new, the order changes or the
// meshes do: each frame's lists are those of a cull that saw no frame
// before, on the pool or off it.
TEST(FrameCull, EachFrameGivesTheListsOfACullWithNoFrameBefore) {
  // Batch order depends on the order in which pairs of mesh and material are first met, so numbers
  // kept from an earlier frame are right just as long as that order holds. Each variant below
  // breaks it in a different way.
  std::vector<float> radii(6, 1.5f);
  const CullView view = view_with_local_shadows(radii);
  const std::vector<EntityRecord> base = random_entities(12000, 31);
  std::vector<EntityRecord> reordered = base;  // the first two pairs met trade places
  // Material 0 is passed over because each mesh's pair with it has its place ahead of the others,
  // in mesh order; trading such entities would not change the batches. The searches have no end
  // test and rely on base holding two different pairs with a material.
  std::size_t first = 0;
  while (reordered[first].material == 0) ++first;
  std::size_t second = first + 1;
  while (reordered[second].material == 0 ||
         (reordered[second].mesh == reordered[first].mesh && reordered[second].material == reordered[first].material))
    ++second;
  std::swap(reordered[first], reordered[second]);
  std::vector<EntityRecord> fewer = base;  // the first material's entities lose it
  // The whole material goes, on whichever mesh it appears, so its pairs disappear from the frame
  // while the cull may still remember them.
  for (EntityRecord& e : fewer)
    if (e.material == base[first].material) e.material = 0;
  std::vector<EntityRecord> added = base;  // a pair never seen comes first
  // In view and first in the frame, this pair takes the first place after the material 0 pairs and
  // moves the others along.
  added[0] = object_at({0, 0, -5}, 2, 77);
  std::vector<EntityRecord> wider = added;  // materials far beyond the others
  wider[1] = object_at({1, 0, -5}, 3, 300);
  // The large material appears on meshes 1 and 3, which must stay two batches although the
  // material is the same.
  wider[2] = object_at({2, 0, -5}, 1, 5'000'000);
  wider[3] = object_at({3, 0, -5}, 3, 5'000'000);
  std::vector<float> more_meshes(9, 1.5f);

  WorkerPool pool(4, "hv-cullk-");
  // The cast gives both entries of the braced list one type; a bare nullptr beside a pool pointer
  // would not compile.
  for (WorkerPool* on : {static_cast<WorkerPool*>(nullptr), &pool}) {
    // One cull and one list live through the whole sequence, while the reference is made anew for
    // each frame.
    FrameCull kept;
    DrawList list;
    struct Frame {
      const char* what;
      const std::vector<EntityRecord>* entities;
      std::span<const float> radii;
    };
    // Changes alternate with returns and repeats: a repeat tests the kept numbering, a return
    // tests that nothing of the changed frame is left. Going from six to nine radii brings meshes
    // 6 to 8 into the draws and pushes the pairs with a material further back.
    const Frame frames[] = {
        {"first", &base, radii},       {"same again", &base, radii},     {"two pairs traded", &reordered, radii},
        {"back", &base, radii},        {"a pair gone", &fewer, radii},   {"back again", &base, radii},
        {"a new pair", &added, radii}, {"far materials", &wider, radii},  {"and again", &wider, radii},
        {"more meshes", &base, more_meshes}, {"same again", &base, more_meshes},
    };
    for (const Frame& f : frames) {
      CullView v = view;
      v.mesh_radii = f.radii;
      kept.build(Instanced(*f.entities), v, list, on);
      FrameCull fresh;
      DrawList expected;
      fresh.build(Instanced(*f.entities), v, expected, on);
      EXPECT_EQ(list, expected) << f.what << (on ? " on the pool" : "");
      EXPECT_EQ(kept.cull_results(), fresh.cull_results()) << f.what;
    }
  }
}

// The steps one by one, as the benchmark times them, give what build() gives.
TEST(FrameCull, TheStepsOneByOneGiveTheListsOfBuild) {
  std::vector<float> radii(12, 1.5f);
  const CullView view = view_with_local_shadows(radii);
  const std::vector<EntityRecord> entities = random_entities(20000, 41);
  WorkerPool pool(3, "hv-culls-");
  for (WorkerPool* on : {static_cast<WorkerPool*>(nullptr), &pool}) {
    FrameCull whole, steps;
    DrawList expected, list;
    whole.build(Instanced(entities), view, expected, on);
    // The order is fixed, since each step works on what the earlier ones left in the cull. The
    // entities are handed over again just for the records at the end; the steps between take the
    // view or the list alone.
    steps.classify(Instanced(entities), view, on);
    steps.find_shadow_lights(view);
    steps.count_draws(view, on);
    steps.assign_batches(list, on);
    steps.fill_draws(Instanced(entities), list, on);
    EXPECT_EQ(list, expected) << (on ? "on the pool" : "");
    EXPECT_EQ(steps.cull_results(), whole.cull_results());
    EXPECT_EQ(steps.lit(), whole.lit());
  }
}

// The whole step written plainly from its rules, entity by entity: what
// the cull's pieces, tables and vector tests must reproduce exactly.
struct PlainCull {
  // The reference's counterpart of what a FrameCull and its list hold after build. The lit list is
  // not kept, as the test derives it from the flags.
  DrawList list;
  std::vector<ShadowLight> lights;
  std::vector<CullResult> results;
};

// Shadow lights are gathered in a first pass because whether an entity casts a shadow depends on
// the complete, already cut list. A second pass sets flags and makes records, and a last one
// writes the slots. Lookups are linear and each key rescans the entities, which keeps the rules
// readable at the cost of speed.
PlainCull plain_cull(InstanceView frame, const CullView& view) {
  PlainCull out;
  const std::span<const FrameInstance> entities = frame.instances;
  // One range check covers both a place past the end and the no-light value. An intensity that is
  // zero, negative or not a number also means no light.
  const auto lit = [&](const FrameInstance& e) -> const InstanceLight* {
    if (e.light >= frame.lights.size()) return nullptr;
    const InstanceLight& l = frame.lights[e.light];
    return l.kind != engine::kNoLight && l.intensity > 0 ? &l : nullptr;
  };
  const auto distance = [](Vec3 a, Vec3 b) { return engine::length(a - b); };
  // Squares serve for ordering alone; touches and reaches use the real distance, as squares would
  // round differently at the edge.
  const auto squared = [](Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
  };
  if (view.light_shadows > 0) {
    for (const FrameInstance& e : entities)
      if (const InstanceLight* l = lit(e);
          l && light_casts_shadows(*l) && sphere_in_frustum(view.frustum, e.position, l->range))
        out.lights.push_back({e.position, l->range});
    if (out.lights.size() > kMaxShadowLights) {
      // The sort is stable so that lights equally far away keep the entity order, which decides
      // who stays when a tie falls on the limit.
      std::stable_sort(out.lights.begin(), out.lights.end(), [&](const ShadowLight& a, const ShadowLight& b) {
        return squared(a.centre, view.camera) < squared(b.centre, view.camera);
      });
      out.lights.resize(kMaxShadowLights);
    }
  }
  const float reach = sun_shadow_reach(view.shadow_distance);
  struct Key {
    std::uint32_t mesh, material;
    bool operator==(const Key&) const = default;
  };
  std::vector<Key> keys;
  // Each mesh gets its material 0 key up front, so those batches come first and in mesh order
  // whatever the entities do. Other pairs follow in the order met, and a key nobody uses yields no
  // batch.
  for (std::uint32_t m = 0; m < view.mesh_radii.size(); ++m) keys.push_back({m, 0});
  std::vector<std::size_t> key_of(entities.size());
  std::vector<std::uint32_t> record_of(entities.size());
  for (std::size_t i = 0; i < entities.size(); ++i) {
    const FrameInstance& e = entities[i];
    CullResult r{e.mesh, 0, e.material};
    // Light flags do not depend on the visible flag or the mesh, so an invisible entity can still
    // light the frame.
    if (const InstanceLight* l = lit(e)) {
      if (sphere_in_frustum(view.frustum, e.position, l->range)) r.flags |= kCullLight;
      if (view.gi > 0 && distance(e.position, view.camera) <= l->range + kGiReach) r.flags |= kCullGiLight;
    }
    if ((e.flags & kInstanceVisible) && e.mesh < view.mesh_radii.size()) {
      const float radius =
          view.mesh_radii[e.mesh] * std::max({std::fabs(e.scale.x), std::fabs(e.scale.y), std::fabs(e.scale.z)});
      const float to_camera = distance(e.position, view.camera);
      if (sphere_in_frustum(view.frustum, e.position, radius)) r.flags |= kCullMain;
      // A distance or radius that is not a number makes this comparison false, which means no
      // shadow. The other tests are likewise written so that the flag is set on a true comparison.
      bool shadow = view.sun_shadows && to_camera <= reach + radius;
      for (const ShadowLight& l : out.lights) {
        shadow = shadow || distance(e.position, l.centre) <= l.range + radius;
      }
      if (shadow) r.flags |= kCullShadow;
      if (view.gi > 0 && to_camera <= radius + kGiReach) r.flags |= kCullGi;
    }
    out.results.push_back(r);
    // An entity that is just a light, or nothing at all, keeps its result but gets no record and
    // no key, so its pair does not take a place in the batch order. Its entry in key_of stays 0,
    // which does no harm because its pass bits are clear.
    if (!(r.flags & kCullDrawn)) continue;
    const Key key{e.mesh, e.material};
    auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) at = keys.insert(keys.end(), key);
    key_of[i] = static_cast<std::size_t>(at - keys.begin());
    // The number is taken before the push, so it is the index of the record about to be added.
    record_of[i] = static_cast<std::uint32_t>(out.list.instances.size());
    out.list.instances.push_back(gpu_instance(e));
  }
  // The position in this array is also the bit tested in the flags, so the order camera, shadow,
  // GI has to match the lowest three flag bits.
  std::vector<MeshDraw>* passes[3] = {&out.list.batches, &out.list.shadow_batches, &out.list.gi_batches};
  for (unsigned pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // The slot list is shared by the three passes, so the first slot of a batch is already its
      // place in the whole list and needs no offset per section.
      const auto first = static_cast<std::uint32_t>(out.list.slots.size());
      for (std::size_t i = 0; i < entities.size(); ++i)
        if ((out.results[i].flags >> pass & 1) && key_of[i] == k) out.list.slots.push_back(record_of[i]);
      const auto count = static_cast<std::uint32_t>(out.list.slots.size()) - first;
      if (count > 0) passes[pass]->push_back({keys[k].mesh, keys[k].material, first, count});
    }
  }
  return out;
}

// Scenes of every size the pieces cut differently, over views that turn
// each test off in turn, with entities and lights at awkward values: the
// lists, results and shadow lights are those of the plain rules, byte for
// byte, on the pool and off it.
TEST(FrameCull, TheListsAreThoseOfThePlainRules) {
  // Build is run four ways for each size and view, with and without the pool and one or eight at a
  // time, against a single reference result. The sizes range from one entity, less than a group of
  // eight, to 20011, well past 4096.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> radii = {1.5f, 0.5f, 3, 1, 2.5f, 0.25f, 8, 1};
  WorkerPool pool(4, "hv-cullr-");
  struct ViewCase {
    const char* what;
    bool frustum;
    bool sun;
    float gi;
    std::uint32_t light_shadows;
    Vec3 camera;
    bool meshes = true;
  };
  const ViewCase views[] = {
      {"everything on", true, true, 1, 8, {3, 1, -10}},
      {"no frustum", false, true, 1, 8, {0, 0, 0}},
      {"local shadows only", true, false, 0, 8, {-20, 2, 5}},
      {"no shadows, GI on", true, false, 1, 0, {0, 0, 0}},
      {"no mesh loaded yet", true, true, 1, 8, {0, 0, 0}, false},
  };
  for (const std::size_t n : {std::size_t{1}, std::size_t{700}, std::size_t{5000}, std::size_t{20011}}) {
    std::vector<EntityRecord> entities = random_entities(n, static_cast<std::uint32_t>(n));
    // A second generator with another seed makes these changes independent of the draws that
    // placed the entities.
    std::mt19937 rng(static_cast<std::uint32_t>(n) + 3);
    for (std::size_t i = 0; i < n; ++i) {
      EntityRecord& e = entities[i];
      e.mesh = static_cast<std::uint32_t>(rng() % 9);  // 8 is not in the table
      // These rotations are not of unit length. Reference and build must still write the same
      // bytes, since the reference fills its records with gpu_instance too.
      e.rotation = engine::Quat{0.1f * float(rng() % 7), 0.3f, -0.2f * float(rng() % 3), 0.9f};
      if (rng() % 50 == 0) e.scale = {-0.5f, 4, float(rng() % 3)};
      if (rng() % 40 == 0) e.light = {{1, 1, 1}, 5, 3 + float(rng() % 20), 0.5f, 0.4f, engine::kShadowsOn,
                                      engine::kLightSpot};
    }
    // Values no frame should hold, but one may: the result stays the rules'.
    const std::vector<std::pair<std::size_t, std::function<void(EntityRecord&)>>> odd = {
        {0, [&](EntityRecord& e) { e.scale.y = nan; }},
        {n / 2, [&](EntityRecord& e) { e.position.x = inf; }},
        {n / 3, [&](EntityRecord& e) { e.scale = {inf, 1, 1}; }},
        {n / 4, [&](EntityRecord& e) { e.position = {nan, 0, -5}; }},
        {n / 5, [&](EntityRecord& e) { e.light = {{1, 1, 1}, 5, inf, 0.5f, 0.4f, engine::kShadowsOn, engine::kLightSpot}; }},
        {n / 6, [&](EntityRecord& e) { e.light = {{1, 1, 1}, 5, -2, 0.5f, 0.4f, engine::kShadowsOn, engine::kLightSpot}; }},
        {n / 7, [&](EntityRecord& e) { e.light = {{1, 1, 1}, 5, nan, 0.5f, 0.4f, engine::kShadowsOn, engine::kLightSpot}; }},
        {n / 8, [&](EntityRecord& e) { e.position = {1e30f, 0, -1e30f}; }},
    };
    // With a single entity the eight places are all 0 and the changes pile up in order: it ends
    // with scale (inf, 1, 1), a light range that is not a number and a position 1e30 away.
    for (const auto& [at, change] : odd) change(entities[at]);
    for (const ViewCase& v : views) {
      CullView view;
      if (v.meshes) view.mesh_radii = radii;
      if (v.frustum) view.frustum = looking_down_minus_z();
      view.camera = v.camera;
      view.shadow_distance = 25;
      view.sun_shadows = v.sun;
      view.gi = v.gi;
      view.light_shadows = v.light_shadows;
      const Instanced instanced(entities);
      const PlainCull expected = plain_cull(instanced, view);
      for (WorkerPool* on : {static_cast<WorkerPool*>(nullptr), &pool})
      for (const bool one_at_a_time : {false, true}) {
        SCOPED_TRACE(one_at_a_time ? "one entity at a time" : "eight at a time where the processor can");
        FrameCull cull;
        if (one_at_a_time) cull.take_one_at_a_time();
        DrawList list;
        cull.build(instanced, view, list, on);
        // The sizes must agree before the bytes are compared, or memcmp would read past the
        // shorter list. Bytes are used because a shadow light with a range that is not a number
        // does not equal itself.
        ASSERT_EQ(cull.shadow_lights().size(), expected.lights.size()) << n << " " << v.what;
        EXPECT_EQ(std::memcmp(cull.shadow_lights().data(), expected.lights.data(),
                              expected.lights.size() * sizeof(ShadowLight)),
                  0)
            << n << " " << v.what;
        EXPECT_EQ(cull.cull_results(), expected.results) << n << " " << v.what;
        // Either light flag puts an entity in the lit list, in entity order.
        std::vector<std::uint32_t> lit;
        for (std::uint32_t i = 0; i < expected.results.size(); ++i)
          if (expected.results[i].flags & (kCullLight | kCullGiLight)) lit.push_back(i);
        EXPECT_EQ(cull.lit(), lit) << n << " " << v.what;
        // The records are compared as bytes: a position that is not a
        // number is drawn, and its record equals nothing.
        ASSERT_EQ(list.instances.size(), expected.list.instances.size()) << n << " " << v.what;
        EXPECT_EQ(std::memcmp(list.instances.data(), expected.list.instances.data(),
                              list.instances.size() * sizeof(GpuInstance)),
                  0)
            << n << " " << v.what;
        // The records have been compared by now and are emptied on both sides, so that values that
        // are not numbers cannot fail the comparison of batches and slots.
        list.instances.clear();
        DrawList without_records = expected.list;
        without_records.instances.clear();
        EXPECT_EQ(list, without_records) << n << " " << v.what << (on ? " on the pool" : "");
      }
    }
  }
}

// The terrain's instanced sets join the camera's batches after the
// entities, culled by sphere and reach, fading copies shrunk or dropped.
TEST(FrameCull, ScatterSetsAppendFadedCopiesToTheCamerasBatches) {
  // Colour, roughness, sway and the uneven scale are the same for each set, so the checks on one
  // record hold for the way they are passed on in general.
  auto set_of = [](std::uint32_t mesh, std::vector<engine::ScatterInstance> copies, float fade_start,
                   float max_distance, Vec3 center, float radius) {
    auto s = std::make_shared<engine::InstancedBatch>();
    s->mesh = mesh;
    s->instances = std::move(copies);
    s->fade_start = fade_start;
    s->max_distance = max_distance;
    s->color = {0.5f, 0.25f, 1};
    s->roughness = 0.3f;
    s->sway = 3;
    s->scale = {1, 2, 1};
    s->center = center;
    s->radius = radius;
    return std::shared_ptr<const engine::InstancedBatch>(s);
  };
  auto copy = [](float z, float scale, float random = 0) {
    engine::ScatterInstance i;
    i.z = z;
    i.scale = scale;
    i.random = random;
    return i;
  };
  Scene s;
  s.view.frustum = looking_down_minus_z();
  // The camera is at the origin, so a copy's z gives its distance. In the third set the copy at 45
  // m is past the limit of 40. The one at 30 m is gone while the one at 39 m is merely shrunk,
  // because their random values place their fades differently. The last set passes the sphere test
  // through its radius of 100, yet adds no batch, as its copy stands at 100 m.
  const std::vector<std::shared_ptr<const engine::InstancedBatch>> sets = {
      set_of(2, {copy(-10, 2), copy(-20, 1)}, 0, 0, {0, 0, -15}, 6),               // no limit, no fade
      set_of(2, {copy(-12, 1)}, 0, 0, {0, 0, -12}, 2),                              // extends the run
      set_of(3, {copy(-10, 1), copy(-39, 1), copy(-45, 1), copy(-30, 1, 1)}, 20, 40, {0, 0, -30}, 20),
      set_of(3, {copy(50, 1)}, 0, 0, {0, 0, 50}, 2),                                // behind the camera
      set_of(3, {copy(-200, 1)}, 20, 40, {0, 0, -200}, 5),                          // beyond its reach
      set_of(4, {copy(-100, 1)}, 20, 40, {0, 0, -30}, 100),                         // every copy faded out
  };
  DrawList list;
  // One batch with its slot and record stands in for the entities, to show that sets are added
  // behind them and leave them as they are.
  list.batches = {{0, 0, 0, 1}};
  list.instances.resize(1);
  list.slots = {0};
  FrameCull::add_scatter_sets(sets, s.view, list);
  // The first two sets share mesh 2 and follow each other, so their 2 + 1 copies become one batch
  // from slot 1. Mesh 3 starts at 4 with the two copies that remain.
  EXPECT_EQ(list.batches, (std::vector<MeshDraw>{{0, 0, 0, 1}, {2, 0, 1, 3}, {3, 0, 4, 2}}));
  ASSERT_EQ(list.instances.size(), 6u);
  EXPECT_EQ(list.slots, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
  const GpuInstance& first = list.instances[1];
  EXPECT_EQ(first.model[14], -10.0f);
  EXPECT_EQ(first.model[0], 2.0f);
  EXPECT_EQ(first.model[5], 4.0f) << "the set's scale times the copy's";
  EXPECT_EQ(first.color, (Vec4f{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(first.params[1], 0.3f);
  EXPECT_EQ(first.params[3], 1.0f) << "sway held to 0..1";
  EXPECT_EQ(list.instances[3].model[14], -12.0f);
  EXPECT_EQ(list.instances[4].model[0], 1.0f) << "well inside the fade";
  // At 39 m of a fade from 20 to 40 m: w = 5, t = 0.8, fade = 1 - t²(3 - 2t).
  EXPECT_NEAR(list.instances[5].model[0], 1 - 0.64f * 1.4f, 1e-5);
  // The shrunk copy keeps its place; fading changes its scale.
  EXPECT_EQ(list.instances[5].model[14], -39.0f);
}

}  // namespace
}  // namespace hv::render

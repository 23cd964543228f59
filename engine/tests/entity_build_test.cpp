/*
 * Checks how an entity description, in which every field is optional, becomes a full record with
 * names turned into numbers and values clamped. from_desc builds a new record, while
 * resolve_entity_assets writes the given fields into an existing one. Both look names up in the
 * engine's asset names, so meshes and materials must be registered first. Lights follow rules of
 * their own, tested directly on EntityLight without an engine.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/math/rotation.h"
#include "engine/world/entity_build.h"

namespace hv::engine {
namespace {

constexpr float deg(float d) { return d * kDegToRad; }

class EntityBuild : public ::testing::Test {
 protected:
  // Registers one mesh besides the built-in ones, because default colours differ between the two
  // kinds and the error for unknown meshes lists both.
  EntityBuild() {
    Mesh m;
    m.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    m.indices = {0, 1, 2};
    model_id = *engine.register_mesh("barrel", m);
  }

  // The whole path from description to record, with names resolved against this test's engine.
  Result<EntityRecord> build(const EntityDesc& d) { return EntityRecord::from_desc(d, engine.asset_names); }

  Engine engine;
  uint32_t model_id = 0;
};

TEST_F(EntityBuild, EmptyDescriptionGivesAGreyUnitCube) {
  auto r = build({});
  ASSERT_TRUE(r);
  // Comparing the whole record catches a default that differs from the plain struct in a field not
  // listed below.
  EXPECT_EQ(*r, EntityRecord{});
  EXPECT_EQ(r->mesh, 0u);
  EXPECT_EQ(r->color, (Vec3{0.7f, 0.7f, 0.7f}));
  EXPECT_EQ(r->position, Vec3{});
  EXPECT_EQ(r->scale, (Vec3{1, 1, 1}));
  EXPECT_EQ(r->rotation, Quat{});
  EXPECT_EQ(r->body, BodyKind::None);
  EXPECT_EQ(r->light.kind, kNoLight);
  EXPECT_TRUE(r->visible);
  EXPECT_EQ(r->friction, 0.6f);
  EXPECT_EQ(r->roughness, 0.6f);
}

TEST_F(EntityBuild, ModelMeshesDefaultToWhiteAndBuiltInsToGrey) {
  EntityDesc d;
  d.mesh = "barrel";
  auto r = build(d);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mesh, model_id);
  EXPECT_EQ(r->color, (Vec3{1, 1, 1}));

  d.mesh = "sphere";
  EXPECT_EQ(build(d)->color, (Vec3{0.7f, 0.7f, 0.7f}));

  d.mesh = "barrel";
  // A given colour beats the white default of model meshes. The three-digit form is accepted as
  // well.
  d.color = std::string("#000");
  EXPECT_EQ(build(d)->color, (Vec3{0, 0, 0}));
}

TEST_F(EntityBuild, TransformFields) {
  EntityDesc d;
  d.position = {{1, 2, 3}};
  // A turn of 90 degrees about y: the quaternion holds the sine and cosine of half the angle, 45
  // degrees, both 0.7071068.
  d.rotation = {{0, 90, 0}};
  // One number scales all three axes; an array, as further down, sets each.
  d.scale = 2.0f;
  auto r = build(d);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->position, (Vec3{1, 2, 3}));
  EXPECT_FLOAT_EQ(r->rotation.y, 0.7071068f);
  EXPECT_FLOAT_EQ(r->rotation.w, 0.7071068f);
  EXPECT_FLOAT_EQ(r->rotation.x, 0.0f);
  EXPECT_EQ(r->scale, (Vec3{2, 2, 2}));

  d.scale = std::array<float, 3>{1, 2, 3};
  EXPECT_EQ(build(d)->scale, (Vec3{1, 2, 3}));
}

TEST_F(EntityBuild, ClampsSurfaceAndBodyValues) {
  EntityDesc d;
  // Out-of-range numbers are pulled to the nearest limit, not refused: 1.5 becomes 1, -0.5 becomes
  // 0.
  d.roughness = 1.5f;
  d.metallic = -0.5f;
  d.sway = 3;
  d.emissive = -2;
  d.bounce = 2;
  d.mass = -1;
  d.friction = -4;
  // The largest 32-bit value must pass unchanged, which a trip through a signed integer or a float
  // would spoil.
  d.tag = 4294967295u;
  d.visible = false;
  d.sensor = true;
  d.lock_rotation = true;
  auto r = build(d);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->roughness, 1.0f);
  EXPECT_EQ(r->metallic, 0.0f);
  EXPECT_EQ(r->sway, 1.0f);
  EXPECT_EQ(r->emissive, 0.0f);
  EXPECT_EQ(r->bounce, 1.0f);
  EXPECT_EQ(r->mass, 0.0f);
  EXPECT_EQ(r->friction, 0.0f);
  EXPECT_EQ(r->tag, 4294967295u);
  EXPECT_FALSE(r->visible);
  EXPECT_TRUE(r->sensor);
  EXPECT_TRUE(r->lock_rotation);
}

TEST_F(EntityBuild, NamesResolveToTheirNumbers) {
  EntityDesc d;
  d.body = "character";
  d.shape = "cylinder";
  d.mesh = "stairs";
  auto r = build(d);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, BodyKind::Character);
  EXPECT_EQ(r->shape, ShapeKind::Cylinder);
  // Stairs is the last of the fourteen built-in shapes, counted from 0.
  EXPECT_EQ(r->mesh, 13u);
  EXPECT_EQ(r->material, 0u);
}

TEST_F(EntityBuild, UnknownNamesAreRefusedWithTheKnownOnes) {
  MaterialFile wood;
  // Adds a second material so that the message for "oak" has to list registered names after the
  // built-in one.
  ASSERT_TRUE(apply_material(engine.assets, engine.asset_names, "wood", wood));
  struct Case {
    EntityDesc desc;
    const char* message;
  };
  // Builds a description with one field set, chosen by a member pointer, so each case can fail for
  // one reason only.
  auto with = [](auto field, auto value) {
    EntityDesc d;
    d.*field = value;
    return d;
  };
  const Case cases[] = {
      {with(&EntityDesc::mesh, std::string("rock")),
       "unknown mesh rock; known: cube, sphere, plane, cylinder, cone, torus, capsule, wedge, "
       "pyramid, frustum, dome, tube, arch, stairs, barrel"},
      {with(&EntityDesc::body, std::string("Dynamic")),
       "unknown body Dynamic; use none, static, dynamic, kinematic, character"},
      {with(&EntityDesc::shape, std::string("cone")),
       "unknown shape cone; use auto, box, sphere, capsule, cylinder, mesh"},
      {with(&EntityDesc::material, std::string("oak")), "unknown material oak; known: mesh, wood"},
      {with(&EntityDesc::color, Color(std::string("#ff00"))), "bad color \"#ff00\", use \"#rrggbb\""},
      {with(&EntityDesc::light, LightField(LightSettings{.type = "area"})),
       "unknown light type area; use point, spot"},
  };
  for (const Case& c : cases) {
    auto r = build(c.desc);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
}

TEST_F(EntityBuild, FieldsBeforeAnErrorKeepTheirValuesButTheLightDoesNot) {
  EntityRecord r;
  EntityDesc d;
  d.position = {{4, 5, 6}};
  d.roughness = 0.25f;
  d.body = "floating";
  // Fields are written straight into the record. Position and roughness are already changed when
  // the unknown body stops the call, so a caller that passes a live record sees part of the
  // change.
  auto ok = resolve_entity_assets(d, r, engine.asset_names);
  ASSERT_FALSE(ok);
  EXPECT_EQ(r.position, (Vec3{4, 5, 6}));
  EXPECT_EQ(r.roughness, 0.25f);

  EntityRecord lit;
  lit.light = kDefaultLight;
  EntityDesc bad_light;
  bad_light.light = LightSettings{.color = Color(std::string("nope")), .intensity = 99.0f};
  // The light is all or nothing: the bad colour also keeps the valid intensity of 99 out.
  ASSERT_FALSE(resolve_entity_assets(bad_light, lit, engine.asset_names));
  EXPECT_EQ(lit.light, kDefaultLight);
}

TEST_F(EntityBuild, ResolveChangesOnlyTheGivenFieldsOfAnExistingRecord) {
  EntityRecord r;
  r.position = {9, 9, 9};
  r.mesh = 5;
  r.color = {0.1f, 0.2f, 0.3f};
  EntityDesc d;
  d.tag = 3;
  // No mesh is given, so the default colour rule does not run and the custom colour stays.
  ASSERT_TRUE(resolve_entity_assets(d, r, engine.asset_names));
  EXPECT_EQ(r.position, (Vec3{9, 9, 9}));
  EXPECT_EQ(r.mesh, 5u);
  EXPECT_EQ(r.color, (Vec3{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(r.tag, 3u);
}

TEST(LightRules, SwitchesTurnTheDefaultLightOnAndOff) {
  EntityLight light;
  ASSERT_TRUE(apply_light_field(true, light));
  EXPECT_EQ(light, kDefaultLight);
  EXPECT_EQ(light.kind, kLightPoint);
  EXPECT_EQ(light.intensity, 10.0f);
  EXPECT_EQ(light.range, 10.0f);
  EXPECT_EQ(light.shadows, kShadowsNotGiven);

  EntityLight spot = kDefaultLight;
  spot.kind = kLightSpot;
  spot.intensity = 3;
  // Switching on a light that is already lit keeps its settings; the default light is used only
  // when there was none.
  ASSERT_TRUE(apply_light_field(true, spot));
  EXPECT_EQ(spot.kind, kLightSpot);
  EXPECT_EQ(spot.intensity, 3.0f);

  ASSERT_TRUE(apply_light_field(false, spot));
  EXPECT_EQ(spot.kind, kNoLight);
}

TEST(LightRules, SettingsStartFromTheDefaultLightOrTheCurrentOne) {
  EntityLight none;
  // Settings on an unlit entity start from the default light, which is where the range of 10 comes
  // from.
  ASSERT_TRUE(apply_light_field(LightSettings{.intensity = 20.0f}, none));
  EXPECT_EQ(none.kind, kLightPoint);
  EXPECT_EQ(none.intensity, 20.0f);
  EXPECT_EQ(none.range, 10.0f);

  EntityLight red = kDefaultLight;
  red.color = {1, 0, 0};
  ASSERT_TRUE(apply_light_field(LightSettings{.range = 0.0f, .shadows = true}, red));
  EXPECT_EQ(red.color, (Vec3{1, 0, 0}));
  // A range of 0 is raised to 0.01, so it stays above zero.
  EXPECT_EQ(red.range, 0.01f);
  EXPECT_EQ(red.shadows, kShadowsOn);
}

// An empty optional means the setting was not given; the expected results are in degrees.
struct ConeCase {
  std::optional<float> angle, inner;
  float outer_deg, inner_deg;
};

TEST(LightRules, ConeAnglesAreClampedAndTheInnerNeverExceedsTheOuter) {
  // The outer angle is held to 1 to 89 degrees and the inner to 0 up to the outer. An inner angle
  // not given is 0.8 of the outer: 120 becomes 89, and 89 * 0.8 = 71.2.
  const ConeCase cases[] = {
      {120.0f, std::nullopt, 89, 71.2f},
      {40.0f, 50.0f, 40, 40},
      {0.5f, std::nullopt, 1, 0.8f},
      {60.0f, -5.0f, 60, 0},
      {std::nullopt, 10.0f, 30, 10},   // outer stays at the default 30 degrees
      {std::nullopt, 45.0f, 30, 30},
      {std::nullopt, std::nullopt, 30, 24},
  };
  for (const ConeCase& c : cases) {
    EntityLight light = kDefaultLight;
    ASSERT_TRUE(apply_light_settings(LightSettings{.angle = c.angle, .inner_angle = c.inner}, light));
    EXPECT_NEAR(light.angle, deg(c.outer_deg), 1e-6f);
    EXPECT_NEAR(light.inner_angle, deg(c.inner_deg), 1e-6f);
  }
  EntityLight nan_outer = kDefaultLight;
  // NaN passes through the outer clamp but must not spread to the inner angle. Comparisons with
  // NaN are false, so the order of operands in the clamp decides this.
  ASSERT_TRUE(apply_light_settings(LightSettings{.angle = std::nanf(""), .inner_angle = 20.0f}, nan_outer));
  EXPECT_TRUE(std::isnan(nan_outer.angle));
  EXPECT_NEAR(nan_outer.inner_angle, deg(20), 1e-6f);
}

TEST(LightRules, TypeAndColourAndIntensity) {
  EntityLight light = kDefaultLight;
  ASSERT_TRUE(apply_light_settings(
      LightSettings{.type = "spot", .color = Color(std::array<float, 3>{1, 0, 0}), .intensity = -3.0f,
                    .shadows = false},
      light));
  EXPECT_EQ(light.kind, kLightSpot);
  EXPECT_EQ(light.color, (Vec3{1, 0, 0}));
  EXPECT_EQ(light.intensity, 0.0f);
  // Shadows have three states, and an explicit false differs from not being given.
  EXPECT_EQ(light.shadows, kShadowsOff);

  EntityLight keep = kDefaultLight;
  // Light type names are matched with their case, and a refused type leaves the light as it was.
  auto bad = apply_light_field(LightSettings{.type = "Spot"}, keep);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "unknown light type Spot; use point, spot");
  EXPECT_EQ(keep, kDefaultLight);
}

}  // namespace
}  // namespace hv::engine

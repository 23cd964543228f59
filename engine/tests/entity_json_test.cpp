// The JSON form of entities, the lighting reply, the number check of
// incoming JSON and the editor's snapshot read from entity JSON.

#include "engine/desc/entity_desc_json.h"
#include "engine/world/entity_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/desc/light_form.h"
#include "engine/math/rotation.h"
#include "engine/world/entity_build.h"
#include "engine/world/entity_snapshot.h"
#include "engine/world/json_numbers.h"
#include "engine/sky/lighting_json.h"
#include "json/read/read.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Both helpers end in entity_state_to_json, which takes a record, so a description first has to
// pass through EntityRecord::from_desc. Most checks search the text for single members; where the
// exact set of members matters, the whole text is compared.
class EntityJson : public ::testing::Test {
 protected:
  // The name travels beside the record, not inside it, and a description without one hands the
  // writer an empty name. The error message is streamed only when the expectation fails, so
  // error() is not read on success.
  std::string json_of(const EntityDesc& d, EntityId id = 1) {
    auto r = EntityRecord::from_desc(d, names);
    EXPECT_TRUE(r) << r.error().message;
    return json::to_text(entity_state_to_json(id, d.name.value_or(""), *r, names));
  }
  // The id is fixed at 5, so two texts from this overload differ only by the name and by what the
  // records hold.
  std::string json_of(const EntityRecord& r, std::string_view name = "e") {
    return json::to_text(entity_state_to_json(5, name, r, names));
  }

  // Used for reading descriptions and for writing records, so that a mesh index is turned back
  // into a name by the same table that gave it. GoogleTest builds a new fixture for each test, so
  // changes to the table do not carry over.
  AssetNames names = builtin_mesh_kinds();
};

// Comparing the whole text catches an extra member as well as a wrong value. Members come out in
// alphabetical order, and 0.6 is written as 0.6000000238418579 because the 32-bit float is widened
// to a double before printing.
TEST_F(EntityJson, ANewCubeWritesExactlyItsCoreMembers) {
  EntityDesc barrel;
  barrel.name = "barrel";
  EXPECT_EQ(json_of(barrel, 7),
            R"({"color":"#dadada","emissive":0.0,"id":7,"mesh":"cube","metallic":0.0,"name":"barrel",)"
            R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
            R"("tag":0,"visible":true})");
}

TEST_F(EntityJson, BodyMembersAppearOnlyWhenTheyDifferFromTheirDefaults) {
  EntityRecord r;
  r.body = BodyKind::Dynamic;
  std::string plain = json_of(r);
  EXPECT_NE(plain.find(R"("body":"dynamic")"), std::string::npos);
  // A member at its default is left out, so whoever reads this JSON has to fill in the same
  // default.
  for (const char* key : {"friction", "bounce", "mass", "shape", "sensor", "lock_rotation"})
    EXPECT_EQ(plain.find(key), std::string::npos) << key;
  // Each of these differs from its default, so all six members must appear. 2.5 and 0.25 are exact
  // in binary and print short, while 0.8f widens to 0.800000011920929.
  r.friction = 0.8f;
  r.mass = 2.5f;
  r.shape = ShapeKind::Sphere;
  r.sensor = true;
  r.lock_rotation = true;
  r.bounce = 0.25f;
  std::string full = json_of(r);
  for (const char* member : {R"("friction":0.800000011920929)", R"("mass":2.5)", R"("shape":"sphere")",
                             R"("sensor":true)", R"("lock_rotation":true)", R"("bounce":0.25)"})
    EXPECT_NE(full.find(member), std::string::npos) << member << " in " << full;
  // Without a body the body values are not shown, whatever they hold.
  r.body = BodyKind::None;
  EXPECT_EQ(json_of(r).find("friction"), std::string::npos);
}

TEST_F(EntityJson, NamesMeshesMaterialsAndRounding) {
  EntityRecord r;
  // The table has no name for mesh 20 or material 9, so the writer falls back to "#" and the
  // index.
  r.mesh = 20;
  r.material = 9;
  // Three decimals are kept: -0.0004 rounds to zero but keeps its sign as -0.0, and 2.0005 goes up
  // to 2.001, which widens to 2.000999927520752.
  r.position = {1.23456f, -0.0004f, 2.0005f};
  // The last part is the float just above 1, so the three are not equal and the scale is written
  // as an array instead of the single number an even scale gets. Rounding comes after that choice,
  // which is why the array reads [1.0,1.0,1.0].
  r.scale = {1, 1, 1.0000001f};
  r.sway = 0.5f;
  // Above 2147483647, so a tag that passed through a signed 32-bit integer would come out
  // negative.
  r.tag = 4000000000u;
  r.visible = false;
  const std::string text = json_of(r, "");
  EXPECT_EQ(text.find("\"name\""), std::string::npos);
  EXPECT_NE(text.find(R"("mesh":"#20")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("material":"#9")"), std::string::npos) << text;
  // Rounded in 32-bit arithmetic, then widened: 1.235 as a float.
  EXPECT_NE(text.find(R"("position":[1.2350000143051147,-0.0,2.000999927520752])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("scale":[1.0,1.0,1.0])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("sway":0.5)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("tag":4000000000)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("visible":false)"), std::string::npos) << text;

  // The record holds a quaternion and the JSON holds degrees, so 90 has to come back exactly, with
  // nothing stray left in the last angle.
  r.rotation = quat_from_euler_degrees({90, 0, 0});
  const json::Value v = entity_state_to_json(1, "e", r, names);
  const json::Value& rot = *v.find("rotation");
  EXPECT_EQ(rot[0].as_double(), 90.0);
  EXPECT_EQ(rot[2].as_double(), 0.0);
}

TEST_F(EntityJson, LightsShowTheirKindAndShadows) {
  EntityRecord r;
  // The default light leaves its shadows undecided and the writer settles them by kind: false for
  // this point light, and true below, where only the kind changes to spot. The two cone angles
  // also appear only for the spot.
  r.light = kDefaultLight;
  EXPECT_NE(
      json_of(r).find(R"("light":{"color":"#ffffff","intensity":10.0,"range":10.0,"shadows":false,"type":"point"})"),
      std::string::npos)
      << json_of(r);
  r.light.kind = kLightSpot;
  EXPECT_NE(json_of(r).find(R"("light":{"angle":30.0,"color":"#ffffff","inner_angle":24.0,"intensity":10.0,)"
                            R"("range":10.0,"shadows":true,"type":"spot"})"),
            std::string::npos)
      << json_of(r);
  // An explicit off wins over the spot's own choice of shadows.
  r.light.shadows = kShadowsOff;
  EXPECT_NE(json_of(r).find(R"("shadows":false)"), std::string::npos);

  // The light object reads back as light settings.
  EntityRecord back;
  auto settings = json::read<LightSettings>(*entity_state_to_json(1, "e", r, names).find("light"));
  ASSERT_TRUE(settings) << settings.error().message;
  ASSERT_TRUE(apply_light_field(LightField(*settings), back.light));
  EXPECT_EQ(back.light.kind, kLightSpot);
  EXPECT_NEAR(back.light.angle, r.light.angle, 1e-4f);
  // The written false has to be read as a decision. If it were lost, the spot would go back to
  // casting shadows.
  EXPECT_EQ(back.light.shadows, kShadowsOff);
}

TEST_F(EntityJson, DescriptionFromRecordReadsBackIntoTheSameEntity) {
  EntityDesc d;
  d.name = "lamp";
  d.mesh = "sphere";
  d.position = {1, 2, 3};
  d.rotation = {10, 20, 30};
  d.scale = ScaleDesc(std::array<float, 3>{1, 2, 3});
  d.color = Color(std::string("#ff8000"));
  d.body = "static";
  d.light = LightField(true);
  auto first = EntityRecord::from_desc(d, names);
  ASSERT_TRUE(first);
  const json::Value written = entity_state_to_json(3, "lamp", *first, names);
  // The id is given by the world and is no part of a description, so it is taken out of a copy;
  // the untouched value is needed for the comparison at the end.
  json::Value without_id = written;
  without_id.erase("id");
  auto again = deserialize_entity_desc(without_id);
  ASSERT_TRUE(again) << again.error().message;
  auto second = EntityRecord::from_desc(*again, names);
  ASSERT_TRUE(second) << second.error().message;
  // Texts are compared instead of records because the second quaternion is built from written
  // degrees and may differ in its last bits without changing what is written.
  EXPECT_EQ(json::to_text(entity_state_to_json(3, "lamp", *second, names)), json::to_text(written));
}

TEST(JsonNumbersFit, ReportsThePathOfTheFirstNumberTooLarge) {
  // A null message marks text that must pass. Members are visited in key order, not text order: in
  // the fourth case z stands first and is too large as well, yet b[0][1].c is reported.
  // 3.4028234663852886e38 is the largest 32-bit float, so it still passes, and "1e39" in quotes is
  // a string, not a number.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"a": [1, 2, 1e39]})", "a[2] is 1e39, larger than a number field holds (about 3.4e38)"},
      {"1e39", "a value is 1e39, larger than a number field holds (about 3.4e38)"},
      {R"({"p": {"x": 5e38}})", "p.x is 5e38, larger than a number field holds (about 3.4e38)"},
      {R"({"z": -4e38, "b": [[0, {"c": 3.5e38}]]})",
       "b[0][1].c is 3.5e38, larger than a number field holds (about 3.4e38)"},
      // An integer too large for 64 bits is held as a float, and checked as one.
      {R"({"big": 1000000000000000000000000000000000000000000})",
       "big is 1e42, larger than a number field holds (about 3.4e38)"},
      {R"({"ok": 3.4028234663852886e38, "n": -3.4e38, "i": 18446744073709551615})", nullptr},
      {R"([1.5, "1e39", null, 7])", nullptr},
  };
  for (const auto& [text, message] : cases) {
    // Parsing accepts 1e39 because it fits a double; only the separate check finds that a 32-bit
    // field cannot hold it.
    auto v = json::parse(text);
    ASSERT_TRUE(v) << text;
    const Status got = check_json_numbers_fit(*v);
    if (message) {
      ASSERT_FALSE(got) << text;
      EXPECT_EQ(got.error().message, message);
    } else {
      EXPECT_TRUE(got) << text << ": " << got.error().message;
    }
  }
}

TEST(LightingJson, RoundsValuesAndWritesColourTexts) {
  Environment env;
  env.ambient = 0.5556f;
  // Fog keeps more decimals than ambient and wind do. At three decimals 0.0025 could only become
  // 0.002 or 0.003.
  env.fog = 0.0025f;
  env.wind_direction = 45.1234f;
  env.wind_speed = 3;
  const std::string text = json::to_text(json::to_value(lighting_to_json(env)));
  // A fog colour that is not set is left out, not written as null.
  EXPECT_EQ(text.find("fog_color"), std::string::npos);
  EXPECT_NE(text.find(R"("ambient":0.5559999942779541)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("fog":0.0024999999441206455)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("wind":{"direction":45.12300109863281,"speed":3.0})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("light_shadow_size":512,"light_shadows":8)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("shadows":true)"), std::string::npos) << text;
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  // Colours are held in linear light and written as sRGB bytes, so 0.5 becomes bc (188) and not 80
  // (128), while 0 and 1 stay at the ends.
  env.fog_color = Vec3{1, 0, 0.5f};
  EXPECT_EQ(lighting_to_json(env).fog_color, Color(std::string("#ff00bc")));
}

// Text that does not parse fails the test here, so an empty result means that
// entity_snapshot_from_json itself refused the value.
std::optional<EntitySnapshot> snapshot(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return entity_snapshot_from_json(*v);
}

TEST(EntitySnapshot, TakesANewEntitysValuesForWhatIsMissingOrWrong) {
  // The engine's JSON of a record at its start values, and of one with the
  // light that `light: true` gives, read back as the defaults: a member
  // left out means to the editor what it means to the engine.
  AssetNames names = builtin_mesh_kinds();
  // Apart from the id, the expected values are EntitySnapshot's own initial ones, so they and
  // EntityRecord's defaults have to change together.
  EntitySnapshot want;
  want.id = 3;
  auto fresh = entity_snapshot_from_json(entity_state_to_json(3, "", EntityRecord{}, names));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, want);
  EXPECT_EQ(fresh->roughness, 0.6f);
  EXPECT_EQ(fresh->mesh, "cube");
  EXPECT_EQ(fresh->material, "mesh");
  EXPECT_EQ(fresh->light_shadows, 2);

  auto s = snapshot(R"({"id": 3})");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, want);

  EntityRecord lit;
  lit.light = kDefaultLight;
  lit.light.kind = kLightSpot;
  // Only two fields differ from the defaults, so the intensity, range and angles of kDefaultLight
  // must equal the snapshot's initial values too.
  EntitySnapshot want_spot = want;
  want_spot.light_is_spot = true;
  want_spot.light_shadows = kShadowsOn;
  auto spot = entity_snapshot_from_json(entity_state_to_json(3, "", lit, names));
  ASSERT_TRUE(spot);
  EXPECT_EQ(*spot, want_spot);
  EXPECT_EQ(*snapshot(R"({"id": 3, "light": {"type": "spot"}})"), want_spot);

  // The id is the one member without a fallback: a negative, fractional, quoted or absent id
  // yields no snapshot.
  for (const char* text : {R"({"id": -3})", R"({"id": 3.5})", R"({"name": "x"})", "[1]", R"({"id": "3"})"})
    EXPECT_FALSE(snapshot(text)) << text;

  // A wrong member costs only itself, but as a whole: the rotation with "2" in it goes back to
  // zeros and does not keep 1 and 3. A single scale spreads to all three axes, "Static" fails on
  // its capital letter, and 0 is no boolean, so visible stays true. The colour reader allows
  // spaces, a doubled # and mixed case.
  auto bad = snapshot(R"({"id": 1, "position": [1, 2], "rotation": [1, "2", 3], "scale": 2, "body": "Static",
                          "visible": 0, "mass": "heavy", "color": "  ##A0b1C2 ", "name": 5})");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->position, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(bad->rotation, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(bad->scale, (std::array<float, 3>{2, 2, 2}));
  EXPECT_EQ(bad->body, 0u);
  EXPECT_TRUE(bad->visible);
  EXPECT_EQ(bad->mass, 0.0f);
  EXPECT_EQ(bad->color, (Rgb8{0xa0, 0xb1, 0xc2}));
  EXPECT_EQ(bad->name, "");
  // The three-digit form is not expanded; the default colour stays.
  EXPECT_EQ(snapshot(R"({"id": 1, "color": "#fff"})")->color, want.color);
}

TEST(EntitySnapshot, ReadsLightsAndKeepsTheTagWhole) {
  auto spot = snapshot(R"({"id": 1, "light": {"type": "spot"}})");
  EXPECT_TRUE(spot->light_is_spot);
  EXPECT_EQ(spot->light_intensity, 10.0f);
  EXPECT_EQ(spot->light_angle, 30.0f);
  EXPECT_EQ(spot->light_inner_angle, 24.0f);
  EXPECT_EQ(spot->light_color, (Rgb8{255, 255, 255}));
  EXPECT_EQ(spot->light_shadows, 1);
  // An empty light object settles the shadows as off, while a bare true leaves them at 2, the
  // undecided value.
  EXPECT_EQ(snapshot(R"({"id": 1, "light": {}})")->light_shadows, 0);
  EXPECT_EQ(snapshot(R"({"id": 1, "light": true})")->light_shadows, 2);
  EXPECT_EQ(snapshot(R"({"id": 1, "light": {"type": "spot", "shadows": false}})")->light_shadows, 0);

  // A 32-bit float cannot hold every tag; the snapshot keeps it exact.
  EXPECT_EQ(snapshot(R"({"id": 1, "tag": 16777217})")->tag, 16777217u);
  // This is the largest 32-bit tag. One more, or a negative number, gives the default 0; it is not
  // clamped, and -1 does not wrap round to 4294967295.
  EXPECT_EQ(snapshot(R"({"id": 1, "tag": 4294967295})")->tag, 4294967295u);
  EXPECT_EQ(snapshot(R"({"id": 1, "tag": 4294967296})")->tag, 0u);
  EXPECT_EQ(snapshot(R"({"id": 1, "tag": -1})")->tag, 0u);

  // The engine's own JSON of an entity comes back as the snapshot of it.
  AssetNames names = builtin_mesh_kinds();
  EntityRecord r;
  r.body = BodyKind::Kinematic;
  r.shape = ShapeKind::Capsule;
  r.position = {1, 2, 3};
  r.tag = 99;
  r.color = {1, 0, 0};
  auto from_engine = entity_snapshot_from_json(entity_state_to_json(12, "guard", r, names));
  ASSERT_TRUE(from_engine);
  EXPECT_EQ(from_engine->id, 12u);
  EXPECT_EQ(from_engine->name, "guard");
  EXPECT_EQ(from_engine->mesh, "cube");
  // An unreadable body gives 0, so 3 shows that the word the engine wrote was recognised.
  EXPECT_EQ(from_engine->body, 3u);
  EXPECT_EQ(from_engine->shape, 3u);
  EXPECT_EQ(from_engine->position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(from_engine->roughness, 0.6f);
  EXPECT_EQ(from_engine->tag, 99u);
  EXPECT_EQ(from_engine->color, (Rgb8{255, 0, 0}));
}

}  // namespace
}  // namespace hv::engine

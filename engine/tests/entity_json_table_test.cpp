// The entity JSON form, whole texts: a table of varied entities against the
// exact text each must give, and the direct text writer against the general
// description writer over many generated records, so the fast path and the
// description form cannot drift apart.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/desc/entity_desc_json.h"
#include "engine/math/rotation.h"
#include "engine/tests/shared_helpers.h"
#include "engine/world/entity_json.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Checks the JSON that `entity_state_to_json` gives for an entity record, in two ways. The table
// pairs hand-made records with their complete text, which pins key order, rounding and the rules
// for leaving a key out. The second test draws 3000 records from `Lcg` and compares against
// `through_description`, which reaches the same text by way of `EntityDesc`. Both tests resolve
// mesh and material ids with `test_names`, so a change to those names affects table texts and
// generated records alike.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
using testing::kInf;

// Adds two mesh names and one material name to the built-in kinds. The gap at mesh id 15 is needed
// by the table row that expects "#15", and the quotes in the name of id 16 by the row on escapes.
AssetNames test_names() {
  AssetNames names = builtin_mesh_kinds();
  names.set_mesh_name("models/oak tree.glb", 14);
  names.set_mesh_name("models/\"odd\".glb", 16);  // id 15 has no name
  names.set_material_name("bark", 1);
  return names;
}

// `what` labels the row in a failure message and has no part in the comparison. `text` is the
// entire expected output, so one extra or missing key fails the row.
struct TableCase {
  const char* what;
  EntityId id;
  const char* name;
  EntityRecord record;
  const char* text;
};

// Starts from a default record and lets the callable change it, so a table row names just the
// fields that matter to it. The parameter is `auto` because each lambda in the table has its own
// type.
EntityRecord with(auto change) {
  EntityRecord r;
  change(r);
  return r;
}

// Keys appear in byte order. Some are left out by rule: `name` when empty, `sway` when zero,
// `material` and `light` when the record has none, and the body members when there is no body.
// Changing a default of `EntityRecord` that is printed, such as the roughness of 0.6, alters
// nearly all of these texts.
const TableCase kCases[] = {
    {"default cube", 1, "barrel", EntityRecord{},
     R"({"color":"#dadada","emissive":0.0,"id":1,"mesh":"cube","metallic":0.0,"name":"barrel",)"
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("tag":0,"visible":true})"},
    {"point light with shadows", 2, "lamp", with([](EntityRecord& r) {
       r.mesh = 1;
       r.position = {1.5f, 3, -2.25f};
       // The record carries both cone angles, but a point light must not print them. The colour is
       // linear and is written sRGB-encoded: 0.5 becomes about 0.735, times 255 is 187.5, which
       // gives bc rather than 80.
       r.light = {{1, 0.5f, 0}, 2.5f, 7.25f, 0.5f, 0.4f, kShadowsOn, kLightPoint};
       r.emissive = 4;
     }),
     R"({"color":"#dadada","emissive":4.0,"id":2,"light":{"color":"#ffbc00","intensity":2.5,"range":7.25,)"
     R"("shadows":true,"type":"point"},"mesh":"sphere","metallic":0.0,"name":"lamp","position":[1.5,3.0,-2.25],)"
     R"("rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,"tag":0,"visible":true})"},
    {"spot light, shadows not given", 3, "spot", with([](EntityRecord& r) {
       // Angles are kept in radians and written in degrees, rounded to three decimals: 0.7 is
       // 40.10705 degrees, rounds to 40.107, and prints as 40.106998443603516 once that float is
       // widened to double. Shadows that were not given come out as true for this spot light.
       r.light = {{0.2f, 0.4f, 1}, 12.3456f, 20, 0.7f, 0.35f, kShadowsNotGiven, kLightSpot};
     }),
     R"({"color":"#dadada","emissive":0.0,"id":3,"light":{"angle":40.106998443603516,"color":"#7caaff",)"
     R"("inner_angle":20.054000854492188,"intensity":12.345999717712402,"range":20.0,"shadows":true,)"
     R"("type":"spot"},"mesh":"cube","metallic":0.0,"name":"spot","position":[0.0,0.0,0.0],)"
     R"("rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,"tag":0,"visible":true})"},
    {"models and materials, named and not", 4, "oak", with([](EntityRecord& r) {
       r.mesh = 14;
       r.material = 1;
       r.color = {1, 1, 1};
       r.roughness = 0.9f;
       r.metallic = 0.25f;
       r.sway = 0.3333f;
     }),
     R"({"color":"#ffffff","emissive":0.0,"id":4,"material":"bark","mesh":"models/oak tree.glb",)"
     R"("metallic":0.25,"name":"oak","position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],)"
     R"("roughness":0.8999999761581421,"scale":1.0,"sway":0.3330000042915344,"tag":0,"visible":true})"},
    {"unnamed model and material ids, quoted mesh name", 5, "", with([](EntityRecord& r) {
       // Neither id has a name in `test_names`, so the id itself is written after a `#`. The empty
       // entity name in this row leaves the `name` key out altogether.
       r.mesh = 15;
       r.material = 7;
     }),
     R"({"color":"#dadada","emissive":0.0,"id":5,"material":"#7","mesh":"#15","metallic":0.0,)"
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("tag":0,"visible":true})"},
    {"mesh name that needs escapes", 6, "q", with([](EntityRecord& r) { r.mesh = 16; }),
     R"({"color":"#dadada","emissive":0.0,"id":6,"mesh":"models/\"odd\".glb","metallic":0.0,"name":"q",)"
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("tag":0,"visible":true})"},
    {"hidden, largest tag", 7, "ghost", with([](EntityRecord& r) {
       r.visible = false;
       r.tag = 4294967295u;
     }),
     R"({"color":"#dadada","emissive":0.0,"id":7,"mesh":"cube","metallic":0.0,"name":"ghost",)"
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("tag":4294967295,"visible":false})"},
    {"uniform scale", 8, "big", with([](EntityRecord& r) { r.scale = {2.5f, 2.5f, 2.5f}; }),
     R"({"color":"#dadada","emissive":0.0,"id":8,"mesh":"cube","metallic":0.0,"name":"big",)"
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":2.5,)"
     R"("tag":0,"visible":true})"},
    {"scale per axis, compared before rounding", 9, "s", with([](EntityRecord& r) {
       // The third axis, 1.00049, rounds to 1.0 at three decimals. As the axes differ, the scale
       // is written as an array instead of a single number.
       r.scale = {0.5f, 2, 1.00049f};
     }),
     R"({"color":"#dadada","emissive":0.0,"id":9,"mesh":"cube","metallic":0.0,"name":"s",)"
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,)"
     R"("scale":[0.5,2.0,1.0],"tag":0,"visible":true})"},
    {"rotated", 10, "r", with([](EntityRecord& r) { r.rotation = quat_from_euler_degrees({10, 20, 30}); }),
     R"({"color":"#dadada","emissive":0.0,"id":10,"mesh":"cube","metallic":0.0,"name":"r",)"
     R"("position":[0.0,0.0,0.0],"rotation":[10.0,20.0,30.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("tag":0,"visible":true})"},
    {"pitched straight down: the turn is yaw", 11, "p", with([](EntityRecord& r) {
       // At a pitch of -90 degrees yaw and roll turn about the same axis, so many pairs of angles
       // describe one rotation. The expected text settles on a roll of 0 with the full 45 in yaw.
       r.rotation = quat_from_euler_degrees({-90, 45, 0});
     }),
     R"({"color":"#dadada","emissive":0.0,"id":11,"mesh":"cube","metallic":0.0,"name":"p",)"
     R"("position":[0.0,0.0,0.0],"rotation":[-90.0,45.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("tag":0,"visible":true})"},
    {"static body with every body member", 12, "wall", with([](EntityRecord& r) {
       r.body = BodyKind::Static;
       r.shape = ShapeKind::Mesh;
       r.mass = 80.12345f;
       // Zero friction is written because it differs from the default; the character row below
       // keeps the default friction and has no such key. The rule is therefore "not the default",
       // not "not zero".
       r.friction = 0;
       r.bounce = 0.5f;
       r.sensor = true;
       r.lock_rotation = true;
     }),
     R"({"body":"static","bounce":0.5,"color":"#dadada","emissive":0.0,"friction":0.0,"id":12,)"
     R"("lock_rotation":true,"mass":80.12300109863281,"mesh":"cube","metallic":0.0,"name":"wall",)"
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("sensor":true,"shape":"mesh","tag":0,"visible":true})"},
    {"character with default body values", 13, "hero", with([](EntityRecord& r) {
       r.body = BodyKind::Character;
       r.shape = ShapeKind::Capsule;
     }),
     R"({"body":"character","color":"#dadada","emissive":0.0,"id":13,"mesh":"cube","metallic":0.0,)"
     R"("name":"hero","position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,)"
     R"("scale":1.0,"shape":"capsule","tag":0,"visible":true})"},
    {"body values without a body are not shown", 14, "n", with([](EntityRecord& r) {
       // The record holds a shape, mass, friction and sensor flag, but the body kind stays at its
       // default, so the text must equal that of a plain cube.
       r.shape = ShapeKind::Box;
       r.mass = 3;
       r.friction = 0.1f;
       r.sensor = true;
     }),
     R"({"color":"#dadada","emissive":0.0,"id":14,"mesh":"cube","metallic":0.0,"name":"n",)"
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("tag":0,"visible":true})"},
    {"name with escapes and a stray byte", 15, "crate \"7\"\n\t\x01\xc3\xbf\xff", EntityRecord{},
     R"({"color":"#dadada","emissive":0.0,"id":15,"mesh":"cube","metallic":0.0,)"
     "\"name\":\"crate \\\"7\\\"\\n\\t\\u0001\xc3\xbf\xef\xbf\xbd\","
     R"("position":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,"scale":1.0,)"
     R"("tag":0,"visible":true})"},
    {"rounding, negative zero, exponents, clamped colour", 16, "x", with([](EntityRecord& r) {
       // Rounding keeps the sign, so -0.0004 becomes -0.0. `sway` is tested for zero before it is
       // rounded: -0.0004 is not zero, so the key is written even though its value prints as -0.0.
       // The colour is clamped per channel, with 2 giving ff and -1 giving 00.
       r.position = {1.23456f, -0.0004f, 1e20f};
       r.color = {2, -1, 0.5f};
       r.emissive = 0.0004f;
       r.sway = -0.0004f;
     }),
     R"({"color":"#ff00bc","emissive":0.0,"id":16,"mesh":"cube","metallic":0.0,"name":"x",)"
     R"("position":[1.2350000143051147,-0.0,1.0000000200408773e20],"rotation":[0.0,0.0,0.0],)"
     R"("roughness":0.6000000238418579,"scale":1.0,"sway":-0.0,"tag":0,"visible":true})"},
    {"numbers that are not finite", 17, "nan", with([](EntityRecord& r) {
       // A lone non-finite number removes its key, as `emissive` and `mass` show, but inside
       // `light` or an array it stays as null. NaN is not equal to itself, so three NaN axes do
       // not count as a uniform scale and give an array of nulls instead of a dropped key.
       r.position = {kNaN, kInf, -kInf};
       r.scale = {kNaN, kNaN, kNaN};
       r.emissive = kInf;
       r.body = BodyKind::Dynamic;
       r.mass = kNaN;
       r.light = kDefaultLight;
       r.light.intensity = kNaN;
     }),
     R"({"body":"dynamic","color":"#dadada","id":17,"light":{"color":"#ffffff","intensity":null,)"
     R"("range":10.0,"shadows":false,"type":"point"},"mesh":"cube","metallic":0.0,"name":"nan",)"
     R"("position":[null,null,null],"rotation":[0.0,0.0,0.0],"roughness":0.6000000238418579,)"
     R"("scale":[null,null,null],"tag":0,"visible":true})"},
};

TEST(EntityJsonTable, EachEntityWritesExactlyItsText) {
  const AssetNames names = test_names();
  for (const TableCase& c : kCases) {
    const std::string value_text = json::to_text(entity_state_to_json(c.id, c.name, c.record, names));
    EXPECT_EQ(value_text, c.text) << c.what;
  }
  // The largest 64-bit id must keep all its digits. Passed through a double it would become
  // 18446744073709551616. The comma in the search text makes sure that no further digit follows.
  const std::string big = json::to_text(entity_state_to_json(18446744073709551615u, "", EntityRecord{}, names));
  EXPECT_NE(big.find(R"("id":18446744073709551615,)"), std::string::npos) << big;
}

// The description of a record written by the general description writer,
// with the id added: the form entity JSON is defined by.
std::string through_description(EntityId id, std::string_view name, const EntityRecord& r, const AssetNames& names) {
  // The id is not part of a description, so it is added afterwards. It still has to land in byte
  // order, between `emissive` and `light`, for the text to match.
  json::Value v = entity_desc_to_json(EntityDesc::from_record(name, r, names));
  v.set("id", id);
  return json::to_text(v);
}

// A small fixed generator, so a failure names a record that can be rebuilt.
struct Lcg {
  // The whole state of the generator. Each draw changes it, so adding, removing or reordering a
  // draw in the test below changes the records that follow.
  uint64_t s;
  uint32_t next() {
    // The arithmetic wraps modulo 2^64, which is well defined for unsigned integers. Shifting
    // right by 33 keeps the upper 31 bits, so a result is at most 2^31 - 1; the low bits of such a
    // generator have short periods and would make poor choices under a small modulus.
    s = s * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(s >> 33);
  }
  // The list must not be empty, since its size is the divisor.
  float pick(std::initializer_list<float> from) { return from.begin()[next() % from.size()]; }
  // Often a plain value, sometimes an awkward one.
  float value() {
    // Two of the eight outcomes pick from a list: values at or near the three-decimal rounding
    // step, such as 0.0005 and 0.0015, and values that are huge or not finite. The other six give
    // a number between about -1003 and 1003, and dividing by 997 leaves long fractions, so
    // rounding has work to do.
    switch (next() % 8) {
      case 0: return pick({0.0f, -0.0f, 1.0f, 0.6f, 0.0005f, -0.0005f, 0.0015f, 1e-7f});
      case 1: return pick({kNaN, kInf, -kInf, 3.4e38f, -1e30f, 16777217.0f, 1e16f, 123456.789f});
      default: return (static_cast<float>(next() % 2000001) - 1000000.0f) / 997.0f;
    }
  }
};

TEST(EntityJsonTable, EntityJsonMatchesTheDescriptionWriter) {
  const AssetNames names = test_names();
  // Covers an empty name, a three-byte UTF-8 character followed by a quote and a backslash, and
  // two control bytes.
  const char* entity_names[] = {"", "a", "crate 9", "\xe2\x82\xac\"\\", "\x7f\x1f"};
  Lcg g{42};
  for (int n = 0; n < 3000; ++n) {
    EntityRecord r;
    r.position = {g.value(), g.value(), g.value()};
    // `s` is drawn once and shared, so the first case is a uniform scale unless `s` is NaN. The
    // second differs in sign alone, which for zero still compares equal, because 0.0 == -0.0.
    const float s = g.value();
    switch (g.next() % 3) {
      case 0: r.scale = {s, s, s}; break;
      case 1: r.scale = {s, -s, s}; break;
      default: r.scale = {g.value(), g.value(), g.value()};
    }
    // One record in four or so gets four unrelated numbers instead of a unit quaternion, possibly
    // with NaN or infinity among them, so the two paths must also agree on rotations that no set
    // of angles produced.
    r.rotation = g.next() % 4 ? quat_from_euler_degrees({g.value(), g.value(), g.value()})
                              : Quat{g.value(), g.value(), g.value(), g.value()};
    r.color = {g.value(), g.value(), g.value()};
    r.emissive = g.value();
    r.roughness = g.value();
    r.metallic = g.value();
    r.sway = g.next() % 2 ? 0.0f : g.value();
    // Ids 0 to 19 take in the two added names, 14 and 16, and the unnamed 15. Materials run from 0
    // to 3, of which `test_names` names only 1, so the `#` form turns up here as well.
    r.mesh = g.next() % 20;
    r.material = g.next() % 3 ? 0 : g.next() % 4;
    r.tag = g.next() % 2 ? 0 : g.next();
    r.visible = g.next() % 2;
    // The divisors fix which kinds are generated: 0 to 4 for bodies and 0 to 5 for shapes. A kind
    // added beyond those numbers is not covered until they are raised.
    r.body = static_cast<BodyKind>(g.next() % 5);
    r.shape = static_cast<ShapeKind>(g.next() % 6);
    r.mass = g.next() % 2 ? 0.0f : g.value();
    r.friction = g.next() % 2 ? 0.6f : g.value();
    r.bounce = g.next() % 2 ? 0.0f : g.value();
    r.sensor = g.next() % 2;
    r.lock_rotation = g.next() % 2;
    r.light.kind = static_cast<uint8_t>(g.next() % 3);
    r.light.color = {g.value(), g.value(), g.value()};
    r.light.intensity = g.value();
    r.light.range = g.value();
    r.light.angle = g.value();
    r.light.inner_angle = g.value();
    r.light.shadows = static_cast<uint8_t>(g.next() % 3);
    // About half the ids fit in 31 bits; the others join two draws and can reach almost 2^63, far
    // past the 2^53 up to which a double holds every integer.
    const EntityId id = g.next() % 2 ? g.next() : (uint64_t{g.next()} << 32 | g.next());
    const char* name = entity_names[g.next() % std::size(entity_names)];

    // ASSERT_EQ stops at the first record that differs, so one disagreement does not print up to
    // 3000 long texts. The number `n` in the message tells how far the generator had run.
    const std::string want = through_description(id, name, r, names);
    ASSERT_EQ(json::to_text(entity_state_to_json(id, name, r, names)), want) << "record " << n;
  }
}

}  // namespace
}  // namespace hv::engine

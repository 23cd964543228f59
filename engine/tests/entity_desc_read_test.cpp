// Entity descriptions read from command values: the 33 keys, their forms,
// and the exact messages (with the "did you mean" hint of command values).

#include <gtest/gtest.h>

#include <cmath>

#include "engine/desc/entity_desc_json.h"
#include "json/text/reader.h"

namespace hv::engine {
namespace {

// Parses JSON text, hands the value to `entity_desc_from_value` or `deserialize_entity_desc`, and
// compares the resulting fields or the error text with literals. `parse_desc` and `from` carry the
// text to the reader, and `unknown` wraps `kKeyList` into the long unknown-field message. Messages
// are compared as whole strings, so adding, renaming or reordering a key means changing `kKeyList`
// as well. Its first entries also give the order of the positional array form tested at the end.
// The tests share constants but no mutable state, so they can run in any order.
constexpr const char* kKeyList =
    "expected one of `name`, `mesh`, `position`, `rotation`, `scale`, `color`, `emissive`, `roughness`, "
    "`metallic`, `sway`, `material`, `visible`, `tag`, `body`, `shape`, `mass`, `friction`, `bounce`, `sensor`, "
    "`lock_rotation`, `light`, `script`, `vars`, `ground`, `stats`, `effects`, `particles`, `nav`, `ai`, `anim`, "
    "`motion`, `attach`, `prefab`";

// A parse error is recorded with EXPECT_TRUE, which does not stop the test, and a default
// `json::Value` is returned. The caller's assertions then run on that default, so when several
// failures are printed, the first one, with the text and the parser's message, is the one to look
// at.
json::Value parse_desc(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text << ": " << (v ? "" : v.error().message);
  return v ? std::move(*v) : json::Value();
}

Result<EntityDesc> from(std::string_view text) { return entity_desc_from_value(parse_desc(text)); }

// Ends right after the key list. A case that expects a hint appends it itself, so `mash` becomes
// this text plus "; did you mean `mesh`?", while `physics` is compared with the bare text.
std::string unknown(std::string_view key) { return "unknown field `" + std::string(key) + "`, " + kKeyList; }

TEST(EntityDescFromValue, EveryKeyReadsIntoItsField) {
  // One object with all 33 keys, using the short form where a block has one: a single number for
  // `scale`, a bare name for `particles`, `ai`, `anim` and `motion`. A new key needs a member here
  // and a check below, or its path into the description goes untested.
  auto d = from(R"({
    "name": "crate", "mesh": "cube", "position": [1, -2, 3.5], "rotation": [0, 90, 0], "scale": 2,
    "color": "#ff8800", "emissive": 1, "roughness": 0.25, "metallic": 0.5, "sway": 0.1,
    "material": "wood", "visible": false, "tag": 4294967295, "body": "dynamic", "shape": "box",
    "mass": 3, "friction": 0.8, "bounce": 0.2, "sensor": true, "lock_rotation": true,
    "light": {"type": "spot"}, "script": "crate.luau", "vars": {"hp": 3}, "ground": true,
    "stats": {"hp": 40}, "effects": [["burn", 2]], "particles": "fire",
    "nav": {"speed": 2}, "ai": "guard", "anim": "walker", "motion": "bob",
    "attach": {"to": "cart"}, "prefab": "barrel"})");
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->name, "crate");
  EXPECT_EQ(d->mesh, "cube");
  EXPECT_EQ(d->position, (std::array<float, 3>{1, -2, 3.5f}));
  EXPECT_EQ(d->rotation, (std::array<float, 3>{0, 90, 0}));
  EXPECT_EQ(d->scale, ScaleDesc(2.0f));
  EXPECT_EQ(d->color, Color(std::string("#ff8800")));
  EXPECT_EQ(d->emissive, 1.0f);
  EXPECT_EQ(d->roughness, 0.25f);
  EXPECT_EQ(d->metallic, 0.5f);
  EXPECT_EQ(d->sway, 0.1f);
  EXPECT_EQ(d->material, "wood");
  EXPECT_EQ(d->visible, false);
  // 4294967295 is 2^32 - 1, the largest value a 32-bit tag can hold. The refusal table has the
  // next integer, 4294967296, as an error.
  EXPECT_EQ(d->tag, 4294967295u);
  EXPECT_EQ(d->body, "dynamic");
  EXPECT_EQ(d->shape, "box");
  EXPECT_EQ(d->mass, 3.0f);
  EXPECT_EQ(d->friction, 0.8f);
  EXPECT_EQ(d->bounce, 0.2f);
  EXPECT_EQ(d->sensor, true);
  EXPECT_EQ(d->lock_rotation, true);
  // The expected light is a default `LightSettings` with just the type set, so the comparison also
  // fails if the reader fills in any member that the JSON did not give.
  LightSettings spot;
  spot.type = "spot";
  EXPECT_EQ(d->light, LightField(spot));
  EXPECT_EQ(d->script, "crate.luau");
  ASSERT_TRUE(d->vars);
  EXPECT_EQ(d->vars->at("hp"), json::Value(3));
  EXPECT_EQ(d->ground, true);
  EXPECT_EQ(d->stats, (std::map<std::string, double>{{"hp", 40.0}}));
  // An effect may be written as an array in field order: name, time left, stacks. `["burn", 2]`
  // stops after the second, so stacks stays unset.
  EXPECT_EQ(d->effects, (std::vector<EffectEntry>{{"burn", 2.0, std::nullopt}}));
  EXPECT_EQ(d->particles, ParticlesField(std::string("fire")));
  ASSERT_TRUE(d->nav);
  EXPECT_EQ(d->nav->speed, 2.0f);
  // `accel` is not in the JSON. Once a `nav` block is given, its missing numbers take the block's
  // defaults, here 12, unlike the top-level fields, which stay unset.
  EXPECT_EQ(d->nav->accel, 12.0f);
  EXPECT_EQ(d->ai, AiField(std::string("guard")));
  EXPECT_EQ(d->anim, AnimField(std::string("walker")));
  EXPECT_EQ(d->motion, MotionField(std::string("bob")));
  ASSERT_TRUE(d->attach);
  EXPECT_EQ(d->attach->to, "cart");
  EXPECT_EQ(d->prefab, "barrel");
}

// For a top-level key, null means the same as leaving the key out. The writer that emits all keys
// with null for unset ones depends on this to read back equal.
TEST(EntityDescFromValue, MissingAndNullLeaveFieldsUnset) {
  auto empty = from("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, EntityDesc{});
  for (const char* text : {R"({"name": null})", R"({"name": null, "visible": null})",
                           R"({"light": null, "particles": null, "nav": null, "scale": null})"}) {
    auto d = from(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(*d, EntityDesc{}) << text;
  }
  // An empty map is given, not unset.
  auto maps = from(R"({"vars": {}, "stats": {}, "effects": []})");
  // The pointer-like test must come first: it tells a given but empty container from an unset one,
  // and dereferencing an unset optional would be undefined behaviour.
  ASSERT_TRUE(maps);
  EXPECT_TRUE(maps->vars && maps->vars->empty());
  EXPECT_TRUE(maps->stats && maps->stats->empty());
  EXPECT_TRUE(maps->effects && maps->effects->empty());
}

// Fields are stored as 32-bit floats, while `stats` keeps doubles. 1e39 is beyond the largest
// float, about 3.4e38. 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
// The literals 0.1f and 0.1 differ for the same reason, and swapping them would fail the
// comparison.
TEST(EntityDescFromValue, NumbersTakeAnyJsonNumberAtTheirWidth) {
  auto d = from(R"({"emissive": 0.1, "mass": -3, "position": [1e39, 0, 16777217], "stats": {"hp": 0.1}})");
  ASSERT_TRUE(d);
  EXPECT_EQ(*d->emissive, 0.1f);
  EXPECT_EQ(*d->mass, -3.0f);
  EXPECT_TRUE(std::isinf((*d->position)[0]));  // unchecked values become an infinity
  EXPECT_EQ((*d->position)[2], 16777216.0f);
  EXPECT_EQ(d->stats->at("hp"), 0.1);  // 64-bit
  auto s = from(R"({"scale": [1, 2, 3]})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->scale, ScaleDesc(std::array<float, 3>{1, 2, 3}));
  auto vars = from(R"({"vars": {"speed": 90, "tags": ["a"], "x": null}})");
  ASSERT_TRUE(vars);
  // The null member counts towards the three. Inside `vars` a null is a value of its own and is
  // kept, whereas a null for a top-level key leaves that field unset.
  ASSERT_EQ(vars->vars->size(), 3u);
  EXPECT_EQ(vars->vars->at("tags"), json::Value::array({json::Value("a")}));
  EXPECT_TRUE(vars->vars->at("x").is_null());
}

// `text` is the input and `message` the complete expected error. `message` is a std::string
// because many rows build it at run time with `unknown`.
struct MessageCase {
  const char* text;
  std::string message;
};

TEST(EntityDescFromValue, RefusesWithTheReaderMessages) {
  // Each row holds one input and the error it must give. Members are visited in byte order and the
  // first bad one decides the message: `{"zzzz": 1, "xxxx": 2}` reports `xxxx` although `zzzz`
  // stands first in the text. A tag of 1.0 is refused although it is a whole number, because the
  // reader looks at how the number was written and not just at its value.
  const MessageCase cases[] = {
      // unknown keys, with and without a hint
      {R"({"colour": "#ff0000"})", unknown("colour") + "; did you mean `color`?"},
      {R"({"Name": "a"})", unknown("Name") + "; did you mean `name`?"},
      {R"({"mash": "cube"})", unknown("mash") + "; did you mean `mesh`?"},
      {R"({"tga": 1})", unknown("tga") + "; did you mean `tag`?"},
      {R"({"effect": []})", unknown("effect") + "; did you mean `effects`?"},
      {R"({"physics": "dynamic"})", unknown("physics")},
      {R"({"id": 3})", unknown("id")},
      {R"({"zzzz": 1, "xxxx": 2})", unknown("xxxx")},
      // members in byte order: `mass` is met before `zzz`
      {R"({"zzz": 1, "mass": "heavy"})", "invalid type: string \"heavy\", expected f32"},
      // tag
      {R"({"tag": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"tag": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"tag": 1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"tag": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"tag": "7"})", "invalid type: string \"7\", expected u32"},
      // triples
      {R"({"position": [1, 2]})", "invalid length 2, expected an array of length 3"},
      {R"({"position": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
      {R"({"position": [1, "2", 3]})", "invalid type: string \"2\", expected f32"},
      {R"({"position": [null, 0, 0]})", "invalid type: null, expected f32"},
      {R"({"rotation": 5})", "invalid type: integer `5`, expected an array of length 3"},
      // scale and colour
      {R"({"scale": [1, 2]})", "data did not match any variant of untagged enum ScaleDesc"},
      {R"({"scale": "2"})", "data did not match any variant of untagged enum ScaleDesc"},
      {R"({"scale": true})", "data did not match any variant of untagged enum ScaleDesc"},
      {R"({"color": [1, 0, 0, 1]})", "data did not match any variant of untagged enum Color"},
      {R"({"color": 7})", "data did not match any variant of untagged enum Color"},
      // plain kinds
      {R"({"visible": 0})", "invalid type: integer `0`, expected a boolean"},
      {R"({"mesh": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"emissive": "bright"})", "invalid type: string \"bright\", expected f32"},
      {R"({"ground": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"vars": 5})", "invalid type: integer `5`, expected a map"},
      {R"({"stats": {"hp": "40"}})", "invalid type: string \"40\", expected f64"},
      {R"({"stats": [1]})", "invalid type: sequence, expected a map"},
      {R"({"stats": {"hp": null}})", "invalid type: null, expected f64"},
      // blocks pass their messages on; unknown keys inside them get the hint too
      {R"({"nav": {"spead": 2}})",
       "unknown field `spead`, expected one of `speed`, `accel`, `radius`, `turn`, `target`; did you mean `speed`?"},
      {R"({"light": {"colour": [1, 0, 0]}})",
       "light: unknown field `colour`, expected one of `type`, `color`, `intensity`, `range`, `angle`, "
       "`inner_angle`, `shadows`"},
      {R"({"light": 1})", "light must be an object of light fields, true or false, not 1"},
      {R"({"particles": 5})", "particles: give a name, a list of names or { emitters, playing }"},
      {R"({"ai": {"def": "guard", "stat": "idle"}})", "data did not match any variant of untagged enum AiField"},
  };
  for (const auto& c : cases) {
    auto d = from(c.text);
    // ASSERT rather than EXPECT, since the next line calls `error()`, which has meaning only when
    // the read failed.
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(d.error().message, c.message) << c.text;
  }
}

TEST(EntityDescFromValue, DeserializeGivesNoHint) {
  // Same input as the first refusal row, but through `deserialize_entity_desc`. The message must
  // end at the key list, which pins the hint to `entity_desc_from_value`.
  auto d = deserialize_entity_desc(parse_desc(R"({"colour": "#ff0000"})"));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, unknown("colour"));
}

TEST(EntityDescFromValue, ReadsThePositionalForm) {
  // Array elements fill fields in key order: "lamp" is the name, null leaves the mesh unset and
  // the triple is the position. Keys past the end of the array stay unset, so an empty array gives
  // an empty description.
  auto d = deserialize_entity_desc(parse_desc(R"(["lamp", null, [0, 1, 0]])"));
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->name, "lamp");
  EXPECT_FALSE(d->mesh);
  EXPECT_EQ(d->position, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(*deserialize_entity_desc(parse_desc("[]")), EntityDesc{});

  // Builds an array of 34 nulls, one more than the 33 keys. The nulls themselves would be
  // accepted, so the length is what gets refused. A new key moves this limit, and both the loop
  // bound and the number in the message have to follow.
  std::string too_long = "[";
  for (int i = 0; i < 34; ++i) too_long += i ? ", null" : "null";
  too_long += "]";
  auto long_form = deserialize_entity_desc(parse_desc(too_long));
  ASSERT_FALSE(long_form);
  EXPECT_EQ(long_form.error().message, "invalid length 34, expected fewer elements in array");

  auto other = deserialize_entity_desc(parse_desc("\"crate\""));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message, "invalid type: string \"crate\", expected struct EntityDesc");
}

}  // namespace
}  // namespace hv::engine

// Entity descriptions from JSON text, and the writer whose output reads back
// into the same description.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/desc/entity_desc_json.h"
#include "json/read/read.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Checks reading descriptions straight from JSON text, then writing them and reading them back.
// The first tests cover what the text reader adds to the value reader: line and column in errors,
// and repeated keys, which a parsed value could no longer show. `full_description` and
// `descriptions` build the inputs for the writer tests, which send them through the compact value,
// pretty text and the form with explicit nulls. `full_description` also backs an exact-text
// comparison, so changing one of its values means changing that text as well.
TEST(EntityDescFromText, GivesPositionsAndRefusesRepeatedKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 20"},
      {"{\"mesh\": \"cube\",\n \"tag\": -1}", "invalid value: integer `-1`, expected u32 at line 2 column 10"},
      {R"({"name": "a"} x)", "trailing characters at line 1 column 15"},
      {R"({"colour": 1})", nullptr},
      {R"({"position": [1, 2]})", "invalid length 2, expected an array of length 3 at line 1 column 19"},
      {R"({"light": 3})", "light must be an object of light fields, true or false, not 3 at line 1 column 11"},
      // A repeated key inside a block of several forms fails every form.
      {R"({"ai": {"def": "a", "def": "b"}})", "data did not match any variant of untagged enum AiField at line 1 column 31"},
      {R"({"motion": ["walk", 2], "nav": {"target": {"follow": "a", "follow": "b"}}})",
       "data did not match any variant of untagged enum TargetDesc at line 1 column 72"},
      {R"({"anim": {"def": "g", "fade": {"from": "x", "phase": 1, "total": 1, "left": 1, "from": "y"}}})",
       "data did not match any variant of untagged enum AnimField at line 1 column 92"},
      {R"({"nav": {"speed": 1, "speed": 2}})", "duplicate field `speed` at line 1 column 28"},
  };
  // Where a repeated key is reported depends on the block. `nav` has one object form, so the error
  // is at the second `speed`, column 28. `ai` has several forms, and the error comes once the
  // whole block has been read, at its closing brace, column 31.
  for (const auto& [text, message] : cases) {
    auto d = entity_desc_from_text(text);
    ASSERT_FALSE(d) << text;
    if (message) {
      EXPECT_EQ(d.error().message, message) << text;
    } else {
      // No hint from text: it is the command values that get one.
      EXPECT_TRUE(d.error().message.starts_with("unknown field `colour`, expected one of `name`")) << text;
      // Column 9 is the closing quote of `"colour"`. The check on the ending also proves that no
      // hint follows the key list, since the position comes directly after `prefab`.
      EXPECT_TRUE(d.error().message.ends_with("`prefab` at line 1 column 9")) << d.error().message;
    }
  }
}

TEST(EntityDescFromText, ReadsLikeTheValueReader) {
  // Mixes nested values in `vars`, the array forms of `nav` and `anim`, and a `particles` object
  // without `playing`, so that both readers must agree on nesting, positional blocks and defaults.
  const char* text = R"({"prefab": "barrel", "vars": {"b": [1, {"c": null}], "a": 2}, "nav": [2, 3],
                         "anim": ["walker", "run", 0.5], "particles": {"emitters": ["smoke"]}})";
  auto from_text = entity_desc_from_text(text);
  auto from_value = entity_desc_from_value(*json::parse(text));
  ASSERT_TRUE(from_text) << from_text.error().message;
  ASSERT_TRUE(from_value);
  EXPECT_EQ(*from_text, *from_value);

  // Maps keep the later of two equal keys, inside a block of several forms too.
  auto maps = entity_desc_from_text(R"({"vars": {"a": 1, "a": 2}, "anim": {"def": "g", "params": {"p": 1, "p": 2}}})");
  // `vars` and `params` are free maps, so a repeated key overwrites: 1 is replaced by 2. Contrast
  // this with the named fields of a block, where a repeat is an error, as in the table above.
  ASSERT_TRUE(maps) << maps.error().message;
  EXPECT_EQ(maps->vars->at("a"), json::Value(2));
  // `std::get` throws if `anim` holds another form, so this line also checks that the object was
  // read as `AnimFull`.
  EXPECT_EQ(std::get<AnimFull>(*maps->anim).params->at("p"), json::Value(2));
}

// Gives a value to all 33 fields, with the long form for the blocks that have one. A field added
// to `EntityDesc` belongs here too, or neither the round trip nor the exact text would cover it.
EntityDesc full_description() {
  EntityDesc d;
  d.name = "crate \"one\"";
  d.mesh = "cube";
  // 1.5 is exact in binary, while -0.1f and 1e-8f are not. The last two show that the written
  // digits are enough to get the same float back, in plain and in exponent notation.
  d.position = {1.5f, -0.1f, 1e-8f};
  d.rotation = {0, 90, 180};
  d.scale = ScaleDesc(std::array<float, 3>{1, 2, 0.3f});
  d.color = Color(std::array<float, 3>{0.2f, 0.4f, 0.6f});
  d.emissive = 0.7f;
  d.roughness = 0.6f;
  d.metallic = 1;
  d.sway = 0.05f;
  d.material = "wood";
  d.visible = false;
  d.tag = 4294967295u;
  d.body = "dynamic";
  d.shape = "capsule";
  d.mass = 80;
  d.friction = 0.1f;
  d.bounce = 0.9f;
  d.sensor = false;
  d.lock_rotation = true;
  LightSettings light;
  light.type = "spot";
  light.color = std::string("#ffcc00");
  light.intensity = 20;
  light.angle = 35;
  light.shadows = false;
  d.light = light;
  d.script = "crate.luau";
  // `home` holds a null on purpose: the compact writer leaves out unset fields but must keep a
  // null that is an entry of `vars`, or the description would read back with one entry fewer.
  d.vars = std::map<std::string, json::Value>{{"hp", json::Value(3)},
                                              {"home", json::Value()},
                                              {"tags", json::Value::array({json::Value("a"), json::Value(0.5)})}};
  d.ground = true;
  d.stats = std::map<std::string, double>{{"hp", 40}, {"speed", 0.1}};
  d.effects = std::vector<EffectEntry>{{"poison", 6.0, 2u}, {"burn", std::nullopt, std::nullopt}};
  d.particles = ParticlesField(ParticlesFull{{"spark", "smoke"}, false});
  // Just `radius` and `target` are changed. The other numbers keep the defaults of `NavField` and
  // are still written out, as 3.5, 12.0 and 540.0 in the expected text below.
  NavField nav;
  nav.radius = 0.3f;
  nav.target = TargetDesc(std::array<float, 3>{1, 2, 3});
  d.nav = nav;
  d.ai = AiField(AiFull{"guard", "chase", 1.25f, 7u, "player"});
  // The initialisers follow declaration order, not the order of the output: def, state, phase,
  // params, fade, and inside the fade from, phase, total, left. The 0.3f is therefore the total
  // and the 0.1f the time left.
  d.anim = AnimField(AnimFull{"walker", "run", 0.25, std::map<std::string, json::Value>{{"speed", json::Value(2)}},
                              FadeField{"idle", 0.5, 0.3f, 0.1f}});
  d.motion = MotionField(MotionFull{"bob", 2, 0.5f});
  d.attach = AttachField{"hero", "hand", std::array<float, 3>{0, 1, 0}, std::array<float, 3>{0, 0, 45}};
  d.prefab = "barrel";
  return d;
}

// Descriptions covering every field and every form of every block.
std::vector<EntityDesc> descriptions() {
  // The blocks are spread over several descriptions because a field holds one form at a time:
  // `particles` alone needs three of them for its name, list and object forms.
  std::vector<EntityDesc> all;
  all.push_back(EntityDesc{});
  all.push_back(full_description());
  EntityDesc short_forms;
  short_forms.scale = ScaleDesc(2.0f);
  // The string is not a colour and has spaces at both ends. It must come back unchanged, which
  // shows that reading and writing a description neither checks nor trims colour text.
  short_forms.color = Color(std::string(" not a colour "));
  short_forms.light = LightField(true);
  short_forms.particles = ParticlesField(std::string("fire"));
  short_forms.nav = NavField{};
  short_forms.ai = AiField(std::string("guard"));
  short_forms.anim = AnimField(std::string("walker"));
  short_forms.motion = MotionField(std::string("bob"));
  short_forms.attach = AttachField{"cart", "", std::nullopt, std::nullopt};
  short_forms.effects = std::vector<EffectEntry>{};
  short_forms.vars = std::map<std::string, json::Value>{};
  all.push_back(short_forms);
  EntityDesc lists;
  lists.particles = ParticlesField(std::vector<std::string>{"a", "b"});
  NavField follow;
  follow.target = TargetDesc(FollowDesc{"hero", 0.4f});
  lists.nav = follow;
  // Gives just the `def` member of the long form. It must come back as `AiFull` and not collapse
  // into the short string form, because the two compare as different values.
  lists.ai = AiField(AiFull{"guard", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  lists.anim = AnimField(AnimFull{"g", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  lists.light = LightField(false);
  lists.stats = std::map<std::string, double>{};
  all.push_back(lists);
  return all;
}

// Three routes must return the same description: the compact value, its pretty-printed text, and
// the value with a null for each unset field. The inputs hold finite numbers only; a NaN or an
// infinity is written as null and could not read back equal.
TEST(EntityDescWriter, WrittenDescriptionsReadBackEqual) {
  for (const EntityDesc& d : descriptions()) {
    const json::Value compact = entity_desc_to_json(d);
    auto from_value = deserialize_entity_desc(compact);
    ASSERT_TRUE(from_value) << json::to_text(compact) << ": " << from_value.error().message;
    EXPECT_EQ(*from_value, d) << json::to_text(compact);
    auto from_text = entity_desc_from_text(json::to_text(compact, json::Style::Pretty));
    ASSERT_TRUE(from_text) << from_text.error().message;
    EXPECT_EQ(*from_text, d);
    auto full = deserialize_entity_desc(entity_desc_to_value(d));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, d);
  }
}

TEST(EntityDescWriter, KeepsOnlyGivenKeysInByteOrder) {
  EXPECT_EQ(json::to_text(entity_desc_to_json(EntityDesc{})), "{}");
  const json::Value all_null = entity_desc_to_value(EntityDesc{});
  EXPECT_EQ(all_null.size(), 33u);
  for (const json::Member& m : all_null.members()) EXPECT_TRUE(m.value.is_null()) << m.name();

  // Fields are set in an order unlike the output, with `visible` first here and last in the text,
  // so the sorted result cannot come from the order of assignment.
  EntityDesc d;
  d.visible = true;
  d.ai = AiField(std::string("guard"));
  d.position = {1, 2, 3};
  d.name = "a";
  d.tag = 7;
  d.scale = ScaleDesc(2.0f);
  d.color = Color(std::string("#ff8800"));
  EXPECT_EQ(json::to_text(entity_desc_to_json(d)),
            R"({"ai":"guard","color":"#ff8800","name":"a","position":[1.0,2.0,3.0],"scale":2.0,"tag":7,)"
            R"("visible":true})");
  // Floats are widened to double before printing, so 0.1f appears as 0.10000000149011612, while
  // the `stats` entry 0.1 is already a double and stays short. An effect without time or stacks is
  // written with its name alone.
  EXPECT_EQ(json::to_text(entity_desc_to_json(full_description())),
            R"({"ai":{"def":"guard","patrol":7,"state":"chase","target":"player","time":1.25},)"
            R"("anim":{"def":"walker","fade":{"from":"idle","left":0.10000000149011612,"phase":0.5,)"
            R"("total":0.30000001192092896},"params":{"speed":2},"phase":0.25,"state":"run"},)"
            R"("attach":{"bone":"hand","offset":[0.0,1.0,0.0],"rotation":[0.0,0.0,45.0],"to":"hero"},)"
            R"("body":"dynamic","bounce":0.8999999761581421,"color":[0.20000000298023224,0.4000000059604645,)"
            R"(0.6000000238418579],"effects":[{"left":6.0,"name":"poison","stacks":2},{"name":"burn"}],)"
            R"("emissive":0.699999988079071,"friction":0.10000000149011612,"ground":true,)"
            R"("light":{"angle":35.0,"color":"#ffcc00","intensity":20.0,"shadows":false,"type":"spot"},)"
            R"("lock_rotation":true,"mass":80.0,"material":"wood","mesh":"cube","metallic":1.0,)"
            R"("motion":{"clip":"bob","speed":2.0,"time":0.5},"name":"crate \"one\"",)"
            R"("nav":{"accel":12.0,"radius":0.30000001192092896,"speed":3.5,"target":[1.0,2.0,3.0],"turn":540.0},)"
            R"("particles":{"emitters":["spark","smoke"],"playing":false},)"
            R"("position":[1.5,-0.10000000149011612,9.99999993922529e-9],"prefab":"barrel",)"
            R"("rotation":[0.0,90.0,180.0],"roughness":0.6000000238418579,"scale":[1.0,2.0,0.30000001192092896],)"
            R"("script":"crate.luau","sensor":false,"shape":"capsule","stats":{"hp":40.0,"speed":0.1},)"
            R"("sway":0.05000000074505806,"tag":4294967295,"vars":{"home":null,"hp":3,"tags":["a",0.5]},)"
            R"("visible":false})");
}

// A field that is a single non-finite number turns into null as a whole, and the compact form then
// drops its key, as for `emissive` and `scale`. Inside `position` the null stays in the array,
// since removing it would shift the other axes. The full form keeps the dropped keys with null.
TEST(EntityDescWriter, NumbersThatAreNotFiniteBecomeNull) {
  const float inf = std::numeric_limits<float>::infinity();
  EntityDesc d;
  d.emissive = inf;
  d.position = {1, std::numeric_limits<float>::quiet_NaN(), 3};
  d.scale = ScaleDesc(inf);
  const json::Value compact = entity_desc_to_json(d);
  EXPECT_EQ(json::to_text(compact), R"({"position":[1.0,null,3.0]})");
  const json::Value full = entity_desc_to_value(d);
  EXPECT_TRUE(full.find("emissive")->is_null());
  EXPECT_TRUE(full.find("scale")->is_null());
}

}  // namespace
}  // namespace hv::engine

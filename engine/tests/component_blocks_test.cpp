// The component blocks of entity descriptions: their forms, defaults,
// messages, and the values their writers give back.

#include <gtest/gtest.h>

#include <limits>

#include "engine/desc/block_read.h"
#include "engine/desc/color_form.h"
#include "engine/desc/component_forms.h"
#include "engine/desc/entity_desc_json.h"
#include "engine/desc/light_form.h"
#include "engine/desc/particles_form.h"
#include "engine/desc/scale_form.h"
#include "engine/desc/wind_desc.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Feeds JSON text to the readers of entity component blocks and compares the message of a refusal
// or the value read, then runs the writers the other way and compares exact compact text. Refusals
// go through parse_block and message_of, which read the block inside a whole description. The
// other tests mostly call the block readers directly and unwrap twice: once for the result, once
// for the optional that null leaves empty. Text that is not JSON fails the test here, and the
// caller carries on with a null value. The tests share no state.
json::Value parse_block(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? std::move(*v) : json::Value();
}

// Reads {"<key>": <value>} as a description and gives its message.
std::string message_of(std::string_view key, std::string_view value) {
  // The value goes in as raw JSON, so a string brings its own quotes: key nav with value "fast"
  // makes {"nav": "fast"}. The key is not escaped.
  std::string text = "{\"" + std::string(key) + "\": " + std::string(value) + "}";
  auto d = deserialize_entity_desc(parse_block(text));
  // "(read)" equals none of the expected messages, so a block that is accepted by mistake fails
  // its comparison with a readable text, and error() is not asked of a successful read.
  return d ? std::string("(read)") : d.error().message;
}

// One refused block, with all three texts as literals so that the table needs no escaping beyond
// raw strings.
struct BlockCase {
  const char* key;
  const char* value;
  // The whole message, compared exactly. The particles and light messages bring their own prefix;
  // message_of adds nothing, so the effects, nav and attach ones show no key.
  const char* message;
};

// Some rows fix which of two errors is told. In {"zz": 1, "to": "a", "bone": 5} the wrong type of
// bone wins over the unknown zz, although zz comes first. Array forms count their elements: nav
// has five fields, so six elements are refused by length.
TEST(ComponentBlocks, RefuseWithTheirMessages) {
  // Where a block is a choice between variants (ai, anim, motion, the nav target, a light's
  // color), an error inside a variant ends in the one "did not match any variant" text. A patrol
  // of -1 and a missing def therefore read the same, while plain structs name the failing value or
  // field. 4294967296 is one more than a u32 can hold.
  const BlockCase cases[] = {
      // effects
      {"effects", R"([{"name": "burn", "stacks": 2.0}])", "invalid type: floating point `2.0`, expected u32"},
      {"effects", R"([{"name": "burn", "stacks": -1}])", "invalid value: integer `-1`, expected u32"},
      {"effects", R"([{"name": "burn", "stacks": 4294967296}])", "invalid value: integer `4294967296`, expected u32"},
      {"effects", R"(["burn"])", "invalid type: string \"burn\", expected struct EffectEntry"},
      {"effects", "[[]]", "invalid length 0, expected struct EffectEntry with 3 elements"},
      {"effects", R"([["burn", 1, 2, 3]])", "invalid length 4, expected fewer elements in array"},
      {"effects", "{}", "invalid type: map, expected a sequence"},
      {"effects", R"([{"left": 3}])", "missing field `name`"},
      {"effects", R"([{"name": null}])", "invalid type: null, expected a string"},
      {"effects", R"([{"name": "burn", "left": "soon"}])", "invalid type: string \"soon\", expected f64"},
      {"effects", R"([{"name": "burn", "stack": 1}])",
       "unknown field `stack`, expected one of `name`, `left`, `stacks`"},
      // nav and its target
      {"nav", R"({"speed": null})", "invalid type: null, expected f32"},
      {"nav", R"("fast")", "invalid type: string \"fast\", expected struct NavField"},
      {"nav", R"({"sped": 2})", "unknown field `sped`, expected one of `speed`, `accel`, `radius`, `turn`, `target`"},
      {"nav", "[1, 2, 3, 4, null, 6]", "invalid length 6, expected fewer elements in array"},
      {"nav", R"({"target": [1, 2]})", "data did not match any variant of untagged enum TargetDesc"},
      {"nav", R"({"target": "hero"})", "data did not match any variant of untagged enum TargetDesc"},
      {"nav", R"({"target": {"follow": "hero", "near": 1}})",
       "data did not match any variant of untagged enum TargetDesc"},
      // ai
      {"ai", R"({"def": "guard", "stat": "idle"})", "data did not match any variant of untagged enum AiField"},
      {"ai", R"({"def": "guard", "patrol": 1.0})", "data did not match any variant of untagged enum AiField"},
      {"ai", R"({"def": "guard", "patrol": -1})", "data did not match any variant of untagged enum AiField"},
      {"ai", R"({"state": "idle"})", "data did not match any variant of untagged enum AiField"},
      {"ai", "3", "data did not match any variant of untagged enum AiField"},
      // anim and its fade
      {"anim", R"({"def": "g", "fade": {"from": "idle", "phase": 0.2, "total": 0.3}})",
       "data did not match any variant of untagged enum AnimField"},
      {"anim", R"({"def": "g", "params": [1]})", "data did not match any variant of untagged enum AnimField"},
      // motion
      {"motion", R"({"clip": "walk", "speed": null})", "data did not match any variant of untagged enum MotionField"},
      {"motion", R"({"speed": 2})", "data did not match any variant of untagged enum MotionField"},
      // attach
      {"attach", R"("player")", "invalid type: string \"player\", expected struct AttachField"},
      {"attach", R"({"bone": "hand"})", "missing field `to`"},
      {"attach", R"({"to": "a", "bone": null})", "invalid type: null, expected a string"},
      {"attach", R"({"to": "a", "offset": [1, 2]})", "invalid length 2, expected an array of length 3"},
      {"attach", R"({"to": "a", "offset": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
      {"attach", R"({"to": "a", "rotation": "up"})", "invalid type: string \"up\", expected an array of length 3"},
      {"attach", R"({"zz": 1, "to": "a", "bone": 5})", "invalid type: integer `5`, expected a string"},
      {"attach", "[]", "invalid length 0, expected struct AttachField with 4 elements"},
      {"attach", R"(["a", "", null, null, 1])", "invalid length 5, expected fewer elements in array"},
      // particles: the messages of the particles component
      {"particles", "5", "particles: give a name, a list of names or { emitters, playing }"},
      {"particles", "true", "particles: give a name, a list of names or { emitters, playing }"},
      {"particles", R"(["spark", 1])", "particles: emitter names are strings"},
      {"particles", R"({"playing": false})", "particles: give \"emitters\", a list of names"},
      {"particles", R"({"emitters": "fire"})", "particles: emitters must be a list of names"},
      {"particles", R"({"emitters": [3]})", "particles: emitter names are strings"},
      {"particles", R"({"emitters": [], "playing": 1})", "particles: playing must be true or false"},
      {"particles", R"({"emitters": [], "speed": 1})",
       "particles: unknown field \"speed\"; expected emitters, playing"},
      {"particles", R"({"loop": 1, "a\"b": 2})", "particles: unknown field \"a\\\"b\"; expected emitters, playing"},
      // light
      {"light", R"("on")", "light must be an object of light fields, true or false, not \"on\""},
      {"light", "[1, 2]", "light must be an object of light fields, true or false, not [1,2]"},
      {"light", "2.0", "light must be an object of light fields, true or false, not 2.0"},
      {"light", R"({"type": 5})", "light: invalid type: integer `5`, expected a string"},
      {"light", R"({"shadows": "yes"})", "light: invalid type: string \"yes\", expected a boolean"},
      {"light", R"({"range": "far", "zz": 1})", "light: invalid type: string \"far\", expected f32"},
      {"light", R"({"color": 5})", "light: data did not match any variant of untagged enum Color"},
  };
  // EXPECT lets the remaining rows run after a failure, and the key and value printed with it tell
  // the rows apart.
  for (const auto& c : cases) EXPECT_EQ(message_of(c.key, c.value), c.message) << c.key << ": " << c.value;
}

// Null means that the block was left out, both inside a description and for the readers called
// directly below.
TEST(ComponentBlocks, NullIsNotGiven) {
  for (const char* key : {"effects", "nav", "ai", "anim", "motion", "attach", "particles", "light", "vars"}) {
    auto d = deserialize_entity_desc(parse_block("{\"" + std::string(key) + "\": null}"));
    ASSERT_TRUE(d) << key;
    // The whole description is compared, so a null block must not set some other field either.
    EXPECT_EQ(*d, EntityDesc{}) << key;
  }
  // The star takes the value out of the result, and that value is an empty optional: null is a
  // successful read of nothing, not an error.
  EXPECT_EQ(*nav_field_from_value(json::Value()), std::nullopt);
  EXPECT_EQ(*read_block<AiField>(json::Value()), std::nullopt);
  EXPECT_EQ(*read_block<std::vector<EffectEntry>>(json::Value()), std::nullopt);
  EXPECT_EQ(*read_block<TargetDesc>(json::Value()), std::nullopt);
}

TEST(ComponentBlocks, ReadTheirFormsWithDefaults) {
  // All nav fields have defaults, so an empty object and an empty array both read as NavField{}.
  // An effect entry differs: its name is required and [[]] is refused.
  for (const char* text : {"{}", "[]"}) {
    auto nav = nav_field_from_value(parse_block(text));
    // Both layers are tested before the double star below: the result may hold an error, and the
    // optional inside it may be empty.
    ASSERT_TRUE(nav && *nav) << text;
    EXPECT_EQ(**nav, NavField{}) << text;
  }
  auto follow = nav_field_from_value(parse_block(R"({"target": {"follow": "guard"}})"));
  ASSERT_TRUE(follow);
  // The distance was left out and becomes 1.5.
  EXPECT_EQ((*follow)->target, TargetDesc(FollowDesc{"guard", 1.5f}));
  // The variants are told apart by their contents: a string followed by a number is a follow
  // target, three numbers are a point. [1, 2] fits neither and is refused in the table above.
  auto positional = read_block<TargetDesc>(parse_block(R"(["guard", 3])"));
  ASSERT_TRUE(positional);
  EXPECT_EQ(**positional, TargetDesc(FollowDesc{"guard", 3}));
  auto point = read_block<TargetDesc>(parse_block("[1, 2, 3]"));
  EXPECT_EQ(**point, TargetDesc(std::array<float, 3>{1, 2, 3}));

  // Array elements stand for fields in order, and null skips an optional one: state stays unset
  // here while 2.5 still lands in time.
  auto ai = read_block<AiField>(parse_block(R"(["guard", null, 2.5])"));
  ASSERT_TRUE(ai);
  EXPECT_EQ(**ai, AiField(AiFull{"guard", std::nullopt, 2.5f, std::nullopt, std::nullopt}));
  auto motion = read_block<MotionField>(parse_block(R"(["walk", 2])"));
  ASSERT_TRUE(motion);
  // The array may stop early; the time that was not given is 0.
  EXPECT_EQ(**motion, MotionField(MotionFull{"walk", 2, 0}));

  auto anim = read_block<AnimField>(parse_block(R"({"def": "g", "params": {"run": true, "speed": 2}})"));
  ASSERT_TRUE(anim);
  // std::get throws if the reader chose another variant, so this line also checks that an object
  // reads as the full form.
  const auto& full = std::get<AnimFull>(**anim);
  // Parameters stay JSON values as parsed: true remains a boolean and 2 a number, with no
  // conversion by the reader.
  EXPECT_EQ(full.params->at("run"), json::Value(true));
  EXPECT_EQ(full.params->at("speed"), json::Value(2));

  auto attach = attach_field_from_value(parse_block(R"({"to": "a"})"));
  ASSERT_TRUE(attach);
  // Only `to` is required. An offset or rotation that was left out stays unset and does not turn
  // into zeros.
  EXPECT_EQ(**attach, (AttachField{"a", "", std::nullopt, std::nullopt}));

  auto effects = read_block<std::vector<EffectEntry>>(parse_block(R"([["burn", null, 2]])"));
  ASSERT_TRUE(effects);
  EXPECT_EQ(**effects, (std::vector<EffectEntry>{{"burn", std::nullopt, 2u}}));

  // Leaving out playing means true.
  EXPECT_EQ(*parse_particles_component(parse_block(R"({"emitters": ["spark", "smoke"]})")),
            ParticlesField(ParticlesFull{{"spark", "smoke"}, true}));
  // A bare list keeps its own variant even when empty; it is not turned into the full form with
  // playing set.
  EXPECT_EQ(*parse_particles_component(parse_block("[]")), ParticlesField(std::vector<std::string>{}));

  // Null for a single optional field counts as not given, so inner_angle ends up unset.
  auto light = light_field_deserialize(parse_block(R"({"type": "spot", "angle": 40, "inner_angle": null})"));
  ASSERT_TRUE(light);
  const auto& settings = std::get<LightSettings>(*light);
  EXPECT_EQ(settings.type, "spot");
  EXPECT_EQ(settings.angle, 40.0f);
  EXPECT_FALSE(settings.inner_angle);
  // An empty object is a light with default settings and is not the same value as true.
  EXPECT_EQ(*light_field_deserialize(parse_block("{}")), LightField(LightSettings{}));
  EXPECT_EQ(*light_field_deserialize(parse_block("true")), LightField(true));
  // This reader refuses null although a description with "light": null reads as having no light,
  // so that rule does not come from here.
  auto null_light = light_field_deserialize(json::Value());
  ASSERT_FALSE(null_light);
  EXPECT_EQ(null_light.error().message, "light must be an object of light fields, true or false, not null");
}

// The expected texts depend on the writer's habits: keys sorted by name, no spaces, and a decimal
// point on floating numbers even when whole, as in 12.0, but none on integers.
std::string written(const json::Value& v) { return json::to_text(v); }

TEST(ComponentBlocks, WritersGiveTheShortestFormThatReadsBack) {
  // A float is written as the double it widens to. The radius nearest to 0.4 comes out as
  // 0.4000000059604645 and narrows back to the same float. Nav writes its numbers even at their
  // defaults and leaves out just the unset target.
  EXPECT_EQ(written(nav_field_to_value(NavField{})),
            R"({"accel":12.0,"radius":0.4000000059604645,"speed":3.5,"turn":540.0})");
  NavField following;
  following.target = FollowDesc{"hero", 2};
  EXPECT_EQ(written(nav_field_to_value(following)),
            R"({"accel":12.0,"radius":0.4000000059604645,"speed":3.5,"target":{"distance":2.0,"follow":"hero"},)"
            R"("turn":540.0})");
  // Unset optionals are left out instead of being written as null.
  EXPECT_EQ(written(json::to_value(std::vector<EffectEntry>{{"poison", std::nullopt, std::nullopt}})), R"([{"name":"poison"}])");
  EXPECT_EQ(written(json::to_value(std::vector<EffectEntry>{{"poison", 6.0, 2u}})), R"([{"left":6.0,"name":"poison","stacks":2}])");
  EXPECT_EQ(written(json::to_value(std::vector<EffectEntry>{})), "[]");
  // A motion held as a bare name is written as one. The full form on the next line keeps speed and
  // time in the text although both have their default values.
  EXPECT_EQ(written(motion_field_to_value(std::string("bob"))), R"("bob")");
  EXPECT_EQ(written(motion_field_to_value(MotionFull{"bob", 1, 0})), R"({"clip":"bob","speed":1.0,"time":0.0})");
  // playing is written even when true, which is what leaving it out would mean.
  EXPECT_EQ(written(particles_to_value(ParticlesFull{{"spark"}, true})), R"({"emitters":["spark"],"playing":true})");
  EXPECT_EQ(written(particles_to_value(std::vector<std::string>{})), "[]");
  EXPECT_EQ(written(attach_field_to_value(AttachField{"cart", "", std::nullopt, std::nullopt})), R"({"to":"cart"})");
  EXPECT_EQ(written(attach_field_to_value(AttachField{"hero", "hand", std::array<float, 3>{0, 1, 0}, std::nullopt})),
            R"({"bone":"hand","offset":[0.0,1.0,0.0],"to":"hero"})");
  // Light settings work the other way from nav: what still has its initial value is left out, down
  // to {} for fresh settings.
  LightSettings bright;
  bright.intensity = 20;
  EXPECT_EQ(written(light_field_to_value(bright)), R"({"intensity":20.0})");
  EXPECT_EQ(written(light_field_to_value(LightSettings{})), "{}");
  EXPECT_EQ(written(light_field_to_value(true)), "true");
  EXPECT_EQ(written(ai_field_to_value(AiFull{"guard", "chase", std::nullopt, 3u, std::nullopt})),
            R"({"def":"guard","patrol":3,"state":"chase"})");
  // The values are from, phase, total and left, in that order, while the text below sorts them by
  // key. Halves, quarters and eighths are exact in binary, so no long digits like those of the nav
  // radius appear.
  FadeField fade{"idle", 0.5, 0.25f, 0.125f};
  // A params map that is present but empty is written as {}, while the two unset optionals before
  // it vanish.
  EXPECT_EQ(written(anim_field_to_value(
                AnimFull{"g", std::nullopt, std::nullopt, std::map<std::string, json::Value>{}, fade})),
            R"({"def":"g","fade":{"from":"idle","left":0.125,"phase":0.5,"total":0.25},"params":{}})");
  EXPECT_EQ(written(json::to_value(std::map<std::string, double>{{"hp", 40}})), R"({"hp":40.0})");
  // A null inside a map of JSON values is data and is kept, unlike an unset optional field.
  EXPECT_EQ(written(json::to_value(std::map<std::string, json::Value>{{"tags", json::Value::array({json::Value("a")})}, {"x", json::Value()}})),
            R"({"tags":["a"],"x":null})");
}

// The two readers treat null differently: read_block gives an empty optional for it, while
// json::read has no such rule and refuses it as a Color.
TEST(ComponentBlocks, ScaleAndColourReadersOnTheirOwn) {
  EXPECT_EQ(*read_block(json::Value(), scale_form()), std::nullopt);
  EXPECT_EQ(**read_block(parse_block("2"), scale_form()), ScaleDesc(2.0f));
  EXPECT_EQ(**read_block(parse_block("[1, 2, 3]"), scale_form()), ScaleDesc(std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(read_block(parse_block("[1, 2]"), scale_form()).error().message,
            "data did not match any variant of untagged enum ScaleDesc");
  EXPECT_EQ(*json::read<Color>(parse_block(R"("red")"), color_form()), Color(std::string("red")));  // refused only when resolved
  // 1e39 is beyond the largest float, about 3.4e38. It is read as infinity instead of being
  // refused.
  EXPECT_EQ(*json::read<Color>(parse_block("[1e39, 0, 0.5]"), color_form()),
            Color(std::array<float, 3>{std::numeric_limits<float>::infinity(), 0, 0.5f}));
  // A colour is a string or exactly three numbers: two or four elements fail, and the string "0"
  // is not converted to a number.
  for (const char* bad : {"[1, 0]", "[1, 0, 0, 1]", "true", "7", "null", "{}", R"([1, "0", 0])"})
    EXPECT_EQ(json::read<Color>(parse_block(bad), color_form()).error().message,
              "data did not match any variant of untagged enum Color")
        << bad;
  // One number stays one number in the text and is not spread over three axes.
  EXPECT_EQ(json::to_text(json::to_value(ScaleDesc(2.0f), scale_form())), "2.0");
  EXPECT_EQ(json::to_text(json::to_value(Color(std::array<float, 3>{1, 0, 0.5f}), color_form())), "[1.0,0.0,0.5]");
}

// Covers the form alone, not the range of the values: a speed of -2 is read as it stands.
TEST(WindDesc, ReadsObjectsAndArrays) {
  struct WindCase {
    const char* text;
    // Empty for the null row, where the read succeeds with no wind. Rows with a message do not use
    // it.
    std::optional<WindDesc> want;
    // Null marks a row that must be read; otherwise this is the exact message of the refusal.
    const char* message;
  };
  // Both fields may be left out and then are 0, in the array form from the end: [90] is direction
  // 90 and speed 0. One unknown field refuses the object even beside a valid one.
  const WindCase cases[] = {
      {"null", std::nullopt, nullptr},
      {"{}", WindDesc{0, 0}, nullptr},
      {"[]", WindDesc{0, 0}, nullptr},
      {R"({"speed": 4})", WindDesc{0, 4}, nullptr},
      {"[90, 5]", WindDesc{90, 5}, nullptr},
      {"[90]", WindDesc{90, 0}, nullptr},
      {R"({"speed": -2})", WindDesc{0, -2}, nullptr},
      {"[90, 5, 1]", std::nullopt, "invalid length 3, expected fewer elements in array"},
      {R"({"dir": 90})", std::nullopt, "unknown field `dir`, expected `direction` or `speed`"},
      {R"({"direction": 90, "aaa": 1})", std::nullopt, "unknown field `aaa`, expected `direction` or `speed`"},
      {R"({"direction": null})", std::nullopt, "invalid type: null, expected f32"},
      {R"({"speed": "fast"})", std::nullopt, "invalid type: string \"fast\", expected f32"},
      {"5", std::nullopt, "invalid type: integer `5`, expected struct WindDesc"},
      {"true", std::nullopt, "invalid type: boolean `true`, expected struct WindDesc"},
  };
  for (const auto& c : cases) {
    auto got = WindDesc::from_value(parse_block(c.text));
    if (c.message) {
      // ASSERT leaves the test here, because error() on the next line needs a failed read.
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().message, c.message) << c.text;
    } else {
      // The streamed text is evaluated only when the assertion fails, so error() is reached just
      // when there is one.
      ASSERT_TRUE(got) << c.text << ": " << got.error().message;
      // got holds an optional, so the null row compares equal to an empty want.
      EXPECT_EQ(*got, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace hv::engine

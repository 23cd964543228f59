// Records read from parsed values: members in key order, messages without a
// place.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/names/suggest.h"
#include "json/read/read.h"
#include "json/text/reader.h"
#include "sample_records.h"

namespace hv::json {
namespace {

using sample::EntityDesc;

template <class T>
std::string value_error(std::string_view text, Form<T> form = form_of<T>()) {
  auto v = parse(text);
  if (!v) return "<syntax> " + v.error().message;
  auto r = read<T>(*v, form);
  return r ? std::string("<ok>") : r.error().message;
}

template <class T>
T value_ok(std::string_view text, Form<T> form = form_of<T>()) {
  auto v = parse(text);
  EXPECT_TRUE(v) << text;
  auto r = read<T>(*v, form);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
  return r ? *r : T{};
}

constexpr const char* kEntityKeys =
    "`name`, `mesh`, `position`, `rotation`, `scale`, `color`, `emissive`, `roughness`, `metallic`, `sway`, "
    "`material`, `visible`, `tag`, `body`, `shape`, `mass`, `friction`, `bounce`, `sensor`, `lock_rotation`, "
    "`light`, `script`, `vars`, `ground`, `stats`, `effects`, `particles`, `nav`, `ai`, `anim`, `motion`, "
    "`attach`, `prefab`";

struct Case {
  const char* text;
  std::string message;
};

class EntityDescriptionErrors : public testing::TestWithParam<Case> {};

TEST_P(EntityDescriptionErrors, MatchTheFixedWords) {
  EXPECT_EQ(value_error<EntityDesc>(GetParam().text), GetParam().message) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    ValueReader, EntityDescriptionErrors,
    testing::Values(
        Case{R"({"colour": "#ff0000"})", std::string("unknown field `colour`, expected one of ") + kEntityKeys},
        Case{R"({"zzz": 1, "mass": "heavy"})", R"(invalid type: string "heavy", expected f32)"},
        Case{R"({"position": [1, 2]})", "invalid length 2, expected an array of length 3"},
        Case{R"({"position": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
        Case{R"({"position": [1, "2", 3]})", R"(invalid type: string "2", expected f32)"},
        Case{R"({"position": [null, 0, 0]})", "invalid type: null, expected f32"},
        Case{R"({"position": {"x": 1}})", "invalid type: map, expected an array of length 3"},
        Case{R"({"scale": [1, 2]})", "data did not match any variant of untagged enum ScaleDesc"},
        Case{R"({"scale": "2"})", "data did not match any variant of untagged enum ScaleDesc"},
        Case{R"({"scale": true})", "data did not match any variant of untagged enum ScaleDesc"},
        Case{R"({"tag": -1})", "invalid value: integer `-1`, expected u32"},
        Case{R"({"tag": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        Case{R"({"tag": 1.0})", "invalid type: floating point `1.0`, expected u32"},
        Case{R"({"tag": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        Case{R"({"tag": "pickup"})", R"(invalid type: string "pickup", expected u32)"},
        Case{R"({"visible": 0})", "invalid type: integer `0`, expected a boolean"},
        Case{R"({"mesh": 3})", "invalid type: integer `3`, expected a string"},
        Case{R"({"vars": 5})", "invalid type: integer `5`, expected a map"},
        Case{R"({"stats": {"hp": "40"}})", R"(invalid type: string "40", expected f64)"},
        Case{R"({"stats": [1]})", "invalid type: sequence, expected a map"},
        Case{R"({"color": [1, 0]})", "data did not match any variant of untagged enum Color"},
        Case{R"({"color": [1, 0, 0, 1]})", "data did not match any variant of untagged enum Color"},
        Case{R"({"color": 7})", "data did not match any variant of untagged enum Color"},
        Case{R"({"ai": {"def": "guard", "stat": "idle"}})", "data did not match any variant of untagged enum AiField"},
        Case{R"({"ai": {"def": "guard", "patrol": 1.0}})", "data did not match any variant of untagged enum AiField"},
        Case{R"({"motion": {"clip": "walk", "speed": null}})",
             "data did not match any variant of untagged enum MotionField"},
        Case{R"({"nav": {"speed": null}})", "invalid type: null, expected f32"},
        Case{R"({"nav": {"target": [1, 2]}})", "data did not match any variant of untagged enum TargetDesc"},
        Case{R"({"nav": {"spead": 2}})",
             "unknown field `spead`, expected one of `speed`, `accel`, `radius`, `turn`, `target`"},
        Case{R"({"nav": "fast"})", R"(invalid type: string "fast", expected struct NavField)"},
        Case{R"({"effects": [{"name": "burn", "stacks": 2.0}]})", "invalid type: floating point `2.0`, expected u32"},
        Case{R"({"effects": [{"name": "burn", "stacks": -1}]})", "invalid value: integer `-1`, expected u32"},
        Case{R"({"effects": [{"name": "burn", "stacks": 4294967296}]})",
             "invalid value: integer `4294967296`, expected u32"},
        Case{R"({"effects": ["burn"]})", R"(invalid type: string "burn", expected struct EffectEntry)"},
        Case{R"({"effects": [[]]})", "invalid length 0, expected struct EffectEntry with 3 elements"},
        Case{R"({"effects": [["burn", 1, 2, 3]]})", "invalid length 4, expected fewer elements in array"},
        Case{R"({"effects": {}})", "invalid type: map, expected a sequence"},
        Case{R"({"effects": [{"left": 3}]})", "missing field `name`"},
        Case{R"({"attach": "player"})", R"(invalid type: string "player", expected struct AttachField)"},
        Case{R"({"attach": {"bone": "hand"}})", "missing field `to`"},
        Case{R"({"attach": {"to": "a", "bone": null}})", "invalid type: null, expected a string"},
        Case{R"({"attach": {"to": "a", "offset": [1, 2]}})", "invalid length 2, expected an array of length 3"},
        Case{R"({"attach": {"to": "a", "offset": [1, 2, 3, 4]}})",
             "invalid length 4, expected fewer elements in array"},
        Case{R"({"attach": {"zz": 1, "to": "a", "bone": 5}})", "invalid type: integer `5`, expected a string"},
        Case{R"({"attach": []})", "invalid length 0, expected struct AttachField with 4 elements"},
        Case{R"({"anim": {"def": "g", "fade": {"from": "idle", "phase": 0.2, "total": 0.3}}})",
             "data did not match any variant of untagged enum AnimField"},
        Case{R"({"light": 1})", "light must be an object of light fields, true or false, not 1"},
        Case{R"({"light": "on"})", R"(light must be an object of light fields, true or false, not "on")"},
        Case{R"({"light": [1, 2]})", "light must be an object of light fields, true or false, not [1,2]"},
        Case{R"({"light": 2.0})", "light must be an object of light fields, true or false, not 2.0"},
        Case{R"({"light": {"type": 5}})", "light: invalid type: integer `5`, expected a string"},
        Case{R"({"light": {"shadows": "yes"}})", R"(light: invalid type: string "yes", expected a boolean)"},
        Case{R"({"light": {"range": "far", "zz": 1}})", R"(light: invalid type: string "far", expected f32)"},
        Case{R"({"light": {"color": 5}})", "light: data did not match any variant of untagged enum Color"},
        Case{R"({"light": {"colour": [1, 0, 0]}})",
             "light: unknown field `colour`, expected one of `type`, `color`, `intensity`, `range`, `angle`, "
             "`inner_angle`, `shadows`"},
        Case{R"([1, 2])", "invalid type: integer `1`, expected a string"},
        Case{R"(5)", "invalid type: integer `5`, expected struct EntityDesc"},
        Case{R"("lamp")", R"(invalid type: string "lamp", expected struct EntityDesc)"}));

TEST(ValueReader, EmptyAndNullMembersLeaveEveryFieldUnset) {
  EXPECT_EQ(value_ok<EntityDesc>("{}"), EntityDesc{});
  EXPECT_EQ(value_ok<EntityDesc>("[]"), EntityDesc{});
  EXPECT_EQ(value_ok<EntityDesc>(R"({"name": null, "visible": null, "light": null, "nav": null})"), EntityDesc{});
}

TEST(ValueReader, AcceptedFormsOfAnEntity) {
  EntityDesc d = value_ok<EntityDesc>(R"({
      "name": "", "scale": 2, "tag": 4294967295, "roughness": 1, "mass": 1e39,
      "color": "#ffcc00", "vars": {"speed": 90, "tags": ["a"], "x": null}, "stats": {},
      "effects": [["poison", null, 2], {"name": "burn"}],
      "nav": {"target": ["guard", 3]}, "ai": "guard", "motion": ["walk", 2],
      "anim": {"def": "g", "params": {"run": true, "speed": 2}},
      "attach": {"to": "a"}, "light": {"type": "spot", "angle": 40, "inner_angle": null}})");
  EXPECT_EQ(d.name, "");
  EXPECT_EQ(std::get<float>(*d.scale), 2.0f);
  EXPECT_EQ(*d.tag, 4294967295u);
  EXPECT_EQ(*d.roughness, 1.0f);
  EXPECT_TRUE(std::isinf(*d.mass));
  EXPECT_EQ(std::get<std::string>(*d.color), "#ffcc00");
  ASSERT_EQ(d.vars->size(), 3u);
  EXPECT_TRUE(d.vars->at("x").is_null());
  EXPECT_EQ(d.vars->at("tags"), Value::array({"a"}));
  EXPECT_TRUE(d.stats->empty());
  ASSERT_EQ(d.effects->size(), 2u);
  EXPECT_EQ((*d.effects)[0], (sample::EffectEntry{"poison", std::nullopt, 2u}));
  EXPECT_EQ((*d.effects)[1], (sample::EffectEntry{"burn", std::nullopt, std::nullopt}));
  EXPECT_EQ(std::get<sample::FollowDesc>(*d.nav->target), (sample::FollowDesc{"guard", 3.0f}));
  EXPECT_EQ(d.nav->speed, 3.5f);
  EXPECT_EQ(std::get<std::string>(*d.ai), "guard");
  EXPECT_EQ(std::get<sample::MotionFull>(*d.motion), (sample::MotionFull{"walk", 2.0f, 0.0f}));
  EXPECT_EQ(std::get<sample::AnimFull>(*d.anim).params->at("speed"), Value(2));
  EXPECT_EQ(d.attach->bone, "");
  EXPECT_FALSE(d.attach->offset);
  auto& light = std::get<sample::LightSettings>(d.light->value);
  EXPECT_EQ(*light.type, "spot");
  EXPECT_EQ(*light.angle, 40.0f);
  EXPECT_FALSE(light.inner_angle);
}

TEST(ValueReader, BlocksTakeTheirDefaultsAndShortForms) {
  const sample::NavField defaults{3.5f, 12.0f, 0.4f, 540.0f, std::nullopt};
  for (const char* text : {R"({"nav": {}})", R"({"nav": []})", R"({"nav": {"target": null}})"}) {
    EntityDesc d = value_ok<EntityDesc>(text);
    ASSERT_TRUE(d.nav) << text;
    EXPECT_EQ(*d.nav, defaults) << text;
  }
  EntityDesc d = value_ok<EntityDesc>(R"({"nav": {"target": {"follow": "guard"}}, "scale": [1, 2, 3],
                                          "effects": [], "particles": null, "motion": "walk"})");
  EXPECT_EQ(std::get<sample::FollowDesc>(*d.nav->target), (sample::FollowDesc{"guard", 1.5f}));
  EXPECT_EQ(std::get<sample::Vec3>(*d.scale), (sample::Vec3{1, 2, 3}));
  ASSERT_TRUE(d.effects);
  EXPECT_TRUE(d.effects->empty());
  EXPECT_FALSE(d.particles);
  EXPECT_EQ(std::get<std::string>(*d.motion), "walk");
  d = value_ok<EntityDesc>(R"({"nav": {"target": [1, 2, 3]}, "effects": [["burn", null, 2]]})");
  EXPECT_EQ(std::get<sample::Vec3>(*d.nav->target), (sample::Vec3{1, 2, 3}));
  EXPECT_EQ(d.effects->at(0), (sample::EffectEntry{"burn", std::nullopt, 2u}));
}

TEST(ValueReader, PositionalEntity) {
  EntityDesc d = value_ok<EntityDesc>(R"(["lamp", null, [1, 2, 3]])");
  EXPECT_EQ(*d.name, "lamp");
  EXPECT_FALSE(d.mesh);
  EXPECT_EQ(*d.position, (sample::Vec3{1, 2, 3}));
  std::string long_array = "[" + std::string(33 * 5, ' ');
  for (int i = 0; i < 34; ++i) long_array += (i ? ", null" : "null");
  long_array += "]";
  EXPECT_EQ(value_error<EntityDesc>(long_array), "invalid length 34, expected fewer elements in array");
}

TEST(ValueReader, UnknownFieldsGetTheHint) {
  struct Hint {
    const char* text;
    const char* suffix;
  };
  const Hint cases[] = {
      {R"({"colour": "#ff0000"})", "; did you mean `color`?"},
      {R"({"Name": "a"})", "; did you mean `name`?"},
      {R"({"mash": "cube"})", "; did you mean `mesh`?"},
      {R"({"tga": 1})", "; did you mean `tag`?"},
      {R"({"effect": []})", "; did you mean `effects`?"},
      {R"({"physics": "dynamic"})", ""},
      {R"({"id": 3})", ""},
      {R"({"nav": {"spead": 2}})", "; did you mean `speed`?"},
      {R"({"light": {"colr": 1}})", ""},
  };
  for (const Hint& h : cases) {
    std::string message = value_error<EntityDesc>(h.text);
    std::string hinted = suggest_name(message);
    EXPECT_EQ(hinted, message + h.suffix) << h.text;
  }
}

TEST(ValueReader, WindTakesObjectsArraysAndDefaults) {
  using sample::WindDesc;
  EXPECT_EQ(value_ok<WindDesc>("{}"), (WindDesc{0, 0}));
  EXPECT_EQ(value_ok<WindDesc>("[]"), (WindDesc{0, 0}));
  EXPECT_EQ(value_ok<WindDesc>(R"({"speed": 4})"), (WindDesc{0, 4}));
  EXPECT_EQ(value_ok<WindDesc>("[90, 5]"), (WindDesc{90, 5}));
  EXPECT_EQ(value_ok<WindDesc>("[90]"), (WindDesc{90, 0}));
  const Case errors[] = {
      {"[90, 5, 1]", "invalid length 3, expected fewer elements in array"},
      {R"({"dir": 90})", "unknown field `dir`, expected `direction` or `speed`"},
      {R"({"direction": 90, "aaa": 1})", "unknown field `aaa`, expected `direction` or `speed`"},
      {R"({"direction": null})", "invalid type: null, expected f32"},
      {R"({"speed": "fast"})", R"(invalid type: string "fast", expected f32)"},
      {"5", "invalid type: integer `5`, expected struct WindDesc"},
      {"true", "invalid type: boolean `true`, expected struct WindDesc"},
  };
  for (const Case& c : errors) EXPECT_EQ(value_error<sample::WindDesc>(c.text), c.message) << c.text;
}

TEST(ValueReader, ExpectedListsForOneAndNoFields) {
  struct One {
    float radius = 300;
  };
  struct None {};
  auto one = record<One>("StreamingDesc", {{"radius", &One::radius}});
  auto none = record<None>("Empty", {});
  EXPECT_EQ(value_error<One>(R"({"r": 1})", one), "unknown field `r`, expected `radius`");
  EXPECT_EQ(value_error<None>(R"({"r": 1})", none), "unknown field `r`, there are no fields");
  EXPECT_EQ(value_error<None>("[1]", none), "invalid length 1, expected fewer elements in array");
}

TEST(ValueReader, UnitEnumsByNameOrSingleKeyObject) {
  using sample::Bus;
  using sample::SoundArgs;
  EXPECT_EQ(value_ok<Bus>(R"("voice")"), Bus::Voice);
  EXPECT_EQ(value_ok<Bus>(R"({"ui": null})"), Bus::Ui);
  EXPECT_EQ(value_error<Bus>(R"("master")"), "unknown variant `master`, expected one of `music`, `sfx`, `voice`, `ui`");
  EXPECT_EQ(value_error<Bus>("3"), "invalid type: integer `3`, expected string or map");
  EXPECT_EQ(value_error<Bus>(R"({"ui": 1})"), "invalid type: integer `1`, expected unit variant");
  EXPECT_EQ(value_error<Bus>(R"({"ui": null, "sfx": null})"), "invalid value: map, expected map with a single key");
  auto two = unit_enum<Bus>("Two", {{"music", Bus::Music}, {"sfx", Bus::Sfx}});
  EXPECT_EQ(value_error<Bus>(R"("ui")", two), "unknown variant `ui`, expected `music` or `sfx`");
  // A field marked null_keeps_default keeps its initial value for null.
  EXPECT_EQ(value_ok<SoundArgs>(R"({"name": "boom", "bus": null})"), (SoundArgs{"boom", Bus::Sfx}));
  EXPECT_EQ(value_ok<SoundArgs>(R"({"name": "boom", "bus": "music"})"), (SoundArgs{"boom", Bus::Music}));
}

TEST(ValueReader, IntegerWidths) {
  struct Ints {
    std::int32_t a = 0;
    std::uint8_t b = 0;
    std::int64_t c = 0;
    std::uint64_t d = 0;
  };
  auto form = record<Ints>("Ints", {{"a", &Ints::a}, {"b", &Ints::b}, {"c", &Ints::c}, {"d", &Ints::d}});
  EXPECT_EQ(value_error<Ints>(R"({"a": 2147483648})", form), "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(value_error<Ints>(R"({"a": -2147483649})", form), "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(value_error<Ints>(R"({"b": 256})", form), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(value_error<Ints>(R"({"c": 9223372036854775808})", form),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(value_error<Ints>(R"({"d": -1})", form), "invalid value: integer `-1`, expected u64");
  Ints ok = value_ok<Ints>(R"({"a": -2147483648, "b": 255, "c": -9223372036854775808, "d": 18446744073709551615})",
                           form);
  EXPECT_EQ(ok.a, INT32_MIN);
  EXPECT_EQ(ok.b, 255);
  EXPECT_EQ(ok.c, INT64_MIN);
  EXPECT_EQ(ok.d, UINT64_MAX);
}

TEST(ValueReader, FloatsRoundToTheNearestThirtyTwoBitValue) {
  struct F {
    float f = 0;
    double d = 0;
  };
  auto form = record<F>("F", {{"f", &F::f}, {"d", &F::d}});
  F big = value_ok<F>(R"({"f": 1e39, "d": 1e39})", form);
  EXPECT_TRUE(std::isinf(big.f));
  EXPECT_EQ(big.d, 1e39);
  EXPECT_EQ(value_ok<F>(R"({"f": 16777217})", form).f, 16777216.0f);
  EXPECT_EQ(value_ok<F>(R"({"f": -3})", form).f, -3.0f);
  EXPECT_EQ(value_ok<F>(R"({"f": 0.1})", form).f, 0.1f);
}

TEST(ValueReader, RequiredMembersOfAnExportRecord) {
  using sample::ExportInfo;
  EXPECT_EQ(value_error<ExportInfo>(R"({"game": "g", "name": "n", "exported_at": 1})"),
            "missing field `engine_version`");
  EXPECT_EQ(value_error<ExportInfo>(R"(["g", "n"])"), "invalid length 2, expected struct ExportInfo with 4 elements");
  EXPECT_EQ(value_ok<ExportInfo>(R"(["g", "n", "1.0", 17])").exported_at, 17u);
}

}  // namespace
}  // namespace hv::json

// A scene's lighting applied to the environment, and its sky block applied
// to a fresh sky.

#include <gtest/gtest.h>

#include <string>

#include "engine/sky/sky_apply.h"
#include "engine/sky/apply_lighting.h"
#include "engine/tests/scene_read_helpers.h"

namespace hv::engine {
namespace {

LightingDesc lighting(std::string_view text) {
  Result<LightingDesc> d = testing::from_value<LightingDesc>(text);
  EXPECT_TRUE(d) << text << ": " << d.error().message;
  return d.value_or(LightingDesc{});
}

// The message of a refused block, or "(ok)".
std::string apply(Environment& env, std::string_view text) {
  Status s = apply_json(env, lighting(text));
  return s ? std::string("(ok)") : s.error().message;
}

TEST(EnvironmentApply, ValuesAreStoredWithinTheirLimits) {
  Environment env;
  ASSERT_EQ(apply(env, R"({"sun_intensity": -2, "ambient": -0.5, "fog": -1, "exposure": -3, "bloom": 4,
                          "shadow_distance": 0.5, "light_shadows": 100, "fog_falloff": 0, "lod_pixels": 0,
                          "sun_direction": [0, 2, 0], "wind": [270, 5], "fog_color": [1, 0, 1]})"),
            "(ok)");
  EXPECT_EQ(env.light_intensity, 0.0f);
  EXPECT_EQ(env.ambient, 0.0f);
  EXPECT_EQ(env.fog, 0.0f);
  EXPECT_EQ(env.exposure, 0.0f);
  EXPECT_EQ(env.bloom, 1.0f);
  EXPECT_EQ(env.shadow_distance, 1.0f);
  EXPECT_EQ(env.light_shadows, 64u);
  EXPECT_EQ(env.lod_pixels, 0.0f);
  EXPECT_EQ(env.light_direction, (Vec3{0, 1, 0}));
  EXPECT_EQ(env.wind_direction, 270.0f);
  EXPECT_EQ(env.wind_speed, 5.0f);
  EXPECT_EQ(env.fog_color, (Vec3{1, 0, 1}));
  // Members left out keep what they were.
  EXPECT_EQ(env.gi, Environment{}.gi);
  EXPECT_EQ(env.sky_top, Environment{}.sky_top);
}

TEST(EnvironmentApply, ARefusalLeavesTheEnvironmentWhole) {
  const testing::MessageCase cases[] = {
      {R"({"gi": 0.5, "sun_intensity": 1e39})", "sun_intensity must be a number, not inf"},
      {R"({"gi": 0.5, "shadow_distance": -1e39})", "shadow_distance must be a number, not -inf"},
      {R"({"gi": 0.5, "sun_direction": [0, 1e39, 0]})", "sun_direction must be numbers, not [0, inf, 0]"},
      {R"({"gi": 0.5, "ground": "mud"})", "bad color \"mud\", use \"#rrggbb\""},
      {R"({"fog_height": 5, "fog_sun": 2})", "fog_sun must be 0 to 1, not 2"},
      {R"({"gi": 0.5, "fog_height": 2, "fog_falloff": -1})", "fog_falloff must be 0 or more, not -1"},
      {R"({"gi": 0.5, "fog_height": 2, "wind": {"speed": -1}})",
       "wind needs a direction in degrees and a speed of 0 or more, not 0 and -1"},
      {R"({"gi": 0.5, "fog_height": 2, "wind": [90, -1]})",
       "wind needs a direction in degrees and a speed of 0 or more, not 90 and -1"},
      {R"({"gi": 0.5, "fog_height": 2, "sun_direction": [0, 0, 0]})", "sun_direction cannot be zero"},
      {R"({"gi": 0.5, "fog_height": 2, "light_shadow_size": 4096})", "light_shadow_size must be 128 to 2048, not 4096"},
      {R"({"gi": 0.5, "fog_height": 2, "lod_pixels": -1})", "lod_pixels must be 0 or more, not -1"},
      {R"({"fog_height": 2, "gi": 1.5})", "gi must be 0 to 1, not 1.5"},
  };
  for (const testing::MessageCase& c : cases) {
    Environment env;
    env.fog_height = 1;
    const Environment before = env;
    EXPECT_EQ(apply(env, c.input), c.message) << c.input;
    // Members written before the refused one are taken back too.
    EXPECT_EQ(env, before) << c.input;
  }
  // NaN is no JSON number; a script or the sky can still hand one over.
  LightingDesc nan_fog;
  nan_fog.fog = NAN;
  nan_fog.fog_height = 5;
  Environment env;
  Status s = apply_json(env, nan_fog);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "fog must be a number, not NaN");
  EXPECT_EQ(env, Environment{});
}

TEST(SkyApply, TheBlockTakesItsValuesOrTheDefaults) {
  Sky sky = fresh_sky(Sky{}, std::nullopt);
  EXPECT_FALSE(sky.enabled);
  ASSERT_TRUE(apply_sky_block(sky, SkyDesc{}));
  EXPECT_TRUE(sky.enabled);
  EXPECT_EQ(sky.hour, 12.0f);
  EXPECT_EQ(sky.day_minutes, 24.0f);
  EXPECT_EQ(sky.latitude, 45.0f);
  EXPECT_EQ(sky.day_of_year, 80u);
  EXPECT_FALSE(sky.paused);
  EXPECT_EQ(sky.weather, "clear");

  Sky with_weather;
  with_weather.defs["storm"].values.rain = 1;
  with_weather.defs["fog"].values.fog = 0.05f;
  const LightingDesc base = lighting(R"({"ambient": 0.2})");
  Sky next = fresh_sky(with_weather, base);
  EXPECT_EQ(next.defs.size(), 2u);  // the game's weather definitions stay
  EXPECT_EQ(next.lighting, base);
  // A block the environment refuses is no override: it would fail every tick.
  EXPECT_EQ(fresh_sky(with_weather, lighting(R"({"ambient": 0.2, "gi": 3})")).lighting, LightingDesc{});
  SkyDesc block;
  block.time = 24;
  block.weather = "storm";
  block.paused = true;
  block.day_of_year = 365;
  ASSERT_TRUE(apply_sky_block(next, block));
  EXPECT_EQ(next.hour, 0.0f);
  EXPECT_EQ(next.values.rain, 1.0f);
  EXPECT_TRUE(next.paused);
  EXPECT_EQ(next.day_of_year, 365u);
}

TEST(SkyApply, AValueOutOfRangeLeavesTheSkyAsItWas) {
  struct Case {
    const char* block;
    const char* message;
  };
  const Case cases[] = {
      {R"({"time": 25})", "time must be 0 to 24 hours, not 25"},
      {R"({"time": -0.5})", "time must be 0 to 24 hours, not -0.5"},
      {R"({"day_minutes": 0})", "day_minutes must be more than 0, not 0"},
      {R"({"latitude": -91})", "latitude must be -90 to 90, not -91"},
      {R"({"day_of_year": 0})", "day_of_year must be 1 to 365, not 0"},
      {R"({"day_of_year": 366})", "day_of_year must be 1 to 365, not 366"},
      {R"({"time": 6, "weather": "storm"})", "no weather \"storm\"; weather: clear, fog"},
  };
  for (const Case& c : cases) {
    Sky sky;
    sky.defs["fog"].values.fog = 0.05f;
    const Sky before = sky;
    Status s = apply_sky_block(sky, *testing::from_value<SkyDesc>(c.block));
    ASSERT_FALSE(s) << c.block;
    EXPECT_EQ(s.error().message, c.message);
    EXPECT_FALSE(sky.enabled) << c.block;
    EXPECT_EQ(sky.hour, before.hour) << c.block;
  }
}

}  // namespace
}  // namespace hv::engine

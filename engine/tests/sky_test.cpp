// The sky: weather files, the clock and weather blends, the sun and moon,
// the sky light model and the lighting environment it drives.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/sky/sky.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Turns a read into one string so a single table can hold both outcomes: "(read)" stands for
// success, anything else is the error message. The path given here is the prefix the expected
// messages begin with.
std::string weather_outcome(std::string_view text) {
  Result<WeatherDef> r = read_weather_defs("weather/storm.json", text);
  return r ? std::string("(read)") : r.error().message;
}

// For texts that should read. A failure is recorded with its message, and the caller then goes on
// with a default WeatherDef instead of stopping.
WeatherDef weather(std::string_view text) {
  Result<WeatherDef> r = read_weather_defs("weather/x.json", text);
  EXPECT_TRUE(r) << r.error().message;
  return r.value_or(WeatherDef{});
}

// 1e39 is larger than a float can hold, so it arrives as infinity: fog names it as inf, while
// wind_direction says it needs a number. A direction of -720 reads, so it is not held to one turn.
// With both rain and fog wrong, rain is the one reported, although fog stands earlier in the field
// list.
TEST(WeatherRead, RangesInOrder) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({})", "(read)"},
      {R"({"wind_direction": -720})", "(read)"},
      {R"({"rain": 1.5})", "weather/storm.json: rain must be 0 to 1, not 1.5"},
      {R"({"rain": 2, "fog": -1})", "weather/storm.json: rain must be 0 to 1, not 2"},
      {R"({"sun_dim": -0.25})", "weather/storm.json: sun_dim must be 0 to 1, not -0.25"},
      {R"({"fog": 1e39})", "weather/storm.json: fog must be 0 or more, not inf"},
      {R"({"wind_speed": -1})", "weather/storm.json: wind_speed must be 0 or more, not -1"},
      {R"({"wind_direction": 1e39})", "weather/storm.json: wind_direction must be a number"},
      {R"({"fog_tint": [5, 1, 1]})", "weather/storm.json: fog_tint channels must be 0 to 4"},
      {R"({"fog_tint": [1, 1]})", "weather/storm.json: invalid length 2, expected an array of length 3"},
      {R"({"hail": 1})",
       "weather/storm.json: unknown field `hail`, expected one of `cloud_coverage`, `cloud_density`, `fog`, "
       "`fog_tint`, `wind_direction`, `wind_speed`, `rain`, `snow`, `wetness`, `sun_dim`, `emitter` at line 1 column"},
  };
  for (const auto& c : cases) {
    const std::string got = weather_outcome(c.text);
    // Only the start is compared, because the unknown field message goes on with a column number
    // that the table leaves out.
    EXPECT_TRUE(got.starts_with(c.message)) << c.text << "\n  got: " << got;
  }
  EXPECT_EQ(weather("{}"), WeatherDef{});
  EXPECT_EQ(weather(R"({"rain": 0.8, "emitter": "drops"})").emitter, "drops");
}

// The list names clear even with no file of that name. Once defs holds its own clear, the list
// must stay the same, with clear neither doubled nor sorted among the others.
TEST(SkyWeather, UnknownNamesListClearFirst) {
  Sky sky;
  sky.defs["storm"] = weather(R"({"rain": 1})");
  sky.defs["rain"] = weather(R"({"rain": 0.5})");
  EXPECT_EQ(sky.find_weather("nothing").error().message, R"(no weather "nothing"; weather: clear, rain, storm)");
  EXPECT_EQ(sky.find_weather("clear"), WeatherValues{});
  sky.defs["clear"] = weather(R"({"fog": 0.01})");
  EXPECT_EQ(sky.find_weather("nothing").error().message, R"(no weather "nothing"; weather: clear, rain, storm)");
  EXPECT_EQ(sky.find_weather("clear")->fog, 0.01f) << "a file named clear takes the built-in's place";
  EXPECT_EQ(Sky{}.find_weather("x").error().message, R"(no weather "x"; weather: clear)");

  // A refused change leaves the sky as it was, even off.
  EXPECT_EQ(sky.set_weather("nothing", 0).error().message, R"(no weather "nothing"; weather: clear, rain, storm)");
  // The name is known here, so the refusal comes from the seconds alone. A set_weather that
  // succeeds switches the sky on, which is why enabled is checked after the refusals.
  EXPECT_EQ(sky.set_weather("storm", NAN).error().message, "seconds must be a number");
  EXPECT_FALSE(sky.enabled);
  EXPECT_EQ(sky.weather, "clear");
}

TEST(SkyClock, HoursAndTheTurnOfTheYear) {
  Sky sky;
  sky.advance(60);
  EXPECT_EQ(sky.hour, 12.0f) << "an off sky stands still";
  sky.enabled = true;
  sky.advance(1);
  // 24 hours pass in day_minutes * 60 seconds. At 24 minutes that is 24 / 1440 = 1/60 hour a
  // second; at 48 it is half as much, so two seconds are needed for the same 1/60.
  EXPECT_FLOAT_EQ(sky.hour, 12.0f + 1.0f / 60.0f) << "a second is a game minute";
  sky.day_minutes = 48;
  sky.advance(2);
  EXPECT_FLOAT_EQ(sky.hour, 12.0f + 2.0f / 60.0f);

  sky.day_minutes = 24;
  // One second adds 1/60 hour: 23.99 + 0.0167 = 24.0067, which wraps to 0.0067 and turns day 365
  // into day 1. The event carries the hour just entered, here 0.
  sky.hour = 23.99f;
  sky.day_of_year = 365;
  sky.advance(1);
  EXPECT_EQ(sky.day_of_year, 1u);
  EXPECT_LT(sky.hour, 0.01f);
  EXPECT_EQ(sky.events, (std::vector<SkyEvent>{{0u, ""}}));
  // Thirty seconds are half an hour, so the clock stands near 0.507 and enters no new hour. The
  // next thirty take it to about 1.007 and give the event for hour 1.
  sky.advance(30);
  EXPECT_TRUE(sky.events.empty());
  sky.advance(30);
  EXPECT_EQ(sky.events, (std::vector<SkyEvent>{{1u, ""}}));

  // No step: the events still empty.
  sky.advance(0);
  // The call before left the event for hour 1 in the list, so advance clears old events even when
  // no time passes.
  EXPECT_TRUE(sky.events.empty());
  sky.paused = true;
  const float hour = sky.hour;
  sky.advance(600);
  EXPECT_EQ(sky.hour, hour);
}

TEST(SkyBlend, BlendsJumpsAndInterruptions) {
  Sky sky;
  sky.defs["storm"] = weather(R"({"rain": 1, "cloud_coverage": 0.5, "emitter": "drops"})");
  ASSERT_TRUE(sky.set_weather("storm", 10));
  EXPECT_TRUE(sky.enabled);
  // The name changes only when the blend ends, while weather_emitter() already answers for the
  // target.
  EXPECT_EQ(sky.weather, "clear");
  EXPECT_EQ(sky.weather_emitter(), "drops") << "the emitter of the weather blended to";
  sky.paused = true;  // blends and clouds go on
  // Four of ten seconds are 0.4 of the way, so rain is at 0.4 * 1 and cloud_coverage at 0.4 * 0.5
  // = 0.2. Both become the start of the next blend.
  for (int i = 0; i < 4; ++i) sky.advance(1);
  EXPECT_FLOAT_EQ(sky.values.rain, 0.4f);
  ASSERT_TRUE(sky.set_weather("clear", 10));
  EXPECT_FLOAT_EQ(sky.from.rain, 0.4f) << "the new blend starts where the old one got to";
  EXPECT_FLOAT_EQ(sky.from.cloud_coverage, 0.2f);
  for (int i = 0; i < 9; ++i) sky.advance(1);
  EXPECT_TRUE(sky.events.empty());
  sky.advance(1);
  EXPECT_EQ(sky.events, (std::vector<SkyEvent>{{std::nullopt, "clear"}}));
  EXPECT_EQ(sky.values, WeatherValues{});
  EXPECT_FALSE(sky.target);

  ASSERT_TRUE(sky.set_weather("storm", 0));
  // set_weather adds this event itself, with no advance in between. back() looks at the newest
  // entry only, whatever the list held before.
  EXPECT_EQ(sky.events.back(), (SkyEvent{std::nullopt, "storm"})) << "a jump ends at once";
  EXPECT_EQ(sky.values.rain, 1.0f);
  EXPECT_EQ(sky.precipitation(), 1.0f);

  // Two seconds at sixty ticks a second end once 120 steps of 1/60 s add up
  // to two seconds in floats (the 121st), with the target's values exactly.
  ASSERT_TRUE(sky.set_weather("clear", 2));
  int ended = 0;
  // The first advance must drop the event left by the jump, or ended would be 1. The limit of 130
  // stops the loop if the blend never ends, and ended then stays 0 and fails below.
  for (int tick = 1; tick <= 130 && !ended; ++tick) {
    sky.advance(1.0f / 60.0f);
    if (!sky.events.empty()) ended = tick;
  }
  EXPECT_GE(ended, 120);
  EXPECT_LE(ended, 121);
  EXPECT_EQ(sky.values, WeatherValues{});

  // A weather whose file went away blends toward clear, under its own name.
  ASSERT_TRUE(sky.set_weather("storm", 1));
  sky.defs.erase("storm");
  sky.advance(1);
  EXPECT_EQ(sky.weather, "storm");
  EXPECT_EQ(sky.values, WeatherValues{});
}

TEST(SkyBlend, CloudsDriftWithTheWind) {
  Sky sky;
  sky.enabled = true;
  sky.values.wind_speed = 10;
  sky.advance(1);
  // Wind speed 10 for one second moves the clouds 0.02, or 0.002 for each unit of speed. The y of
  // cloud_offset stands for world z, and direction 90 drifts toward +x.
  EXPECT_FLOAT_EQ(sky.cloud_offset.y, -0.02f) << "a wind from direction 0 drifts toward -z";
  EXPECT_NEAR(sky.cloud_offset.x, 0, 1e-9);
  sky.values.wind_direction = 90;
  sky.advance(1);
  EXPECT_NEAR(sky.cloud_offset.x, 0.02f, 1e-6);
}

TEST(SunAndMoon, NoonAtMidsummer) {
  // To five decimals; the single-precision moon height comes out at
  // -0.7517854, on the edge of the fifth decimal.
  const SunMoon sm = sun_and_moon(12, 45, 172);
  // At noon the sun stands 45 - 23.43 = 21.57 degrees from straight up, so y is cos 21.57 =
  // 0.92996 and z is sin 21.57 = 0.36766.
  EXPECT_NEAR(sm.sun.x, 0, 1e-5);
  EXPECT_NEAR(sm.sun.y, 0.92996, 1e-5);
  EXPECT_NEAR(sm.sun.z, 0.36766, 1e-5);
  EXPECT_NEAR(sm.moon.x, -0.58020, 1e-5);
  EXPECT_NEAR(sm.moon.y, -0.75178, 1e-5);
  EXPECT_NEAR(sm.moon.z, -0.31334, 1e-5);
  EXPECT_NEAR(sm.moon_lit, 0.89610, 1e-5);
  // A latitude of 200 must give exactly the result of 90, the pole.
  const SunMoon pole = sun_and_moon(9, 200, 30), ninety = sun_and_moon(9, 90, 30);
  EXPECT_EQ(pole.sun, ninety.sun);
  EXPECT_EQ(pole.moon, ninety.moon);
}

TEST(SkyLightModel, MainLightAndSkyColours) {
  // 0.017453292 is pi / 180, so the sun stands 10 degrees below the horizon and the light has to
  // come from the moon's direction.
  const float below = std::sin(10.0f * 0.017453292f);
  const SunMoon night{{0, -below, std::cos(10.0f * 0.017453292f)}, {0, 0.8f, 0.6f}, 0.5f};
  SkyLight sl = sky_light(night, WeatherValues{});
  EXPECT_EQ(sl.light_color, (Vec3{0.6f, 0.7f, 1.0f}));
  EXPECT_EQ(sl.light_direction, (Vec3{0, 0.8f, 0.6f}));
  EXPECT_GT(sl.light_intensity, 0);

  WeatherValues dim;
  dim.sun_dim = 1;
  EXPECT_EQ(sky_light(sun_and_moon(12, 45, 172), dim).light_intensity, 0.0f) << "a dimmed sun gives no light";
  // The sun is just under the horizon. A full sun_dim, which takes all the light at noon, leaves
  // three tenths of it here.
  const SunMoon dusk{{0, -0.02f, 1}, {0, 0.8f, 0.6f}, 0.5f};
  EXPECT_NEAR(sky_light(dusk, dim).light_intensity, 0.3f * sky_light(dusk, WeatherValues{}).light_intensity, 1e-7);

  // The sun's height is about 0.02. The light direction is lifted to 0.03 with x and z kept, then
  // normalized again, so it never lies as flat as the sun itself.
  const Vec3 low = normalize({0.6f, 0.02f, 0.8f});
  sl = sky_light(SunMoon{low, {0, -1, 0}, 0}, WeatherValues{});
  const Vec3 raised = normalize({low.x, 0.03f, low.z});
  EXPECT_EQ(sl.light_direction, raised);

  WeatherValues overcast;
  overcast.cloud_coverage = 1;
  overcast.cloud_density = 1;
  const SunMoon noon = sun_and_moon(12, 45, 172);
  sl = sky_light(noon, overcast);
  const Vec3 z = sky_radiance({0, 1, 0}, noon.sun, sl.day, sl.turbidity, sl.night_color);
  const float l = luminance(z);
  // Full cloud mixes the zenith colour four fifths of the way to its own luminance, then darkens
  // it to 0.65. A channel equal to the luminance therefore ends at 0.65 times its value.
  EXPECT_NEAR(sl.sky_top.x, 0.65f * (0.2f * z.x + 0.8f * l), 1e-5);
  EXPECT_NEAR(sl.sky_top.y, 0.65f * (0.2f * z.y + 0.8f * l), 1e-5);
  EXPECT_NEAR(sl.sky_top.z, 0.65f * (0.2f * z.z + 0.8f * l), 1e-5);
  EXPECT_EQ(sl.cloud, 1.0f);
  EXPECT_EQ(sl.night, 0.0f);
}

// A sky at noon on midsummer's day at latitude 45, on.
Sky midsummer() {
  // Latitude keeps its default, and the reference noon test compares with latitude 45, so a new
  // default would break it.
  Sky sky;
  sky.enabled = true;
  sky.hour = 12;
  sky.day_of_year = 172;
  return sky;
}

TEST(SkyUpdate, TheReferenceNoonAndAutomaticExposure) {
  Sky sky = midsummer();
  Environment env;
  env.fog_height = 4;  // not the sky's
  sky.update(0, env);
  EXPECT_EQ(env.ground, (Vec3{0.26f, 0.22f, 0.18f}));
  // The first update has no earlier exposure to move from, so it takes the target at once, even
  // with a step of 0, and sets exposure_ready.
  EXPECT_EQ(sky.exposure, 1.0f);
  EXPECT_EQ(env.exposure, 1.0f);
  EXPECT_TRUE(sky.exposure_ready);
  EXPECT_TRUE(env.sky_active);
  EXPECT_EQ(env.fog_height, 4.0f);
  EXPECT_EQ(env.sun, sun_and_moon(12, 45, 172).sun);
  ASSERT_TRUE(sky.light);
  EXPECT_EQ(env.light_intensity, sky.light->light_intensity);

  // Dusk: a sudden change of light. In 1.5 s exposure covers 1 - 1/e of the way.
  sky.hour = 19.5f;
  Environment probe = env;
  Sky fresh = sky;
  // Clearing exposure_ready makes the copy jump to the dusk target, which gives the end value
  // without waiting for the slow approach.
  fresh.exposure_ready = false;
  fresh.update(0, probe);
  const float target = fresh.exposure;
  // Also keeps the divisor target - 1 below well away from zero.
  ASSERT_GT(target, 1.5f);
  // update does not move the clock, so the target holds still for all 90 steps, which add up to
  // 1.5 s.
  for (int i = 0; i < 90; ++i) sky.update(1.0f / 60.0f, env);
  EXPECT_NEAR((sky.exposure - 1.0f) / (target - 1.0f), 1.0f - std::exp(-1.0f), 1e-4);
  EXPECT_EQ(env.exposure, sky.exposure);
}

TEST(SkyUpdate, FogWindAndOverrides) {
  Sky sky = midsummer();
  sky.values.fog = 0.02f;
  sky.values.wind_direction = 30;
  sky.values.wind_speed = 4;
  Environment env;
  sky.update(0, env);
  // The weather's fog is added to a base: 0.0025 + 0.02 = 0.0225. The override further down
  // replaces only the base, giving 0.01 + 0.02 = 0.03.
  EXPECT_FLOAT_EQ(env.fog, 0.0225f);
  EXPECT_EQ(env.wind_direction, 30.0f);
  EXPECT_EQ(env.wind_speed, 4.0f);
  LightingDesc fog;
  fog.fog = 0.01f;
  fog.sun_intensity = 1;
  fog.bloom = 0.9f;  // not laid over by the sky
  sky.merge_lighting(fog);
  sky.update(0, env);
  EXPECT_FLOAT_EQ(env.fog, 0.03f);
  EXPECT_EQ(env.light_intensity, 1.0f);
  EXPECT_EQ(env.bloom, 0.05f);

  // Overrides that no longer apply leave the computed part as it was.
  LightingDesc bad;
  bad.fog_sun = 2;
  sky.merge_lighting(bad);
  const Environment before = env;
  sky.hour = 8;
  sky.update(0, env);
  EXPECT_EQ(env.light_direction, before.light_direction);
  EXPECT_EQ(env.fog, before.fog);
  EXPECT_NE(env.sun, before.sun) << "what the sky writes directly still follows it";

  Sky off;
  Environment untouched;
  off.update(1, untouched);
  EXPECT_EQ(untouched, Environment{});
}

TEST(SkyJson, VectorsRoundToThreeDecimals) {
  EXPECT_EQ(json::to_text(vec3_json({0.12345f, -2, NAN})), json::to_text(json::Value::array({json::Value(0.123f), -2.0, json::Value()})));
  // The comparison above builds its expected value from 0.123f as well, so this one pins the text
  // itself: the float widened to a double shows its extra digits, and NAN becomes null.
  EXPECT_EQ(json::to_text(vec3_json({0.12345f, -2, NAN})), "[0.12300000339746475,-2.0,null]");
}

}  // namespace
}  // namespace hv::engine

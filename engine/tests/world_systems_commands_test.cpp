// Stats, effects, particles and the sky in a whole engine: the entity
// fields through spawn, set, get and list; the particles, sky and lighting
// commands; their steps in the world tick, the paused tick and the render
// frame.

#include <gtest/gtest.h>

#include <string>

#include "engine/sim/frame_mailbox.h"
#include "engine/tests/command_text.h"
#include "engine/core/sky_effects_tick.h"
#include "engine/core/world_tick.h"
#include "engine/tests/sim_fixture.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Definitions as the project loaders install them.
void load_definitions(Engine& e) {
  // hp takes its upper limit from another stat, max_hp, so the limit moves with the entity. The
  // ASSERT lines leave only this function when they fail; the calling test is marked as failed but
  // runs on.
  Result<StatsFile> stats = read_stats_file(
      "stats.json", R"({"stats": {"hp": {"base": 100, "min": 0, "max": "max_hp"}, "max_hp": {"base": 100}}})");
  Result<EffectDef> poison = read_effect_defs("effects/poison.json", R"({"duration": 10, "tags": ["bad"]})");
  // At 60 ticks a second 0.05 seconds are three ticks, which a test below counts on.
  Result<EffectDef> sting = read_effect_defs("effects/sting.json", R"({"duration": 0.05})");
  ASSERT_TRUE(stats && poison && sting);
  e.effects.replace_definitions(stats->stats, {{"poison", *poison}, {"sting", *sting}});
  for (const auto& [name, text] : {std::pair{"fire", R"({"rate": 60, "duration": 100})"},
                                   std::pair{"drops", R"({"rate": 600, "lifetime": [0.5, 0.5]})"}}) {
    Result<EmitterDef> def = read_emitter_def(name, text);
    ASSERT_TRUE(def);
    // The definitions are stored as shared pointers to const, so emitters can share one and none
    // can change it.
    e.particles.defs[name] = std::make_shared<const EmitterDef>(*def);
  }
  // The weather refers to the "drops" emitter by name. Its rain of 0.6 and fog of 0.01 come back
  // in the tick test as the emitter's rate scale and as added fog.
  Result<WeatherDef> rain = read_weather_defs("weather/rain.json", R"({"rain": 0.6, "emitter": "drops", "fog": 0.01})");
  ASSERT_TRUE(rain);
  e.sky.defs["rain"] = *rain;
}

// The tests talk to the engine through command texts, as a client would, and look into its state
// directly where a reply would not show enough.
class WorldSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    load_definitions(engine);
    // The step is fixed, so that a number of ticks stands for a known time.
    engine.seconds_per_tick = 1.0f / 60.0f;
  }
  // Gives the result as text, or the error with "error: " in front, so that both outcomes compare
  // as plain strings. The command must be valid JSON.
  std::string run(std::string_view command) {
    json::Value reply = answer_command(engine, frame, *json::parse(command));
    if (reply.find("ok")->as_bool()) return json::to_text(*reply.find("result"));
    return "error: " + std::string(reply.find("error")->as_string());
  }
  // For commands that must succeed. A refused one fails the test and gives a default value,
  // because its error text does not parse as JSON.
  json::Value result(std::string_view command) {
    const std::string text = run(command);
    EXPECT_FALSE(text.starts_with("error: ")) << command << " -> " << text;
    return json::parse(text).value_or(json::Value());
  }
  // A missing member gives "(absent)", which no JSON text can equal, so it is never mistaken for a
  // member that is null.
  static std::string member(const json::Value& v, std::string_view key) {
    const json::Value* m = v.find(key);
    return m ? json::to_text(*m) : "(absent)";
  }

  Engine engine;
  FrameInfo frame;
};

TEST_F(WorldSystems, SpawnSetGetAndListCarryTheFields) {
  // hp is asked to be 150 but comes back as 80: it is capped by the max_hp of the same block, not
  // by that stat's base of 100. The particles are given as one name and reported as a list.
  json::Value made = result(R"({"cmd":"spawn","name":"orc","stats":{"hp":150,"max_hp":80},
                                "effects":[{"name":"poison"}],"particles":"fire"})");
  EXPECT_EQ(member(made, "stats"), R"({"hp":80.0,"max_hp":80.0})");
  EXPECT_EQ(member(made, "effects"), R"([{"left":10.0,"name":"poison","stacks":1}])");
  EXPECT_EQ(member(made, "particles"), R"(["fire"])");
  // The first entity gets id 1, and get must answer with the very same text as the spawn did.
  EXPECT_EQ(run(R"({"cmd":"get","id":1})"), json::to_text(made));
  EXPECT_EQ(member(*result(R"({"cmd":"list"})").find("entities")->items().begin(), "particles"), R"(["fire"])");

  // Fields left out keep what the entity has.
  json::Value changed = result(R"({"cmd":"set","id":1,"stats":{"hp":12}})");
  EXPECT_EQ(member(changed, "stats"), R"({"hp":12.0,"max_hp":80.0})");
  EXPECT_EQ(member(changed, "particles"), R"(["fire"])");
  EXPECT_EQ(member(changed, "effects"), R"([{"left":10.0,"name":"poison","stacks":1}])");

  // A refused block changes nothing, on the entity or its emitters.
  EXPECT_EQ(run(R"({"cmd":"set","id":1,"stats":{"hp":1},"particles":["fire","ash"]})"),
            R"(error: no particle emitter "ash"; emitters: drops, fire)");
  // The definition of poison names no stack limit, so a single stack is the only count allowed.
  EXPECT_EQ(run(R"({"cmd":"set","id":1,"effects":[{"name":"poison","stacks":0}]})"),
            "error: effect poison: stacks must be 1 to 1, got 0");
  // hp is still 12, although the stats in the refused block with "ash" were valid by themselves:
  // the whole command is checked before any part of it is applied.
  EXPECT_EQ(member(result(R"({"cmd":"get","id":1})"), "stats"), R"({"hp":12.0,"max_hp":80.0})");
  // The valid "fire" in the refused list must not have started a second emitter.
  EXPECT_EQ(engine.particles.emitters.size(), 1u);

  // An empty list lets the emitters go; the member goes with them.
  json::Value bare = result(R"({"cmd":"set","id":1,"particles":[],"effects":[]})");
  EXPECT_EQ(member(bare, "particles"), "(absent)");
  EXPECT_EQ(member(bare, "effects"), "(absent)");
  // The emitter is still in the list but no longer belongs to the entity, so index 0 remains valid
  // here.
  EXPECT_FALSE(engine.particles.emitters[0].attached);

  // Stats are checked before particles, and a failed spawn leaves nothing.
  EXPECT_EQ(run(R"({"cmd":"spawn","stats":{"mana":1},"particles":"ash"})"),
            "error: no stat mana; stats: hp, max_hp");
  EXPECT_EQ(engine.entities.size(), 1u);
}

TEST_F(WorldSystems, TheParticlesCommand) {
  EXPECT_EQ(run(R"({"cmd":"particles"})"),
            R"({"budget":50000,"defs":{"drops":{"emitters":0,"particles":0},"fire":{"emitters":0,"particles":0}},)"
            R"("dropped":0,"emitters":0,"live":0})");
  // This emitter belongs to no entity. Each successful emit appends one, which is why the tests
  // can find them by index.
  json::Value fired = result(R"({"cmd":"particles","emit":"fire","at":[1,2,3]})");
  EXPECT_EQ(member(fired, "emitters"), "1");
  EXPECT_EQ(engine.particles.emitters[0].position, (Vec3{1, 2, 3}));
  EXPECT_EQ(run(R"({"cmd":"particles","emit":3})"), "error: emit must be an emitter name");
  EXPECT_EQ(run(R"({"cmd":"particles","emit":"ash"})"), R"(error: no particle emitter "ash"; emitters: drops, fire)");
  EXPECT_TRUE(run(R"({"cmd":"particles","emit":"fire","at":[1,2]})").starts_with("error: at: invalid length 2"));
  ASSERT_TRUE(result(R"({"cmd":"particles","emit":"fire"})").is_object());
  // Without "at" the emitter starts at the origin. It has index 1 because the three refused
  // commands before it added none.
  EXPECT_EQ(engine.particles.emitters[1].position, (Vec3{0, 0, 0}));

  result(R"({"cmd":"spawn","particles":"fire","stats":{"hp":5}})");
  // Clearing removes the emitters that belong to no entity along with the entity's own, and the
  // stats of the entity with id 1 as well.
  result(R"({"cmd":"clear"})");
  EXPECT_TRUE(engine.particles.emitters.empty());
  EXPECT_FALSE(engine.effects.has_stats(1));
}

TEST_F(WorldSystems, TheSkyCommand) {
  json::Value report = result(R"({"cmd":"sky"})");
  EXPECT_EQ(member(report, "enabled"), "false");
  EXPECT_EQ(member(report, "sun_intensity"), "0.0");
  std::vector<std::string> keys;
  for (const json::Member& m : report.members()) keys.emplace_back(m.name());
  // Member names come out in name order, and the whole list is compared, so a new field in the
  // report has to be added here too.
  EXPECT_EQ(keys, (std::vector<std::string>{"day_minutes", "day_of_year", "enabled", "exposure", "is_night",
                                            "known_weather", "latitude", "moon_direction", "moon_phase", "paused",
                                            "sun_direction", "sun_elevation", "sun_intensity", "time", "weather"}));
  // Only loaded definitions are listed. "clear" is missing from this list although it is the
  // current weather and can be chosen by name.
  EXPECT_EQ(member(report, "known_weather"), R"(["rain"])");
  EXPECT_EQ(member(report, "weather"),
            R"({"name":"clear","progress":1.0,"target":"clear","values":{"cloud_coverage":0.0,"cloud_density":0.0,)"
            R"("fog":0.0,"fog_tint":[1.0,1.0,1.0],"rain":0.0,"snow":0.0,"sun_dim":0.0,"wetness":0.0,)"
            R"("wind_direction":0.0,"wind_speed":0.0}})");
  EXPECT_FALSE(engine.sky.enabled) << "a report changes nothing";

  // Hour 24 is accepted and wraps to 0, while 24.5 is refused below. Setting a time also switches
  // the sky on, which the plain report above did not.
  EXPECT_EQ(member(result(R"({"cmd":"sky","time":24})"), "time"), "0.0");
  EXPECT_TRUE(engine.sky.enabled);
  const struct {
    const char* command;
    const char* error;
  } refused[] = {
      {R"({"cmd":"sky","time":24.5})", "time must be 0 to 24 hours, not 24.5"},
      {R"({"cmd":"sky","time":"noon"})", "time must be a number of hours"},
      {R"({"cmd":"sky","hour":3})", R"(unknown field "hour"; fields: time, weather, seconds, paused)"},
      {R"({"cmd":"sky","paused":1})", "paused must be true or false"},
      {R"({"cmd":"sky","weather":3})", "weather must be a name"},
      {R"({"cmd":"sky","weather":"rain","seconds":"soon"})", "seconds must be a number"},
      {R"({"cmd":"sky","time":6,"weather":"fog"})", R"(no weather "fog"; weather: clear, rain)"},
  };
  for (const auto& c : refused) EXPECT_EQ(run(c.command), std::string("error: ") + c.error) << c.command;
  // The last refused command carried both a time of 6 and an unknown weather. The time is applied
  // before the weather is looked up, so this command is not all or nothing.
  EXPECT_EQ(member(result(R"({"cmd":"sky"})"), "time"), "6.0") << "a valid time stays set when the weather fails";
  EXPECT_FALSE(run(R"({"cmd":"sky","seconds":"soon"})").starts_with("error")) << "seconds alone is not read";

  // With a length of 10 seconds the old weather stays the current one and the new one is the
  // target, with progress starting at 0. A length of 0 seconds makes the target current at once.
  json::Value blending = *result(R"({"cmd":"sky","weather":"rain","seconds":10})").find("weather");
  EXPECT_EQ(member(blending, "name"), R"("clear")");
  EXPECT_EQ(member(blending, "target"), R"("rain")");
  EXPECT_EQ(member(blending, "progress"), "0.0");
  json::Value jumped = *result(R"({"cmd":"sky","weather":"rain","seconds":0})").find("weather");
  EXPECT_EQ(member(jumped, "name"), R"("rain")");
  EXPECT_EQ(member(jumped, "progress"), "1.0");

  json::Value noon = result(R"({"cmd":"sky","time":12,"paused":true})");
  EXPECT_EQ(member(noon, "is_night"), "false");
  EXPECT_EQ(member(noon, "paused"), "true");
  EXPECT_NE(member(noon, "sun_intensity"), "0.0");
}

TEST_F(WorldSystems, LightingWhileTheSkyIsOnOutlivesTheSkysUpdate) {
  result(R"({"cmd":"sky","time":12})");
  // The first tick lets the sky take over the lighting; the patch has to come after that for the
  // test to mean anything.
  tick_world(engine);
  EXPECT_TRUE(engine.lighting.environment.sky_active);
  result(R"({"cmd":"lighting","sun_intensity":1.5,"bloom":0.25})");
  // The sky works out the lighting anew in the tick, so a patch that was merely applied would be
  // lost by now. It lasts because it is kept as an override.
  for (int i = 0; i < 3; ++i) tick_world(engine);
  EXPECT_EQ(engine.lighting.environment.light_intensity, 1.5f);
  EXPECT_EQ(engine.lighting.environment.bloom, 0.25f);
  // A refused patch is neither applied nor kept as an override.
  EXPECT_EQ(run(R"({"cmd":"lighting","fog_height":5,"fog_sun":2})"), "error: fog_sun must be 0 to 1, not 2");
  // A fog height of 5 is valid, but it came together with a fog_sun outside its range, so neither
  // is applied.
  EXPECT_EQ(engine.lighting.environment.fog_height, 0.0f);
  EXPECT_FALSE(engine.sky.lighting.fog_height);
}

TEST_F(WorldSystems, TheTickRunsSkyWeatherEffectsAndParticles) {
  // The camera is moved away from the origin so that the position of the weather's emitter can be
  // told from a default.
  engine.camera.position = {5, 20, 5};
  result(R"({"cmd":"spawn","name":"orc","effects":[{"name":"sting"}],"particles":"fire"})");
  result(R"({"cmd":"sky","time":5.99,"weather":"rain"})");
  // An event a command made between ticks reaches the log at the next tick.
  ASSERT_TRUE(engine.effects.set_stat(1, "hp", -3));
  // Taken after the stat was set and before the tick, so growth of the log must come from the
  // tick.
  const uint64_t logged = engine.event_log.newest_seq();
  TickTimes times = tick_world(engine);
  EXPECT_GE(times.physics_ms, 0);
  EXPECT_GT(engine.event_log.newest_seq(), logged);
  EXPECT_TRUE(engine.tick_events.stat.empty()) << "last tick's events left the lists";

  // On the third tick the sting runs out; later the clock passes six.
  for (int i = 0; i < 2; ++i) tick_world(engine);
  // The sting lasts 0.05 seconds, which is three steps of 1/60: the one above and these two.
  EXPECT_EQ(engine.tick_events.stat, (std::vector<StatEvent>{{1, "sting", kStatExpired}}));
  // The lists hold one tick's events only, so the loop has to stop on the very tick that passes
  // six. The bound of 60 ends it if that never happens.
  for (int i = 0; i < 60 && engine.tick_events.sky.empty(); ++i) tick_world(engine);
  EXPECT_EQ(engine.tick_events.sky, (std::vector<SkyEvent>{{6u, ""}}));

  // The weather's emitter rains at the camera, the entity's fire burns.
  std::size_t weather = 0, fire = 0;
  for (const Emitter& e : engine.particles.emitters) {
    if (e.weather) {
      ++weather;
      EXPECT_EQ(e.position, (Vec3{5, 20, 5}));
      EXPECT_FLOAT_EQ(e.rate_scale, 0.6f);
    }
    if (e.name == "fire") fire += e.particles.size();
  }
  EXPECT_EQ(weather, 1u);
  EXPECT_GT(fire, 0u);
  // The rain's fog of 0.01 is added to the fog that is there without any weather.
  EXPECT_FLOAT_EQ(engine.lighting.environment.fog, 0.0025f + 0.01f);

  // A paused world keeps its clock; its lighting still follows the sky.
  const float hour = engine.sky.hour;
  result(R"({"cmd":"sky","time":21})");
  update_paused_sky(engine);
  // The hour is exactly the one just set, so the paused update did not move the clock on.
  EXPECT_EQ(engine.sky.hour, 21.0f);
  EXPECT_LT(engine.lighting.environment.sun.y, 0) << "the lighting caught up with the new hour";
  EXPECT_NE(hour, engine.sky.hour);
}

TEST(WorldSystemsFrame, TheRenderFrameGathersTheParticles) {
  testing::SimFixture f;
  Engine& e = f.sim.engine;
  load_definitions(e);
  ASSERT_TRUE(e.particles.emit_at("fire", {1, 1, 1}));
  // At a rate of 60 a second, one step of 1/60 makes exactly one particle.
  e.particles.update(1.0f / 60.0f, {0, -9.81f, 0}, e.entities);
  fill_render_frame(f.sim);
  std::unique_ptr<RenderFrame> frame = f.sim.mailbox->take_latest();
  ASSERT_EQ(frame->particles.size(), 1u);
  EXPECT_EQ(frame->particles[0].pos_size[0], 1.0f);
  // Giving the frame back lets the mailbox hand it out for a later fill, and that reuse is what
  // the last check is about.
  f.sim.mailbox->give_back(std::move(frame));
  e.particles.clear();
  fill_render_frame(f.sim);
  frame = f.sim.mailbox->take_latest();
  EXPECT_TRUE(frame->particles.empty()) << "a reused frame drops its old particles";
}

}  // namespace
}  // namespace hv::engine

// Running emitters: emission by rate and burst, runs and loops, entities
// that go away, the limits, the weather's emitter, the random draws and
// shapes, and the same results on a worker pool as on one thread.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/particles/gather.h"
#include "engine/world/entity_table.h"
#include "json/text/writer.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// Sixty ticks make one second, which the tick counts in the tests below rely on.
constexpr float kTick = 1.0f / 60.0f;
const Vec3 kGravity{0, -9.81f, 0};

// Keeps the emitters together with the entity table that each update reads to move attached
// emitters. Definitions are given as name and JSON text pairs, and a text that fails to parse is
// reported and replaced by a default one.
struct ParticlesWorld {
  Particles particles;
  EntityTable entities;

  explicit ParticlesWorld(std::initializer_list<std::pair<const char*, const char*>> defs) {
    for (const auto& [name, text] : defs) {
      Result<EmitterDef> def = read_emitter_def(name, text);
      EXPECT_TRUE(def) << def.error().message;
      particles.defs[name] = std::make_shared<const EmitterDef>(def.value_or(EmitterDef{}));
    }
  }
  // Without a pool the update runs on the calling thread, which is the result the pooled runs are
  // compared with.
  void run(int ticks, float dt = kTick, WorkerPool* pool = nullptr) {
    for (int i = 0; i < ticks; ++i) particles.update(dt, kGravity, entities, pool);
  }
  // The at() call throws when the emitter has already been removed, so a wrong index fails the
  // test instead of reading past the list.
  std::size_t count(std::size_t emitter = 0) const { return particles.emitters.at(emitter).particles.size(); }
};

// Compares the bytes, so even a difference in the last bit of a float counts. The empty check
// comes first because data() may be null for an empty vector.
bool same_particles(const std::vector<Particle>& a, const std::vector<Particle>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Particle)) == 0);
}

TEST(ParticleRuns, RateCarriesItsRemainderFromTickToTick) {
  // A rate of 10 gives a sixth of a particle per tick, so one is born on every sixth tick and tick
  // 17 has seen 17 / 6 = 2. A rate of 120 gives two each tick. Lifetimes of 100 seconds keep
  // deaths out of the counts.
  ParticlesWorld w({{"ten", R"({"rate": 10, "duration": 100, "lifetime": [100, 100]})"},
                     {"many", R"({"rate": 120, "duration": 100, "lifetime": [100, 100]})"}});
  ASSERT_TRUE(w.particles.emit_at("ten", {}));
  ASSERT_TRUE(w.particles.emit_at("many", {}));
  for (int tick = 1; tick <= 60; ++tick) {
    w.run(1);
    EXPECT_EQ(w.count(0), static_cast<std::size_t>(tick / 6)) << "tick " << tick;
    EXPECT_EQ(w.count(1), static_cast<std::size_t>(2 * tick)) << "tick " << tick;
  }
  EXPECT_EQ(w.particles.live, 10u + 120u);
}

TEST(ParticleRuns, AStepOfNoLengthChangesNothing) {
  ParticlesWorld w({{"puff", R"({"burst": 5, "rate": 30, "speed": [1, 2]})"}});
  ASSERT_TRUE(w.particles.emit_at("puff", {}));
  w.run(3);
  // This is a copy, since the emitter's own vector is what the following steps might change.
  const std::vector<Particle> before = w.particles.emitters[0].particles;
  const float elapsed = w.particles.emitters[0].elapsed;
  // Zero, negative, NaN and infinite steps must all be turned away before any arithmetic, because
  // a NaN added to elapsed or to a position would stay there for good.
  for (float dt : {0.0f, -1.0f, NAN, INFINITY}) w.run(1, dt);
  EXPECT_TRUE(same_particles(before, w.particles.emitters[0].particles));
  EXPECT_EQ(w.particles.emitters[0].elapsed, elapsed);
}

TEST(ParticleRuns, AOneShotNeverLoopsAndGoesWhenItsParticlesDo) {
  // The definition asks for a loop, but emit_at overrides it. Half-second lifetimes within a
  // one-second run leave a stretch where the emitter is empty yet still playing, and must not be
  // removed.
  ParticlesWorld w({{"pop", R"({"burst": 5, "duration": 1, "loop": true, "lifetime": [0.5, 0.5]})"}});
  ASSERT_TRUE(w.particles.emit_at("pop", {1, 2, 3}));
  EXPECT_FALSE(w.particles.emitters[0].looping);
  w.run(1);
  EXPECT_EQ(w.count(), 5u);
  EXPECT_EQ(w.particles.emitters[0].particles[0].position, (Vec3{1, 2, 3}));
  // This reaches tick 29, or 0.483 seconds, just short of the half-second lifetime.
  w.run(28);
  EXPECT_EQ(w.count(), 5u);
  w.run(6);  // past half a second: the particles are gone, the run goes on
  ASSERT_EQ(w.particles.emitters.size(), 1u);
  EXPECT_TRUE(w.particles.emitters[0].playing);
  // This reaches tick 59, the last one on which the empty emitter is still in the list.
  w.run(24);
  ASSERT_EQ(w.particles.emitters.size(), 1u);
  w.run(1);  // tick 60: the run of one second ends, with no second burst
  EXPECT_TRUE(w.particles.emitters.empty());
  EXPECT_EQ(w.particles.live, 0u);
  EXPECT_EQ(w.particles.dropped, 0u);
}

TEST(ParticleRuns, AnAttachedLoopBurstsAgainAfterEachRun) {
  // Two seconds are 120 ticks, so bursts fall on ticks 1, 121 and 241. As nothing dies within 100
  // seconds, the count equals the number of bursts so far.
  ParticlesWorld w({{"loop", R"({"burst": 1, "duration": 2, "loop": true, "lifetime": [100, 100]})"}});
  const EntityId id = w.entities.insert("torch", EntityRecord{});
  ASSERT_TRUE(w.particles.start("loop", true, id, {}, {}, true));
  w.run(1);
  EXPECT_EQ(w.count(), 1u);
  w.run(119);
  EXPECT_EQ(w.count(), 1u);
  w.run(1);  // tick 121
  EXPECT_EQ(w.count(), 2u);
  w.run(120);  // tick 241
  EXPECT_EQ(w.count(), 3u);
}

TEST(ParticleRuns, EmittersFollowTheirEntityUntilItGoes) {
  ParticlesWorld w({{"smoke", R"({"rate": 60, "duration": 10, "speed": [1, 1], "lifetime": [0.5, 0.5]})"}});
  EntityRecord record;
  record.position = {5, 0, 0};
  const EntityId id = w.entities.insert("chimney", record);
  ASSERT_TRUE(w.particles.start("smoke", true, id, {}, {}, true));
  w.run(1);
  // The emitter was started at the origin; its position now comes from the entity, read during the
  // update.
  EXPECT_EQ(w.particles.emitters[0].position, (Vec3{5, 0, 0}));
  w.entities.get_mut(id)->position = {7, 0, 0};
  w.run(1);
  EXPECT_EQ(w.particles.emitters[0].position, (Vec3{7, 0, 0}));
  // World space: the earlier particle stayed near where it was born.
  EXPECT_NEAR(w.particles.emitters[0].particles[0].position.x, 5, 1e-4);

  // The emitters are not told of the removal. The next update finds the id missing, then detaches
  // and stops the emitter without deleting its particles.
  w.entities.swap_remove(id);
  const Vec3 was = w.particles.emitters[0].particles[0].position;
  w.run(1);
  ASSERT_EQ(w.particles.emitters.size(), 1u);
  EXPECT_FALSE(w.particles.emitters[0].attached);
  EXPECT_FALSE(w.particles.emitters[0].playing);
  EXPECT_NE(w.particles.emitters[0].particles[0].position, was) << "its particles keep moving";
  // With the tick above this makes 31 ticks, or 0.517 seconds, since the entity went. That
  // outlasts the 0.5 second lifetime of the youngest particle, and a stopped emitter without
  // particles is removed.
  w.run(30);
  EXPECT_TRUE(w.particles.emitters.empty());
}

TEST(ParticleRuns, PlayAndStopOnAnEntity) {
  ParticlesWorld w({{"spark", R"({"burst": 2, "duration": 5, "lifetime": [100, 100]})"}});
  const EntityId id = w.entities.insert("anvil", EntityRecord{});
  ASSERT_TRUE(w.particles.play_on_entity(id, {}, {}, "spark"));
  w.run(1);
  ASSERT_TRUE(w.particles.play_on_entity(id, {}, {}, "spark"));
  w.run(1);
  EXPECT_EQ(w.particles.emitters.size(), 1u);
  EXPECT_EQ(w.count(), 2u) << "playing already: no new burst";
  // Stopped, as a particles block with playing false leaves it.
  for (Emitter& e : w.particles.emitters)
    if (e.attached && e.entity == id) e.playing = false;
  // Stopping ends emission only, so the two particles already born live on.
  w.run(1);
  EXPECT_EQ(w.count(), 2u);
  // The stopped emitter is reused rather than joined by a second one: its two old particles and
  // the new burst of two make four.
  ASSERT_TRUE(w.particles.play_on_entity(id, {}, {}, "spark"));
  w.run(1);
  EXPECT_EQ(w.count(), 4u) << "a stopped emitter restarts with a burst";
  EXPECT_EQ(w.particles.play_on_entity(id, {}, {}, "ember").error().message,
            R"(no particle emitter "ember"; emitters: spark)");
}

TEST(ParticleRuns, LimitsCountWhatTheyRefuse) {
  ParticlesWorld w(
      {{"none", R"({"rate": 1})"}, {"bang", R"({"burst": 25})"}, {"few", R"({"burst": 3, "max": 3, "rate": 60})"}});
  for (std::size_t i = 0; i < kMostEmitters; ++i) ASSERT_TRUE(w.particles.emit_at("none", {}));
  // A refused emitter is not an error for the caller: emit_at still succeeds and the loss shows up
  // only in dropped. It counts as its burst, or as one if it has none, so "none" adds 1 and "bang"
  // adds 25, making 26.
  EXPECT_TRUE(w.particles.emit_at("none", {}));
  EXPECT_EQ(w.particles.dropped, 1u);
  EXPECT_TRUE(w.particles.emit_at("bang", {}));
  EXPECT_EQ(w.particles.dropped, 26u);
  EXPECT_EQ(w.particles.emitters.size(), kMostEmitters);
  // Only emitters that were really added count as started.
  EXPECT_EQ(w.particles.started, kMostEmitters);

  // The global budget and an emitter's max refuse without drawing.
  ParticlesWorld v({{"few", R"({"burst": 3, "max": 3, "rate": 60, "lifetime": [100, 100]})"}});
  ASSERT_TRUE(v.particles.emit_at("few", {}));
  // The burst of 3 fills the emitter to its max, then the rate's 60 / 60 = 1 particle is refused
  // and counted.
  v.run(1);
  EXPECT_EQ(v.count(), 3u);
  EXPECT_EQ(v.particles.dropped, 1u) << "the rate's one particle found the emitter full";
  Emitter& e = v.particles.emitters[0];
  const uint64_t rng = e.rng;
  uint64_t live = 50000, dropped = 0;
  // Emptying the emitter makes room under its own max, so that the refusal of all ten comes from
  // the global budget, which live has already reached.
  e.particles.clear();
  e.spawn_particles(10, live, 50000, dropped);
  EXPECT_EQ(dropped, 10u);
  EXPECT_TRUE(e.particles.empty());
  // The random state must not move for refused particles, or a full budget would change what later
  // particles look like.
  EXPECT_EQ(e.rng, rng);
}

TEST(ParticleRuns, TheStatusReply) {
  ParticlesWorld w({{"b", R"({"rate": 1})"}, {"a", R"({"rate": 1})"}});
  ASSERT_TRUE(w.particles.emit_at("a", {}));
  ASSERT_TRUE(w.particles.emit_at("a", {}));
  // Particles and the live total are filled in by hand, as no update runs to count them. The reply
  // adds up emitters that share a definition: 3 + 4 = 7 for "a", while the unused "b" is still
  // listed with zeros.
  w.particles.emitters[0].particles.resize(3);
  w.particles.emitters[1].particles.resize(4);
  w.particles.live = 7;
  EXPECT_EQ(json::to_text(particles_status_json(w.particles)),
            R"({"budget":50000,"defs":{"a":{"emitters":2,"particles":7},"b":{"emitters":0,"particles":0}},)"
            R"("dropped":0,"emitters":2,"live":7})");
  // Clearing drops the running emitters and the live total but keeps the definitions and the
  // started count.
  w.particles.clear();
  EXPECT_EQ(w.particles.live, 0u);
  EXPECT_TRUE(w.particles.emitters.empty());
  EXPECT_EQ(w.particles.defs.size(), 2u);
  EXPECT_EQ(w.particles.started, 2u);
}

TEST(ParticleRuns, ALocalEmitterTurnedOverStillFallsInTheWorld) {
  ParticlesWorld w({{"drip", R"({"burst": 1, "gravity": 1, "space": "local", "lifetime": [10, 10]})"}});
  EntityRecord upside_down;
  upside_down.rotation = {1, 0, 0, 0};  // half a turn about x
  const EntityId id = w.entities.insert("bottle", upside_down);
  ASSERT_TRUE(w.particles.start("drip", true, id, {}, upside_down.rotation, true));
  w.run(3);
  std::vector<GpuParticle> drawn;
  const Particle& p = w.particles.emitters[0].particles[0];
  // Gravity acts along world -y, so it has to be turned into the emitter's frame before it is
  // applied to a local particle. With the half turn that is +y, and gathering turns it back to
  // down.
  EXPECT_GT(p.velocity.y, 0) << "in its own frame the particle goes up...";
  gather_particles(w.particles.emitters, drawn);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_LT(drawn[0].pos_size[1], 0) << "...which is down in the world";
}

TEST(ParticleRuns, TheWeatherEmitterFollowsTheCameraWhileItRains) {
  ParticlesWorld w({{"rain", R"({"rate": 100, "lifetime": [1, 1]})"}, {"snow", R"({"rate": 50})"}});
  w.particles.drive_weather_emitter("rain", {1, 2, 3}, 0.5f, true);
  ASSERT_EQ(w.particles.emitters.size(), 1u);
  Emitter& rain = w.particles.emitters[0];
  EXPECT_TRUE(rain.weather);
  EXPECT_TRUE(rain.looping);
  EXPECT_FALSE(rain.attached);
  EXPECT_EQ(rain.rate_scale, 0.5f);
  w.particles.drive_weather_emitter("rain", {4, 5, 6}, 0.8f, true);
  // Emitters are indexed afresh from here on, because a call that adds one may move the vector's
  // storage and leave the reference above dangling.
  ASSERT_EQ(w.particles.emitters.size(), 1u);
  EXPECT_EQ(w.particles.emitters[0].position, (Vec3{4, 5, 6}));
  EXPECT_EQ(w.particles.emitters[0].rate_scale, 0.8f);

  w.particles.drive_weather_emitter("rain", {}, 0.01f, true);
  EXPECT_FALSE(w.particles.emitters[0].playing) << "0.01 itself is not above 0.01";
  w.particles.drive_weather_emitter("rain", {}, 0.005f, true);
  EXPECT_FALSE(w.particles.emitters[0].playing);
  // No update runs in this test, so stopped emitters stay in the list. That is why the size grows
  // to 2 and then 3 with each new start.
  ASSERT_EQ(w.particles.emitters.size(), 1u);
  w.particles.drive_weather_emitter("rain", {}, 0.5f, true);
  ASSERT_EQ(w.particles.emitters.size(), 2u) << "raised again, a new one starts";
  EXPECT_TRUE(w.particles.emitters[1].playing);

  w.particles.drive_weather_emitter("snow", {}, 0.5f, true);
  ASSERT_EQ(w.particles.emitters.size(), 3u);
  EXPECT_FALSE(w.particles.emitters[1].playing) << "the rain stops when the snow begins";
  EXPECT_EQ(w.particles.emitters[2].name, "snow");
  w.particles.drive_weather_emitter("snow", {}, 0.5f, false);
  EXPECT_FALSE(w.particles.emitters[2].playing) << "a sky that is off stops it";
  w.particles.drive_weather_emitter("hail", {}, 1, true);  // unknown: ignored, tried again next tick
  EXPECT_EQ(w.particles.emitters.size(), 3u);
}

TEST(ParticleSpawn, DrawsAreRepeatableAndDifferPerEmitter) {
  const char* def = R"({"burst": 20, "speed": [1, 5], "lifetime": [1, 3], "shape": {"type": "sphere", "radius": 2},
                       "rotation": [0, 360], "spin": [-90, 90], "seed": 7})";
  // Both worlds are built and driven identically, so any difference between them could only come
  // from something outside the definition and the order of starts.
  ParticlesWorld a({{"fx", def}}), b({{"fx", def}});
  for (ParticlesWorld* w : {&a, &b}) {
    ASSERT_TRUE(w->particles.emit_at("fx", {}));
    ASSERT_TRUE(w->particles.emit_at("fx", {}));
    w->run(1);
  }
  // Angles are given in degrees and stored in radians: 360 becomes 2 pi, and a spin of -90 to 90
  // becomes -pi/2 to pi/2. The positions are checked after a single tick, since at up to 5 units a
  // second later ticks would carry particles out of the ball.
  for (const Particle& p : a.particles.emitters[0].particles) {
    EXPECT_LE(length(p.position), 2.0001f) << "born inside the ball";
    EXPECT_GE(p.rotation, 0);
    EXPECT_LE(p.rotation, 2 * std::numbers::pi_v<float>);
    EXPECT_GE(p.spin, -std::numbers::pi_v<float> / 2);
    EXPECT_LE(p.spin, std::numbers::pi_v<float> / 2);
  }
  a.run(9);
  b.run(9);
  EXPECT_TRUE(same_particles(a.particles.emitters[0].particles, b.particles.emitters[0].particles));
  EXPECT_TRUE(same_particles(a.particles.emitters[1].particles, b.particles.emitters[1].particles));
  // The two emitters share a definition and a seed, so the start number mixed into the random
  // state is what sets them apart.
  EXPECT_FALSE(same_particles(a.particles.emitters[0].particles, a.particles.emitters[1].particles));
  // Each draw adds a fixed constant to the state, so the state reveals how many draws were made:
  // 20 particles * 7 draws = 140 steps from the first emitter's starting value, wrapping in 64
  // bits. The first 7 is the seed and the second the draws per particle. One draw more or less
  // would change every later particle of a seeded effect.
  EXPECT_EQ(a.particles.emitters[0].rng, (1 * 0xD1B54A32D192ED03ull ^ 7) + 20 * 7 * 0x9E3779B97F4A7C15ull)
      << "a sphere uses seven draws per particle";
}

TEST(ParticleSpawn, ShapesWithoutSizeEmitFromTheOriginAndConesTurnToTheirAxis) {
  ParticlesWorld w({{"ball", R"({"burst": 4, "shape": {"type": "sphere", "radius": 0}})"},
                     {"crate", R"({"burst": 4, "shape": {"type": "box", "size": [0, 0, 0]}})"},
                     {"jet", R"({"burst": 4, "shape": {"type": "cone", "radius": 0}})"},
                     {"down", R"({"burst": 8, "speed": [1, 1], "direction": [0, -1, 0], "shape": {"type": "cone", "angle": 10}})"},
                     {"up", R"({"burst": 8, "speed": [1, 1], "shape": {"type": "cone", "angle": 10}})"},
                     {"all", R"({"burst": 64, "speed": [1, 1], "shape": {"type": "cone", "angle": 180}})"}});
  // The order of this list fixes the indices used below: 0 to 2 are the shapes without size, 3 is
  // "down", 4 is "up" and 5 is "all".
  for (const char* name : {"ball", "crate", "jet", "down", "up", "all"}) ASSERT_TRUE(w.particles.emit_at(name, {3, 4, 5}));
  // Gravity is zero here so that the velocities show the direction of emission alone.
  w.particles.update(kTick, {}, w.entities);
  for (std::size_t e = 0; e < 3; ++e) {
    for (const Particle& p : w.particles.emitters[e].particles) EXPECT_EQ(p.position, (Vec3{3, 4, 5}));
  }
  // At speed 1 a direction within 10 degrees of the axis has at least cos(10 degrees) = 0.985
  // along it, hence the bound of 0.98. Pointing the axis straight down also covers a full reversal
  // from "up".
  for (const Particle& p : w.particles.emitters[3].particles) EXPECT_LT(p.velocity.y, -0.98f);
  for (const Particle& p : w.particles.emitters[4].particles) EXPECT_GT(p.velocity.y, 0.98f);
  bool below = false;
  for (const Particle& p : w.particles.emitters[5].particles) below |= p.velocity.y < 0;
  EXPECT_TRUE(below) << "a cone of 180 degrees emits every way";
}

TEST(ParticleSpawn, ThePoolGivesWhatOneThreadGives) {
  // Twelve ticks add about 20000 / 60 * 12 = 4000 particles to the burst of 20000, which stays
  // under the max of 40000. Drag, gravity and mixed lifetimes give every update work whose result
  // could depend on how it was divided.
  const char* big = R"({"rate": 20000, "burst": 20000, "max": 40000, "lifetime": [0.2, 1.5], "speed": [0, 3],
                       "shape": {"type": "cone", "angle": 40, "radius": 1}, "drag": 0.5, "gravity": 1})";
  const char* local = R"({"rate": 3000, "burst": 500, "max": 8000, "space": "local", "lifetime": [0.5, 1],
                         "speed": [1, 2], "shape": {"type": "box", "size": [1, 2, 3]}, "stretch": 0.1})";
  ParticlesWorld one({{"big", big}, {"local", local}}), many({{"big", big}, {"local", local}});
  WorkerPool pool(3, "hv-test-");
  std::vector<GpuParticle> drawn_one, drawn_many;
  for (ParticlesWorld* w : {&one, &many}) {
    const EntityId id = w->entities.insert("mover", EntityRecord{});
    ASSERT_TRUE(w->particles.emit_at("big", {1, 0, 0}));
    ASSERT_TRUE(w->particles.start("local", true, id, {}, {}, true));
  }
  for (int tick = 0; tick < 12; ++tick) {
    // The literal 1 is the id that both fresh tables are relied on to give their first entity.
    // Both are moved before either world updates, so the two see the same position.
    for (ParticlesWorld* w : {&one, &many}) w->entities.get_mut(1)->position = {0.1f * tick, 0, 0};
    one.run(1);
    many.run(1, kTick, &pool);
    gather_particles(one.particles.emitters, drawn_one);
    // Gathering is split over the pool as well, so the records must come out in the same order as
    // on one thread and not merely be the same set.
    gather_particles(many.particles.emitters, drawn_many, &pool);
  }
  // Guards the test itself: with too few particles the work might not be divided at all, and the
  // comparison would prove nothing.
  EXPECT_GT(one.particles.live, 20000u) << "enough to spread over the pool";
  EXPECT_EQ(one.particles.live, many.particles.live);
  EXPECT_EQ(one.particles.dropped, many.particles.dropped);
  // This has to stop the test on a mismatch, because the loop indexes both lists by the size of
  // the first.
  ASSERT_EQ(one.particles.emitters.size(), many.particles.emitters.size());
  for (std::size_t i = 0; i < one.particles.emitters.size(); ++i) {
    EXPECT_TRUE(same_particles(one.particles.emitters[i].particles, many.particles.emitters[i].particles)) << i;
    EXPECT_EQ(one.particles.emitters[i].rng, many.particles.emitters[i].rng);
  }
  // Equal sizes must hold before the memcmp, which reads the first list's byte count from both
  // buffers.
  ASSERT_EQ(drawn_one.size(), drawn_many.size());
  EXPECT_EQ(std::memcmp(drawn_one.data(), drawn_many.data(), drawn_one.size() * sizeof(GpuParticle)), 0);
}

}  // namespace
}  // namespace hv::engine

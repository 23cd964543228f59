// Draw records from the live particles, and the entity field `particles`
// applied to emitters and written back from them.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/particles/gather.h"
#include "engine/desc/particles_form.h"
#include "engine/particles/particles_component.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// A definition that fails to parse is reported, and the default EmitterDef stands in so that the
// rest of the test still has a non-null def.
std::shared_ptr<const EmitterDef> def_of(std::string_view text) {
  Result<EmitterDef> def = read_emitter_def("p.json", text);
  EXPECT_TRUE(def) << def.error().message;
  return std::make_shared<const EmitterDef>(def.value_or(EmitterDef{}));
}

// One emitter of that definition holding particles of these ages (life 1).
Emitter emitter_with(std::string_view def, std::initializer_list<float> ages) {
  Emitter e;
  e.def = def_of(def);
  // Particles are put in directly and no update runs, so gathering sees exactly these ages; with a
  // life of 1 the age is also the position on the curves.
  for (float age : ages) e.particles.push_back(Particle{{}, {}, age, 1, 0, 0});
  return e;
}

TEST(ParticleCurves, ValuesBetweenAndBeyondTheKeys) {
  // Two keys at 0.5 make a step. Exactly at 0.5 the earlier key still holds, and just past it the
  // later one takes over.
  const std::vector<SizeKey> step{{0, 1}, {0.5f, 1}, {0.5f, 2}, {1, 2}};
  EXPECT_EQ(size_at(step, 0.25f), 1.0f);
  EXPECT_EQ(size_at(step, 0.5f), 1.0f);
  EXPECT_EQ(size_at(step, 0.5001f), 2.0f);
  // Outside the keys the nearest end value holds. Between them it is linear: at 0.5 it is 3 + (0.5
  // - 0.2) / (0.8 - 0.2) * 2 = 4.
  const std::vector<SizeKey> inner{{0.2f, 3}, {0.8f, 5}};
  EXPECT_EQ(size_at(inner, 0.1f), 3.0f);
  EXPECT_EQ(size_at(inner, 0.5f), 4.0f);
  EXPECT_EQ(size_at(inner, 0.9f), 5.0f);
  EXPECT_EQ(size_at({{0.5f, 7}}, 0.0f), 7.0f);
  EXPECT_EQ(size_at({{0.5f, 7}}, 0.99f), 7.0f);
  // A color key carries its time last, after the four channels, whereas a size key has it first.
  EXPECT_EQ(color_at({{1, 1, 1, 1, 0}, {1, 1, 1, 0, 1}}, 0.5f), (std::array<float, 4>{1, 1, 1, 0.5f}));
}

TEST(ParticleDraw, RecordsFromTheDefaultCurves) {
  std::vector<Emitter> emitters;
  emitters.push_back(emitter_with(R"({"burst": 1})", {0, 0.5f}));
  std::vector<GpuParticle> out;
  gather_particles(emitters, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].pos_size[3], 0.1f);
  EXPECT_EQ(out[0].color, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(out[1].color[3], 0.5f);
  EXPECT_EQ(out[0].spin, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(out[0].stretch, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(ParticleDraw, ParticlesThatWouldNotShowAreLeftOut) {
  std::vector<Emitter> emitters;
  // Size falls from 1 to 0 over the life, so age 0.999 still leaves 0.001, which is small but not
  // zero and must keep its record.
  emitters.push_back(emitter_with(R"({"burst": 1, "size": [[0, 1], [1, 0]]})", {0.2f, 0.999f}));
  // Alpha equals the age here: the particle of age 0 is skipped and the one of age 0.5 is drawn at
  // 0.5. Five particles therefore give four records, in emitter order.
  emitters.push_back(emitter_with(R"({"burst": 1, "color": [[0, [1, 1, 1, 0]], [1, [1, 1, 1, 1]]]})", {0, 0.5f}));
  emitters.push_back(emitter_with(R"({"burst": 1, "blend": "add"})", {0.1f}));
  std::vector<GpuParticle> out;
  gather_particles(emitters, out);
  ASSERT_EQ(out.size(), 4u) << "the newborn of zero alpha has no record";
  EXPECT_NEAR(out[1].pos_size[3], 0.001f, 1e-6);
  EXPECT_EQ(out[2].color[3], 0.5f);
  EXPECT_EQ(out[3].spin[1], 1.0f) << "additive blending";

  // The list keeps its storage when it shrinks, and empties with no particles.
  const std::size_t room = out.capacity();
  emitters.clear();
  // Gathering replaces the contents of out instead of appending, so one vector can serve call
  // after call without allocating again.
  gather_particles(emitters, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(out.capacity(), room);
}

TEST(ParticleDraw, LocalParticlesTurnIntoTheWorldAndStretchAlongTheirVelocity) {
  std::vector<Emitter> emitters;
  Emitter local = emitter_with(R"({"burst": 1, "space": "local", "stretch": 0.05})", {});
  local.position = {10, 0, 0};
  local.rotation = {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};  // 90 degrees about y
  // The turn takes (1, 0, 0) to (0, 0, -1), and the emitter's position moves that to (10, 0, -1).
  // The velocity lies along the turning axis, so it keeps its direction, and 10 * 0.05 gives a
  // stretch of 0.5.
  local.particles.push_back(Particle{{1, 0, 0}, {0, 10, 0}, 0, 1, 0.25f, 0});
  emitters.push_back(std::move(local));
  std::vector<GpuParticle> out;
  gather_particles(emitters, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].pos_size[0], 10, 1e-5);
  EXPECT_NEAR(out[0].pos_size[1], 0, 1e-5);
  EXPECT_NEAR(out[0].pos_size[2], -1, 1e-5);
  EXPECT_NEAR(out[0].stretch[1], 0.5f, 1e-6);
  EXPECT_EQ(out[0].spin[0], 0.25f);
}

TEST(ParticleField, ApplyingStartsReplacesAndRefuses) {
  Particles p;
  p.defs["fire"] = def_of(R"({"rate": 5})");
  p.defs["smoke"] = def_of(R"({"burst": 3})");
  // A plain string is the short form for one emitter. The position passed in is used at once,
  // since no update follows to set it.
  ASSERT_TRUE(apply_particles_component(p, 4, ParticlesField(std::string("fire")), {1, 2, 3}, {}));
  ASSERT_EQ(p.emitters.size(), 1u);
  EXPECT_TRUE(p.emitters[0].attached);
  EXPECT_TRUE(p.emitters[0].playing);
  EXPECT_EQ(p.emitters[0].position, (Vec3{1, 2, 3}));

  // An unknown name anywhere in the list changes nothing.
  Status s = apply_particles_component(p, 4, ParticlesField(std::vector<std::string>{"smoke", "ash"}), {}, {});
  // All names have to be looked up before the old emitters are touched; otherwise "smoke" would
  // already have replaced the fire when "ash" fails.
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, R"(no particle emitter "ash"; emitters: fire, smoke)");
  ASSERT_EQ(p.emitters.size(), 1u);
  EXPECT_TRUE(p.emitters[0].playing);

  ASSERT_TRUE(apply_particles_component(p, 4, ParticlesField(ParticlesFull{{"fire", "smoke"}, false}), {}, {}));
  // The list holds the released fire plus the two new emitters. The released one stays at index 0
  // because only an update clears out finished emitters.
  ASSERT_EQ(p.emitters.size(), 3u);
  EXPECT_FALSE(p.emitters[0].attached) << "the old emitter is let go";
  EXPECT_FALSE(p.emitters[0].playing);
  EXPECT_TRUE(p.emitters[1].attached);
  EXPECT_FALSE(p.emitters[1].playing);
  // The full form includes stopped emitters as long as they are attached, so both names come back
  // along with the playing flag.
  EXPECT_EQ(json::to_text(particles_to_value(*entity_particles_component(p.emitters, 4))),
            R"({"emitters":["fire","smoke"],"playing":false})");

  ASSERT_TRUE(p.play_on_entity(4, {}, {}, "smoke"));
  json::Value entity = json::Value::object();
  particles_component_json(p.emitters, 4, entity);
  EXPECT_EQ(json::to_text(entity), R"({"particles":["smoke"]})") << "only the playing ones are listed";

  // An absent field leaves the entity's emitters as they are, while an empty list lets them go.
  ASSERT_TRUE(apply_particles_component(p, 4, std::nullopt, {}, {}));
  EXPECT_TRUE(entity_particles_component(p.emitters, 4));
  ASSERT_TRUE(apply_particles_component(p, 4, ParticlesField(std::vector<std::string>{}), {}, {}));
  EXPECT_FALSE(entity_particles_component(p.emitters, 4)) << "an empty list leaves none";
  json::Value none = json::Value::object();
  particles_component_json(p.emitters, 4, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace hv::engine

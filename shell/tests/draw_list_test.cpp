// The frame's draw list in one step: the same on the pool as serially, with
// the light lists, scatter sets, particles and the editor's collision lines
// among the overlays.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/threads/pool.h"
#include "render/records/instance_extraction.h"
#include "shell/frame/draw_list.h"

namespace hv::shell {
namespace {

using engine::EntityRecord;
using render::ShadingMode;

// Five inward planes as unit normal and offset: four sides at 45 degrees, so 90 degrees across
// both ways, and a near plane at z = -0.1; nothing bounds the distance. A point behind the eye at
// (0, 0, 30) gives -0.707 * 30 = -21.2 on each side plane, so a light there with range 2 is out of
// view.
render::Frustum looking_down_minus_z() {
  const float h = std::sqrt(0.5f);
  return {{{{h, 0, -h, 0}, {-h, 0, -h, 0}, {0, h, -h, 0}, {0, -h, -h, 0}, {0, 0, -1, -0.1f}}}};
}

// The frame's entities as the window's extraction hands them over.
void set_entities(engine::RenderFrame& f, const std::vector<EntityRecord>& records) {
  f.entity_ids.clear();
  for (std::size_t i = 0; i < records.size(); ++i) f.entity_ids.push_back(i + 1);
  render::InstanceExtraction().extract({f.entity_ids, records, {}}, f.extracted);
}

// Entities, lights among them, particles and one scatter set.
engine::RenderFrame busy_frame(std::size_t entities, std::uint32_t seed) {
  // The seed makes the frame repeatable, but the distributions draw differently from one standard
  // library to another, so no test expects a particular drawn value.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-100, 100);
  std::uniform_int_distribution<int> pick(0, 99);
  engine::RenderFrame f;
  std::vector<EntityRecord> records;
  for (std::size_t i = 0; i < entities; ++i) {
    EntityRecord e;
    e.position = {pos(rng), pos(rng) * 0.1f, pos(rng)};
    e.mesh = static_cast<std::uint32_t>(pick(rng) % 6);
    if (pick(rng) < 10) e.material = 1 + pick(rng) % 3;
    if (pick(rng) < 8) {
      e.light = engine::kDefaultLight;
      e.light.kind = static_cast<std::uint8_t>(pick(rng) % 2);
      // The range comes to between 3 and 7 units. About one light in ten gets intensity 0 below,
      // and such a light must not reach the list.
      e.light.range = 5 + pos(rng) * 0.02f;
      e.light.intensity = pick(rng) < 10 ? 0 : 4;
    }
    records.push_back(e);
  }
  set_entities(f, records);
  for (int i = 0; i < 300; ++i) {
    engine::GpuParticle p{};
    p.pos_size = {pos(rng), pos(rng), pos(rng), 0.2f};
    p.spin = {0, pick(rng) < 30 ? 1.0f : 0.0f, 0, 0};
    // The index in the colour makes each particle distinct, so a change of order between two
    // builds shows in the comparison.
    p.color = {float(i), 1, 1, 1};
    f.particles.push_back(p);
  }
  auto set = std::make_shared<engine::InstancedBatch>();
  set->mesh = 2;
  for (int i = 0; i < 20; ++i) {
    engine::ScatterInstance c;
    c.x = pos(rng) * 0.1f;
    c.z = -5 - float(i);
    set->instances.push_back(c);
  }
  set->center = {0, 0, -15};
  // Wide enough for the whole set: x stays within 10 and z runs from -5 to -24, so the farthest
  // instance lies about 14.1 from the centre in x and z.
  set->radius = 20;
  f.scatter.push_back(set);
  f.physics_lines.push_back({{0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}});
  return f;
}

struct Built {
  render::DrawList list;
  render::FrameOverlays overlays;
  std::optional<bool> sent;
};

Built build_once(const engine::RenderFrame& frame, std::optional<ShadingMode> editing, WorkerPool* pool) {
  const std::vector<float> radii(6, 1.5f);
  render::CullView view;
  view.frustum = looking_down_minus_z();
  view.mesh_radii = radii;
  view.shadow_distance = 20;
  view.light_shadows = 8;
  // A fresh builder for each build, since a builder remembers across calls whether the collision
  // lines were on; a shared one would answer true only the first time.
  DrawListBuilder builder;
  Built b;
  b.sent = builder.build(render::frame_instances(frame), frame, view, editing, b.list, b.overlays, pool);
  return b;
}

TEST(DrawList, ThePoolGivesTheSerialListOnBothSidesOfTheThreshold) {
  WorkerPool pool(4, "hv-draw-");
  for (std::size_t n : {std::size_t{200}, std::size_t{5000}}) {
    SCOPED_TRACE(n);
    const engine::RenderFrame frame = busy_frame(n, static_cast<std::uint32_t>(n));
    const Built serial = build_once(frame, ShadingMode::Collision, nullptr);
    EXPECT_FALSE(serial.list.lights.empty());
    EXPECT_FALSE(serial.list.gi_lights.empty());
    EXPECT_LT(serial.list.lights.size(), n / 10) << "lights out of view are left out";
    EXPECT_EQ(serial.list.particles.size(), frame.particles.size());
    EXPECT_EQ(serial.list.particle_ranges.size(), 2u);
    EXPECT_EQ(serial.overlays.lines.size(), 2u);
    const Built pooled = build_once(frame, ShadingMode::Collision, &pool);
    EXPECT_EQ(pooled.list, serial.list);
    EXPECT_EQ(pooled.overlays, serial.overlays);
  }
}

TEST(DrawList, OnlyLitLightsInViewAreListed) {
  engine::RenderFrame frame;
  const auto lamp = [](engine::Vec3 at, float intensity) {
    EntityRecord e;
    e.position = at;
    e.visible = false;
    e.light = engine::kDefaultLight;
    e.light.intensity = intensity;
    e.light.range = 2;
    return e;
  };
  // In order: in view and lit, behind the eye, in view with intensity 0, in view and lit. The
  // first and the last remain, in that order. The lamps are invisible, which keeps them out of the
  // instances but not out of the lights.
  set_entities(frame, {lamp({0, 0, -10}, 5), lamp({0, 0, 30}, 5), lamp({0, 0, -4}, 0), lamp({1, 0, -6}, 3)});
  const Built b = build_once(frame, std::nullopt, nullptr);
  ASSERT_EQ(b.list.lights.size(), 2u);
  EXPECT_EQ(b.list.lights[0].position[2], -10);
  EXPECT_EQ(b.list.lights[1].position[0], 1);
  EXPECT_TRUE(b.list.instances.empty());
}

TEST(DrawList, TheScatterSetsFollowTheEntitiesInTheCamerasBatches) {
  const engine::RenderFrame frame = busy_frame(50, 3);
  const Built b = build_once(frame, std::nullopt, nullptr);
  ASSERT_FALSE(b.list.batches.empty());
  const render::MeshDraw& last = b.list.batches.back();
  // Batches count in the slots, which name the records.
  EXPECT_EQ(last.mesh, 2u);
  // The scatter set has the last 20 slots, so its batch begins at slots.size() - 20. An entity of
  // mesh 2 in the same batch would raise the count above 20.
  EXPECT_EQ(last.first_instance + last.instance_count, b.list.slots.size());
  EXPECT_EQ(last.instance_count, 20u);
}

TEST(DrawList, CollisionLinesAreAskedForOnlyWhileTheEditorShowsThem) {
  const engine::RenderFrame frame = busy_frame(10, 4);
  const std::vector<float> radii(6, 1.5f);
  render::CullView view;
  view.mesh_radii = radii;
  // The value sent is a change to pass on: true when the lines come on, false when they go off,
  // empty while nothing changes. The points depend on the present mode alone, so the second
  // Collision step in a row sends nothing and still draws 2.
  const struct Step {
    std::optional<ShadingMode> editing;
    std::optional<bool> sent;
    std::size_t points;
  } steps[] = {
      {std::nullopt, std::nullopt, 0},
      {ShadingMode::Wireframe, std::nullopt, 0},
      {ShadingMode::Collision, true, 2},
      {ShadingMode::Collision, std::nullopt, 2},
      {ShadingMode::Lit, false, 0},
      {ShadingMode::Collision, true, 2},
      // Leaving the editor with the lines on switches them off.
      {std::nullopt, false, 0},
      {std::nullopt, std::nullopt, 0},
  };
  DrawListBuilder builder;
  render::DrawList list;
  render::FrameOverlays overlays;
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    // build() appends to the overlays, so without this the second Collision step would count 4
    // points instead of 2.
    overlays.clear();
    EXPECT_EQ(builder.build(render::frame_instances(frame), frame, view, s.editing, list, overlays, nullptr), s.sent);
    EXPECT_EQ(overlays.lines.size(), s.points);
  }
  // What another layer put among the overlays stays; the lines come after it.
  overlays.lines.assign(2, render::LineVertex{{7, 7, 7, 1}, {0, 0, 1, 1}});
  builder.build(render::frame_instances(frame), frame, view, ShadingMode::Collision, list, overlays, nullptr);
  ASSERT_EQ(overlays.lines.size(), 4u);
  EXPECT_EQ(overlays.lines[0].pos, (render::Vec4f{7, 7, 7, 1}));
  EXPECT_EQ(overlays.lines[3].pos, (render::Vec4f{1, 1, 1, 1}));
}

}  // namespace
}  // namespace hv::shell

// The tick's extraction of the drawing side's instances from the world's
// entity records: every field the cull and the scene read, the lights the
// instances name, the posed meshes, and the share a frame keeps.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/sim/frame_mailbox.h"
#include "render/records/instance_extraction.h"

namespace hv::render {
namespace {

using engine::EntityId;
using engine::EntityRecord;

TEST(InstanceExtraction, EachRecordGivesTheInstanceTheCullAndTheSceneRead) {
  EntityRecord every;  // every field the drawing side reads, none at its start value
  every.position = {1, -2, 3};
  every.scale = {0.5f, 2, -4};
  every.mesh = 7;
  every.material = 9;
  every.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
  every.color = {0.25f, 0.5f, 0.75f};
  every.emissive = 3;
  every.roughness = 0.125f;
  every.metallic = 0.875f;
  every.sway = 0.4f;
  // What only the world reads changes nothing drawn.
  EntityRecord gameplay;
  gameplay.mass = 5;
  gameplay.friction = 0.1f;
  gameplay.bounce = 0.9f;
  gameplay.shape = engine::ShapeKind::Capsule;
  gameplay.body = engine::BodyKind::Dynamic;
  gameplay.sensor = true;
  gameplay.lock_rotation = true;
  gameplay.tag = 77;
  EntityRecord hidden;
  hidden.visible = false;
  EntityRecord swaying;
  swaying.sway = 3;  // held to 0..1 only where it is drawn
  EntityRecord spot;
  spot.light = {{1, 0.5f, 0.25f}, 8, 12, 0.6f, 0.3f, engine::kShadowsOn, engine::kLightSpot};
  EntityRecord unlit;  // light settings, but no light
  unlit.light = {{1, 1, 1}, 8, 12, 0.6f, 0.3f, engine::kShadowsOn, engine::kNoLight};
  EntityRecord point;
  point.light = engine::kDefaultLight;
  point.light.intensity = 0;  // off, but still its light: the cull decides
  EntityRecord land;  // a tile the terrain made
  land.terrain_made = true;

  FrameInstance drawn;  // `every`, field by field
  drawn.position = {1, -2, 3};
  drawn.scale = {0.5f, 2, -4};
  drawn.mesh = 7;
  drawn.material = 9;
  drawn.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
  drawn.color = {0.25f, 0.5f, 0.75f};
  drawn.emissive = 3;
  drawn.roughness = 0.125f;
  drawn.metallic = 0.875f;
  drawn.sway = 0.4f;
  drawn.flags = kInstanceVisible;
  drawn.light = kNoInstanceLight;
  drawn.pick_id = 2;
  // A new entity's instance: a grey unit cube at the origin, with its pick
  // id and what a case changes.
  const auto new_entity = [](std::uint32_t pick, std::uint32_t flags = kInstanceVisible,
                             std::uint32_t light = kNoInstanceLight, float sway = 0) {
    FrameInstance f;
    f.color = {0.7f, 0.7f, 0.7f};
    f.roughness = 0.6f;
    f.sway = sway;
    f.flags = flags;
    f.light = light;
    f.pick_id = pick;
    return f;
  };
  const std::uint64_t beyond = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
  const struct Case {
    const char* what;
    EntityRecord record;
    EntityId id;
    FrameInstance expected;
  } cases[] = {
      {"a new entity", EntityRecord{}, 1, new_entity(1)},
      {"every drawn field", every, 2, drawn},
      {"gameplay fields", gameplay, 3, new_entity(3)},
      {"hidden", hidden, 4, new_entity(4, 0)},
      {"sway as given", swaying, 5, new_entity(5, kInstanceVisible, kNoInstanceLight, 3)},
      {"a spot light, the first", spot, 6, new_entity(6, kInstanceVisible, 0)},
      {"light settings of no light", unlit, 7, new_entity(7)},
      {"a light that is off, the second", point, 8, new_entity(8, kInstanceVisible, 1)},
      {"the land: marked, and no entity to pick", land, 9, new_entity(0, kInstanceVisible | kInstanceLand)},
      {"the largest id that fits", EntityRecord{}, std::numeric_limits<std::uint32_t>::max(),
       new_entity(std::numeric_limits<std::uint32_t>::max())},
      {"an id beyond 32 bits picks nothing", EntityRecord{}, beyond, new_entity(0)},
  };
  std::vector<EntityId> ids;
  std::vector<EntityRecord> records;
  for (const Case& c : cases) {
    ids.push_back(c.id);
    records.push_back(c.record);
  }
  FrameInstances out;
  extract_instances({ids, records, {}}, out);
  ASSERT_EQ(out.instances.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(out.instances[i], cases[i].expected) << cases[i].what;
  EXPECT_EQ(out.lights, (std::vector<InstanceLight>{spot.light, point.light})) << "in entity order";
}

TEST(InstanceExtraction, PosedMeshesReplaceTheRecordsOwnAndARefillKeepsNothingOld) {
  std::vector<EntityRecord> records(3);
  records[0].mesh = 1;
  records[1].mesh = 2;
  records[2].mesh = 3;
  records[2].light = engine::kDefaultLight;
  const std::vector<EntityId> ids{10, 11, 12};
  const std::vector<engine::PosedSlot> posed{{2, 30}, {0, 10}, {3, 99}};  // the last names no entity
  FrameInstances out;
  extract_instances({ids, records, posed}, out);
  ASSERT_EQ(out.instances.size(), 3u);
  EXPECT_EQ(out.instances[0].mesh, 10u);
  EXPECT_EQ(out.instances[1].mesh, 2u);
  EXPECT_EQ(out.instances[2].mesh, 30u);
  EXPECT_EQ(out.lights.size(), 1u);

  // Fewer entities, no light, no posed mesh: nothing of the fill before stays.
  const FrameInstance* storage = out.instances.data();
  extract_instances({std::span(ids).first(1), std::span(records).first(1), {}}, out);
  ASSERT_EQ(out.instances.size(), 1u);
  EXPECT_EQ(out.instances.data(), storage) << "the list keeps its storage";
  EXPECT_EQ(out.instances[0].mesh, 1u);
  EXPECT_TRUE(out.lights.empty());
  // Ids and records of different lengths give as many instances as both have.
  extract_instances({ids, std::span(records).first(2), {}}, out);
  EXPECT_EQ(out.instances.size(), 2u);
}

// The window's extraction makes the frame's share once and refills it;
// the main thread finds it again, and finds none in a frame no extraction
// filled.
TEST(InstanceExtraction, TheFrameKeepsItsShareAndTheMainThreadFindsIt) {
  struct Other final : engine::FrameExtract {};
  const InstanceExtraction extraction;
  std::vector<EntityRecord> records(2);
  records[1].position = {4, 5, 6};
  const std::vector<EntityId> ids{1, 2};
  engine::RenderFrame frame;
  frame.entity_ids = ids;
  EXPECT_TRUE(frame_instances(frame).instances.empty());
  frame.extracted = std::make_unique<Other>();
  EXPECT_TRUE(frame_instances(frame).instances.empty()) << "another kind of share holds no instances";

  extraction.extract({ids, records, {}}, frame.extracted);
  const engine::FrameExtract* made = frame.extracted.get();
  ASSERT_EQ(frame_instances(frame).instances.size(), 2u);
  EXPECT_EQ(frame_instances(frame).instances[1].position, (engine::Vec3{4, 5, 6}));
  records[1].position = {7, 8, 9};
  extraction.extract({ids, records, {}}, frame.extracted);
  EXPECT_EQ(frame.extracted.get(), made) << "refilled, not made anew";
  EXPECT_EQ(frame_instances(frame).instances[1].position, (engine::Vec3{7, 8, 9}));
}

}  // namespace
}  // namespace hv::render

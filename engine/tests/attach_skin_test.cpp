/*
 * Spawns entities from JSON into an AnimWorld, advances it and checks where followers end up and
 * which posed meshes come out. An attachment is stored under the follower's id with its parent,
 * and a tick places the follower from the parent's transform or from one of its posed joints.
 * Playback runs beside this: play_animation sets up an entry for an entity, pose_models moves its
 * time on and bakes a mesh, and tick_world puts that mesh into a slot and queues the upload. Both
 * groups of tests share one fixture. Ids count up from 1 in spawn order, which the JSON texts with
 * a literal id depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "engine/anim/anim_components.h"
#include "engine/core/imported_models.h"
#include "engine/core/world_tick.h"
#include "engine/math/rotation.h"
#include "engine/sim/frame_extraction.h"
#include "engine/tests/anim_fixture.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

using testing::AnimWorld;

// The tolerance absorbs the rounding left by turning offsets through quaternions; comparing per
// axis makes a failure name the axis.
void expect_near(Vec3 got, Vec3 want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// A new world is made for each test, so ids start again at 1 and no attachment or error carries
// over.
class Attach : public ::testing::Test {
 protected:
  // For spawns that must succeed; tests of a refusal call w.spawn themselves and expect 0. It uses
  // EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
  EntityId spawn(std::string_view json) {
    const EntityId id = w.spawn(json);
    EXPECT_NE(id, 0u) << json << ": " << w.last_error;
    return id;
  }
  // Looks the record up on each call and dereferences it unchecked, so the id must belong to a
  // living entity.
  EntityRecord& at(EntityId id) { return *w.engine.entities.get_mut(id); }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) tick_world(w.engine);
  }
  AnimWorld w;
};

TEST_F(Attach, RefusalsGiveTheirTexts) {
  EXPECT_EQ(w.spawn(R"({"name":"sword","attach":{"to":"knight"}})"), 0u);
  EXPECT_EQ(w.last_error, "attach: no entity named knight (it must be spawned before the entity that attaches to it)");
  const EntityId a = spawn(R"({"name":"a"})");
  // The refused spawn above used up no id, so a is entity 1.
  EXPECT_EQ(w.set(R"({"id":1,"attach":{"to":"a"}})"), "attach: an entity cannot wear itself");
  const EntityId b = spawn(R"({"name":"b","attach":{"to":"a"}})");
  EXPECT_EQ(w.set(R"({"id":1,"attach":{"to":"b"}})"),
            "attach: b already follows this entity, and two entities cannot follow each other");
  spawn(R"({"name":"knight"})");
  EXPECT_EQ(w.spawn(R"({"attach":{"to":"knight","bone":"hand_r"}})"), 0u);
  EXPECT_EQ(w.last_error, "attach: entity knight shows cube, which is not a glTF model with animations");
  spawn(R"({"name":"rider","mesh":"knight_model"})");
  EXPECT_EQ(w.spawn(R"({"attach":{"to":"rider","bone":"hand_l"}})"), 0u);
  EXPECT_EQ(w.last_error, "model knight_model has no joint hand_l; joints: hand_r, root, spine");
  // A value from a script may carry NaN.
  AttachField nan_offset{"a", "", std::array<float, 3>{0, std::numeric_limits<float>::quiet_NaN(), 0}, {}};
  // Calls the check directly because JSON has no way to write NaN, so this value cannot come in
  // through spawn or set.
  EXPECT_EQ(check_attach_component(w.engine.anim, w.engine.playback, nan_offset, std::nullopt, w.engine.entities,
                                   w.engine.asset_names)
                .error()
                .message,
            "attach: offset and rotation must be numbers");
  // Of all the attempts above only b's succeeded, so a refused attach must leave no entry behind.
  EXPECT_EQ(w.engine.anim.attachments.size(), 1u);
  EXPECT_EQ(w.engine.anim.attachments.at(b).parent, a);
}

TEST_F(Attach, TheFirstEntityOfTheNameIsTheParent) {
  const EntityId first = spawn(R"({"name":"knight","position":[1,0,0]})");
  spawn(R"({"name":"knight","position":[9,0,0]})");
  // Names need not be unique. The first knight gives (1, 0, 0) + (0, 1, 0) = (1, 1, 0); the second
  // would have put the child at x 9.
  const EntityId child = spawn(R"({"attach":{"to":"knight","offset":[0,1,0]}})");
  EXPECT_EQ(w.engine.anim.attachments.at(child).parent, first);
  tick();
  expect_near(at(child).position, {1, 1, 0});
}

TEST_F(Attach, AttachToKeepsWhereTheEntityStands) {
  const EntityId parent = spawn(R"({"name":"p","position":[10,0,0],"rotation":[0,90,0]})");
  // The child is (0, 0, -2) from the parent in the world. A turn of 90 degrees about y carries +x
  // to -z, so in the parent's space that is (2, 0, 0), and the child's unturned stance becomes -90
  // degrees.
  const EntityId child = spawn(R"({"position":[10,0,-2]})");
  ASSERT_TRUE(attach_to(w.engine.anim.attachments, w.engine.entities, child, parent));
  const Attachment& a = w.engine.anim.attachments.at(child);
  EXPECT_EQ(a.to, "p");
  ASSERT_TRUE(a.offset && a.rotation);
  EXPECT_NEAR((*a.offset)[0], 2, 1e-4);
  EXPECT_NEAR((*a.offset)[1], 0, 1e-4);
  EXPECT_NEAR((*a.offset)[2], 0, 1e-4);
  EXPECT_EQ(*a.rotation, (std::array<float, 3>{0, -90, 0}));
  // The tick recomputes the child from the stored offset and rotation, so it stays put only if
  // both were worked out correctly.
  tick();
  expect_near(at(child).position, {10, 0, -2});
  EXPECT_TRUE(detach_entity(w.engine.anim.attachments, child));
  EXPECT_FALSE(detach_entity(w.engine.anim.attachments, child));
}

TEST_F(Attach, AttachToRefusals) {
  const EntityId parent = spawn(R"({"name":"p"})");
  const EntityId child = spawn(R"({"name":"c","attach":{"to":"p"}})");
  // One zero axis is enough for a refusal: finding the offset means dividing by the parent's
  // scale.
  const EntityId flat = spawn(R"({"name":"f","scale":[1,0,1]})");
  auto& attachments = w.engine.anim.attachments;
  EXPECT_EQ(attach_to(attachments, w.engine.entities, parent, parent).error().message,
            "attach_to: an entity cannot follow itself");
  EXPECT_EQ(attach_to(attachments, w.engine.entities, parent, child).error().message,
            "attach_to: the parent already follows this entity, and two entities cannot follow each other");
  EXPECT_EQ(attach_to(attachments, w.engine.entities, parent, flat).error().message,
            "attach_to: the parent's scale is zero, so nothing can follow it");
  // Id 99 was never spawned, yet it gets the same text as a removed entity, since the lookup only
  // finds that nothing is there.
  EXPECT_EQ(attach_to(attachments, w.engine.entities, parent, 99).error().message,
            "attach_to: the entity or its parent was removed");
  EXPECT_EQ(attachments.size(), 1u);
}

TEST_F(Attach, ChainsMoveAsOneWhateverTheIds) {
  const EntityId moon = spawn(R"({"name":"moon"})");
  const EntityId planet = spawn(R"({"name":"planet"})");
  const EntityId sun = spawn(R"({"name":"sun"})");
  // The chain runs against the id order: moon 1 follows planet 2, which follows sun 3. Placing
  // followers by ascending id would set the moon from the planet's old position and leave it a
  // tick behind. With the sun at x 10 the planet must reach 15 and the moon 16 within the same
  // tick.
  ASSERT_EQ(w.set(R"({"id":1,"attach":{"to":"planet","offset":[1,0,0]}})"), "");
  ASSERT_EQ(w.set(R"({"id":2,"attach":{"to":"sun","offset":[5,0,0]}})"), "");
  at(sun).position = {10, 0, 0};
  tick();
  expect_near(at(planet).position, {15, 0, 0});
  expect_near(at(moon).position, {16, 0, 0});
  at(sun).position = {0, 3, 0};
  tick();
  expect_near(at(moon).position, {6, 3, 0});
}

TEST_F(Attach, OffsetsLiveInTheParentsScaledAndTurnedSpace) {
  spawn(R"({"name":"giant","position":[1,0,0],"scale":2})");
  const EntityId hat = spawn(R"({"scale":[0.5,0.5,0.5],"attach":{"to":"giant","offset":[0,2,0]}})");
  spawn(R"({"name":"turner","rotation":[0,90,0]})");
  const EntityId turned = spawn(R"({"attach":{"to":"turner","offset":[1,0,0],"rotation":[0,90,0]}})");
  tick();
  // The parent's scale of 2 stretches the offset: (1, 0, 0) + 2 * (0, 2, 0) = (1, 4, 0). It does
  // not reach the hat's own scale, which stays 0.5.
  expect_near(at(hat).position, {1, 4, 0});
  EXPECT_EQ(at(hat).scale, (Vec3{0.5f, 0.5f, 0.5f}));
  expect_near(at(turned).position, {0, 0, -1});
  const std::array<float, 3> deg = quat_to_euler_degrees(at(turned).rotation);
  // The parent's 90 degrees and the attachment's 90 add up to a half turn, which may read as 180
  // or -180, hence the absolute value.
  EXPECT_NEAR(std::fabs(deg[1]), 180, 0.01);
}

TEST_F(Attach, RemovingTheParentDetachesWithOneMessageAndOneEvent) {
  const EntityId parent = spawn(R"({"name":"horse","position":[3,0,0]})");
  const EntityId rider = spawn(R"({"attach":{"to":"horse","offset":[0,1,0]}})");
  tick();
  // The parent goes between two ticks, so the next tick is the first to find it missing.
  w.engine.entities.swap_remove(parent);
  tick();
  expect_near(at(rider).position, {3, 1, 0});
  EXPECT_EQ(w.engine.tick_events.anim, (std::vector<AnimEvent>{{rider, "detached", ""}}));
  EXPECT_EQ(w.engine.recent_errors,
            std::vector<std::string>{"attach: entity 2 was attached to horse, which is gone; it stays where it was"});
  // The entry was dropped along with the message, so another tick has nothing to report and the
  // event list is empty again.
  tick();
  EXPECT_TRUE(w.engine.tick_events.anim.empty());
  EXPECT_TRUE(w.engine.anim.attachments.empty());
  // Removing the follower is silent.
  spawn(R"({"name":"cart"})");
  const EntityId wheel = spawn(R"({"attach":{"to":"cart"}})");
  // Here the follower goes while its parent stays. The entry must still be cleared, but the error
  // count remains at the one from the horse.
  w.engine.entities.swap_remove(wheel);
  tick();
  EXPECT_TRUE(w.engine.anim.attachments.empty());
  EXPECT_EQ(w.engine.recent_errors.size(), 1u);
}

TEST_F(Attach, AJointAttachmentFollowsThePosedJoint) {
  const EntityId knight = spawn(R"({"name":"knight","mesh":"knight_model","position":[0,0,5]})");
  const EntityId sword = spawn(R"({"attach":{"to":"knight","bone":"hand_r"}})");
  tick();
  expect_near(at(sword).position, {1, 1, 5});  // the rest pose
  // walk moves the hand from x 1 to x 3 over its second.
  ASSERT_TRUE(play_animation(w.engine.playback, w.engine.entities, w.engine.asset_names, knight, "walk",
                             {.speed = 0, .fade = 0, .start = 0.5f, .looping = false}));
  tick();
  expect_near(at(sword).position, {2, 1, 5});
}

TEST_F(Attach, AReloadThatRenamesTheJointStopsTheFollowerWithOneMessage) {
  spawn(R"({"name":"knight","mesh":"knight_model"})");
  const EntityId sword = spawn(R"({"attach":{"to":"knight","bone":"hand_r"}})");
  tick();
  auto renamed = testing::skinned_model();
  renamed->nodes[2].name = "grip";
  // Registering under the same name replaces the model that the knight already shows; the
  // attachment still asks for hand_r, which no longer exists.
  ASSERT_TRUE(register_imported_model(w.engine, "knight_model", renamed, {0}));
  // A position that no joint could give, so any further following would show. The two ticks after
  // it prove that the message is not repeated on each one.
  at(sword).position = {7, 7, 7};
  tick(2);
  EXPECT_EQ(at(sword).position, (Vec3{7, 7, 7}));
  EXPECT_EQ(w.engine.recent_errors,
            std::vector<std::string>{"attach: entity 2 found no joint hand_r on knight after a reload"});
}

class Skinning : public Attach {};

TEST_F(Skinning, PosedMeshesMoveWithTheirJoints) {
  const EntityId id = spawn(R"({"mesh":"knight_model"})");
  // idle lifts the spine from y 1 to y 3 over two seconds.
  ASSERT_TRUE(play_animation(w.engine.playback, w.engine.entities, w.engine.asset_names, id, "idle",
                             {.speed = 0, .fade = 0, .start = 1, .looping = true}));
  // Drops the uploads queued before the tick, so the count below covers the posed mesh alone.
  w.engine.mesh_uploads.clear();
  tick();
  const ModelAnimation& entry = w.engine.playback.entries.at(id);
  ASSERT_TRUE(entry.mesh_slot);
  ASSERT_EQ(w.engine.mesh_uploads.size(), 1u);
  // The entity had no slot yet, so its first pose must arrive as an added mesh; get_if gives null
  // for any other kind of upload.
  const auto* added = std::get_if<MeshAdd>(&w.engine.mesh_uploads[0]);
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(added->mesh.vertices.size(), 4u);
  expect_near(added->mesh.vertices[0].position, {0, 2, 0});  // on the spine: one up
  expect_near(added->mesh.vertices[1].position, {1, 2, 0});  // on the hand, a child of the spine
  EXPECT_EQ(added->mesh.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_TRUE(added->mesh.validate());
  // The frame draws the entity from its posed mesh.
  std::vector<PosedSlot> posed;
  posed_mesh_slots(w.engine.playback, w.engine.entities, posed);
  // A posed slot names the entity by its place in the entity store, not by its id. This local
  // hides the fixture's at() for the rest of the test.
  const auto at = static_cast<uint32_t>(*w.engine.entities.position(id));
  EXPECT_EQ(posed, (std::vector<PosedSlot>{{at, *entry.mesh_slot}}));
}

TEST_F(Skinning, FreedMeshSlotsAreReusedBeforeNewOnes) {
  ASSERT_TRUE(w.graph("still", R"({"start":"s","states":{"s":{"clip":"idle"}}})"));
  std::vector<EntityId> first;
  for (int i = 0; i < 10; ++i) first.push_back(spawn(R"({"mesh":"knight_model","anim":"still"})"));
  tick();
  std::vector<uint32_t> slots;
  for (EntityId id : first) slots.push_back(*w.engine.playback.entries.at(id).mesh_slot);
  const std::size_t meshes = w.engine.mesh_shapes.size();
  // All ten are removed and ten more spawned before a single tick, so that tick must release the
  // old slots before it hands out new ones. In the other order the mesh list would grow by ten.
  for (EntityId id : first) w.engine.entities.swap_remove(id);
  for (int i = 0; i < 10; ++i) spawn(R"({"mesh":"knight_model","anim":"still"})");
  tick();
  EXPECT_EQ(w.engine.mesh_shapes.size(), meshes);  // no new mesh id
  std::vector<uint32_t> reused;
  for (const auto& [id, entry] : w.engine.playback.entries) reused.push_back(*entry.mesh_slot);
  // Only the set of slots matters, not which entity received which, so both lists are sorted
  // before they are compared.
  std::sort(slots.begin(), slots.end());
  std::sort(reused.begin(), reused.end());
  EXPECT_EQ(reused, slots);
  EXPECT_TRUE(w.engine.playback.free_slots.empty());
}

TEST_F(Skinning, ClipPlaybackStopsAtItsEndsAndCrossFades) {
  const EntityId id = spawn(R"({"mesh":"knight_model"})");
  auto& pb = w.engine.playback;
  ASSERT_TRUE(play_animation(pb, w.engine.entities, w.engine.asset_names, id, "idle",
                             {.speed = 1, .fade = 0, .start = 1.9f, .looping = false}));
  // 1.9 + 0.25 passes the clip's end at 2 seconds. Without looping the time stops at exactly 2 and
  // playing turns off.
  pose_models(pb, 0.25f);
  EXPECT_FLOAT_EQ(pb.entries.at(id).time, 2.0f);
  EXPECT_FALSE(pb.entries.at(id).playing);
  ASSERT_TRUE(play_animation(pb, w.engine.entities, w.engine.asset_names, id, "idle",
                             {.speed = -1, .fade = 0, .start = 0.1f, .looping = false}));
  // Backwards, 0.1 - 0.25 would be negative, so the time stops at 0.
  pose_models(pb, 0.25f);
  EXPECT_FLOAT_EQ(pb.entries.at(id).time, 0.0f);
  // A second clip with a fade blends from the old pose and rebuilds every tick of it.
  ASSERT_TRUE(play_animation(pb, w.engine.entities, w.engine.asset_names, id, "walk",
                             {.speed = std::numeric_limits<float>::quiet_NaN(), .fade = 0.5f, .start = 0, .looping = true}));
  // A speed of NaN is replaced by 1; kept as it was, it would turn the clip's time into NaN at the
  // next step.
  EXPECT_EQ(pb.entries.at(id).speed, 1.0f);
  ASSERT_TRUE(pb.entries.at(id).fade_pose);
  // The fade lasts 0.5 seconds, so two steps of 0.25 cover it: the old pose is still held after
  // the first and let go after the second. Both steps return a rebuilt mesh.
  EXPECT_EQ(pose_models(pb, 0.25f).size(), 1u);
  EXPECT_TRUE(pb.entries.at(id).fade_pose);
  EXPECT_EQ(pose_models(pb, 0.25f).size(), 1u);
  EXPECT_FALSE(pb.entries.at(id).fade_pose);
}

TEST_F(Skinning, EntitiesInStepShareABakeButEachGetsItsOwnPosedMesh) {
  auto& pb = w.engine.playback;
  const EntityId a = spawn(R"({"mesh":"knight_model"})");
  const EntityId b = spawn(R"({"mesh":"knight_model"})");
  const EntityId c = spawn(R"({"mesh":"knight_model"})");
  // After the step a and b both stand at 0.75 seconds and can share a bake, while c stands at
  // 1.75.
  for (const auto& [id, start] : {std::pair{a, 0.5f}, std::pair{b, 0.5f}, std::pair{c, 1.5f}}) {
    ASSERT_TRUE(play_animation(pb, w.engine.entities, w.engine.asset_names, id, "idle",
                               {.speed = 1, .fade = 0, .start = start, .looping = true}));
  }
  std::vector<PosedMesh> posed = pose_models(pb, 0.25f);
  ASSERT_EQ(posed.size(), 3u);
  const AnimatedModel& knight = *pb.find_model("knight_model");
  std::map<EntityId, const Mesh*> by_entity;
  // The map points into posed, which must therefore stay alive and unchanged until the comparisons
  // are done.
  for (const PosedMesh& p : posed) by_entity[p.entity] = &p.mesh;
  // A map keeps one entry per key, so three entries from three meshes mean that no entity was
  // served twice.
  ASSERT_EQ(by_entity.size(), 3u);
  for (EntityId id : {a, b, c}) {
    // Each mesh is its own pose's bake, whoever else stood in that pose.
    const Mesh want = build_model_mesh(*knight.model, asset::bake_model_serial(*knight.model, *pb.entries.at(id).pose),
                                       knight.material_ids);
    EXPECT_EQ(by_entity.at(id)->vertices, want.vertices) << id;
    EXPECT_EQ(by_entity.at(id)->indices, want.indices) << id;
    EXPECT_EQ(by_entity.at(id)->parts, want.parts) << id;
  }
  EXPECT_NE(by_entity.at(a)->vertices, by_entity.at(c)->vertices);  // out of step: another pose
}

TEST_F(Skinning, ManyPosesBakeIntoTheModelsLayoutAsTheAssetBakeDoes) {
  // Beside the skinned part: a part carried by the spine with colours, a
  // part without indices, and one whose last triangle reaches past its
  // vertices; more distinct poses than the pool has workers.
  auto model = std::make_shared<asset::ImportedModel>(*testing::skinned_model());
  asset::ImportedMesh carried;
  carried.node = 1;
  carried.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  carried.normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  carried.colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  carried.indices = {0, 1, 2};
  asset::ImportedMesh loose = carried;
  // No indices at all: the part has vertices but no triangle to draw.
  loose.indices.clear();
  asset::ImportedMesh torn = carried;
  // The first triangle is valid; the second names vertex 5, but the part has only vertices 0 to 2.
  torn.indices = {0, 2, 1, 0, 1, 5};
  model->meshes.insert(model->meshes.end(), {carried, loose, torn});
  ASSERT_TRUE(register_imported_model(w.engine, "mixed", model, {3, 3, 7}));
  auto& pb = w.engine.playback;
  // Three more poses than the pool has threads, so the bakes cannot be spread one to a thread.
  const int count = global_pool().threads() + 3;
  for (int i = 0; i < count; ++i) {
    const EntityId id = spawn(R"({"mesh":"mixed"})");
    ASSERT_TRUE(play_animation(pb, w.engine.entities, w.engine.asset_names, id, "idle",
                               {.speed = 1, .fade = 0, .start = 0.1f * static_cast<float>(i), .looping = true}));
  }
  const std::vector<PosedMesh> posed = pose_models(pb, 0.25f);
  ASSERT_EQ(posed.size(), static_cast<std::size_t>(count));
  for (const PosedMesh& p : posed) {
    // Both sides go through the same rules for odd parts, so this checks that the pooled path
    // gives the same vertices, indices and parts as the serial one, whatever those rules drop.
    const Mesh want = build_model_mesh(*model, asset::bake_model_serial(*model, *pb.entries.at(p.entity).pose), {3, 3, 7});
    EXPECT_EQ(p.mesh.vertices, want.vertices) << p.entity;
    EXPECT_EQ(p.mesh.indices, want.indices) << p.entity;
    EXPECT_EQ(p.mesh.parts, want.parts) << p.entity;
  }
  // Entities 0.1 seconds apart must differ; if all meshes were one repeated bake, the serial
  // comparison would be the only other sign.
  EXPECT_NE(posed[0].mesh.vertices, posed[1].mesh.vertices);
}

TEST_F(Skinning, PlayAnimationRefusals) {
  auto& pb = w.engine.playback;
  const EntityId cube = spawn("{}");
  const EntityId knight = spawn(R"({"mesh":"knight_model"})");
  // Turns the status into text, empty for success, so that refusals compare as plain strings.
  auto play = [&](EntityId id, std::string_view clip) {
    Status s = play_animation(pb, w.engine.entities, w.engine.asset_names, id, clip, {});
    return s ? std::string() : s.error().message;
  };
  EXPECT_EQ(play(99, "walk"), "no entity 99");
  EXPECT_EQ(play(cube, "walk"), R"(mesh "cube" has no animations (only glTF models with animations do))");
  // Clips are listed in an order that is not alphabetical, unlike the joints in the attach
  // refusal.
  EXPECT_EQ(play(knight, "fly"), R"(model "knight_model" has no animation "fly"; it has: idle, walk, run, short, frozen)");
  ASSERT_TRUE(w.graph("still", R"({"start":"s","states":{"s":{"clip":"idle"}}})"));
  ASSERT_EQ(w.set(R"({"id":2,"anim":"still"})"), "");
  // walk is a clip that the model has, so the refusal comes from the graph alone: the graph picks
  // the clips, and a direct call would compete with it.
  EXPECT_EQ(play(knight, "walk"),
            "entity 2 runs an animation graph (its anim field); set graph parameters instead of calling "
            "play_animation");
}

TEST(ModelMesh, PartsGiveTheVerticesTheyHaveNormalsFor) {
  asset::ImportedModel model;
  asset::ImportedMesh part;
  part.positions.assign(10, {0, 0, 0});
  part.normals.assign(10, {0, 1, 0});
  part.colors.assign(10, {1, 0, 0});
  part.indices = {0, 1, 2, 5, 6, 7};
  model.meshes.push_back(part);
  asset::ImportedMesh empty;
  // One vertex and no indices, so this part must add neither a vertex nor an entry in parts.
  empty.positions = {{0, 0, 0}};
  empty.normals = {{0, 1, 0}};
  model.meshes.push_back(empty);
  std::vector<asset::BakedMesh> baked(2);
  baked[0].positions.assign(10, {1, 2, 3});
  // Two normals fewer than positions. The part gives only as many vertices as have both, 8 of 10,
  // and its highest index, 7, still fits.
  baked[0].normals.assign(8, {0, 0, 1});
  baked[1].positions = {{0, 0, 0}};
  baked[1].normals = {{0, 1, 0}};
  const Mesh mesh = build_model_mesh(model, baked, {4, 5});
  EXPECT_EQ(mesh.vertices.size(), 8u);
  // The tint is taken from the imported part, whereas the position beside it comes from the bake,
  // since posing moves vertices but does not recolour them.
  EXPECT_EQ(mesh.vertices[0].tint, (Vec3{1, 0, 0}));
  EXPECT_EQ(mesh.vertices[0].position, (Vec3{1, 2, 3}));
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 5, 6, 7}));
  ASSERT_EQ(mesh.parts.size(), 1u);
  // The ids passed in are {4, 5}, and the part left its material at the default, which picks the
  // first.
  EXPECT_EQ(mesh.parts[0].material, 4u);
}

}  // namespace
}  // namespace hv::engine

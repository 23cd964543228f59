/*
 * Builds a model in memory and an engine that knows it, so animation tests need no asset files.
 * skinned_model() supplies the nodes, skin, mesh and clips, and AnimWorld registers the result
 * under a name that spawn commands can use as a mesh. Its helpers go through the engine's own
 * loader and command functions and hand failures back as text. A graph has to be added before a
 * spawn that names it.
 */
#pragma once
// A small skinned model made in code and a world that shows it: three
// joints (root, spine, hand_r) in a chain, a quad skinned to the spine and
// the hand, and clips of 2, 1, 3, 0.5 and 0 seconds.

#include <memory>
#include <string>
#include <string_view>

#include "asset/load/imported_model.h"
#include "engine/anim/anim_def.h"
#include "engine/anim/anim_state.h"
#include "engine/commands/spawn_set.h"
#include "engine/core/engine.h"
#include "engine/core/imported_models.h"
#include "json/text/reader.h"

namespace hv::engine::testing {

// One channel with two keys, at 0 and at the end. A duration of 0 puts both keys at the same time,
// which gives the clip without length that some tests need.
inline asset::AnimClip make_clip(std::string name, float duration, uint32_t node, asset::ChannelPath path,
                                 asset::Vec4 from, asset::Vec4 to) {
  asset::AnimClip clip;
  clip.name = std::move(name);
  clip.duration = duration;
  asset::AnimChannel ch;
  ch.times = {0, duration};
  ch.values = {from, to};
  ch.node = node;
  ch.path = path;
  clip.channels.push_back(ch);
  return clip;
}

inline std::shared_ptr<asset::ImportedModel> skinned_model() {
  auto m = std::make_shared<asset::ImportedModel>();
  // Parents are given by index and offsets are relative to them, so at rest the spine is at (0, 1,
  // 0) and the hand at (1, 1, 0). The prop has no parent and is not a joint.
  m->nodes = {{std::nullopt, "root", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
              {0u, "spine", {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}},
              {1u, "hand_r", {1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
              {std::nullopt, "prop", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
  asset::ImportedSkin skin;
  skin.joints = {0, 1, 2};
  // Each matrix undoes its joint's rest position, for example (-1, -1, 0) for the hand, so the
  // rest pose leaves the mesh where it was modelled.
  skin.inverse_bind_matrices = {asset::kIdentity4, asset::trs_matrix({0, -1, 0}, {0, 0, 0, 1}, {1, 1, 1}),
                                asset::trs_matrix({-1, -1, 0}, {0, 0, 0, 1}, {1, 1, 1})};
  m->skins.push_back(skin);
  asset::ImportedMesh mesh;
  mesh.skin = 0;
  mesh.positions = {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
  mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  mesh.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  // These numbers index skin.joints. The corners at x = 0 follow the spine and those at x = 1 the
  // hand, with full weight on a single joint.
  mesh.joints = {{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}};
  mesh.weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  m->meshes.push_back(mesh);
  using P = asset::ChannelPath;
  // The clips start from the node's rest position. Their order matters to tests that compare the
  // clip list in a message.
  m->clips.push_back(make_clip("idle", 2, 1, P::Translation, {0, 1, 0, 0}, {0, 3, 0, 0}));
  m->clips.push_back(make_clip("walk", 1, 2, P::Translation, {1, 0, 0, 0}, {3, 0, 0, 0}));
  m->clips.push_back(make_clip("run", 3, 2, P::Translation, {1, 0, 0, 0}, {1, 2, 0, 0}));
  m->clips.push_back(make_clip("short", 0.5f, 1, P::Translation, {0, 1, 0, 0}, {0, 1, 2, 0}));
  m->clips.push_back(make_clip("frozen", 0, 1, P::Translation, {0, 1, 0, 0}, {0, 1, 0, 0}));
  return m;
}

class AnimWorld {
 public:
  explicit AnimWorld(std::string model = "knight_model") : model_name(std::move(model)) {
    engine.seconds_per_tick = 1.0f / 60.0f;
    model_ptr = skinned_model();
    auto id = register_imported_model(engine, model_name, model_ptr, {0});
    mesh_id = id ? *id : 0;
  }

  // Adds (or replaces) a graph; a file that fails to load fails the test.
  bool graph(std::string name, std::string_view text) {
    Result<AnimDef> def = load_anim_defs(name, text);
    if (!def) {
      last_error = def.error().message;
      return false;
    }
    // Replacing the table entry does not destroy a graph that a running instance still holds
    // through its own shared pointer.
    engine.anim.graphs[std::move(name)] = std::make_shared<const AnimDef>(std::move(*def));
    return true;
  }

  // The new entity's id, or 0 with the error in last_error.
  EntityId spawn(std::string_view json) {
    Result<std::pair<EntityId, EntityDesc>> r = run_spawn_command(engine, *json::parse(json));
    if (!r) {
      last_error = r.error().message;
      return 0;
    }
    return r->first;
  }

  // Gives an empty string on success and the error text otherwise. Unlike spawn, it leaves
  // last_error alone.
  std::string set(std::string_view json) {
    Result<std::pair<EntityId, EntityDesc>> r = run_set_command(engine, *json::parse(json));
    return r ? std::string() : r.error().message;
  }

  Engine engine;
  std::string model_name;
  std::shared_ptr<asset::ImportedModel> model_ptr;
  uint32_t mesh_id = 0;
  // A later success does not clear this, so it means something only right after a call that
  // failed.
  std::string last_error;
};

}  // namespace hv::engine::testing

#pragma once
// Playback of imported glTF models on entities: the table of animated
// models that the model loader fills, one playback entry per posed entity
// (a clip started by play_animation, or the clip layers an animation graph
// sets), and the per-tick posing that samples, blends and bakes each
// entry's model on the worker pool into a mesh of the entity's own. The
// meshes are handed back to the caller, which gives them mesh ids on the
// simulation thread; freed ids are reused before new ones.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asset/anim/pose.h"
#include "asset/bake/bake.h"
#include "asset/load/imported_model.h"
#include "engine/assets/asset_names.h"
#include "engine/mesh/mesh.h"
#include "engine/world/entity_record.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;

// One imported model with animations, as the model loader registers it.
struct AnimatedModel {
  std::vector<uint32_t> material_ids;  // one per imported mesh, in the import's order
  std::shared_ptr<const asset::ImportedModel> model;
  uint32_t mesh_id = 0;  // the model's own (rest pose) mesh
};

// One weighted clip of a pose: the clip's index in the model, the time in
// seconds, its weight and whether it wraps.
struct PoseClip {
  std::size_t clip = 0;
  float time = 0;
  float weight = 0;
  bool loop = true;
  bool operator==(const PoseClip&) const = default;
};

// The posed state of one entity's model.
struct ModelAnimation {
  std::string model;               // the model's name (the entity's mesh name)
  std::vector<PoseClip> layers;    // set by an animation graph
  std::optional<asset::Pose> fade_pose;  // the pose faded out of
  float fade_length = 0;
  float fade_left = 0;
  std::optional<asset::Pose> pose;       // the last computed pose
  std::optional<uint32_t> mesh_slot;     // the mesh id drawing the posed mesh
  std::size_t clip = 0;
  float time = 0;
  float speed = 1;
  bool looping = true;
  bool playing = false;
  bool graph_driven = false;  // the layers, not clip and time, make the pose
  bool dirty = true;          // pose and mesh are rebuilt this tick
};

// The drawable mesh of a model with its posed positions and normals still
// to fill in: tints, texture coordinates, indices and parts as
// build_model_mesh makes them, and where each imported mesh's vertices start.
struct PosedLayout {
  std::shared_ptr<const asset::ImportedModel> model;
  std::vector<uint32_t> material_ids;
  Mesh mesh;
  std::vector<std::optional<std::size_t>> first_vertex;  // none: the mesh adds nothing
};

struct ModelPlayback {
  // The table of animated models, by model name.
  std::unordered_map<std::string, AnimatedModel, TextHash, std::equal_to<>> models;
  // Posed entities, by id.
  std::map<EntityId, ModelAnimation> entries;
  // Mesh ids given back by removed entries, taken from the back.
  std::vector<uint32_t> free_slots;
  // The layouts of the models posed last tick.
  std::vector<std::shared_ptr<const PosedLayout>> layouts;

  const AnimatedModel* find_model(std::string_view name) const {
    auto it = models.find(name);
    return it == models.end() ? nullptr : &it->second;
  }
};

struct PlayOptions {
  float speed = 1;
  float fade = 0;   // seconds of cross-fade from the current pose
  float start = 0;  // seconds into the clip
  bool looping = true;
};

// The name of the entity's mesh, empty when its id has no name.
std::string_view mesh_name_of(const AssetNames& names, const EntityRecord& record);

// Starts clip `clip` of the entity's model on the entity; refused for an
// entity whose posing an animation graph drives.
Status play_animation(ModelPlayback& playback, const EntityTable& entities, const AssetNames& names, EntityId id,
                      std::string_view clip, PlayOptions options);

// Stores a graph's weighted clips as the entity's layers for `model`: the
// list replaces the old one (dirty unless equal) when the entry is for the
// same model, else a new graph-driven entry takes the old one's mesh slot.
void set_entity_pose(ModelPlayback& playback, EntityId id, const std::string& model, const std::vector<PoseClip>& layers);

// Drops the entries whose entity is gone, shows another model, or whose
// model left the table; their mesh ids go to the free list.
void prune_model_entries(ModelPlayback& playback, const EntityTable& entities, const AssetNames& names);

// A posed mesh for the entity, to be uploaded into `slot` (or a new id).
struct PosedMesh {
  EntityId entity = 0;
  std::optional<uint32_t> slot;
  Mesh mesh;
};

// Advances, samples, blends and bakes every entry on the worker pool; an
// entry whose model is not in the table is left as it is.
std::vector<PosedMesh> pose_models(ModelPlayback& playback, float dt);

// The drawable mesh of a model from its baked meshes: per imported mesh its
// baked positions and normals with the imported colours (white without),
// texture coordinates and indices, in the mesh's material.
Mesh build_model_mesh(const asset::ImportedModel& model, const std::vector<asset::BakedMesh>& baked,
                      const std::vector<uint32_t>& material_ids);

}  // namespace hv::engine

/*
 * Turns the playback entries of a ModelPlayback into one mesh for each entity whose pose changed.
 * play_animation and set_entity_pose only edit entries and mark them dirty; pose_models does the
 * work of a tick: it advances the entries, groups equal poses, bakes one mesh per group and
 * returns a mesh for each rebuilt entity. Its parallel loops write only to elements of their own
 * index, while the entry map, the layout cache and the free list change on the calling thread.
 * prune_model_entries returns the mesh ids of stale entries to the free list; taking ids from it
 * is left to the caller.
 */
#include "engine/anim/model_playback.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "engine/world/entity_table.h"
#include "platform/text/quote.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

Vec3 to_vec3(const asset::Vec3& v) { return {v[0], v[1], v[2]}; }

// The pose of an entry at its current clip time or layers.
asset::Pose sample_entry(const asset::ImportedModel& model, const ModelAnimation& entry) {
  if (!entry.graph_driven) return asset::sample_clip(model, entry.clip, entry.time, entry.looping);
  // Stays empty until a layer with weight above 0 turns up, so a graph entry with no such layer
  // falls back to the model's rest pose.
  std::optional<asset::Pose> pose;
  float total = 0;
  for (const PoseClip& layer : entry.layers) {
    // The negated test also skips a NaN weight, so total is above 0 wherever it divides.
    if (!(layer.weight > 0)) continue;
    asset::Pose sampled = asset::sample_clip(model, layer.clip, layer.time, layer.loop);
    if (!pose) {
      pose = std::move(sampled);
      total = layer.weight;
      continue;
    }
    total += layer.weight;
    // A running weighted mean: each layer is blended in by its share of the weight so far. Weights
    // 1, 1 and 2 give factors 1/2 and then 2/4, which leaves shares of 1/4, 1/4 and 1/2, so the
    // weights need not add up to 1.
    pose = asset::lerp_poses(*pose, sampled, layer.weight / total);
  }
  return pose ? std::move(*pose) : asset::rest_pose(model);
}

// One entry's tick: advances its clip and fade; when the entry is dirty,
// computes and stores its new pose and answers true (its mesh is rebuilt).
bool advance_entry(ModelAnimation& entry, const asset::ImportedModel& model, float dt) {
  // A clip index past the model's list leaves time and dirty alone. Graph-driven entries carry
  // their times in the layers instead.
  if (entry.playing && !entry.graph_driven && entry.clip < model.clips.size()) {
    entry.time += dt * entry.speed;
    const float length = model.clips[entry.clip].duration;
    // A clip that does not loop stops at either end, as a negative speed runs it backwards: at
    // length 2, time 1.9 plus a step of 0.2 is clamped to 2 and playing ends. A looping time goes
    // on unwrapped to sample_clip, together with the looping flag.
    if (!entry.looping && (entry.time < 0 || entry.time >= length)) {
      entry.time = std::clamp(entry.time, 0.0f, length);
      entry.playing = false;
    }
    // Set also on the tick that stops the clip, so that its end pose still gets computed.
    entry.dirty = true;
  }
  if (entry.fade_pose) entry.fade_left -= dt;
  if (!entry.dirty) return false;
  entry.dirty = false;
  asset::Pose pose = sample_entry(model, entry);
  if (entry.fade_pose) {
    if (entry.fade_left > 0) {
      // The new pose gains weight as the fade runs out: with a length of 0.5 and 0.4 left, it gets
      // 1 - 0.8 = 0.2.
      pose = asset::lerp_poses(*entry.fade_pose, pose, 1 - entry.fade_left / entry.fade_length);
      entry.dirty = true;  // the fade goes on next tick
    } else {
      entry.fade_pose.reset();
    }
  }
  entry.pose = std::move(pose);
  return true;
}

// Runs build_model_mesh over placeholder positions and normals of the right size, which posed_mesh
// later overwrites. first_vertex repeats that function's vertex count, so both must skip the same
// meshes: sizes 4, 5 (without indices) and 3 give the starts 0, none and 4.
PosedLayout make_layout(const AnimatedModel& animated) {
  const asset::ImportedModel& model = *animated.model;
  PosedLayout layout{animated.model, animated.material_ids, {}, {}};
  std::vector<asset::BakedMesh> sized(model.meshes.size());
  std::size_t vertices = 0;
  for (std::size_t i = 0; i < model.meshes.size(); ++i) {
    const std::size_t n = model.meshes[i].positions.size();
    sized[i].positions.resize(n);
    sized[i].normals.resize(n);
    layout.first_vertex.push_back(model.meshes[i].indices.empty() ? std::nullopt : std::optional(vertices));
    if (!model.meshes[i].indices.empty()) vertices += n;
  }
  layout.mesh = build_model_mesh(model, sized, animated.material_ids);
  return layout;
}

// The mesh of one pose: on the pool's threads for a few large bakes, else
// straight into a copy of the model's layout on this thread.
Mesh posed_mesh(const AnimatedModel& animated, const PosedLayout* layout, const asset::Pose& pose,
                bool parallel_bake) {
  const asset::ImportedModel& model = *animated.model;
  if (parallel_bake || !layout) {
    const std::vector<asset::BakedMesh> baked =
        parallel_bake ? asset::bake_model(model, pose) : asset::bake_model_serial(model, pose);
    return build_model_mesh(model, baked, animated.material_ids);
  }
  // Indices, tints, texture coordinates and parts come with the copy; only positions and normals
  // are written below.
  Mesh mesh = layout->mesh;
  const asset::BakeMatrices matrices = asset::bake_matrices(model, pose);
  for (std::size_t i = 0; i < model.meshes.size(); ++i) {
    if (!layout->first_vertex[i]) continue;
    // make_layout counted this mesh's vertices from the same model, so v[j] stays inside the
    // mesh's own range.
    Vertex* v = mesh.vertices.data() + *layout->first_vertex[i];
    asset::bake_vertices(model, matrices, i, 0, model.meshes[i].positions.size(),
                         [v](std::size_t j, const asset::Vec3& position, const asset::Vec3& normal) {
                           v[j].position = to_vec3(position);
                           v[j].normal = to_vec3(normal);
                         });
  }
  return mesh;
}

// The layout of each model baked this tick, kept from last tick while the
// model and its materials stay the same.
std::vector<const PosedLayout*> layouts_for(ModelPlayback& playback, const std::vector<const AnimatedModel*>& models) {
  std::vector<std::shared_ptr<const PosedLayout>> kept;
  std::vector<const PosedLayout*> out;
  for (const AnimatedModel* animated : models) {
    std::shared_ptr<const PosedLayout> found;
    // Layouts already chosen this tick come first, then last tick's, so several poses of one model
    // share a layout. Models are compared by pointer, so another model object under the same name
    // gets a layout of its own.
    for (auto* list : {&kept, &playback.layouts}) {
      for (const auto& l : *list) {
        if (l->model == animated->model && l->material_ids == animated->material_ids) found = l;
      }
      if (found) break;
    }
    if (!found) found = std::make_shared<const PosedLayout>(make_layout(*animated));
    if (std::find(kept.begin(), kept.end(), found) == kept.end()) kept.push_back(found);
    out.push_back(found.get());
  }
  // Layouts not used in this call are dropped here. The raw pointers in out stay valid because
  // playback.layouts now owns what they point to, until the next call replaces it.
  playback.layouts = std::move(kept);
  return out;
}

// Poses equal bit for bit give equal meshes, so a crowd moving in step is
// baked once per distinct pose.
bool same_pose(const asset::Pose& a, const asset::Pose& b) {
  // Padding bytes could differ between equal poses and defeat both memcmp and pose_hash. Comparing
  // bits also tells 0 from -0, which costs no more than an extra bake.
  static_assert(sizeof(asset::NodeTransform) == 10 * sizeof(float), "a pose entry is ten floats, no padding");
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(asset::NodeTransform)) == 0;
}

// Mixes the model's address into the start value, then each byte of the pose. The hash only
// narrows the search: pose_models still compares model and pose, so a collision cannot hand an
// entity the wrong mesh.
uint64_t pose_hash(const AnimatedModel* model, const asset::Pose& pose) {
  uint64_t h = 1469598103934665603ull ^ reinterpret_cast<std::uintptr_t>(model);
  const auto* bytes = reinterpret_cast<const unsigned char*>(pose.data());
  for (std::size_t i = 0; i < pose.size() * sizeof(asset::NodeTransform); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

}  // namespace

// The view points into the name list, so it must not outlive a change to that list.
std::string_view mesh_name_of(const AssetNames& names, const EntityRecord& record) {
  const auto& list = names.meshes.names;
  return record.mesh < list.size() ? std::string_view(list[record.mesh]) : std::string_view();
}

// Each refusal comes before the first write to an entry, so a failed call leaves the playback as
// it was.
Status play_animation(ModelPlayback& playback, const EntityTable& entities, const AssetNames& names, EntityId id,
                      std::string_view clip, PlayOptions options) {
  const EntityRecord* record = entities.get(id);
  if (!record) return fail("no entity " + std::to_string(id));
  const std::string_view mesh = mesh_name_of(names, *record);
  if (mesh.empty()) return fail("the entity's mesh has no name");
  auto existing = playback.entries.find(id);
  if (existing != playback.entries.end() && existing->second.graph_driven) {
    return fail("entity " + std::to_string(id) +
                " runs an animation graph (its anim field); set graph parameters instead of calling play_animation");
  }
  const AnimatedModel* animated = playback.find_model(mesh);
  if (!animated) return fail("mesh " + quote(mesh) + " has no animations (only glTF models with animations do)");
  const auto& clips = animated->model->clips;
  // The clip count stands for "not found"; with duplicate names the first clip wins.
  std::size_t index = clips.size();
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].name == clip) {
      index = i;
      break;
    }
  }
  if (index == clips.size()) {
    std::string list;
    for (const asset::AnimClip& c : clips) list += (list.empty() ? "" : ", ") + c.name;
    return fail("model " + quote(mesh) + " has no animation " + quote(clip) + "; it has: " + list);
  }
  // A NaN or infinite speed would spoil the entry's time for good, so it becomes 1. Negative
  // speeds pass and play backwards.
  const float speed = std::isfinite(options.speed) ? options.speed : 1.0f;
  if (existing != playback.entries.end()) {
    ModelAnimation& entry = existing->second;
    if (options.fade > 0 && entry.pose) {
      // The stored pose already includes any running fade, so a fade begun in the middle of
      // another starts from the last computed pose without a jump.
      entry.fade_pose = std::move(entry.pose);
      // A moved-from optional still counts as holding a value, so it has to be emptied explicitly.
      entry.pose.reset();
      entry.fade_length = entry.fade_left = options.fade;
    } else {
      entry.fade_pose.reset();
    }
    entry.clip = index;
    entry.time = options.start;
    entry.speed = speed;
    entry.looping = options.looping;
    entry.playing = entry.dirty = true;
    return {};
  }
  // A new entry has no earlier pose to fade from, so options.fade has no effect here.
  ModelAnimation entry;
  entry.model = std::string(mesh);
  entry.clip = index;
  entry.time = options.start;
  entry.speed = speed;
  entry.looping = options.looping;
  entry.playing = true;
  entry.dirty = true;
  playback.entries.emplace(id, std::move(entry));
  return {};
}

void set_entity_pose(ModelPlayback& playback, EntityId id, const std::string& model,
                     const std::vector<PoseClip>& layers) {
  auto it = playback.entries.find(id);
  if (it != playback.entries.end() && it->second.model == model) {
    ModelAnimation& entry = it->second;
    // The layers include their clip times, so a graph that advances a clip marks the entry dirty,
    // while one that holds still costs no new bake.
    if (entry.layers != layers) {
      entry.layers = layers;
      entry.dirty = true;
    }
    entry.graph_driven = true;
    return;
  }
  ModelAnimation entry;
  entry.model = model;
  entry.layers = layers;
  entry.graph_driven = true;
  entry.dirty = true;
  if (it != playback.entries.end()) {
    // The old entry is overwritten without passing through the free list, so its mesh id must move
    // to the new one or it would be lost.
    entry.mesh_slot = it->second.mesh_slot;
    it->second = std::move(entry);
  } else {
    playback.entries.emplace(id, std::move(entry));
  }
}

void prune_model_entries(ModelPlayback& playback, const EntityTable& entities, const AssetNames& names) {
  for (auto it = playback.entries.begin(); it != playback.entries.end();) {
    const EntityRecord* record = entities.get(it->first);
    const bool keep = record && mesh_name_of(names, *record) == it->second.model &&
                      playback.find_model(it->second.model) != nullptr;
    if (keep) {
      ++it;
      continue;
    }
    // The id has to be saved before the erase destroys the entry that holds it.
    if (it->second.mesh_slot) playback.free_slots.push_back(*it->second.mesh_slot);
    it = playback.entries.erase(it);
  }
}

std::vector<PosedMesh> pose_models(ModelPlayback& playback, float dt) {
  struct Work {
    EntityId id;
    // Points into the entry map, which gains and loses no entries during pose_models.
    ModelAnimation* entry;
    const AnimatedModel* model;
    bool posed = false;
  };
  std::vector<Work> work;
  work.reserve(playback.entries.size());
  for (auto& [id, entry] : playback.entries) {
    // A model that left the table leaves its entry as it is.
    if (const AnimatedModel* model = playback.find_model(entry.model)) work.push_back({id, &entry, model});
  }
  WorkerPool& pool = global_pool();
  // Each Work has an entry of its own, so the workers can advance entries without a lock.
  pool.parallel_for(work.size(), 16, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) work[i].posed = advance_entry(*work[i].entry, *work[i].model->model, dt);
  });

  // The entries to rebuild, each with the first entry of equal model and pose.
  std::vector<std::size_t> rebuilt, bakes;
  // source[i] is the index whose mesh entry i uses. If entries 0, 1 and 2 are rebuilt and 2 has
  // the pose of 0, source holds 0, 1, 0, rebuilt holds 0, 1, 2 and bakes holds 0, 1.
  std::vector<std::size_t> source(work.size());
  std::unordered_map<uint64_t, std::vector<std::size_t>> seen;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (!work[i].posed) continue;
    rebuilt.push_back(i);
    source[i] = i;
    std::vector<std::size_t>& same_hash = seen[pose_hash(work[i].model, *work[i].entry->pose)];
    for (std::size_t j : same_hash) {
      if (work[j].model == work[i].model && same_pose(*work[j].entry->pose, *work[i].entry->pose)) {
        source[i] = j;
        break;
      }
    }
    if (source[i] == i) {
      same_hash.push_back(i);
      bakes.push_back(i);
    }
  }

  std::vector<Mesh> meshes(work.size());
  // With many bakes each runs on one worker; a few large models spread
  // their own vertices over the pool instead.
  const bool parallel_bake = bakes.size() < static_cast<std::size_t>(pool.threads());
  std::vector<const AnimatedModel*> baked_models;
  for (std::size_t i : bakes) baked_models.push_back(work[i].model);
  // Runs before the parallel loop because it changes the shared cache. layouts[k] belongs to
  // bakes[k], not to work[k].
  const std::vector<const PosedLayout*> layouts = layouts_for(playback, baked_models);
  pool.parallel_for(bakes.size(), 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const Work& w = work[bakes[k]];
      meshes[bakes[k]] = posed_mesh(*w.model, layouts[k], *w.entry->pose, parallel_bake);
    }
  });
  std::vector<PosedMesh> out(rebuilt.size());
  pool.parallel_for(rebuilt.size(), 16, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const std::size_t i = rebuilt[k];
      // A source's own mesh stays empty for now, since other workers may still be copying from it.
      out[k] = PosedMesh{work[i].id, work[i].entry->mesh_slot, source[i] == i ? Mesh() : meshes[source[i]]};
    }
  });
  // With the copies done, each source can give its mesh away without another copy. Moving earlier
  // could leave members of its group with an emptied mesh.
  for (std::size_t k = 0; k < rebuilt.size(); ++k) {
    if (source[rebuilt[k]] == rebuilt[k]) out[k].mesh = std::move(meshes[rebuilt[k]]);
  }
  return out;
}

Mesh build_model_mesh(const asset::ImportedModel& model, const std::vector<asset::BakedMesh>& baked,
                      const std::vector<uint32_t>& material_ids) {
  Mesh out;
  const std::size_t count = std::min(model.meshes.size(), baked.size());
  std::size_t vertices = 0, indices = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (model.meshes[i].indices.empty()) continue;
    vertices += std::min(baked[i].positions.size(), baked[i].normals.size());
    indices += model.meshes[i].indices.size();
  }
  out.vertices.reserve(vertices);
  // Sized for the case that no triangle is dropped and written through x; the resize after the
  // loop cuts off the unused tail.
  out.indices.resize(indices);
  uint32_t* x = out.indices.data();
  for (std::size_t i = 0; i < count; ++i) {
    const asset::ImportedMesh& part = model.meshes[i];
    if (part.indices.empty()) continue;
    const std::size_t n = std::min(baked[i].positions.size(), baked[i].normals.size());
    const auto v0 = static_cast<uint32_t>(out.vertices.size());
    const auto i0 = static_cast<uint32_t>(x - out.indices.data());
    const std::size_t colors = part.colors.size(), uvs = part.uvs.size();
    for (std::size_t j = 0; j < n; ++j) {
      out.vertices.push_back({to_vec3(baked[i].positions[j]), to_vec3(baked[i].normals[j]),
                              j < colors ? to_vec3(part.colors[j]) : Vec3{1, 1, 1},
                              j < uvs ? Vec2{part.uvs[j][0], part.uvs[j][1]} : Vec2{}});
    }
    // A triangle that reaches past the posed vertices is left out rather
    // than handed to the renderer.
    for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
      const uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
      if (a >= n || b >= n || c >= n) continue;
      // Indices count from the start of their own mesh and are shifted to the shared list: with 4
      // vertices already in place, triangle 0, 1, 2 becomes 4, 5, 6.
      x[0] = a + v0;
      x[1] = b + v0;
      x[2] = c + v0;
      x += 3;
    }
    const auto added = static_cast<uint32_t>(x - out.indices.data()) - i0;
    // A mesh whose triangles were all left out adds no part, but its vertices stay, which keeps
    // the starts in PosedLayout::first_vertex right.
    if (added == 0) continue;
    const uint32_t material = i < material_ids.size() ? material_ids[i] : 0;
    // Neighbouring meshes of one material share a part: 6 indices from 0 and 3 from 6 become one
    // part of 9.
    if (!out.parts.empty() && out.parts.back().material == material &&
        out.parts.back().first + out.parts.back().count == i0) {
      out.parts.back().count += added;
    } else {
      out.parts.push_back({i0, added, material});
    }
  }
  out.indices.resize(static_cast<std::size_t>(x - out.indices.data()));
  // One part in material 0 is what an empty part list means.
  if (out.parts.size() == 1 && out.parts[0].material == 0) out.parts.clear();
  return out;
}

}  // namespace hv::engine

/*
 * Reports on the world and removes entities from it, one by one, by list or all at once. The
 * reports read the entity table, the asset names and the terrain status and build JSON from them;
 * removal checks the whole request before it touches the table. The terrain's set of owned
 * entities is the shared rule here: it filters lists, and it blocks removal here as well as edits
 * by the set command. Terrain status is built in a fixed order and then passed through key_sorted
 * for replies.
 */
#include "engine/commands/world_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/model_playback.h"
#include "engine/components/component_registry.h"
#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "engine/stats/first_world_frame.h"
#include "engine/terrain/terrain.h"
#include "engine/world/entity_json.h"

namespace hv::engine {
namespace {

// Rounded in 32-bit arithmetic, so the written digits are those the float
// carries.
float round_to(float v, float scale) { return std::round(v * scale) / scale; }

}  // namespace

namespace {

json::Value stream_timing_json(const StreamTiming& t) {
  json::Value o = json::Value::ordered_object();
  o.set("total_ms", f32_to_json(t.total_ms));
  o.set("entities_ms", f32_to_json(t.entities_ms));
  o.set("tiles_ms", f32_to_json(t.tiles_ms));
  o.set("scatter_ms", f32_to_json(t.scatter_ms));
  o.set("physics_ms", f32_to_json(t.physics_ms));
  o.set("at_s", f32_to_json(t.at_s));
  return o;
}

}  // namespace

// Takes an object and copies it into a json::Value::object(), going down into members that are
// objects themselves, such as the two stream timings. Arrays are copied as they stand, so objects
// inside an array keep their own key order.
json::Value key_sorted(const json::Value& ordered) {
  json::Value out = json::Value::object();
  for (const json::Member& m : ordered.members())
    out.set(m.name(), m.value.is_object() ? key_sorted(m.value) : m.value);
  return out;
}

json::Value terrain_status_json(const Terrain& terrain) {
  const TerrainStatus& st = terrain.status;
  json::Value s = json::Value::ordered_object();
  s.set("ready", st.ready);
  s.set("building", st.building);
  s.set("build_ms", f32_to_json(st.build_ms));
  s.set("tiles", st.tiles);
  s.set("scattered", st.scattered);
  s.set("rivers", st.rivers);
  s.set("lakes", st.lakes);
  s.set("instanced", st.instanced);
  s.set("instanced_cells", st.instanced_cells);
  s.set("streamed_in", st.streamed_in);
  s.set("streamed_out", st.streamed_out);
  s.set("stream_pending", st.stream_pending);
  s.set("detail_tiles", st.detail_tiles);
  s.set("detail_loading", st.detail_loading);
  s.set("detail_skipped", st.detail_skipped);
  s.set("detail_mb", f32_to_json(st.detail_mb));
  s.set("detail_budget_mb", f32_to_json(st.detail_budget_mb));
  // Nested objects, and the reason key_sorted has to recurse: sorting the top level alone would
  // leave these in insertion order.
  s.set("stream", stream_timing_json(st.stream));
  s.set("worst_stream", stream_timing_json(st.worst_stream));
  return s;
}

namespace {

// Works on any map keyed by string. Names containing '#' are left out, and the rest are sorted so
// that the reply does not depend on the map's own order.
std::vector<std::string> sorted_asset_names(const auto& map) {
  std::vector<std::string> names;
  for (const auto& [name, id] : map) {
    if (name.find('#') == std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Ownership is a lookup in the terrain's set of ids, not a property of the record, so it holds
// only as long as the terrain keeps that set up to date.
bool made_by_terrain(const Engine& engine, EntityId id) { return engine.terrain.owned_entities.contains(id); }

Status refuse_terrain_made(const Engine& engine, EntityId id) {
  if (!made_by_terrain(engine, id)) return {};
  return fail("entity " + std::to_string(id) +
              " is part of the terrain, which makes and drops it itself; change the land with sculpt or paint, "
              "or the scene's terrain block");
}

json::Value run_info_command(const Engine& engine, const FrameInfo& frame) {
  json::Value out = json::Value::object();
  out.set("title", frame.title);
  out.set("gpu", frame.gpu);
  out.set("vr", frame.vr);
  out.set("window", json::Value::array({frame.window_width, frame.window_height}));
  out.set("fps", f32_to_json(std::round(frame.fps)));
  // Rounded to hundredths: 16.6667 times 100 rounds to 1667, which gives 16.67. The scale sets the
  // precision, so 1000 below keeps three decimals and 10 keeps one.
  out.set("frame_ms", f32_to_json(round_to(frame.frame_ms, 100.0f)));
  // Empty when no time has been recorded; the key is then still sent, with an empty value.
  const std::optional<float> first_world_frame = first_world_frame_seconds();
  out.set("first_world_frame_s", first_world_frame ? f32_to_json(round_to(*first_world_frame, 1000.0f)) : json::Value());
  out.set("draw_calls", frame.draw_calls);
  out.set("triangles", frame.triangles);
  json::Value lod = json::Value::object();
  lod.set("building", frame.lod_building);
  lod.set("meshes", frame.lod_meshes);
  out.set("cluster_lod", std::move(lod));
  json::Value gi = json::Value::object();
  gi.set("passes", frame.gi_passes);
  gi.set("probes", frame.gi_probes);
  gi.set("threads", frame.gi_threads);
  gi.set("update_ms", f32_to_json(round_to(frame.gi_update_ms, 10.0f)));
  gi.set("voxels", frame.gi_voxels);
  out.set("gi", std::move(gi));
  out.set("terra", key_sorted(terrain_status_json(engine.terrain)));
  out.set("hardware", frame.hardware);
  out.set("entities", engine.entities.size());
  json::Value meshes = json::Value::array();
  for (const std::string& name : engine.asset_names.meshes.names) {
    // The name table can hold empty entries, which are not names to report.
    if (!name.empty()) meshes.push_back(json::Value(name));
  }
  out.set("meshes", std::move(meshes));
  out.set("time", f32_to_json(engine.time));
  return out;
}

// Collects the filters first, then walks the table once. An entity must pass all filters given. A
// filter whose value has the wrong type is treated as absent, as are all of them when the
// arguments are not an object.
json::Value run_list_command(const Engine& engine, const json::Value& args) {
  auto member = [&](std::string_view key) -> const json::Value* {
    return args.is_object() ? args.find(key) : nullptr;
  };
  std::optional<std::string_view> name;
  if (const json::Value* v = member("name"); v && v->is_string()) name = v->as_string();
  std::optional<uint32_t> mesh;
  if (const json::Value* v = member("mesh"); v && v->is_string()) mesh = engine.asset_names.find_mesh(v->as_string());
  std::optional<uint64_t> tag;
  if (const json::Value* v = member("tag"); v && v->kind() == json::Kind::PosInt) tag = v->number().u;
  std::optional<bool> terra;
  if (const json::Value* v = member("terra"); v && v->is_bool()) terra = v->as_bool();
  uint64_t limit = 200;
  if (const json::Value* v = member("limit"); v && v->kind() == json::Kind::PosInt) limit = v->number().u;

  const EntityTable& table = engine.entities;
  auto records = table.records();
  auto ids = table.ids();
  auto names = table.names();
  // The three lists run in parallel, so index i means the same entity in each. Taking the shortest
  // length keeps every index in range.
  const std::size_t count = std::min({records.size(), ids.size(), names.size()});
  json::Value entities = json::Value::array();
  uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (name && names[i] != *name) continue;
    if (mesh && records[i].mesh != *mesh) continue;
    if (tag && records[i].tag != *tag) continue;
    // Three cases: true keeps only what the terrain made, false keeps only the rest, and no filter
    // keeps both.
    if (terra && made_by_terrain(engine, ids[i]) != *terra) continue;
    // Counts each match, even past the limit, so a caller can see that the list was cut: 250
    // matches under the default limit return 200 entities and a total of 250. The JSON and
    // component blocks are built only for those returned.
    ++total;
    if (entities.size() < limit) {
      json::Value entity = entity_state_to_json(ids[i], names[i], records[i], engine.asset_names);
      add_component_blocks(engine, ids[i], entity);
      entities.push_back(std::move(entity));
    }
  }
  json::Value out = json::Value::object();
  out.set("entities", std::move(entities));
  out.set("generation", table.generation());
  out.set("total", total);
  return out;
}

Result<json::Value> run_remove_command(Engine& engine, const json::Value& args) {
  std::vector<EntityId> ids;
  const json::Value* list = args.is_object() ? args.find("ids") : nullptr;
  if (list && list->is_array()) {
    for (const json::Value& v : list->items()) {
      // Elements that are not PosInt are passed over. An empty array does not fall back to the
      // single-entity lookup; it removes nothing and replies with 0.
      if (v.kind() == json::Kind::PosInt) ids.push_back(v.number().u);
    }
  } else {
    Result<EntityId> one = resolve_entity_arg(engine, args);
    if (!one) return std::unexpected(one.error());
    ids.push_back(*one);
  }
  // Nothing goes when any of them is the land's.
  for (EntityId id : ids)
    if (Status own = refuse_terrain_made(engine, id); !own) return std::unexpected(own.error());
  uint64_t removed = 0;
  for (EntityId id : ids) {
    // Only successful removals count, so an id that is repeated or no longer in the table adds
    // nothing: [4, 4, 9] with both entities present gives 2.
    if (engine.entities.swap_remove(id)) ++removed;
  }
  json::Value out = json::Value::object();
  out.set("removed", removed);
  return out;
}

json::Value run_clear_command(Engine& engine) {
  // Taken before the table is emptied, since the size afterwards would be 0.
  const std::size_t count = engine.entities.size();
  engine.entities.clear();
  // Every component store empties with the table.
  clear_components(engine);
  json::Value out = json::Value::object();
  out.set("removed", count);
  return out;
}

json::Value materials_report(const Engine& engine) {
  json::Value out = json::Value::object();
  json::Value materials = json::Value::array();
  for (const std::string& name : engine.asset_names.materials.names) {
    if (!name.empty()) materials.push_back(json::Value(name));
  }
  out.set("materials", std::move(materials));
  json::Value textures = json::Value::array();
  for (const std::string& name : sorted_asset_names(engine.assets.textures)) textures.push_back(json::Value(name));
  out.set("textures", std::move(textures));
  std::vector<std::string> model_names;
  for (const auto& [name, model] : engine.playback.models) model_names.push_back(name);
  // Models are listed by name, so the names are sorted before the entries are built. The clips of
  // a model keep the order the model holds them in.
  std::sort(model_names.begin(), model_names.end());
  json::Value models = json::Value::array();
  for (const std::string& name : model_names) {
    json::Value clips = json::Value::array();
    // The find result is used without a test because each name was collected from this same map
    // just above, and nothing changes the map in between.
    for (const auto& clip : engine.playback.models.find(name)->second.model->clips) clips.push_back(json::Value(clip.name));
    json::Value model = json::Value::object();
    model.set("animations", std::move(clips));
    model.set("name", name);
    models.push_back(std::move(model));
  }
  out.set("animated_models", std::move(models));
  return out;
}

}  // namespace hv::engine

#include "play/scene/apply_scene.h"

#include <limits>
#include <optional>
#include <utility>

#include "engine/camera/camera_desc.h"
#include "engine/core/engine.h"
#include "engine/sky/sky_apply.h"
#include "engine/terrain/terrain_apply.h"
#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "platform/fs/project_file.h"
#include "play/scene/scene_file.h"

namespace hv::play {
namespace {

// An entity line whose prefab could not be merged: kept as written.
struct KeptLine {
  std::size_t place;  // its position in the file's list
  json::Value line;
  std::string message;  // "<label>: <error>"
};

bool names_a_prefab(const SceneFile& scene) {
  for (const engine::EntityDesc& e : scene.entities) {
    if (e.prefab) return true;
  }
  return false;
}

std::optional<std::string> line_name(const json::Value& line) {
  if (const json::Value* name = line.is_object() ? line.find("name") : nullptr; name && name->is_string()) {
    return std::string(name->as_string());
  }
  return std::nullopt;
}

// The entity list as the text holds it, one value per line.
std::vector<json::Value> file_entity_lines(std::string_view text) {
  std::vector<json::Value> out;
  Result<json::Value> value = json::parse(text);
  if (const json::Value* entities = value && value->is_object() ? value->find("entities") : nullptr;
      entities && entities->is_array()) {
    for (const json::Value& line : entities->items()) out.push_back(line);
  }
  return out;
}

// Rebuilds the entity list with each prefab line merged over its prefab and
// reads the scene again from that value. `places` gets the file position of
// each line that stays.
Result<SceneFile> expand_prefabs(SceneHost& host, std::string_view text, std::vector<KeptLine>& kept,
                                 std::vector<std::size_t>& places) {
  Result<json::Value> value = json::parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  if (json::Value* entities = value->is_object() ? value->find("entities") : nullptr;
      entities && entities->is_array()) {
    json::Value rebuilt = json::Value::array();
    const auto lines = entities->items();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Result<json::Value> merged = host.prefab_by_name(lines[i]);
      if (merged) {
        rebuilt.push_back(std::move(*merged));
        places.push_back(i);
      } else {
        kept.push_back({i, lines[i], scene_entity_label(i, line_name(lines[i])) + ": " + merged.error().message});
      }
    }
    *entities = std::move(rebuilt);
  }
  return SceneFile::from_value(*value);
}

bool is_static_or_none(engine::BodyKind body) {
  return body == engine::BodyKind::None || body == engine::BodyKind::Static;
}

}  // namespace

std::string scene_entity_label(std::size_t index, const std::optional<std::string>& name) {
  std::string label = "entity " + std::to_string(index);
  if (name) label += " (" + *name + ")";
  return label;
}

std::string normalize_slashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  const std::size_t first = out.find_first_not_of('/');
  if (first == std::string::npos) return {};
  const std::size_t last = out.find_last_not_of('/');
  return out.substr(first, last - first + 1);
}

Status apply_scene(SceneState& scene, SceneHost& host, engine::Engine& engine, std::string_view path,
                   std::string_view text, const SceneApplyOptions& options) {
  const std::string where(path);
  auto report = [&](const std::string& what, const std::string& message) {
    host.report_error(where + ": " + what + ": " + message);
  };

  // Read; a scene with prefab lines is read again with them merged.
  Result<SceneFile> read = SceneFile::from_text(text);
  std::vector<KeptLine> kept;
  std::vector<std::size_t> places;  // each entity's line in the file; empty when they are the same
  if (read && names_a_prefab(*read)) read = expand_prefabs(host, text, kept, places);
  if (!read) return fail(where + ": " + read.error().message);
  SceneFile file = std::move(*read);

  // From here on the scene applies to the end.
  scene.scene_path = where;
  scene.unread = false;
  host.end_sequence(engine);
  host.clear_world(engine);
  scene.kept_entity_lines.clear();

  // Lines whose prefab failed are reported here and kept with the entities.
  for (const KeptLine& k : kept) host.report_error(where + ": " + k.message + "; the line is kept and saved back unchanged");

  // Cells. The folder is walked as the cell reader will open it: one that
  // leads out of the project through a link is refused like one written
  // outside it; one that does not exist yet just has no cells.
  const std::filesystem::path project(engine.project_root);
  if (file.cells) {
    Result<ProjectFile> dir = open_project_folder(project, file.cells->dir, false);
    if (!dir && !is_not_found(dir.error())) {
      report("cells", dir.error().message);
      file.cells.reset();
    }
  }
  // A fresh record: dropping the old one ends its reader thread.
  scene.cell_state = CellStreaming{};
  scene.cell_state.settings = file.cells;
  scene.extra_watch_dir.reset();
  if (file.cells) {
    if (std::string dir = normalize_slashes(file.cells->dir); dir != "cells") scene.extra_watch_dir = std::move(dir);
  }
  host.refresh_watch_snapshot(scene);

  // Terrain.
  engine::reset_terrain_runtime(engine.terrain, file.streaming, project);
  if (Status ok = engine::apply_terrain_block(engine.terrain, file.terrain, options.keep_brush_work); !ok) {
    report("terrain", ok.error().message);
  }

  // Lighting: the defaults, then the block.
  if (Status ok = engine.lighting.apply_scene_block(file.lighting); !ok) report("lighting", ok.error().message);

  // A fresh, inactive sky; the block makes it drive the lighting.
  if (Status ok = engine::apply_scene_sky(engine.sky, engine.lighting.environment, file.lighting, file.sky); !ok) {
    report("sky", ok.error().message);
  }

  // Camera: a player who moved the camera keeps it on a plain reload.
  if (file.camera && (options.force_camera || scene.last_scene_camera != file.camera)) {
    engine::apply_camera_desc(*file.camera, engine.camera);
  }
  scene.last_scene_camera = file.camera;

  // Entities, in list order. A line that does not load is no deletion of
  // the person's: it is kept as the file holds it, with the lines whose
  // prefab failed (among them in the file's order), so that a save writes
  // it back, after the world's entities (a model file moved away for a
  // while must not cost the entity).
  const bool grounding = engine.terrain.desc.has_value();
  engine.entities.reserve(file.entities.size());
  std::optional<std::vector<json::Value>> lines;  // the file's lines, read once one fails
  std::size_t next_kept = 0;
  auto keep_prefab_lines_before = [&](std::size_t place) {
    for (; next_kept < kept.size() && kept[next_kept].place < place; ++next_kept) {
      scene.kept_entity_lines.push_back(std::move(kept[next_kept].line));
    }
  };
  for (std::size_t i = 0; i < file.entities.size(); ++i) {
    const engine::EntityDesc& desc = file.entities[i];
    const std::size_t place = places.empty() ? i : places[i];
    keep_prefab_lines_before(place);
    if (place < options.ids.size()) engine.entities.give_next_id(options.ids[place]);
    const std::size_t count_before = engine.entities.size();
    Result<engine::EntityId> id = host.spawn_scene_entity(engine, desc);
    if (!id) {
      // A line that failed before it took its id leaves it to no other.
      engine.entities.give_next_id(0);
      // A spawn that got partway left its entity in the world, which saves
      // it; only a line that made nothing is kept.
      if (engine.entities.size() == count_before) {
        if (!lines) lines = file_entity_lines(text);
        if (place < lines->size()) scene.kept_entity_lines.push_back((*lines)[place]);
      }
      report(scene_entity_label(place, desc.name), id.error().message);
      continue;
    }
    scene.cell_state.scene_entities.insert(*id);
    if (desc.ground.value_or(false) && grounding) engine.terrain.ground_when_built(*id);
    if (!desc.script && engine.terrain.streaming_radius) {
      if (const engine::EntityRecord* record = engine.entities.get(*id); record && is_static_or_none(record->body)) {
        // In the world now: released until the streaming update parks it.
        engine.terrain.stream_entity(*id, *record, std::string(engine.entities.name(*id)));
      }
    }
  }
  keep_prefab_lines_before(std::numeric_limits<std::size_t>::max());
  return {};
}

}  // namespace hv::play

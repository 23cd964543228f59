#include "play/scene/scene_writer.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/math/rotation.h"
#include "engine/sky/lighting_json.h"
#include "engine/terrain/terrain.h"
#include "json/read/read.h"
#include "json/text/json_quote.h"
#include "json/text/writer.h"
#include "platform/os/memory_hint.h"
#include "play/scene/entity_writer.h"

namespace hv::play {
namespace {

// A written entity takes 200 to 300 bytes in most scenes; the rest of the
// document a few kilobytes, more with a large terrain block.
constexpr std::size_t kBaseBytes = std::size_t{64} << 10;
constexpr std::size_t kBytesPerEntity = 512;

// A block's members that hold no usable number are left out.
void drop_unwritable(json::Value& block) {
  std::vector<std::string> gone;
  for (json::Member& m : block.members()) {
    if (m.value.is_null() || (m.value.kind() == json::Kind::Float && !std::isfinite(m.value.as_double()))) {
      gone.emplace_back(m.name());
    } else if (m.value.is_object()) {
      drop_unwritable(m.value);
    }
  }
  for (const std::string& key : gone) block.erase(key);
}

json::Value rounded(float v) { return json::Value(engine::round3(v)); }

json::Value lighting_block(const engine::Engine& engine) {
  engine::LightingDesc d = engine::lighting_to_json(engine.lighting.environment);
  if (engine.sky.enabled) {
    // What the sky computes is written only where it was set by hand.
    const engine::LightingDesc& hand = engine.lighting.given;
    d.sun_direction = hand.sun_direction;
    d.sun_color = hand.sun_color;
    d.sun_intensity = hand.sun_intensity;
    d.sky_top = hand.sky_top;
    d.sky_horizon = hand.sky_horizon;
    d.ground = hand.ground;
    d.ambient = hand.ambient;
    d.fog = hand.fog;
    d.exposure = hand.exposure;
  }
  json::Value block = json::to_value(d);
  drop_unwritable(block);
  return block;
}

// The camera's numbers to three decimals, rounded in double: the file shows
// 10.494, not the float nearest to it (10.494000434875488). A float
// rounded in its own precision keeps that noise when it is written.
json::Value three_decimals(double v) { return json::Value(std::round(v * 1000.0) / 1000.0); }
json::Value degrees(float radians) { return three_decimals(double(radians) * double(engine::kRadToDeg)); }

json::Value camera_block(const engine::Camera& c) {
  json::Value block = json::Value::object();
  block.set("position", json::Value::array({three_decimals(c.position.x), three_decimals(c.position.y),
                                            three_decimals(c.position.z)}));
  block.set("yaw", degrees(c.yaw));
  block.set("pitch", degrees(c.pitch));
  block.set("fov", degrees(c.fov));
  block.set("fly", json::Value(c.fly));
  block.set("speed", three_decimals(c.speed));
  if (c.walk) block.set("walk", json::Value(true));
  if (c.mouse_lock) block.set("mouse_lock", json::Value(true));
  drop_unwritable(block);
  return block;
}

json::Value sky_block(const engine::Sky& sky) {
  json::Value block = json::Value::object();
  block.set("time", rounded(sky.hour));
  block.set("day_minutes", json::Value(sky.day_minutes));
  block.set("latitude", json::Value(sky.latitude));
  block.set("day_of_year", json::Value(sky.day_of_year));
  block.set("paused", json::Value(sky.paused));
  block.set("weather", json::Value(sky.weather));
  drop_unwritable(block);
  return block;
}

// Whether a live entity belongs in the written list.
bool writes_entity(const CellStreaming& cells, bool keep_live_state, engine::EntityId id) {
  if (!cells.active()) return true;
  if (cells.scene_entities.contains(id)) return true;
  if (keep_live_state) return false;
  return !cells.cell_entities.contains(id);
}

}  // namespace

std::string write_scene(const SceneState& scene, const SceneHost& host, const engine::Engine& engine,
                        bool keep_live_state, std::vector<engine::EntityId>* line_ids) {
  json::Value doc = json::Value::object();
  doc.set("lighting", lighting_block(engine));
  doc.set("camera", camera_block(engine.camera));
  if (engine.sky.enabled) doc.set("sky", sky_block(engine.sky));
  if (engine.terrain.desc) doc.set("terrain", json::to_value(*engine.terrain.desc));
  if (engine.terrain.streaming_radius) {
    json::Value streaming = json::Value::object();
    streaming.set("radius", json::Value(*engine.terrain.streaming_radius));
    drop_unwritable(streaming);
    doc.set("streaming", std::move(streaming));
  }
  if (scene.cell_state.settings) doc.set("cells", json::to_value(*scene.cell_state.settings));

  // The entity list is the bulk of a big scene. Each entry is built, written
  // and dropped in turn, so the list never exists twice (as values and as
  // text) and its memory is reused from one entity to the next.
  doc.set("entities", json::Value::array());
  const std::size_t listed = engine.entities.size() + engine.terrain.parked.size() + scene.kept_entity_lines.size();
  std::string text;
  // Room for a generous guess is only address space until it is written;
  // growing the text as it is written would copy it again and again.
  text.reserve(kBaseBytes + kBytesPerEntity * listed);
  prefer_large_pages(text.data(), text.capacity());

  text += '{';
  bool first_block = true;
  for (const json::Member& block : doc.members()) {
    if (!first_block) text += ',';
    first_block = false;
    text += "\n  ";
    json::append_json_string(text, block.name());
    text += ": ";
    if (block.name() != "entities") {
      json::append_text(text, block.value, json::Style::Pretty, 1);
      continue;
    }
    bool first_entity = true;
    auto entity = [&](const json::Value& line, engine::EntityId id = 0) {
      if (line_ids) line_ids->push_back(id);
      text += first_entity ? "[\n    " : ",\n    ";
      first_entity = false;
      json::append_text(text, line, json::Style::Pretty, 2);
    };
    PrefabBaselineCache baselines;
    for (engine::EntityId id : engine.entities.ids()) {
      // The terrain makes its tiles, water and copies again from its block.
      if (engine.terrain.owned_entities.contains(id) || !writes_entity(scene.cell_state, keep_live_state, id)) continue;
      entity(scene_entity_entry_to_json(host.prefabs(), engine, host.capture_entity_desc(engine, id),
                                        keep_live_state, baselines),
             id);
    }
    for (const engine::StreamedEntity& parked : engine.terrain.parked) {
      if (parked.released) continue;
      entity(scene_entity_to_json(engine::EntityDesc::from_record(parked.name, parked.record, engine.asset_names)));
    }
    for (const json::Value& line : scene.kept_entity_lines) entity(line);
    text += first_entity ? "[]" : "\n  ]";
  }
  text += "\n}\n";
  return text;
}

}  // namespace hv::play

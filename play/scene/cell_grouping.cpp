#include "play/scene/cell_grouping.h"

#include <cmath>
#include <limits>

#include "engine/core/engine.h"

namespace hv::play {
namespace {

json::Value number(float v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

}  // namespace

int32_t cell_index(float v, float size) {
  const double cell = std::floor(double{v} / double{size});
  if (std::isnan(cell)) return 0;
  if (cell >= double{std::numeric_limits<int32_t>::max()}) return std::numeric_limits<int32_t>::max();
  if (cell <= double{std::numeric_limits<int32_t>::min()}) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(cell);
}

std::unordered_map<CellKey, std::vector<engine::EntityId>, CellKeyHash> entities_by_cell(
    const CellState& cells, const engine::Engine& engine, float cell_size) {
  std::unordered_map<CellKey, std::vector<engine::EntityId>, CellKeyHash> out;
  if (!cells.active()) return out;
  const auto ids = engine.entities.ids();
  const auto records = engine.entities.records();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (cells.scene_entities.contains(ids[i])) continue;
    const engine::Vec3 p = records[i].position;
    out[CellKey{cell_index(p.x, cell_size), cell_index(p.z, cell_size)}].push_back(ids[i]);
  }
  return out;
}

void write_weather_values(json::Value& object, std::string_view key, const engine::WeatherValues& w) {
  json::Value v = json::Value::object();
  v.set("cloud_coverage", number(w.cloud_coverage));
  v.set("cloud_density", number(w.cloud_density));
  v.set("fog", number(w.fog));
  v.set("fog_tint", json::Value::array({number(w.fog_tint[0]), number(w.fog_tint[1]), number(w.fog_tint[2])}));
  v.set("wind_direction", number(w.wind_direction));
  v.set("wind_speed", number(w.wind_speed));
  v.set("rain", number(w.rain));
  v.set("snow", number(w.snow));
  v.set("wetness", number(w.wetness));
  v.set("sun_dim", number(w.sun_dim));
  object.set(key, std::move(v));
}

}  // namespace hv::play

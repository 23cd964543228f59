#include "engine/terrain/water_note.h"

#include "engine/terrain/shape_key.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// What shapes the water: the land's own fields, its features and rivers.
// The heightmap's name, its overview and the splat and points files do
// not, and the save itself renames them.
std::string water_key(const TerrainDesc& desc) {
  TerrainDesc key = desc;
  key.heightmap.reset();
  key.overview = TerrainDesc{}.overview;
  key.splat.clear();
  key.points.clear();
  return terrain_shape_key(key);
}

json::Value numbers(std::initializer_list<float> values) {
  json::Value out = json::Value::array();
  for (float v : values) out.push_back(v);
  return out;
}

// Exactly `n` numbers, each a float.
template <size_t N>
std::optional<std::array<float, N>> read_numbers(const json::Value& v) {
  if (!v.is_array() || v.size() != N) return std::nullopt;
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) {
    if (!v[i].is_number()) return std::nullopt;
    out[i] = static_cast<float>(v[i].as_double());
  }
  return out;
}

}  // namespace

std::string water_note(const TerrainDesc& desc, const WaterFeatures& water) {
  json::Value note = json::Value::object();
  note.set("shape", water_key(desc));
  json::Value lakes = json::Value::array();
  for (const LakeWater& l : water.lakes) lakes.push_back(numbers({l.x, l.z, l.radius, l.level}));
  note.set("lakes", std::move(lakes));
  json::Value rivers = json::Value::array();
  for (const RiverWater& r : water.rivers) {
    json::Value river = json::Value::object();
    river.set("reach", r.reach);
    json::Value points = json::Value::array();
    for (const auto& p : r.points) points.push_back(numbers({p[0], p[1], p[2]}));
    river.set("points", std::move(points));
    rivers.push_back(std::move(river));
  }
  note.set("rivers", std::move(rivers));
  json::Value bounds = json::Value::array();
  for (const auto& b : water.river_bounds) bounds.push_back(numbers({b[0], b[1], b[2], b[3]}));
  note.set("river_bounds", std::move(bounds));
  return json::to_text(note);
}

std::optional<WaterFeatures> noted_water(std::string_view note, const TerrainDesc& desc) {
  if (note.empty()) return std::nullopt;
  Result<json::Value> doc = json::parse(note);
  if (!doc || !doc->is_object()) return std::nullopt;
  const json::Value* shape = doc->find("shape");
  if (!shape || !shape->is_string() || shape->as_string() != water_key(desc)) return std::nullopt;
  const json::Value* lakes = doc->find("lakes");
  const json::Value* rivers = doc->find("rivers");
  const json::Value* bounds = doc->find("river_bounds");
  if (!lakes || !lakes->is_array() || !rivers || !rivers->is_array() || !bounds || !bounds->is_array() ||
      bounds->size() != rivers->size())
    return std::nullopt;
  WaterFeatures water;
  for (const json::Value& l : lakes->items()) {
    const auto v = read_numbers<4>(l);
    if (!v) return std::nullopt;
    water.lakes.push_back({(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
  }
  for (const json::Value& r : rivers->items()) {
    const json::Value* reach = r.find("reach");
    const json::Value* points = r.find("points");
    if (!reach || !reach->is_number() || !points || !points->is_array()) return std::nullopt;
    RiverWater river;
    river.reach = static_cast<float>(reach->as_double());
    for (const json::Value& p : points->items()) {
      const auto v = read_numbers<3>(p);
      if (!v) return std::nullopt;
      river.points.push_back(*v);
    }
    water.rivers.push_back(std::move(river));
  }
  for (const json::Value& b : bounds->items()) {
    const auto v = read_numbers<4>(b);
    if (!v) return std::nullopt;
    water.river_bounds.push_back(*v);
  }
  return water;
}

}  // namespace hv::engine

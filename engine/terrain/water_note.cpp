/*
 * Writes the water dug into a saved heightmap as compact JSON and reads it back while the land
 * still matches. The note pairs the water with a key of the terrain description; reading rebuilds
 * that key from the current description and returns the stored water only when both are equal, so
 * a changed lake or river makes the note count as none.
 */
#include "engine/terrain/water_note.h"

#include "engine/terrain/shape_key.h"
#include "json/read/read.h"

namespace hv::engine {

// The note's records, every key required.
static json::Form<LakeWater> json_form(json::Tag<LakeWater>) {
  static const auto form = json::record<LakeWater>("LakeWater", {
      {"x", &LakeWater::x, json::required},
      {"z", &LakeWater::z, json::required},
      {"radius", &LakeWater::radius, json::required},
      {"level", &LakeWater::level, json::required},
  });
  return form;
}

static json::Form<RiverWater> json_form(json::Tag<RiverWater>) {
  static const auto form = json::record<RiverWater>("RiverWater", {
      {"points", &RiverWater::points, json::required},
      {"reach", &RiverWater::reach, json::required},
  });
  return form;
}

namespace {

struct Note {
  std::string shape;
  WaterFeatures water;
};

json::Form<Note> note_form() {
  static const auto water = json::record<WaterFeatures>("WaterFeatures", {
      {"rivers", &WaterFeatures::rivers, json::required},
      {"lakes", &WaterFeatures::lakes, json::required},
      {"river_bounds", &WaterFeatures::river_bounds, json::required},
  });
  static const auto form = json::record<Note>("WaterNote", {
      {"shape", &Note::shape, json::required},
      {"water", &Note::water, water, json::required},
  });
  return form;
}

// What shapes the water: the land's own fields, its features and rivers.
// The heightmap's name, its overview and the splat and points files do
// not, and the save itself renames them.
std::string water_key(const TerrainDesc& desc) {
  // These fields are blanked on a copy, so descriptions that differ only in them give the same key
  // and the caller's own stays unchanged.
  TerrainDesc key = desc;
  key.heightmap.reset();
  key.overview = TerrainDesc{}.overview;
  key.splat.clear();
  key.points.clear();
  return terrain_shape_key(key);
}

}  // namespace

std::string water_note(const TerrainDesc& desc, const WaterFeatures& water) {
  return json::to_text(Note{water_key(desc), water}, json::Style::Compact, note_form());
}

std::optional<WaterFeatures> noted_water(std::string_view note, const TerrainDesc& desc) {
  if (note.empty()) return std::nullopt;
  Result<Note> read = json::read_text<Note>(note, note_form());
  // Each river needs its bounds box: a note with 3 rivers and 2 boxes is refused even when its key
  // matches.
  if (!read || read->shape != water_key(desc) || read->water.river_bounds.size() != read->water.rivers.size())
    return std::nullopt;
  return std::move(read->water);
}

}  // namespace hv::engine

#pragma once
// A scene's `terrain` block and the records inside it. The readers check JSON
// forms and fill defaults, never ranges: an empty object is the default
// terrain, and the checks run when a scene is applied (terrain_checks.h).
//
// Writing (json::to_value) gives every key, absent optional values as null,
// except the optional fields of features, which are left out when absent.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/math/color.h"
#include "engine/world/entity_desc.h"
#include "json/read/form.h"

namespace hv::engine {

// [x, z] in world metres, or [low, high].
using Pair = std::array<float, 2>;

// The eight kinds of hand-placed landform, in the order messages list them.
namespace feature {
struct Range {  // a chain of peaks along the path
  std::vector<Pair> path;
  float height = 0;
  float width = 0;
  std::optional<float> roughness;  // absent counts as 0.6
  bool operator==(const Range&) const = default;
};
struct Hill {  // a negative height makes a dip
  Pair at{};
  float radius = 0;
  float height = 0;
  bool operator==(const Hill&) const = default;
};
struct Plateau {
  Pair at{};
  float radius = 0;
  float height = 0;
  bool operator==(const Plateau&) const = default;
};
struct Valley {
  std::vector<Pair> path;
  float width = 0;
  float depth = 0;
  bool operator==(const Valley&) const = default;
};
struct Crater {
  Pair at{};
  float radius = 0;
  float depth = 0;
  bool operator==(const Crater&) const = default;
};
struct Lake {
  Pair at{};
  float radius = 0;
  float depth = 0;
  bool operator==(const Lake&) const = default;
};
struct River {  // flows from the first point of the path to the last
  std::vector<Pair> path;
  float width = 0;
  float depth = 0;
  bool operator==(const River&) const = default;
};
struct Flat {  // level ground; without a height the builder picks one
  Pair at{};
  float radius = 0;
  std::optional<float> height;
  bool operator==(const Flat&) const = default;
};
}  // namespace feature

using FeatureDesc = std::variant<feature::Range, feature::Hill, feature::Plateau, feature::Valley,
                                 feature::Crater, feature::Lake, feature::River, feature::Flat>;

// The `kind` word of a feature: "range", "hill", ...
const char* feature_kind(const FeatureDesc& feature);

// Rivers that start on high ground and run downhill.
struct RiversDesc {
  uint32_t count = 3;
  float width = 6;
  float depth = 2;
  bool operator==(const RiversDesc&) const = default;
};

// A flat sea.
struct WaterDesc {
  float level = 0;
  std::optional<Color> color;
  bool operator==(const WaterDesc&) const = default;
};

// One ground colour rule; layers apply in list order.
struct LayerDesc {
  Color color = std::string("#5a7a3a");
  std::optional<Pair> height;  // world heights the layer covers
  std::optional<Pair> slope;   // slopes in degrees
  float blend = 4;
  bool operator==(const LayerDesc&) const = default;
};

// One rule that spreads copies of an entity near the camera.
struct ScatterDesc {
  EntityDesc entity;
  float density = 1;  // copies per 100 square metres
  Pair slope{0, 30};
  std::optional<Pair> height;
  Pair scale{0.8f, 1.25f};
  float radius = 200;
  bool align = false;
  float sink = 0;
  uint32_t seed = 0;
  bool instanced = false;
  std::optional<Pair> fade;  // [start, end] metres, instanced copies only
  bool operator==(const ScatterDesc&) const = default;
};

// A vegetation point file and the entity placed for each species it names.
struct PointsDesc {
  std::string file;
  std::map<std::string, EntityDesc> species;
  float radius = 300;
  float sink = 0;
  bool operator==(const PointsDesc&) const = default;
};

struct TerrainDesc {
  float size = 2048;     // metres across, centred on the origin
  float height = 160;    // lowest to highest point
  float base = 0;        // world height of terrain height 0
  float spacing = 1;     // metres between height samples
  uint32_t seed = 1;
  float feature = 900;   // metres across the largest hills
  float ruggedness = 0.5f;
  float mountains = 0.5f;
  float hills = 1;
  bool island = false;
  float erosion = 0.5f;
  std::optional<std::string> heightmap;  // project path; {x} and {y} name a grid of tiles
  std::vector<std::string> splat;        // project paths of RGBA weight maps
  std::vector<PointsDesc> points;
  std::vector<FeatureDesc> features;
  std::optional<RiversDesc> rivers;
  std::optional<WaterDesc> water;
  std::vector<LayerDesc> layers;
  std::vector<ScatterDesc> scatter;
  std::optional<std::string> material;
  float view = 2000;      // metres of land drawn around the camera
  float tile = 32;        // metres across the smallest tiles
  float detail = 2;
  uint64_t overview = 4097;
  float stream_radius = 600;
  bool operator==(const TerrainDesc&) const = default;
};

json::Form<FeatureDesc> feature_form();
json::Form<RiversDesc> json_form(json::Tag<RiversDesc>);
json::Form<WaterDesc> json_form(json::Tag<WaterDesc>);
json::Form<LayerDesc> json_form(json::Tag<LayerDesc>);
json::Form<ScatterDesc> json_form(json::Tag<ScatterDesc>);
json::Form<PointsDesc> json_form(json::Tag<PointsDesc>);
json::Form<TerrainDesc> json_form(json::Tag<TerrainDesc>);

}  // namespace hv::engine

#pragma once
// Vegetation points files (CSV or JSON lists of where each plant stands):
// read, tested for which way their y axis runs, put on the ground of the
// built land and indexed by 32 m cells.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/terrain/terrain_desc.h"
#include "platform/core/result.h"

namespace hv::engine {

struct HeightGrid;

inline constexpr uint64_t kMostPoints = 5000000;
inline constexpr uint64_t kMostSpecies = 65536;

struct PointInstance {
  float x = 0, y = 0, z = 0;  // world x, ground height above base, world z
  float yaw = 0;              // radians
  float scale = 1;
  uint16_t species = 0;  // index into the layer's names
};

struct PointCell {
  int32_t x = 0, z = 0;
  bool operator==(const PointCell&) const = default;
};
struct PointCellHash {
  size_t operator()(const PointCell& c) const {
    return std::hash<uint64_t>{}((uint64_t{static_cast<uint32_t>(c.x)} << 32) | static_cast<uint32_t>(c.z));
  }
};

struct PointsLayer {
  std::vector<std::string> species;  // in order of first appearance
  std::vector<PointInstance> instances;
  std::unordered_map<PointCell, std::vector<uint32_t>, PointCellHash> cells;  // indices in file order
  bool y_along_z = false;  // false when the file's y was mirrored
};

// One point as the file gives it.
struct FilePoint {
  float x = 0, y = 0, z = 0, rotation_deg = 0, scale = 1;
  std::string species;
};

// The readers' own texts, before the file name is put in front.
Result<std::vector<FilePoint>> parse_points_csv(std::string_view text);
Result<std::vector<FilePoint>> parse_points_json(std::string_view text);

// The spread of (file z - ground) around its median over at most about
// 2,000 of the points, reading the file's y as world +z (`same`) or
// mirrored; points off the land count as infinitely far.
float points_height_spread(const std::vector<FilePoint>& points, const HeightGrid& grid, bool same);

// Places the points of a parsed file on the land.
Result<PointsLayer> place_points(const std::vector<FilePoint>& points, const HeightGrid& grid,
                                 std::string_view file);

// Reads and places the entry's file.
Result<PointsLayer> import_points(const PointsDesc& entry, const std::filesystem::path& project,
                                  const HeightGrid& grid);

}  // namespace hv::engine

#pragma once
// The ground that the terrain lays out as heights: a coarse grid over the
// whole land and, where loaded, finer detail tiles that win over it. Its
// height, its normal, and the march of a ray down to it, which the world
// ray cast uses instead of the coarse collision shapes.

#include <optional>

#include "engine/math/vec.h"

namespace hv::engine {

class DetailReader;
struct DetailTiles;
struct HeightGrid;

// The height above the base at (x, z): the detail tiles' where all four
// surrounding detail samples are loaded, else the grid's (edges going on
// outward).
float ground_local_height(const HeightGrid& grid, const DetailTiles* detail, float x, float z);

// The unit normal of the ground at (x, z) by central differences: a detail
// spacing apart where a loaded tile covers the point, else a grid spacing.
Vec3 ground_normal(const HeightGrid& grid, float x, float z, const DetailTiles* detail = nullptr);
// The same, for many points read through one reader.
Vec3 ground_normal(const HeightGrid& grid, float x, float z, DetailReader& detail);

// The ground as one ray sees it: the grid, the loaded tiles, the base and
// the range of heights (above the base) that bounds it.
struct GroundView {
  const HeightGrid* grid = nullptr;
  const DetailTiles* detail = nullptr;
  float base = 0;
  float lowest = 0, highest = 0;
};

// The first distance at which the ray (unit `dir`) from `origin` meets the
// ground within `reach`: clipped to the ground's box, stepped half a
// spacing at a time (the detail spacing over loaded tiles) and refined by
// 24 halvings. A ray that enters the box under the ground meets it there.
std::optional<float> march_ground(const GroundView& ground, Vec3 origin, Vec3 dir, float reach);

}  // namespace hv::engine

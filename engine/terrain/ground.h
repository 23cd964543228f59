#pragma once
// Questions about the built land: the ground height and normal at a point,
// the brush outline on the ground, the heights' range and the march of a
// ray down to the ground. Heights of the grid are metres above the
// description's base; these answers are world heights unless named local.

#include <array>
#include <optional>
#include <vector>

#include "engine/math/vec.h"
#include "engine/physics/ground_march.h"

namespace hv::engine {

struct DetailTiles;
struct HeightGrid;
struct Terrain;

// Half the land's width: (samples - 1) * spacing / 2.
float half_extent(const HeightGrid& grid);

// The heights when the scene describes a terrain and its land is built.
const HeightGrid* built_heights(const Terrain& terrain);

// The ground's height above the base at (x, z), edges going on outward: the
// loaded detail tiles' where they cover the point, else the grid's.
float local_ground(const Terrain& terrain, const HeightGrid& grid, float x, float z);

// The world height of the ground; none without built land or where |x| or
// |z| passes the half extent.
std::optional<float> terrain_height_at(const Terrain& terrain, float x, float z);

// 48 points around (cx, cz) at `radius`, counter-clockwise from +x, each
// kept on the land and 0.15 m above the ground; none without built land.
std::optional<std::vector<Vec3>> brush_ring(const Terrain& terrain, float cx, float cz, float radius);

// Lowest and highest local height, kept until the heights change.
std::array<float, 2> terrain_height_range(const Terrain& terrain);

// The first distance t in [t0, t1] at which the ray (unit `dir`) meets the
// ground of the built land, sampling every half spacing where the ray is
// over the land and refining by `halvings` bisections. A ray whose first
// sample over the land is under the ground meets it there.
std::optional<float> march_to_ground(const Terrain& terrain, Vec3 origin, Vec3 dir, float t0, float t1,
                                     int halvings);

}  // namespace hv::engine

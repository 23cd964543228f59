#pragma once
// The unit icosahedron and the subdivision points both planet builders
// share: a point of a subdivided face is named by its corner weights, so a
// point on an edge or corner shared by several faces becomes one vertex.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/math/vec.h"

namespace hv::engine::icosphere {

extern const std::array<Vec3, 12> kCorners;
extern const std::array<std::array<uint32_t, 3>, 20> kFaces;

struct Weight {
  uint32_t corner;
  uint32_t weight;
};

// Vertex numbering by first request.
class PointTable {
 public:
  // Room for the points of an icosahedron cut `n` times along each edge.
  explicit PointTable(uint32_t n) {
    const std::size_t points = std::size_t{10} * n * n + 2;
    positions.reserve(points);
    ids_.reserve(points);
  }
  // The vertex of the point with these corner weights (weights may be 0);
  // a new point is placed at the normalised weighted sum of its corners.
  uint32_t request(std::array<Weight, 3> weights);
  uint32_t request_corner(uint32_t corner, uint32_t weight);
  std::vector<Vec3> positions;

 private:
  std::unordered_map<uint64_t, uint32_t> ids_;
};

}  // namespace hv::engine::icosphere

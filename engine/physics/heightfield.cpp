/*
 * Builds a collision shape over a height grid, switches single cells of it off and on, and samples
 * the grid's height at a point. build_heightfield_collider checks the grid before HeightGridShape
 * is constructed, and the shape relies on those checks. The cell functions reach the same object
 * through the shared shape and change its removed_ flags, which processAllTriangles reads on each
 * query. sample_height works on the grid alone, so removed cells still have a height there.
 */
#include "engine/physics/heightfield.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_library.h"

namespace hv::engine {

namespace {

// The library's own height field centres its heights on their range and
// cannot leave cells out, so the grid is a concave shape of our own: the
// library asks it for the triangles under a box, and collisions, rays and
// sweeps all go through that one question. It takes the concave type that
// the library reserves for outside meshes and treats generically (the
// "custom" concave type is read as a distance field).
class HeightGridShape : public btConcaveShape {
 public:
  explicit HeightGridShape(std::shared_ptr<const HeightGrid> grid) : grid_(std::move(grid)) {
    m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
    // Dereferencing both results needs a list of heights that is not empty, which the builder's
    // size check ensures.
    const auto [lo, hi] = std::minmax_element(grid_->heights.begin(), grid_->heights.end());
    min_height_ = *lo;
    max_height_ = *hi;
    half_ = 0.5 * grid_->spacing * (grid_->samples - 1);
    // One flag per cell, not per sample: 5 samples per side make 4 * 4 = 16 flags. The product is
    // taken in size_t so that a large grid does not overflow 32 bits.
    removed_.assign(size_t{grid_->samples - 1} * (grid_->samples - 1), 0);
  }

  // The box comes from the full height range found at construction; taking cells out does not
  // shrink it.
  void getAabb(const btTransform& t, btVector3& aabb_min, btVector3& aabb_max) const override {
    const btVector3 lo(-half_, min_height_, -half_), hi(half_, max_height_, half_);
    btTransformAabb(lo, hi, getMargin(), t, aabb_min, aabb_max);
  }

  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabb_min,
                           const btVector3& aabb_max) const override {
    if (aabb_max.y() < min_height_ || aabb_min.y() > max_height_) return;
    const int cells = static_cast<int>(grid_->samples) - 1;
    const btScalar d = grid_->spacing;
    auto cell_of = [&](btScalar v) {
      const btScalar f = std::floor((v + half_) / d);
      // Clamping before the cast keeps a huge query box within int. The values -1 and cells stand
      // for beside the grid.
      return static_cast<int>(std::clamp<btScalar>(f, -1, cells));
    };
    // With 5 samples and spacing 2, half_ is 4, so x from -1 to 1.5 covers cells 1 to 2. A box
    // wholly to the left gives x0 = 0 and x1 = -1, and the loop does not run.
    const int x0 = std::max(cell_of(aabb_min.x()), 0), x1 = std::min(cell_of(aabb_max.x()), cells - 1);
    const int z0 = std::max(cell_of(aabb_min.z()), 0), z1 = std::min(cell_of(aabb_max.z()), cells - 1);
    btVector3 tri[3];
    for (int z = z0; z <= z1; ++z) {
      for (int x = x0; x <= x1; ++x) {
        const size_t cell = static_cast<size_t>(z) * cells + x;
        if (removed_[cell]) continue;
        const btVector3 p00 = vertex(x, z), p10 = vertex(x + 1, z), p01 = vertex(x, z + 1),
                        p11 = vertex(x + 1, z + 1);
        // Both triangles wind counter-clockwise seen from above.
        tri[0] = p00, tri[1] = p01, tri[2] = p11;
        // The triangle index encodes the cell: with 4 cells per side, x = 2 and z = 1 is cell 6,
        // which reports triangles 12 and 13. Halving the index gives the cell back.
        callback->processTriangle(tri, 0, static_cast<int>(cell * 2));
        tri[0] = p00, tri[1] = p11, tri[2] = p10;
        callback->processTriangle(tri, 0, static_cast<int>(cell * 2 + 1));
      }
    }
  }

  void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setValue(0, 0, 0); }
  void setLocalScaling(const btVector3& scaling) override { scaling_ = scaling; }
  const btVector3& getLocalScaling() const override { return scaling_; }
  const char* getName() const override { return "HEIGHTGRID"; }

  // False means only that the cell is out of range; setting a cell to the state it already has
  // still returns true.
  bool set_removed(uint32_t x, uint32_t z, bool removed) {
    const uint32_t cells = grid_->samples - 1;
    if (x >= cells || z >= cells) return false;
    removed_[size_t{z} * cells + x] = removed ? 1 : 0;
    return true;
  }
  bool removed(uint32_t x, uint32_t z) const {
    const uint32_t cells = grid_->samples - 1;
    return x < cells && z < cells && removed_[size_t{z} * cells + x] != 0;
  }

 private:
  // Grid index to the shape's centred frame: with 5 samples and spacing 2, column 0 lies at -4 and
  // column 4 at +4. Heights are passed through without centring.
  btVector3 vertex(int x, int z) const {
    const size_t n = grid_->samples;
    return btVector3(x * btScalar{grid_->spacing} - half_,
                     grid_->heights[static_cast<size_t>(z) * n + static_cast<size_t>(x)],
                     z * btScalar{grid_->spacing} - half_);
  }

  std::shared_ptr<const HeightGrid> grid_;
  btScalar min_height_ = 0, max_height_ = 0, half_ = 0;
  std::vector<uint8_t> removed_;
  btVector3 scaling_{1, 1, 1};
};

HeightGridShape* grid_shape(const SharedShape& shape) {
  // The type tag is what justifies the cast below, so a shape tagged HeightField must hold a
  // HeightGridShape. The returned pointer does not keep the shape alive.
  if (!shape || shape->type != ShapeType::HeightField) return nullptr;
  return static_cast<HeightGridShape*>(shape->shape.get());
}

}  // namespace

Result<SharedShape> build_heightfield_collider(std::shared_ptr<const HeightGrid> grid) {
  if (!grid || grid->samples < 2)
    return fail("a height grid needs at least 2 samples per side");
  // Checked before the shape exists because vertex indexes the heights without a bounds test. For
  // 3 samples per side exactly 9 heights are needed.
  if (grid->heights.size() != size_t{grid->samples} * grid->samples)
    return fail("a height grid of " + std::to_string(grid->samples) + " samples per side needs " +
                std::to_string(size_t{grid->samples} * grid->samples) + " heights, not " +
                std::to_string(grid->heights.size()));
  // The negated comparison turns away NaN as well as zero and negative spacing, which the cell
  // lookup divides by.
  if (!(grid->spacing > 0) || !std::isfinite(grid->spacing))
    return fail("a height grid's spacing must be above 0");
  for (float h : grid->heights)
    if (!std::isfinite(h)) return fail("a height grid's heights must be finite numbers");
  auto shape = std::make_shared<ColliderShape>();
  shape->type = ShapeType::HeightField;
  // Copied here before the move on the next line empties grid; both owners then share the same
  // heights.
  shape->grid = grid;
  shape->shape = std::make_unique<HeightGridShape>(std::move(grid));
  return SharedShape(std::move(shape));
}

bool set_heightfield_cell_removed(const SharedShape& shape, uint32_t x, uint32_t z, bool removed) {
  HeightGridShape* grid = grid_shape(shape);
  return grid && grid->set_removed(x, z, removed);
}

bool heightfield_cell_removed(const SharedShape& shape, uint32_t x, uint32_t z) {
  const HeightGridShape* grid = grid_shape(shape);
  return grid && grid->removed(x, z);
}

float sample_height(const HeightGrid& grid, float x, float z) {
  // An empty grid or one with too few heights reads as 0 instead of indexing past the end.
  if (grid.samples == 0 || grid.heights.size() < size_t{grid.samples} * grid.samples) return 0;
  const float half = 0.5f * grid.spacing * static_cast<float>(grid.samples - 1);
  const float fx = (x + half) / grid.spacing, fz = (z + half) / grid.spacing;
  // Signed, so that indices left of the grid stay negative until the clamp brings them to 0.
  const int64_t last = grid.samples - 1;
  // NaN reads index 0; values beyond any index saturate before the clamp.
  auto index = [&](float f, int64_t step) {
    const double floored = std::floor(static_cast<double>(f));
    int64_t i = 0;
    // The limit lies just under 2^63, about 9.22e18, beyond which the cast to int64_t is
    // undefined; it also leaves room to add step.
    if (floored >= 9.2e18)
      i = last;
    else if (floored > -9.2e18)
      i = static_cast<int64_t>(floored) + step;
    return static_cast<size_t>(std::clamp(i, int64_t{0}, last));
  };
  auto at = [&](size_t ix, size_t iz) { return grid.heights[iz * grid.samples + ix]; };
  // With 5 samples and spacing 2, x = 1 gives fx = 2.5, so columns 2 and 3 are mixed half and
  // half. At x = -5, fx is -0.5 and both columns clamp to 0, so their difference is 0 and the edge
  // height carries on.
  const float h00 = at(index(fx, 0), index(fz, 0)), h10 = at(index(fx, 1), index(fz, 0));
  const float h01 = at(index(fx, 0), index(fz, 1)), h11 = at(index(fx, 1), index(fz, 1));
  const float tx = fx - std::floor(fx), tz = fz - std::floor(fz);
  const float a = h00 + (h10 - h00) * tx, b = h01 + (h11 - h01) * tx;
  return a + (b - a) * tz;
}

}  // namespace hv::engine

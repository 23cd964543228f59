/*
 * Reshapes a square height grid in place, in three independent ways. Droplets run on a private
 * copy scaled to cell units, each seeing the ground left by those before it, and the result is
 * written back at the end. Smoothing and thermal settling instead read a frozen copy, so the order
 * in which cells are visited does not steer the result. Grids too small for a pass are left as
 * they are.
 */
#include "engine/terrain/erosion.h"

#include <array>
#include <cmath>
#include <vector>

#include "engine/physics/heightfield.h"
#include "engine/terrain/land_math.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

struct KernelCell {
  int dx, dz;
  float weight;
};

// The cells a droplet erodes around itself, nearer ones weighing more.
std::array<KernelCell, 13> droplet_kernel() {
  // The array size must match the distance test: the centre, four cells at 1, four at about 1.41
  // and four at 2 make 13.
  std::array<KernelCell, 13> kernel{};
  size_t n = 0;
  float total = 0;
  for (int dz = -2; dz <= 2; ++dz) {
    for (int dx = -2; dx <= 2; ++dx) {
      const float d = std::sqrt(static_cast<float>(dx * dx + dz * dz));
      if (d > 2) continue;
      kernel[n++] = {dx, dz, 1 - d / 3};
      total += 1 - d / 3;
    }
  }
  // With weights summing to 1, a droplet's `amount` is the total it digs, not the depth per cell.
  for (KernelCell& cell : kernel) cell.weight /= total;
  return kernel;
}

}  // namespace

void erode_droplets(HeightGrid& grid, uint64_t droplets, uint32_t seed) {
  const int64_t size = grid.samples;
  if (size < 8) return;
  const float spacing = grid.spacing;
  std::vector<float> h(grid.heights.size());
  // Heights in units of the spacing make a height difference comparable with a move of one cell.
  for (size_t i = 0; i < h.size(); ++i) h[i] = grid.heights[i] / spacing;
  const std::array<KernelCell, 13> kernel = droplet_kernel();
  LandRandom random{0x9e3779b97f4a7c15ull ^ seed};
  // Keeps cx + 1 and cz + 1 inside the grid: x below size - 2 gives cx + 1 of at most size - 2.
  const float limit = static_cast<float>(size - 2);
  auto at = [&](int64_t c, int64_t r) -> float& { return h[static_cast<size_t>(r * size + c)]; };
  auto bilinear = [&](float x, float z) {
    const int64_t cx = static_cast<int64_t>(x), cz = static_cast<int64_t>(z);
    const float fx = x - static_cast<float>(cx), fz = z - static_cast<float>(cz);
    return at(cx, cz) * (1 - fx) * (1 - fz) + at(cx + 1, cz) * fx * (1 - fz) + at(cx, cz + 1) * (1 - fx) * fz +
           at(cx + 1, cz + 1) * fx * fz;
  };

  for (uint64_t d = 0; d < droplets; ++d) {
    float x = random.uniform() * limit;
    float z = random.uniform() * limit;
    float dir_x = 0, dir_z = 0, speed = 1, water = 1, sediment = 0;
    for (int step = 0; step < 64; ++step) {
      const int64_t cx = static_cast<int64_t>(x), cz = static_cast<int64_t>(z);
      const float fx = x - static_cast<float>(cx), fz = z - static_cast<float>(cz);
      const float h00 = at(cx, cz), h10 = at(cx + 1, cz), h01 = at(cx, cz + 1), h11 = at(cx + 1, cz + 1);
      const float gx = (h10 - h00) * (1 - fz) + (h11 - h01) * fz;
      const float gz = (h01 - h00) * (1 - fx) + (h11 - h10) * fx;
      // The droplet keeps 5% of its old direction and takes 95% from the downhill slope.
      dir_x = dir_x * 0.05f - gx * 0.95f;
      dir_z = dir_z * 0.05f - gz * 0.95f;
      const float length = std::sqrt(dir_x * dir_x + dir_z * dir_z);
      // Ends the droplet on level ground before the division; written negated so that NaN ends it
      // too.
      if (!(length >= 1e-6f)) break;
      dir_x /= length;
      dir_z /= length;
      const float old_x = x, old_z = z;
      x += dir_x;
      z += dir_z;
      if (!(x >= 0 && x < limit && z >= 0 && z < limit)) break;  // what it carries is lost
      const float dh = bilinear(x, z) - bilinear(old_x, old_z);
      // With dh = -0.5, speed 1 and water 1 the capacity is 2. An empty droplet would then take
      // 0.6, but the dig below is capped at the drop, 0.5.
      const float capacity = std::max(-dh, 0.01f) * speed * water * 4;
      if (dh > 0 || sediment > capacity) {
        // Going uphill it fills the hollow behind it, by no more than the climb or its load.
        const float deposit = dh > 0 ? std::min(dh, sediment) : (sediment - capacity) * 0.3f;
        // The four weights sum to 1, so the ground gains exactly what the sediment loses, rounding
        // aside.
        at(cx, cz) += deposit * (1 - fx) * (1 - fz);
        at(cx + 1, cz) += deposit * fx * (1 - fz);
        at(cx, cz + 1) += deposit * (1 - fx) * fz;
        at(cx + 1, cz + 1) += deposit * fx * fz;
        sediment -= deposit;
      } else {
        const float amount = std::min((capacity - sediment) * 0.3f, -dh);
        for (const KernelCell& k : kernel) {
          const int64_t c = cx + k.dx, r = cz + k.dz;
          // Cells off the grid give nothing, and sediment grows only by what was really dug.
          if (c < 0 || r < 0 || c >= size || r >= size) continue;
          at(c, r) -= k.weight * amount;
          sediment += k.weight * amount;
        }
      }
      water *= 0.98f;
      speed = std::sqrt(std::max(speed * speed - 4 * dh, 0.0f));
    }
  }
  for (size_t i = 0; i < h.size(); ++i) grid.heights[i] = h[i] * spacing;
}

void smooth_heights(HeightGrid& grid, WorkerPool& pool) {
  const size_t size = grid.samples;
  if (size < 3) return;
  // Neighbours must be read unsmoothed, and other threads are writing grid.heights meanwhile.
  const std::vector<float> copy = grid.heights;
  // Work item i is row i + 1, which leaves out the first and last rows.
  pool.parallel_for(size - 2, 1, [&](size_t first, size_t end) {
    for (size_t r = first + 1; r < end + 1; ++r) {
      for (size_t c = 1; c + 1 < size; ++c) {
        const size_t i = r * size + c;
        const float h = copy[i];
        const float m = (copy[i - 1] + copy[i + 1] + copy[i - size] + copy[i + size]) / 4;
        grid.heights[i] = h + 0.5f * (m - h);
      }
    }
  });
}

void erode_thermal(HeightGrid& grid, uint64_t iterations) {
  const size_t size = grid.samples;
  if (size < 3) return;
  const float threshold = grid.spacing * 0.78128564f;
  std::vector<float> copy(grid.heights.size()), change(grid.heights.size());
  for (uint64_t it = 0; it < iterations; ++it) {
    copy = grid.heights;
    std::fill(change.begin(), change.end(), 0.0f);
    for (size_t r = 1; r + 1 < size; ++r) {
      for (size_t c = 1; c + 1 < size; ++c) {
        const size_t i = r * size + c;
        const float h = copy[i];
        const float prev_col = std::max(h - copy[i - 1], 0.0f), next_col = std::max(h - copy[i + 1], 0.0f);
        const float prev_row = std::max(h - copy[i - size], 0.0f), next_row = std::max(h - copy[i + size], 0.0f);
        // The previous column is the default target; if no neighbour is lower its drop is 0 and
        // nothing moves.
        size_t to = i - 1;
        float drop = prev_col;
        if (next_row > prev_row && next_row > prev_col && next_row > next_col) {
          to = i + size;
          drop = next_row;
        } else if (prev_row > prev_col && prev_row > next_col) {
          to = i - size;
          drop = prev_row;
        } else if (next_col > prev_col) {
          to = i + 1;
          drop = next_col;
        }
        if (drop > threshold) {
          // With spacing 1 and a drop of 1.78128564 the excess is 1 and 0.25 moves. Both ends
          // shift, so that pair's excess halves instead of overshooting.
          const float moved = (drop - threshold) * 0.25f;
          change[i] -= moved;
          change[to] += moved;
        }
      }
    }
    for (size_t i = 0; i < change.size(); ++i) grid.heights[i] += change[i];
  }
}

}  // namespace hv::engine

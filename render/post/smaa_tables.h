#pragma once
// SMAA's two lookup tables, made by the published method: the area table
// (the coverage of each edge pattern at each pair of distances, for SMAA's
// subsample offsets) and the search table (how far the last step of an edge
// search goes, from one bilinear fetch).

#include <cstdint>
#include <vector>

namespace hv::render {

inline constexpr uint32_t kSmaaAreaWidth = 160, kSmaaAreaHeight = 560;
inline constexpr uint32_t kSmaaSearchWidth = 64, kSmaaSearchHeight = 16;

// R8G8, 160 x 560, rows top to bottom; made once a run.
const std::vector<uint8_t>& smaa_area_table();
// R8, 64 x 16, rows top to bottom.
const std::vector<uint8_t>& smaa_search_table();

}  // namespace hv::render

#pragma once
// The brand mark as geometry: a figure-eight ribbon computed as
// quadrilaterals at three levels of detail, once per process.

#include <cmath>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace hv::ui {

// `v` brought into [0, period).
inline float wrap_into(float v, float period) {
  const float r = std::fmod(v, period);
  return r < 0 ? r + period : r;
}

struct MarkParams {
  uint64_t sample_count = 0;
  float angle = 0;  // degrees
  float stroke_width = 0;
  float thin_ratio = 0;
  float halo_width = 0;
  float cut_width = 0;
  float cut_position = 0;
  float smoothing = 0;
  float over_reach = 0;
  bool with_cut = false;
};

struct MarkPoint {
  float x = 0, y = 0;
  bool operator==(const MarkPoint&) const = default;
};

struct OutlineSample {
  MarkPoint left, right;
  float phi = 0;
  float w = 0;
};

enum class MarkPieceKind : uint8_t { Stroke = 0, Halo = 1, Over = 2, Cut = 3 };

struct MarkPiece {
  MarkPieceKind kind = MarkPieceKind::Stroke;
  float position = 0;  // arc length at the piece's middle; unused for the cut
  std::array<MarkPoint, 4> corners{};
};

struct MarkBounds {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
};

struct MarkLevel {
  std::vector<MarkPiece> pieces;
  MarkParams params;
  MarkBounds bounds;
  float length = 0;
};

struct MarkOutline {
  std::vector<OutlineSample> samples;
  float length = 0;
};

struct MarkQuads {
  std::vector<MarkPiece> quads;
  float length = 0;
};

// The fine, medium and small levels' parameters.
std::span<const MarkParams, 3> mark_level_params();

MarkOutline mark_outline(const MarkParams& params, float extra_width);
MarkQuads mark_quads(const MarkParams& params, float extra_width);
MarkLevel build_mark_level(const MarkParams& params);
// The three levels, built on the first call from any thread.
const std::array<MarkLevel, 3>& mark_levels();

// Mark bitmaps: 8 bytes of width and height (u32 little-endian), then RGBA
// rows from the top with straight alpha. A blob shorter than its header has
// no size (0 x 0).
std::pair<uint32_t, uint32_t> raw_image_size(std::span<const uint8_t> bytes);

}  // namespace hv::ui

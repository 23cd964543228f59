#pragma once
// What the immediate-mode UI hands the renderer each frame: clipped
// triangle meshes in logical points, and changes to its textures.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace hv::render {

struct TextureId {
  enum class Kind : uint8_t { Managed, User };
  Kind kind = Kind::Managed;
  uint64_t number = 0;

  auto operator<=>(const TextureId&) const = default;
};

struct UiPoint {
  float x = 0, y = 0;
};

struct UiRect {
  UiPoint min, max;
};

struct ToolkitVertex {
  UiPoint pos;
  UiPoint uv;
  uint8_t color[4]{};  // sRGB-encoded, premultiplied alpha
};

struct UiMesh {
  TextureId texture;
  std::vector<uint32_t> indices;
  std::vector<ToolkitVertex> vertices;
};

// Drawn by whoever registered it; the renderer passes over it.
struct PaintCallback {};

struct ClippedPrimitive {
  UiRect clip;  // logical points
  std::variant<UiMesh, PaintCallback> primitive;
};

struct ImageDelta {
  std::optional<std::pair<uint32_t, uint32_t>> pos;  // absent: the whole image
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // RGBA8, R in the lowest byte, row by row
};

// Each texture's deltas in the order the toolkit made them.
using TextureUpdates = std::map<TextureId, std::vector<ImageDelta>>;

// One frame of UI output.
struct UiOutput {
  TextureUpdates textures;
  std::vector<TextureId> freed;
  std::vector<ClippedPrimitive> primitives;
  float pixels_per_point = 1.0f;
};

}  // namespace hv::render

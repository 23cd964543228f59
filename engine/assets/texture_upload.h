#pragma once
// Textures on their way to the renderer: the image as loaded, and the image
// with its mip chain as the renderer takes it.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace hv::engine {

// 8 bits a channel, rows top to bottom.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4
  bool operator==(const RgbaImage&) const = default;
};

// Queued by the texture loaders, emptied once a tick toward the renderer.
struct PendingTexture {
  uint32_t index = 0;
  RgbaImage image;
  bool color = true;  // sRGB colour; clear for linear data such as normals
};

// A texture's coarse colour for global illumination: at most 32 x 32 cells
// of linear RGB, row-major; a cell no texel fell into is white. Made once
// and shared, never changed.
struct AlbedoGrid {
  std::vector<std::array<float, 3>> cells;  // width * height
  uint32_t width = 0;
  uint32_t height = 0;
};

struct MipLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t offset = 0;  // of the level's first byte in the packed chain
  bool operator==(const MipLevel&) const = default;
};

// A texture ready for a buffer-to-image copy: every level down to 1 x 1
// packed back to back, level 0 first and unchanged.
struct PreparedTexture {
  std::vector<uint8_t> bytes;
  std::vector<MipLevel> levels;
  std::shared_ptr<const AlbedoGrid> albedo_grid;
  uint32_t width = 0;
  uint32_t height = 0;
  bool color = true;
};

}  // namespace hv::engine

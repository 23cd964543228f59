// Fuzz target for the terrain's file readers. The first byte chooses the
// reader (0 a PNG heightmap, 1 an OpenEXR heightmap, 2 any PNG's samples,
// 3 a CSV points file, 4 a JSON points file); the rest is the file. Any
// bytes must give a result of the promised shape or a message that names
// the file, never a crash, a read past the bytes or a hang.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/terrain/heightmap_read.h"
#include "engine/terrain/points_import.h"
#include "fuzz/fuzz_support.h"

namespace engine = hv::engine;

namespace {

void check_grid(const hv::Result<engine::HeightmapGrid>& grid, std::string_view name) {
  if (!grid) {
    fuzz::check(grid.error().message.starts_with(std::string(name) + ": "));
    return;
  }
  fuzz::check(grid->n >= 2 && grid->n <= engine::kHeightmapSideLimit);
  fuzz::check(grid->heights.size() == std::size_t{grid->n} * grid->n);
}

void check_points(const hv::Result<std::vector<engine::FilePoint>>& points) {
  if (!points) {
    fuzz::check(!points.error().message.empty());
    return;
  }
  fuzz::check(points->size() <= engine::kMostPoints);
  for (const engine::FilePoint& p : *points)
    fuzz::check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.rotation_deg) &&
          std::isfinite(p.scale));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: check_grid(engine::decode_heightmap("terrain/h.png", bytes, 100), "terrain/h.png"); break;
    case 1: check_grid(engine::decode_heightmap("terrain/h.exr", bytes, 100), "terrain/h.exr"); break;
    case 2: {
      const hv::Result<engine::ImageSamples> image = engine::decode_png_samples("terrain/s.png", bytes);
      if (!image) {
        fuzz::check(image.error().message.starts_with("terrain/s.png: "));
        break;
      }
      fuzz::check(image->width <= engine::kImageSideLimit && image->height <= engine::kImageSideLimit);
      fuzz::check(image->channels >= 1 && image->channels <= 4);
      fuzz::check(image->samples.size() == std::size_t{image->width} * image->height * image->channels);
      for (float s : image->samples) fuzz::check(s >= 0 && s <= 1);
      break;
    }
    case 3: check_points(engine::parse_points_csv(bytes)); break;
    case 4: check_points(engine::parse_points_json(bytes)); break;
  }
  return 0;
}

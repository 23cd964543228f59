// Fuzz target for the terrain's file readers. The first byte chooses the
// reader (0 a PNG heightmap, 1 an OpenEXR heightmap, 2 any PNG's samples,
// 3 a CSV points file, 4 a JSON points file); the rest is the file. Any
// bytes must give a result of the promised shape or a message that names
// the file, never a crash, a read past the bytes or a hang.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string>
#include <string_view>

#include "engine/terrain/heightmap_read.h"
#include "engine/terrain/points_import.h"

namespace engine = hv::engine;

namespace {

// A broken promise ends the run, naming the line that found it.
void check(bool ok, std::source_location at = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%u\n", at.file_name(), static_cast<unsigned>(at.line()));
  std::abort();
}

void check_grid(const hv::Result<engine::HeightmapGrid>& grid, std::string_view name) {
  if (!grid) {
    check(grid.error().message.starts_with(std::string(name) + ": "));
    return;
  }
  check(grid->n >= 2 && grid->n <= engine::kHeightmapSideLimit);
  check(grid->heights.size() == std::size_t{grid->n} * grid->n);
}

void check_points(const hv::Result<std::vector<engine::FilePoint>>& points) {
  if (!points) {
    check(!points.error().message.empty());
    return;
  }
  check(points->size() <= engine::kMostPoints);
  for (const engine::FilePoint& p : *points)
    check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.rotation_deg) &&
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
        check(image.error().message.starts_with("terrain/s.png: "));
        break;
      }
      check(image->width <= engine::kImageSideLimit && image->height <= engine::kImageSideLimit);
      check(image->channels >= 1 && image->channels <= 4);
      check(image->samples.size() == std::size_t{image->width} * image->height * image->channels);
      for (float s : image->samples) check(s >= 0 && s <= 1);
      break;
    }
    case 3: check_points(engine::parse_points_csv(bytes)); break;
    case 4: check_points(engine::parse_points_json(bytes)); break;
  }
  return 0;
}

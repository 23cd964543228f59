#pragma once
// Reading heightmap images: any PNG as float samples (also the splat weight
// maps), and a square PNG or OpenEXR heightmap as a grid of heights in
// metres above the terrain's base. Messages begin with the name given to
// the decoders, and with the file's path (the project folder joined with
// its name) for the project files read here.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::engine {

inline constexpr uint32_t kImageSideLimit = 8192;    // any image read here
inline constexpr uint32_t kHeightmapSideLimit = 4097;
inline constexpr int kExrLayerLimit = 4;
inline constexpr int kExrChannelLimit = 4;

struct ImageSamples {
  std::vector<float> samples;  // 0..1, row by row, the channels of a pixel together
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
};

struct HeightmapGrid {
  uint32_t n = 0;              // samples a side
  std::vector<float> heights;  // n * n, first row first
  std::string water_note;      // an EXR's note of the water dug into it, or empty
};

// PNG bytes as samples: palettes to RGB(A), low grey depths to 8 bits,
// transparency to alpha; 8-bit values / 255, 16-bit values / 65535.
Result<ImageSamples> decode_png_samples(std::string_view name, std::string_view bytes);

// The whole project file `name`: a name the project path check refuses
// fails with its message unchanged, a read error with "<name>: <error>".
Result<std::string> read_project_bytes(const std::filesystem::path& project, std::string_view name);

// Heights from a .png (the first sample of each pixel times `scale`) or an
// .exr (the "Y", else "R", else first channel, in metres as stored).
Result<HeightmapGrid> decode_heightmap(std::string_view name, std::string_view bytes, float scale);

// The same for the project file `name`: the name passes the project path
// check (whose refusals come back unchanged) and the file is opened in the
// same step; other messages begin with "<project>/<name>".
Result<ImageSamples> read_png_samples(const std::filesystem::path& project, std::string_view name);
Result<HeightmapGrid> read_heightmap(const std::filesystem::path& project, std::string_view name, float scale);

}  // namespace hv::engine

#pragma once
// The terrain's unsaved brush work written as images: the scene save puts
// them beside the scene, the editor's autosave beside itself.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::engine {
struct Terrain;
struct TerrainDesc;
}  // namespace hv::engine

namespace hv::play {

class Game;

// The terrain's unsaved sculpting and painting written as images,
// `<prefix>-sculpt.exr` and `<prefix>-splat-<i>.png` (project paths), both at
// once on the worker pool while the simulation thread waits; `desc` names
// each image that was written. Each image's outcome, none where there was
// no such work.
struct TerrainImageOutcome {
  std::optional<Status> sculpt, splat;
};
using ImageWrite = std::function<Status(const std::filesystem::path& full, std::string_view bytes)>;
Result<TerrainImageOutcome> write_terrain_images(const Game& game, const engine::Terrain& terrain,
                                                 const std::string& prefix, const ImageWrite& write,
                                                 engine::TerrainDesc& desc);

}  // namespace hv::play

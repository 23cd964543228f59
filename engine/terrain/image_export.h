#pragma once
// The terrain's unsaved brush work written as images that a scene loads
// back: the sculpted heights as an OpenEXR heightmap and the paint weights
// as splat PNGs. The files go through a writer the caller hands in (the
// game's keeps a backup of the file it replaces).
//
// The heightmap is a single-part scan-line OpenEXR image, one 32-bit float
// channel "Y" in the layer "height", ZIP over blocks of 16 lines, lossless.
// Pixel (x, y) is the sample of column x, row y in metres above the
// terrain's base, stored unchanged; row 0 is the north edge (z = -size/2),
// as every heightmap reads.

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/physics/heightfield.h"
#include "engine/terrain/splat_images.h"
#include "platform/core/result.h"

namespace hv::engine {

// Writes a whole file; a failure's message is the reason alone, since the
// exporters put the file's path in front of it.
using ImageFileWrite = std::function<Status(const std::filesystem::path& path, std::string_view bytes)>;

// The heightmap file's bytes; with a note of the water dug into the heights
// (engine/terrain/water_note.h) when one is given.
Result<std::string> heightmap_exr_bytes(const HeightGrid& heights, std::string_view water_note = {});

// Encodes the heights and hands the bytes to `write`. A failure reads
// "<path>: <the encoder's or the writer's message>".
Status export_heightmap_exr(const std::filesystem::path& path, const HeightGrid& heights, const ImageFileWrite& write,
                            std::string_view water_note = {});

// write_splat_images with the files' bytes handed to `write`.
Status write_splat_images(std::shared_ptr<const SplatWeights> weights, std::span<const std::filesystem::path> paths,
                          const ImageFileWrite& write);

}  // namespace hv::engine

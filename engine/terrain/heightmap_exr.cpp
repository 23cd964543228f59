#include "engine/terrain/image_export.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfStringAttribute.h>

#include <exception>
#include <limits>

#include "engine/terrain/exr_memory_out.h"
#include "engine/terrain/water_note.h"

namespace hv::engine {

// Written with OpenEXR's full library: the core's encoder in the packaged
// release stores some compressed blocks wrongly.
Result<std::string> heightmap_exr_bytes(const HeightGrid& heights, std::string_view water_note) {
  const size_t n = heights.samples;
  if (n == 0 || heights.heights.size() != n * n)
    return fail("the heights hold " + std::to_string(heights.heights.size()) + " samples, not " +
                std::to_string(n) + " x " + std::to_string(n));
  if (n > static_cast<size_t>(std::numeric_limits<int>::max()) / 2) return fail("the heights are too large for an image");
  const int side = static_cast<int>(n);
  try {
    Imf::Header header(side, side, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y, Imf::ZIP_COMPRESSION);
    // A layer of a single-part image is the prefix of its channels' names.
    header.channels().insert("height.Y", Imf::Channel(Imf::FLOAT));
    if (!water_note.empty()) header.insert(kWaterNoteAttribute, Imf::StringAttribute(std::string(water_note)));
    Imf::FrameBuffer frame;
    // The encoder only reads the samples, though the slice's type is not const.
    char* samples = reinterpret_cast<char*>(const_cast<float*>(heights.heights.data()));
    frame.insert("height.Y", Imf::Slice(Imf::FLOAT, samples, sizeof(float), sizeof(float) * n));
    ExrMemoryOut out;
    {
      // The block offsets go in when the file is closed.
      Imf::OutputFile file(out, header);
      file.setFrameBuffer(frame);
      file.writePixels(side);
    }
    return out.take();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

Status export_heightmap_exr(const std::filesystem::path& path, const HeightGrid& heights, const ImageFileWrite& write,
                            std::string_view water_note) {
  Result<std::string> bytes = heightmap_exr_bytes(heights, water_note);
  if (!bytes) return fail(path.string() + ": " + bytes.error().message);
  if (Status written = write(path, *bytes); !written) return fail(path.string() + ": " + written.error().message);
  return {};
}

}  // namespace hv::engine

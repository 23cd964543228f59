/*
 * Turns image files of a project into height grids or plain samples. The file readers build a
 * label for messages, fetch the bytes through the project path check and pass them to a decoder;
 * decode_heightmap picks PNG or EXR by the name's extension. PNG samples become 0 to 1 and
 * heightmaps multiply them by the scale, while EXR samples keep their stored values and ignore it.
 * Failures come back as a Result whose text mostly starts with the image's label.
 */
#include "platform/text/ascii_case.h"
#include "engine/terrain/heightmap_read.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "asset/load/png_io.h"
#include "engine/terrain/exr_bytes.h"
#include "engine/terrain/water_note.h"
#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"

namespace hv::engine {
namespace {

std::string heightmap_message(std::string_view name, std::string_view text) {
  return std::string(name) + ": " + std::string(text);
}

std::string too_large_image(std::string_view name, uint64_t w, uint64_t h) {
  return heightmap_message(name, "image is " + std::to_string(w) + "x" + std::to_string(h) + "; the most is " +
                         std::to_string(kImageSideLimit) + " per side");
}

// What the PNG decoder leaves: its bytes, their layout, or its message.
struct PngRaw {
  std::vector<uint8_t> bytes;
  uint32_t width = 0, height = 0, channels = 0, depth = 0;
  // Set together with width and height, which the caller needs for its message.
  bool too_large = false;
  bool unrepresentable = false;
};

// libpng reports errors by longjmp: this function owns nothing with a
// destructor; everything it fills belongs to the caller.
bool decode_png_raw(asset::png_io::Source& source, PngRaw& out, std::vector<png_bytep>& rows) {
  png_structp png = asset::png_io::open_reader(source);
  if (!png) {
    std::snprintf(source.message, sizeof source.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A libpng error further down jumps back here and takes the cleanup branch. Without an info
  // struct the test stops before setjmp, and only then is the message set here.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(source.message, sizeof source.message, "out of memory");
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_expand(png);  // palettes to RGB, low grey depths to 8 bits, tRNS to alpha
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  // Checked from the header, before memory is taken for the pixels.
  if (out.width > kImageSideLimit || out.height > kImageSideLimit) {
    out.too_large = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_interlace_handling(png);
  // Applies the transformations to the info, so channels, depth and row bytes must be read after
  // it: a palette image then reports 3 or 4 channels instead of 1.
  png_read_update_info(png, info);
  out.channels = png_get_channels(png, info);
  out.depth = png_get_bit_depth(png, info);
  const uint64_t row_bytes = png_get_rowbytes(png, info);
  // Dividing the limit tests row_bytes * height without overflowing; the zero test protects the
  // division.
  if (row_bytes != 0 && out.height > std::numeric_limits<std::ptrdiff_t>::max() / row_bytes) {
    out.unrepresentable = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // png_error leaves by longjmp, which must not jump out of a catch handler, so the failure is
  // only noted there and raised after it.
  bool allocated = false;
  try {
    out.bytes.resize(static_cast<size_t>(row_bytes * out.height));
    rows.resize(out.height);
    allocated = true;
  } catch (const std::bad_alloc&) {
  }
  if (!allocated) png_error(png, "out of memory");
  // The rows point into out.bytes, which must not be resized until the image is read.
  for (uint32_t r = 0; r < out.height; ++r) rows[r] = out.bytes.data() + r * row_bytes;
  png_read_image(png, rows.data());
  // Reads the chunks after the pixels; an error there still fails the whole image.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::vector<float> samples_from_u8(const std::vector<uint8_t>& bytes) {
  std::vector<float> out(bytes.size());
  // 255 becomes 1 and 128 about 0.502.
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<float>(bytes[i]) / 255.0f;
  return out;
}

std::vector<float> samples_from_u16_be(const std::vector<uint8_t>& bytes) {
  std::vector<float> out(bytes.size() / 2);
  // PNG stores the high byte first: bytes 0x80 0x00 make 32768, or about 0.50001 after the
  // division.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>((uint32_t{bytes[2 * i]} << 8) | bytes[2 * i + 1]) / 65535.0f;
  return out;
}

// Finds the text after the last dot of the final path component, as a view into `name`.
// "a/land.v2.png" gives "png", "land." gives an empty extension, and ".png" has none because its
// dot comes first.
bool has_extension(std::string_view name, std::string_view& ext) {
  const size_t slash = name.find_last_of("/\\");
  const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = leaf.rfind('.');
  // ".." needs its own test, as its last dot is at position 1, not 0.
  if (leaf == ".." || dot == std::string_view::npos || dot == 0) return false;
  ext = leaf.substr(dot + 1);
  return true;
}

// Widens a half float (1 sign, 5 exponent and 10 mantissa bits) to 32 bits without loss. For
// 0x3c00 the exponent 15 becomes 127, which is 1.0.
float half_to_float(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1u, exp = (h >> 10) & 0x1fu, mant = h & 0x3ffu;
  uint32_t bits = 0;
  if (exp == 0) {
    if (mant == 0) {
      bits = sign << 31;
    } else {
      // Subnormal halves have no implicit leading one: their value is mant * 2^-24, which a normal
      // float can hold.
      float v = std::ldexp(static_cast<float>(mant), -24);
      return sign ? -v : v;
    }
  } else if (exp == 31) {
    // Infinity and NaN keep their kind: a nonzero mantissa stays nonzero after the shift.
    bits = (sign << 31) | 0x7f800000u | (mant << 13);
  } else {
    // 112 is the difference of the exponent biases, 127 - 15; the shift by 13 lines up 10 mantissa
    // bits with 23.
    bits = (sign << 31) | ((exp + 112) << 23) | (mant << 13);
  }
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

// The decode pipeline of one part, freed on every path.
struct ExrDecoder {
  exr_context_t context;
  exr_decode_pipeline_t pipe = {};
  // Set once initialization succeeds, so the destructor never destroys a pipeline that was not set
  // up.
  bool started = false;
  ~ExrDecoder() {
    if (started) exr_decoding_destroy(context, &pipe);
  }
};

// One layer as read: its size, its channel count and, when it has a
// heightmap's shape, the chosen channel's samples as floats.
struct ExrLayer {
  // Filled even when the shape is wrong and heights stays empty, so that the caller can name the
  // size it refuses.
  int64_t width = 0, height = 0;
  int channels = 0;
  std::vector<float> heights;
};

// Prefers a channel named exactly Y, then R, then the first in the list. A prefixed name such as
// height.Y matches neither and is taken only when it comes first.
int exr_chosen_channel(const exr_attr_chlist_t& list) {
  auto named = [&](std::string_view want) {
    for (int c = 0; c < list.num_channels; ++c)
      if (std::string_view(list.entries[c].name.str, static_cast<size_t>(list.entries[c].name.length)) == want)
        return c;
    return -1;
  };
  if (const int y = named("Y"); y >= 0) return y;
  if (const int r = named("R"); r >= 0) return r;
  return 0;
}

// Copies through memcpy because `at` is a byte pointer. Unsigned integers become floats of the
// same value, not fractions of their range.
float exr_sample(const uint8_t* at, uint16_t type) {
  if (type == EXR_PIXEL_HALF) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return half_to_float(v);
  }
  if (type == EXR_PIXEL_FLOAT) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, at, 4);
  return static_cast<float>(v);
}

// Decodes every block of the layer's full-resolution level with all its
// channels, one block at a time; a layer of a heightmap's shape keeps the
// chosen channel's samples.
Result<ExrLayer> read_exr_layer(const ExrBytes& file, int part) {
  exr_context_t context = file.context();
  ExrLayer layer;
  exr_attr_box2i_t window;
  exr_storage_t storage;
  const exr_attr_chlist_t* list = nullptr;
  exr_result_t code = exr_get_data_window(context, part, &window);
  if (code == EXR_ERR_SUCCESS) code = exr_get_storage(context, part, &storage);
  if (code == EXR_ERR_SUCCESS) code = exr_get_channels(context, part, &list);
  if (code != EXR_ERR_SUCCESS) return fail(file.error(code));
  if (storage != EXR_STORAGE_SCANLINE && storage != EXR_STORAGE_TILED) return fail("deep images are not read");
  // The window's bounds are inclusive, so 0 to 1023 is 1024 wide. Widening before the subtraction
  // keeps extreme bounds from overflowing int.
  layer.width = int64_t{window.max.x} - window.min.x + 1;
  layer.height = int64_t{window.max.y} - window.min.y + 1;
  layer.channels = list->num_channels;
  // Returned as a success so that decode_exr reports the missing channels instead of trying the
  // next layer.
  if (layer.channels < 1) return layer;
  for (int c = 0; c < list->num_channels; ++c)
    if (list->entries[c].x_sampling != 1 || list->entries[c].y_sampling != 1)
      return fail("subsampled channels are not read");
  // A layer of the wrong shape is still decoded but not stored: the caller passes over a layer
  // that cannot be read, and judges the shape of the first one that can.
  const bool keep = layer.width == layer.height && layer.width >= 2 && layer.width <= kHeightmapSideLimit;
  const int chosen = exr_chosen_channel(*list);
  if (keep) layer.heights.assign(static_cast<size_t>(layer.width * layer.height), 0.0f);

  // One pipeline serves all blocks, initialized by the first and updated for the later ones.
  ExrDecoder decoder{context};
  std::vector<std::vector<uint8_t>> scratch(static_cast<size_t>(list->num_channels));
  // A block at (left, top) inside the data window.
  const auto decode_block = [&](const exr_chunk_info_t& chunk, int64_t left, int64_t top) -> Status {
    exr_result_t code = decoder.started ? exr_decoding_update(context, part, &chunk, &decoder.pipe)
                                        : exr_decoding_initialize(context, part, &chunk, &decoder.pipe);
    // Stays true if a later update fails, so the pipeline is still destroyed.
    decoder.started = decoder.started || code == EXR_ERR_SUCCESS;
    if (code != EXR_ERR_SUCCESS) return fail(file.error(code));
    // Never beyond the data window.
    if (decoder.pipe.channel_count != list->num_channels || chunk.width < 0 || chunk.height < 0 || left < 0 ||
        top < 0 || left + chunk.width > layer.width || top + chunk.height > layer.height)
      return fail("a block lies outside the image");
    // The casts to unsigned rely on the test above having refused negative sizes.
    const size_t pixels = size_t{static_cast<uint32_t>(chunk.width)} * static_cast<uint32_t>(chunk.height);
    // Each channel gets its own tightly packed buffer in its stored type; conversion to float is
    // left to exr_sample.
    for (int c = 0; c < decoder.pipe.channel_count; ++c) {
      exr_coding_channel_info_t& ch = decoder.pipe.channels[c];
      const int size = ch.bytes_per_element;
      scratch[c].resize(pixels * static_cast<size_t>(size));
      ch.decode_to_ptr = scratch[c].data();
      ch.user_pixel_stride = size;
      ch.user_line_stride = chunk.width * size;
      ch.user_bytes_per_element = static_cast<int16_t>(size);
      ch.user_data_type = ch.data_type;
    }
    // Must follow the loop above, as the library picks its routines by the strides and types set
    // there.
    code = exr_decoding_choose_default_routines(context, part, &decoder.pipe);
    if (code == EXR_ERR_SUCCESS) code = exr_decoding_run(context, part, &decoder.pipe);
    if (code != EXR_ERR_SUCCESS) return fail(file.error(code));
    if (!keep) return {};
    const exr_coding_channel_info_t& ch = decoder.pipe.channels[chosen];
    const uint8_t* from = scratch[static_cast<size_t>(chosen)].data();
    for (int64_t r = 0; r < chunk.height; ++r) {
      // The block's row r lands at row top + r of the layer: with top 16, r 2, left 0 and width
      // 1024, at index 18432. `from` runs on across rows because the scratch has no padding.
      float* row = layer.heights.data() + (top + r) * layer.width + left;
      for (int64_t x = 0; x < chunk.width; ++x, from += ch.bytes_per_element) row[x] = exr_sample(from, ch.data_type);
    }
    return {};
  };

  exr_chunk_info_t chunk;
  if (storage == EXR_STORAGE_TILED) {
    int32_t tile_w = 0, tile_h = 0;
    code = exr_get_tile_sizes(context, part, 0, 0, &tile_w, &tile_h);
    if (code != EXR_ERR_SUCCESS) return fail(file.error(code));
    if (tile_w < 1 || tile_h < 1) return fail("the tiles have no size");
    // Covers partial tiles at the far edges: a height of 1000 with tiles of 256 takes rows 0 to 3.
    for (int64_t ty = 0; ty * tile_h < layer.height; ++ty)
      for (int64_t tx = 0; tx * tile_w < layer.width; ++tx) {
        code = exr_read_tile_chunk_info(context, part, static_cast<int>(tx), static_cast<int>(ty), 0, 0, &chunk);
        if (code != EXR_ERR_SUCCESS) return fail(file.error(code));
        // A tile's place comes from its number: the block's own start is
        // the tile's number in some releases of the library.
        if (Status block = decode_block(chunk, tx * tile_w, ty * tile_h); !block) return std::unexpected(block.error());
      }
  } else {
    int32_t lines = 0;
    code = exr_get_scanlines_per_chunk(context, part, &lines);
    if (code != EXR_ERR_SUCCESS) return fail(file.error(code));
    if (lines < 1) return fail("the blocks have no lines");
    // y counts in window coordinates, which may start below zero; 64 bits keep the last addition
    // from overflowing.
    for (int64_t y = window.min.y; y <= window.max.y; y += lines) {
      code = exr_read_scanline_chunk_info(context, part, static_cast<int>(y), &chunk);
      if (code != EXR_ERR_SUCCESS) return fail(file.error(code));
      // Moves the block into layer coordinates: with a window starting at y = -8, a block at 8 has
      // top 16.
      const int64_t left = int64_t{chunk.start_x} - window.min.x, top = int64_t{chunk.start_y} - window.min.y;
      if (Status block = decode_block(chunk, left, top); !block) return std::unexpected(block.error());
    }
  }
  return layer;
}

Result<HeightmapGrid> decode_exr(std::string_view name, std::string_view bytes) {
  Result<std::unique_ptr<ExrBytes>> file = ExrBytes::read(bytes);
  if (!file) return fail(heightmap_message(name, file.error().message));
  exr_context_t context = (*file)->context();
  int parts = 0;
  if (const exr_result_t code = exr_get_count(context, &parts); code != EXR_ERR_SUCCESS)
    return fail(heightmap_message(name, (*file)->error(code)));
  // Everything is checked from the headers before any pixel is decoded.
  if (parts > kExrLayerLimit)
    return fail(heightmap_message(name, std::to_string(parts) + " layers; a heightmap has at most " +
                                std::to_string(kExrLayerLimit)));
  // Limits apply to all layers, even those that would never be decoded, so one oversized layer
  // refuses the file.
  for (int part = 0; part < parts; ++part) {
    exr_attr_box2i_t window;
    const exr_attr_chlist_t* list = nullptr;
    exr_result_t code = exr_get_data_window(context, part, &window);
    if (code == EXR_ERR_SUCCESS) code = exr_get_channels(context, part, &list);
    if (code != EXR_ERR_SUCCESS) return fail(heightmap_message(name, (*file)->error(code)));
    const int64_t w = int64_t{window.max.x} - window.min.x + 1;
    const int64_t h = int64_t{window.max.y} - window.min.y + 1;
    if (w > kImageSideLimit || h > kImageSideLimit)
      return fail(too_large_image(name, static_cast<uint64_t>(w), static_cast<uint64_t>(h)));
    if (list->num_channels > kExrChannelLimit)
      return fail(heightmap_message(name, std::to_string(list->num_channels) + " channels; a heightmap has at most " +
                                  std::to_string(kExrChannelLimit)));
  }
  // The first layer the decoder reads, at full resolution with all its
  // channels in their stored types.
  std::string last_error = "no layer could be read";
  for (int part = 0; part < parts; ++part) {
    Result<ExrLayer> layer = read_exr_layer(**file, part);
    if (!layer) {
      // Only the last layer's error survives, and it is reported when no layer could be read.
      last_error = layer.error().message;
      continue;
    }
    if (layer->channels < 1) return fail(heightmap_message(name, "no channels"));
    // From here a wrong shape ends the search; later layers are not tried.
    if (layer->width != layer->height)
      return fail(heightmap_message(name, "heightmap must be square, not " + std::to_string(layer->width) + "x" +
                                  std::to_string(layer->height)));
    if (layer->width < 2 || layer->width > kHeightmapSideLimit)
      return fail(heightmap_message(name, "heightmap must be 2 to " + std::to_string(kHeightmapSideLimit) +
                                  " pixels across"));
    HeightmapGrid grid;
    grid.n = static_cast<uint32_t>(layer->width);
    grid.heights = std::move(layer->heights);
    int32_t length = 0;
    const char* note = nullptr;
    // The note is optional: a missing attribute leaves it empty without an error. It is copied, as
    // the attribute belongs to the context that ends with `file`.
    if (exr_attr_get_string(context, part, kWaterNoteAttribute, &length, &note) == EXR_ERR_SUCCESS && note &&
        length > 0)
      grid.water_note.assign(note, static_cast<size_t>(length));
    return grid;
  }
  return fail(heightmap_message(name, last_error));
}

// The file's bytes; a read error begins with `label`.
Result<std::string> read_bytes_as(const std::filesystem::path& project, std::string_view name, std::string_view label) {
  // The path check runs before the file is opened, and its error is passed on without the label.
  if (Result<std::filesystem::path> checked = project_path(project, name); !checked)
    return std::unexpected(checked.error());
  Result<ProjectFile> file = open_project_file(project, name);
  if (!file) return fail(heightmap_message(label, file.error().message));
  Result<std::string> bytes = file->read();
  if (!bytes) return fail(heightmap_message(label, bytes.error().message));
  return bytes;
}

// Images are named in messages by their path: the project folder joined
// with the name as the scene writes it.
std::string image_path_label(const std::filesystem::path& project, std::string_view name) {
  return (project / std::filesystem::path(std::string(name))).string();
}

}  // namespace

Result<std::string> read_project_bytes(const std::filesystem::path& project, std::string_view name) {
  return read_bytes_as(project, name, name);
}

Result<ImageSamples> decode_png_samples(std::string_view name, std::string_view bytes) {
  asset::png_io::Source source{bytes};
  PngRaw raw;
  std::vector<png_bytep> rows;
  // The two flags are tested before the message, as those refusals return without writing one.
  if (!decode_png_raw(source, raw, rows)) {
    if (raw.too_large) return fail(too_large_image(name, raw.width, raw.height));
    if (raw.unrepresentable) return fail(heightmap_message(name, "the image is too large to decode"));
    return fail(heightmap_message(name, source.message));
  }
  ImageSamples out;
  out.width = raw.width;
  out.height = raw.height;
  out.channels = raw.channels;
  // After the expansion samples are 8 or 16 bits deep. They stay interleaved, width * height *
  // channels in all.
  out.samples = raw.depth == 16 ? samples_from_u16_be(raw.bytes) : samples_from_u8(raw.bytes);
  return out;
}

Result<HeightmapGrid> decode_heightmap(std::string_view name, std::string_view bytes, float scale) {
  std::string_view ext;
  const bool known = has_extension(name, ext);
  if (!known || !(ascii_iequals(ext, "png") || ascii_iequals(ext, "exr")))
    return fail(heightmap_message(name, "heightmaps must be .png or .exr"));
  // The scale is not passed on: EXR heights are used as stored.
  if (ascii_iequals(ext, "exr")) return decode_exr(name, bytes);
  Result<ImageSamples> image = decode_png_samples(name, bytes);
  if (!image) return std::unexpected(image.error());
  if (image->width != image->height)
    return fail(heightmap_message(name, "heightmap must be square, not " + std::to_string(image->width) + "x" +
                                std::to_string(image->height)));
  if (image->width < 2 || image->width > kHeightmapSideLimit)
    return fail(heightmap_message(name, "heightmap must be 2 to " + std::to_string(kHeightmapSideLimit) + " pixels across"));
  HeightmapGrid grid;
  grid.n = image->width;
  const size_t count = size_t{grid.n} * grid.n;
  grid.heights.resize(count);
  // Takes the first channel of each pixel, red in a colour image: with 3 channels, pixel 2 reads
  // sample 6. A full sample of 1 with scale 200 gives height 200.
  for (size_t i = 0; i < count; ++i) grid.heights[i] = image->samples[i * image->channels] * scale;
  return grid;
}

Result<ImageSamples> read_png_samples(const std::filesystem::path& project, std::string_view name) {
  const std::string label = image_path_label(project, name);
  Result<std::string> bytes = read_bytes_as(project, name, label);
  if (!bytes) return std::unexpected(bytes.error());
  // The label takes the place of the name, so decoding errors show the same path as read errors.
  return decode_png_samples(label, *bytes);
}

Result<HeightmapGrid> read_heightmap(const std::filesystem::path& project, std::string_view name, float scale) {
  const std::string label = image_path_label(project, name);
  std::string_view ext;
  // Tested here as well as in decode_heightmap, so that a file of another kind is refused before
  // it is opened.
  if (!has_extension(name, ext) || !(ascii_iequals(ext, "png") || ascii_iequals(ext, "exr")))
    return fail(heightmap_message(label, "heightmaps must be .png or .exr"));
  Result<std::string> bytes = read_bytes_as(project, name, label);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_heightmap(label, *bytes, scale);
}

}  // namespace hv::engine

#include "platform/text/ascii_case.h"
#include "engine/terrain/heightmap_read.h"

#include <tinyexr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "asset/load/png_io.h"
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
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(source.message, sizeof source.message, "out of memory");
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_expand(png);  // palettes to RGB, low grey depths to 8 bits, tRNS to alpha
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  if (out.width > kImageSideLimit || out.height > kImageSideLimit) {
    out.too_large = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.channels = png_get_channels(png, info);
  out.depth = png_get_bit_depth(png, info);
  const uint64_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes != 0 && out.height > std::numeric_limits<std::ptrdiff_t>::max() / row_bytes) {
    out.unrepresentable = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  bool allocated = false;
  try {
    out.bytes.resize(static_cast<size_t>(row_bytes * out.height));
    rows.resize(out.height);
    allocated = true;
  } catch (const std::bad_alloc&) {
  }
  if (!allocated) png_error(png, "out of memory");
  for (uint32_t r = 0; r < out.height; ++r) rows[r] = out.bytes.data() + r * row_bytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::vector<float> samples_from_u8(const std::vector<uint8_t>& bytes) {
  std::vector<float> out(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<float>(bytes[i]) / 255.0f;
  return out;
}

std::vector<float> samples_from_u16_be(const std::vector<uint8_t>& bytes) {
  std::vector<float> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<float>((uint32_t{bytes[2 * i]} << 8) | bytes[2 * i + 1]) / 65535.0f;
  return out;
}

bool has_extension(std::string_view name, std::string_view& ext) {
  const size_t slash = name.find_last_of("/\\");
  const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = leaf.rfind('.');
  if (leaf == ".." || dot == std::string_view::npos || dot == 0) return false;
  ext = leaf.substr(dot + 1);
  return true;
}


// tinyexr's error text, freed.
std::string exr_error(const char* err, int code) {
  std::string text = err ? err : "OpenEXR error " + std::to_string(code);
  if (err) FreeEXRErrorMessage(err);
  return text;
}

// The headers of every part, freed with the object.
struct ExrHeaders {
  std::vector<EXRHeader*> list;
  EXRHeader** owned = nullptr;  // from the multipart parser
  EXRHeader single{};
  bool single_used = false;
  ~ExrHeaders() {
    if (owned) {
      for (EXRHeader* h : list) {
        FreeEXRHeader(h);
        std::free(h);
      }
      std::free(owned);
    } else if (single_used) {
      FreeEXRHeader(&single);
    }
  }
};

float half_to_float(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1u, exp = (h >> 10) & 0x1fu, mant = h & 0x3ffu;
  uint32_t bits = 0;
  if (exp == 0) {
    if (mant == 0) {
      bits = sign << 31;
    } else {
      float v = std::ldexp(static_cast<float>(mant), -24);
      return sign ? -v : v;
    }
  } else if (exp == 31) {
    bits = (sign << 31) | 0x7f800000u | (mant << 13);
  } else {
    bits = (sign << 31) | ((exp + 112) << 23) | (mant << 13);
  }
  float out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

Result<HeightmapGrid> decode_exr(std::string_view name, std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  EXRVersion version;
  int code = ParseEXRVersionFromMemory(&version, data, bytes.size());
  if (code != TINYEXR_SUCCESS) return fail(heightmap_message(name, "not an OpenEXR file (error " + std::to_string(code) + ")"));
  ExrHeaders headers;
  const char* err = nullptr;
  if (version.multipart) {
    int count = 0;
    code = ParseEXRMultipartHeaderFromMemory(&headers.owned, &count, &version, data, bytes.size(), &err);
    if (code != TINYEXR_SUCCESS) return fail(heightmap_message(name, exr_error(err, code)));
    headers.list.assign(headers.owned, headers.owned + count);
  } else {
    InitEXRHeader(&headers.single);
    code = ParseEXRHeaderFromMemory(&headers.single, &version, data, bytes.size(), &err);
    if (code != TINYEXR_SUCCESS) return fail(heightmap_message(name, exr_error(err, code)));
    headers.single_used = true;
    headers.list.push_back(&headers.single);
  }
  // Everything is checked from the headers before any pixel is decoded.
  if (headers.list.size() > static_cast<size_t>(kExrLayerLimit))
    return fail(heightmap_message(name, std::to_string(headers.list.size()) + " layers; a heightmap has at most " +
                                std::to_string(kExrLayerLimit)));
  for (const EXRHeader* h : headers.list) {
    const int64_t w = int64_t{h->data_window.max_x} - h->data_window.min_x + 1;
    const int64_t ht = int64_t{h->data_window.max_y} - h->data_window.min_y + 1;
    if (w > kImageSideLimit || ht > kImageSideLimit)
      return fail(too_large_image(name, static_cast<uint64_t>(w), static_cast<uint64_t>(ht)));
    if (h->num_channels > kExrChannelLimit)
      return fail(heightmap_message(name, std::to_string(h->num_channels) + " channels; a heightmap has at most " +
                                  std::to_string(kExrChannelLimit)));
  }
  // The first layer the decoder reads, at full resolution with all its
  // channels in their stored types.
  std::string last_error = "no layer could be read";
  for (size_t part = 0; part < headers.list.size(); ++part) {
    EXRHeader* header = headers.list[part];
    EXRImage image;
    InitEXRImage(&image);
    err = nullptr;
    if (version.multipart) {
      std::vector<EXRImage> images(headers.list.size());
      for (EXRImage& im : images) InitEXRImage(&im);
      code = LoadEXRMultipartImageFromMemory(images.data(), const_cast<const EXRHeader**>(headers.list.data()),
                                             static_cast<unsigned>(headers.list.size()), data, bytes.size(), &err);
      if (code != TINYEXR_SUCCESS) {
        last_error = exr_error(err, code);
        break;
      }
      image = images[part];
      for (size_t other = 0; other < images.size(); ++other)
        if (other != part) FreeEXRImage(&images[other]);
    } else {
      code = LoadEXRImageFromMemory(&image, header, data, bytes.size(), &err);
      if (code != TINYEXR_SUCCESS) {
        last_error = exr_error(err, code);
        continue;
      }
    }
    struct FreeImage {
      EXRImage* image;
      ~FreeImage() { FreeEXRImage(image); }
    } free_image{&image};
    if (header->num_channels < 1) return fail(heightmap_message(name, "no channels"));
    int chosen = 0;
    for (int c = header->num_channels - 1; c >= 0; --c)
      if (std::strcmp(header->channels[c].name, "R") == 0) chosen = c;
    for (int c = header->num_channels - 1; c >= 0; --c)
      if (std::strcmp(header->channels[c].name, "Y") == 0) chosen = c;
    const uint32_t width = static_cast<uint32_t>(image.width), height = static_cast<uint32_t>(image.height);
    if (width != height)
      return fail(heightmap_message(name, "heightmap must be square, not " + std::to_string(width) + "x" + std::to_string(height)));
    if (width < 2 || width > kHeightmapSideLimit)
      return fail(heightmap_message(name, "heightmap must be 2 to " + std::to_string(kHeightmapSideLimit) + " pixels across"));
    if (!image.images) return fail(heightmap_message(name, "tiled OpenEXR images are not read"));
    HeightmapGrid grid;
    grid.n = width;
    const size_t count = size_t{width} * height;
    grid.heights.resize(count);
    const unsigned char* plane = image.images[chosen];
    switch (header->pixel_types[chosen]) {
      case TINYEXR_PIXELTYPE_HALF:
        for (size_t i = 0; i < count; ++i) {
          uint16_t v;
          std::memcpy(&v, plane + 2 * i, 2);
          grid.heights[i] = half_to_float(v);
        }
        break;
      case TINYEXR_PIXELTYPE_FLOAT:
        std::memcpy(grid.heights.data(), plane, count * sizeof(float));
        break;
      default:
        for (size_t i = 0; i < count; ++i) {
          uint32_t v;
          std::memcpy(&v, plane + 4 * i, 4);
          grid.heights[i] = static_cast<float>(v);
        }
        break;
    }
    return grid;
  }
  return fail(heightmap_message(name, last_error));
}

// The file's bytes; a read error begins with `label`.
Result<std::string> read_bytes_as(const std::filesystem::path& project, std::string_view name, std::string_view label) {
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
  if (!decode_png_raw(source, raw, rows)) {
    if (raw.too_large) return fail(too_large_image(name, raw.width, raw.height));
    if (raw.unrepresentable) return fail(heightmap_message(name, "the image is too large to decode"));
    return fail(heightmap_message(name, source.message));
  }
  ImageSamples out;
  out.width = raw.width;
  out.height = raw.height;
  out.channels = raw.channels;
  out.samples = raw.depth == 16 ? samples_from_u16_be(raw.bytes) : samples_from_u8(raw.bytes);
  return out;
}

Result<HeightmapGrid> decode_heightmap(std::string_view name, std::string_view bytes, float scale) {
  std::string_view ext;
  const bool known = has_extension(name, ext);
  if (!known || !(ascii_iequals(ext, "png") || ascii_iequals(ext, "exr")))
    return fail(heightmap_message(name, "heightmaps must be .png or .exr"));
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
  for (size_t i = 0; i < count; ++i) grid.heights[i] = image->samples[i * image->channels] * scale;
  return grid;
}

Result<ImageSamples> read_png_samples(const std::filesystem::path& project, std::string_view name) {
  const std::string label = image_path_label(project, name);
  Result<std::string> bytes = read_bytes_as(project, name, label);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_png_samples(label, *bytes);
}

Result<HeightmapGrid> read_heightmap(const std::filesystem::path& project, std::string_view name, float scale) {
  const std::string label = image_path_label(project, name);
  std::string_view ext;
  if (!has_extension(name, ext) || !(ascii_iequals(ext, "png") || ascii_iequals(ext, "exr")))
    return fail(heightmap_message(label, "heightmaps must be .png or .exr"));
  Result<std::string> bytes = read_bytes_as(project, name, label);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_heightmap(label, *bytes, scale);
}

}  // namespace hv::engine

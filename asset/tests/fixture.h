#pragma once
// Small glTF documents written by the tests: one binary buffer that grows
// with every buffer view, and the JSON document around it, written out as a
// GLB container, a .gltf with a data: URI, or a .gltf beside a .bin file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "asset/load/import_gltf.h"
#include "asset/math/transform.h"
#include "json/value/value.h"

namespace hv::asset::testing {

namespace fs = std::filesystem;

inline constexpr std::uint32_t kByte = 5120, kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123,
                               kUnsignedInt = 5125, kFloat = 5126;

template <class T>
std::string bytes_of(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

std::string base64(std::string_view bytes);

// "imported", or the import's error text.
std::string error_of(const ImportResult<ImportedModel>& r);

class GltfBuilder {
 public:
  GltfBuilder();

  json::Value doc;
  std::string bin;

  // Appends an item to a top-level list; returns its index.
  std::uint32_t add(std::string_view list, json::Value item);
  // Appends `bytes` to the buffer (at a multiple of 4) as a buffer view.
  std::uint32_t view(std::string_view bytes, std::uint32_t stride = 0);
  std::uint32_t accessor(std::uint32_t view, std::uint32_t component_type, std::uint32_t count, std::string_view type,
                         std::uint32_t offset = 0);
  // A tightly packed accessor over new data.
  std::uint32_t vec3s(const std::vector<Vec3>& values);
  std::uint32_t floats(const std::vector<float>& values);
  std::uint32_t vec4s(const std::vector<Vec4>& values);
  std::uint32_t u16s(const std::vector<std::uint16_t>& values, std::string_view type = "SCALAR");
  std::uint32_t u32s(const std::vector<std::uint32_t>& values);

  // A mesh of one triangle primitive with these attributes, on a new node in
  // the scene; returns the node.
  std::uint32_t triangle_node(json::Value primitive);
  // Positions (0,0,0), (1,0,0), (0,1,0) as a new accessor.
  std::uint32_t triangle_positions();

  std::string glb() const;
  std::string gltf_embedded() const;
  // Writes `bin_name` into `dir` and returns the JSON text naming it.
  std::string gltf_external(const fs::path& dir, const std::string& bin_name) const;
  // The JSON text with the buffers as they stand in `doc`.
  std::string json_text() const;
};

// A GLB container around any JSON text and binary chunk.
std::string glb_container(std::string_view json_text, std::string_view bin);

// Image files written for the tests.
std::string png_rgba(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba);
std::string png_grey16(std::uint32_t width, std::uint32_t height, const std::vector<std::uint16_t>& grey);
std::string png_grey_alpha(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& ga);
std::string png_grey(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& grey);
std::string png_rgb(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb);
// One index a pixel into RGBA palette entries; entries that are not opaque
// are written as a transparency chunk.
std::string png_palette(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& indices,
                        const std::vector<std::uint8_t>& palette_rgba);
struct JpegOptions {
  int components = 3;  // 1 grey, 3 RGB, 4 CMYK (stored inverted, as Adobe's programs do)
  bool progressive = false;
  int quality = 95;
  unsigned restart_interval = 0;  // in blocks; 0 writes no restart markers
};
// Samples are `components` bytes a pixel, rows from the top.
std::string jpeg_of(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& samples,
                    JpegOptions options = {});
// `jpeg` with one more Huffman table segment right after its start, whose
// 16 code counts add up to `codes` (a table holds at most 256), followed by
// as many code values.
std::string with_huffman_table_of(const std::string& jpeg, unsigned codes);
// Only the signature and image header of a PNG, followed by `tail`.
std::string png_header_only(std::uint32_t width, std::uint32_t height, std::string_view tail = {});

// A folder of its own below the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, std::string_view bytes) const;

 private:
  fs::path path_;
};

}  // namespace hv::asset::testing

/*
 * Makes the inputs of the asset tests: glTF documents as JSON or GLB, small PNG and JPEG images,
 * and temporary directories to put files in. A builder gathers JSON in `doc` and raw bytes in
 * `bin`; its helpers append a view to `bin`, describe it with an accessor and return the index
 * that later JSON refers to. The views name buffer 0, but the buffer entry itself is added only by
 * the three methods that export the bytes, each on a copy, so one builder can be exported
 * repeatedly and extended in between.
 */
#include "fixture.h"

#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "json/text/writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop
// Switches of that one inclusion, not of the files built after this one.
#undef STB_IMAGE_WRITE_STATIC
#undef STB_IMAGE_WRITE_IMPLEMENTATION

namespace hv::asset::testing {

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as `i + 3 <= size` because `size - 3` would wrap around for inputs shorter than three
  // bytes.
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to unsigned bytes come first: a char of 0x80 or more may be negative and would
    // otherwise spread ones over the upper bits.
    const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left gives two symbols and `==`, two give three and `=`. For "hi", `v` is 0x686900,
  // whose 6-bit groups 26, 6 and 36 make "aGk=".
  if (rest > 0) {
    std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

GltfBuilder::GltfBuilder() : doc(json::Value::object()) {
  json::Value asset = json::Value::object();
  asset["version"] = "2.0";
  doc["asset"] = asset;
}

// Returns the position of the new item in its list, which is how glTF objects refer to each other.
std::uint32_t GltfBuilder::add(std::string_view list, json::Value item) {
  json::Value& l = doc[list];
  l.push_back(std::move(item));
  return static_cast<std::uint32_t>(l.size() - 1);
}

// Pads `bin` before the offset is read, so each view starts on a multiple of four: after 6 bytes
// the next starts at 8. The offset must be taken before the bytes are appended.
std::uint32_t GltfBuilder::view(std::string_view bytes, std::uint32_t stride) {
  while (bin.size() % 4 != 0) bin.push_back('\0');
  json::Value v = json::Value::object();
  v["buffer"] = 0;
  v["byteOffset"] = bin.size();
  v["byteLength"] = bytes.size();
  // Without a stride the elements are tightly packed.
  if (stride != 0) v["byteStride"] = stride;
  bin.append(bytes);
  return add("bufferViews", std::move(v));
}

// `count` is in elements, not bytes, and nothing here compares it with the length of the view.
std::uint32_t GltfBuilder::accessor(std::uint32_t view, std::uint32_t component_type, std::uint32_t count,
                                    std::string_view type, std::uint32_t offset) {
  json::Value a = json::Value::object();
  a["bufferView"] = view;
  if (offset != 0) a["byteOffset"] = offset;
  a["componentType"] = component_type;
  a["count"] = count;
  a["type"] = type;
  return add("accessors", std::move(a));
}

std::uint32_t GltfBuilder::vec3s(const std::vector<Vec3>& values) {
  return accessor(view(bytes_of(values)), kFloat, static_cast<std::uint32_t>(values.size()), "VEC3");
}

std::uint32_t GltfBuilder::floats(const std::vector<float>& values) {
  return accessor(view(bytes_of(values)), kFloat, static_cast<std::uint32_t>(values.size()), "SCALAR");
}

std::uint32_t GltfBuilder::vec4s(const std::vector<Vec4>& values) {
  return accessor(view(bytes_of(values)), kFloat, static_cast<std::uint32_t>(values.size()), "VEC4");
}

std::uint32_t GltfBuilder::u16s(const std::vector<std::uint16_t>& values, std::string_view type) {
  // Eight values make two VEC4 elements; for a scalar type the count is the number of values.
  const std::uint32_t per = type == "VEC4" ? 4 : 1;
  return accessor(view(bytes_of(values)), kUnsignedShort, static_cast<std::uint32_t>(values.size() / per), type);
}

std::uint32_t GltfBuilder::u32s(const std::vector<std::uint32_t>& values) {
  return accessor(view(bytes_of(values)), kUnsignedInt, static_cast<std::uint32_t>(values.size()), "SCALAR");
}

std::uint32_t GltfBuilder::triangle_positions() { return vec3s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}); }

// Stores the primitive as given and adds no positions; the caller supplies the attributes. The
// first call also creates scene 0 and makes it the default, later ones add their node to it.
std::uint32_t GltfBuilder::triangle_node(json::Value primitive) {
  json::Value mesh = json::Value::object();
  mesh["primitives"].push_back(std::move(primitive));
  const std::uint32_t m = add("meshes", std::move(mesh));
  json::Value node = json::Value::object();
  node["mesh"] = m;
  const std::uint32_t n = add("nodes", std::move(node));
  if (!doc.contains("scenes")) {
    add("scenes", json::Value::object());
    doc["scene"] = 0;
  }
  doc["scenes"][0]["nodes"].push_back(n);
  return n;
}

std::string GltfBuilder::json_text() const { return json::to_text(doc); }

std::string GltfBuilder::glb() const {
  // Without bytes no buffer entry is made and `doc` goes out as it stands.
  if (bin.empty()) return glb_container(json_text(), "");
  GltfBuilder copy = *this;
  json::Value buffer = json::Value::object();
  // The size before padding; the chunk itself may be up to three bytes longer.
  buffer["byteLength"] = bin.size();
  copy.doc["buffers"] = json::Value::array({buffer});
  return glb_container(copy.json_text(), bin);
}

std::string GltfBuilder::gltf_embedded() const {
  GltfBuilder copy = *this;
  json::Value buffer = json::Value::object();
  buffer["byteLength"] = bin.size();
  buffer["uri"] = "data:application/octet-stream;base64," + base64(bin);
  copy.doc["buffers"] = json::Value::array({buffer});
  return copy.json_text();
}

std::string GltfBuilder::gltf_external(const fs::path& dir, const std::string& bin_name) const {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the document naming them is returned.
  std::ofstream(dir / bin_name, std::ios::binary) << bin;
  GltfBuilder copy = *this;
  json::Value buffer = json::Value::object();
  buffer["byteLength"] = bin.size();
  buffer["uri"] = bin_name;
  copy.doc["buffers"] = json::Value::array({buffer});
  return copy.json_text();
}

namespace {
void put_u32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
}  // namespace

std::string glb_container(std::string_view json_text, std::string_view bin) {
  // JSON is padded with spaces, which a parser skips as whitespace, and the binary chunk with
  // zeros.
  std::string json(json_text);
  while (json.size() % 4 != 0) json.push_back(' ');
  std::string chunk_bin(bin);
  while (chunk_bin.size() % 4 != 0) chunk_bin.push_back('\0');
  std::string out = "glTF";
  put_u32(out, 2);
  // Counts the padded sizes: 27 bytes of JSON and 6 of binary give 12 + 8 + 28 + 8 + 8 = 64.
  put_u32(out, static_cast<std::uint32_t>(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + chunk_bin.size())));
  put_u32(out, static_cast<std::uint32_t>(json.size()));
  // The letters "JSON" read as a little-endian number; the binary chunk's type below is "BIN" and
  // a zero byte.
  put_u32(out, 0x4E4F534A);
  out += json;
  if (!bin.empty()) {
    put_u32(out, static_cast<std::uint32_t>(chunk_bin.size()));
    put_u32(out, 0x004E4942);
    out += chunk_bin;
  }
  return out;
}

namespace {

std::string png_write(png_image& image, const void* pixels) {
  png_alloc_size_t size = 0;
  // With no memory to write to, libpng only reports the size needed. The second call writes, and
  // sets `size` to the bytes really used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) throw std::runtime_error(image.message);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr)) throw std::runtime_error(image.message);
  out.resize(size);
  return out;
}

png_image png_of(std::uint32_t width, std::uint32_t height, png_uint_32 format) {
  png_image image;
  // libpng requires the `opaque` pointer to be null before first use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  return image;
}

void put_be32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

}  // namespace

std::string png_rgba(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  png_image image = png_of(width, height, PNG_FORMAT_RGBA);
  return png_write(image, rgba.data());
}

// The linear format takes 16-bit samples, and `png_write` passes 0 for the conversion to 8 bits,
// so they stay 16 bits deep.
std::string png_grey16(std::uint32_t width, std::uint32_t height, const std::vector<std::uint16_t>& grey) {
  png_image image = png_of(width, height, PNG_FORMAT_LINEAR_Y);
  return png_write(image, grey.data());
}

std::string png_grey_alpha(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& ga) {
  png_image image = png_of(width, height, PNG_FORMAT_GA);
  return png_write(image, ga.data());
}

std::string jpeg_rgb(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb) {
  std::string out;
  // The encoder hands over its output in pieces, so the callback appends. JPEG is lossy even at
  // quality 95: decoded pixels may differ from `rgb`.
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, static_cast<int>(width), static_cast<int>(height), 3, rgb.data(), 95);
  return out;
}

std::string png_header_only(std::uint32_t width, std::uint32_t height, std::string_view tail) {
  std::string out = "\x89PNG\r\n\x1a\n";
  // The 13 bytes of IHDR are two 4-byte sizes and the five bytes below, which say 8 bits per
  // channel, RGBA. Any size can be claimed without pixels to match.
  put_be32(out, 13);
  out += "IHDR";
  put_be32(out, width);
  put_be32(out, height);
  out += std::string("\x08\x06\x00\x00\x00", 5);
  put_be32(out, 0);  // not the real checksum: nothing may read this far
  out += tail;
  return out;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/hv-asset-XXXXXX";
  // `mkdtemp` replaces the six X in place, so `pattern` holds the real name only after this call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw, as an exception leaving a destructor would end
  // the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& name, std::string_view bytes) const {
  const fs::path p = path_ / name;
  // `name` may contain directories, which opening a file for writing would not create.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

}  // namespace hv::asset::testing

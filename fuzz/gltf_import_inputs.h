/*
 * Builds the seed models as bytes in memory and writes the image files that one of them refers to.
 * Each seed starts from textured_triangle, whose material leads to image 0 while the document has
 * no image list yet. view_image, uri_image and data_uri make the entries, and with_images in
 * seed_models puts them in before the builder is turned into .glb or .gltf bytes. The names in
 * write_model_folder and in the files-beside.gltf seed must stay the same, or those references
 * reach no file.
 */
#pragma once
// What the glTF import fuzz target and its seed writer share: the files
// beside the model that fuzzed references can reach, and the seed models,
// small .gltf and .glb files whose images are mostly JPEGs of every kind
// the decoder meets (baseline, progressive, grey, CMYK, restart markers, a
// Huffman table of too many codes), besides PNGs, images of a few bytes and
// files beside the model.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "asset/tests/fixture.h"

namespace hv::fuzz {

namespace fs = std::filesystem;
using asset::testing::GltfBuilder;
using asset::testing::JpegOptions;

inline std::string jpeg_seed_image(std::uint32_t side, JpegOptions options) {
  std::vector<std::uint8_t> samples(std::size_t{side} * side * std::size_t(options.components));
  // The cast keeps the low 8 bits, and the shifted index changes the pattern every 32 samples: at
  // i = 33, 1221 ^ 1 is 1220, stored as 196.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 37) ^ (i >> 5));
  // `options` is a copy, so this overrides the quality the caller gave without changing the
  // caller's own options.
  options.quality = 75;
  return asset::testing::jpeg_of(side, side, samples, options);
}

inline std::string png_seed_image(std::uint32_t side) {
  std::vector<std::uint8_t> rgba(std::size_t{side} * side * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 13);
  return asset::testing::png_rgba(side, side, rgba);
}

// Files of at most 15 bytes keep their bytes inside a short string.
inline std::string short_png() { return std::string("\x89PNG\r\n\x1a\n", 8) + "ab"; }

// The files that "files-beside.gltf" names.
inline void write_model_folder(const asset::testing::TempDir& dir) {
  dir.write("a.png", png_seed_image(4));
  dir.write("b.jpg", jpeg_seed_image(16, {}));
  dir.write("p.jpeg", jpeg_seed_image(16, {.progressive = true}));
  dir.write("s.png", short_png());
  dir.write("sub/g.jpg", jpeg_seed_image(8, {.components = 1}));
}

// A textured triangle whose material uses image 0.
inline GltfBuilder textured_triangle() {
  GltfBuilder b;
  json::Value prim = json::Value::object();
  prim["attributes"]["POSITION"] = b.triangle_positions();
  // Three pairs of 2-byte numbers take 3 * 2 * 2 = 12 bytes, so a change of the count or the type
  // must change the string's length with it.
  prim["attributes"]["TEXCOORD_0"] = b.accessor(b.view(std::string(12, '\x40')), asset::testing::kUnsignedShort, 3, "VEC2");
  prim["indices"] = b.u16s({0, 1, 2});
  prim["material"] = 0;
  b.triangle_node(prim);
  json::Value texture = json::Value::object();
  texture["source"] = 0;
  b.doc["textures"] = json::Value::array({texture});
  json::Value material = json::Value::object();
  material["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 0;
  b.doc["materials"] = json::Value::array({material});
  return b;
}

// Adds the bytes to `b` itself, so the entry is only good in that builder. Call it before
// with_images, which takes its builder by value: a view added afterwards would be missing from the
// copy that is written out.
inline json::Value view_image(GltfBuilder& b, const std::string& bytes, const char* mime) {
  json::Value image = json::Value::object();
  image["bufferView"] = b.view(bytes);
  image["mimeType"] = mime;
  return image;
}

inline json::Value uri_image(const std::string& uri) {
  json::Value image = json::Value::object();
  image["uri"] = uri;
  return image;
}

inline std::string data_uri(const char* media, const std::string& bytes) {
  return std::string("data:") + media + ";base64," + asset::testing::base64(bytes);
}

// Seed file name and bytes.
inline std::vector<std::pair<std::string, std::string>> seed_models() {
  std::vector<std::pair<std::string, std::string>> out;
  // Works on its own copy of the builder and replaces the whole image list. The order of `images`
  // matters: the material uses the first, the rest are only listed.
  auto with_images = [](GltfBuilder b, std::vector<json::Value> images) {
    json::Value list = json::Value::array();
    for (json::Value& image : images) list.push_back(std::move(image));
    b.doc["images"] = std::move(list);
    return b;
  };
  {
    GltfBuilder b = textured_triangle();
    json::Value image = view_image(b, jpeg_seed_image(16, {}), "image/jpeg");
    out.emplace_back("jpeg-baseline.glb", with_images(b, {image}).glb());
  }
  {
    GltfBuilder b = textured_triangle();
    json::Value image = view_image(b, jpeg_seed_image(24, {.progressive = true}), "image/jpeg");
    out.emplace_back("jpeg-progressive.glb", with_images(b, {image}).glb());
  }
  {
    GltfBuilder b = textured_triangle();
    json::Value image = view_image(b, jpeg_seed_image(16, {.restart_interval = 1}), "image/jpeg");
    out.emplace_back("jpeg-restarts.glb", with_images(b, {image}).glb());
  }
  {
    GltfBuilder b = textured_triangle();
    // The table is altered in an otherwise ordinary JPEG. A symbol in a JPEG Huffman table is one
    // byte, so 300 codes are more than the 256 different symbols there can be.
    json::Value image =
        view_image(b, asset::testing::with_huffman_table_of(jpeg_seed_image(8, {}), 300), "image/jpeg");
    out.emplace_back("jpeg-huffman-300-codes.glb", with_images(b, {image}).glb());
  }
  out.emplace_back("jpeg-grey.gltf",
                   with_images(textured_triangle(), {uri_image(data_uri("image/jpeg", jpeg_seed_image(8, {.components = 1})))})
                       .gltf_embedded());
  out.emplace_back("jpeg-cmyk.gltf",
                   with_images(textured_triangle(), {uri_image(data_uri("image/jpeg", jpeg_seed_image(8, {.components = 4})))})
                       .gltf_embedded());
  out.emplace_back("png-and-jpeg.gltf",
                   with_images(textured_triangle(), {uri_image(data_uri("image/png", png_seed_image(4))),
                                                     uri_image(data_uri("image/png", asset::testing::png_grey16(2, 2, {1, 2, 3, 0xffff}))),
                                                     uri_image(data_uri("image/jpeg", jpeg_seed_image(8, {})))})
                       .gltf_embedded());
  // The JPEG bytes need their length, 10, spelled out: they hold a zero at index 4, where a string
  // made from the literal alone would end.
  out.emplace_back("short-images.gltf",
                   with_images(textured_triangle(), {uri_image(data_uri("image/png", short_png())),
                                                     uri_image(data_uri("image/jpeg", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10)))})
                       .gltf_embedded());
  out.emplace_back("files-beside.gltf",
                   with_images(textured_triangle(), {uri_image("a.png"), uri_image("b.jpg"), uri_image("p.jpeg"),
                                                     uri_image("s.png"), uri_image("sub/g.jpg")})
                       .gltf_embedded());
  {
    // A skinned, animated triangle with a JPEG, so a model that imports is
    // also posed and baked.
    GltfBuilder b = textured_triangle();
    // Four joints for each of the three vertices, paired with the weights below: vertex 0 follows
    // joint 0 alone, vertex 1 follows joints 1 and 0 by half each, vertex 2 follows joint 0. The
    // numbers index the skin's joints list, not the nodes.
    b.doc["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"] = b.u16s({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    b.doc["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"] =
        b.vec4s({{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}});
    // Node 0 carries the mesh and is also the skin's first joint. Its child is named as node 1
    // before it exists, so the joint added below must be the next node.
    b.doc["nodes"][0]["skin"] = 0;
    b.doc["nodes"][0]["children"] = json::Value::array({1});
    json::Value joint = json::Value::object();
    joint["translation"] = json::Value::array({0, 1, 0});
    b.add("nodes", std::move(joint));
    json::Value skin = json::Value::object();
    skin["joints"] = json::Value::array({0, 1});
    b.doc["skins"] = json::Value::array({skin});
    json::Value sampler = json::Value::object();
    sampler["input"] = b.floats({0, 1});
    // Quaternions as x, y, z, w: no turn at time 0, about 74 degrees around z at time 1. Both have
    // length 1 (0.36 + 0.64). The fuzz target samples clips at 0.5, between the two keys.
    sampler["output"] = b.vec4s({{0, 0, 0, 1}, {0, 0, 0.6f, 0.8f}});
    json::Value channel = json::Value::object();
    channel["sampler"] = 0;
    channel["target"]["node"] = 1;
    channel["target"]["path"] = "rotation";
    json::Value animation = json::Value::object();
    animation["channels"] = json::Value::array({channel});
    animation["samplers"] = json::Value::array({sampler});
    b.doc["animations"] = json::Value::array({animation});
    json::Value image = view_image(b, jpeg_seed_image(8, {}), "image/jpeg");
    out.emplace_back("skinned-animated.glb", with_images(b, {image}).glb());
  }
  return out;
}

}  // namespace hv::fuzz

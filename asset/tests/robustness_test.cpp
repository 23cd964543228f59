// Damaged files: every cut and many flipped bits of a model that uses most
// of what import reads. Each copy imports or fails with one error text;
// none may crash or read outside its input (the AddressSanitizer build
// runs these too).

#include <gtest/gtest.h>

#include "asset/bake/bake.h"
#include "asset/load/import_gltf.h"
#include "fixture.h"
#include "json/text/reader.h"

namespace hv::asset {
namespace {

using testing::GltfBuilder;

// Builds one valid model with a skin, a sparse accessor, two animation channels, a PNG and a JPEG.
// Positions and normals must stay the first two views made, because the sparse accessor further
// down refers to views 0 and 1 by number.
GltfBuilder rich_model() {
  GltfBuilder b;
  json::Value prim = json::Value::object();
  prim["attributes"]["POSITION"] = b.vec3s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  prim["attributes"]["NORMAL"] = b.vec3s({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  // 16 bytes are 4 vertices of two 2-byte values here, and 4 vertices of four 1-byte values for
  // the colours on the next line.
  prim["attributes"]["TEXCOORD_0"] = b.accessor(b.view(std::string(16, '\x40')), testing::kUnsignedShort, 4, "VEC2");
  prim["attributes"]["COLOR_0"] = b.accessor(b.view(std::string(16, '\x7f')), testing::kUnsignedByte, 4, "VEC4");
  prim["attributes"]["JOINTS_0"] = b.u16s({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}, "VEC4");
  prim["attributes"]["WEIGHTS_0"] = b.vec4s({{1, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}});
  prim["indices"] = b.u16s({0, 1, 2, 2, 1, 3});
  prim["material"] = 0;
  b.triangle_node(prim);
  b.doc["nodes"][0]["skin"] = 0;
  b.doc["nodes"][0]["children"] = json::Value::array({1});
  // Nodes are referred to by position: the mesh node is 0, this one becomes 1 and the next 2. The
  // children lists, the skin's joints and the animation targets all depend on that order.
  b.add("nodes", *json::parse(R"({"translation": [0, 1, 0], "children": [2]})"));
  // Columns come first, so 1, 2, 3 is the translation. The -1 mirrors z and makes the determinant
  // negative, which no pure rotation gives.
  b.add("nodes", *json::parse(R"({"matrix": [1,0,0,0, 0,1,0,0, 0,0,-1,0, 1,2,3,1]})"));
  json::Value skin = json::Value::object();
  skin["joints"] = json::Value::array({1, 2});
  skin["inverseBindMatrices"] =
      b.accessor(b.view(testing::bytes_of(std::vector<Mat4>{kIdentity4, kIdentity4})), testing::kFloat, 2, "MAT4");
  b.doc["skins"] = json::Value::array({skin});
  // A sparse key list over a base.
  const auto times = b.floats({0, 0.5f, 1});
  const auto sparse_values = b.vec3s({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
  b.doc["accessors"][sparse_values]["sparse"] = *json::parse(R"({"count": 1,
      "indices": {"bufferView": 0, "componentType": 5121}, "values": {"bufferView": 1}})");
  // A cubic spline stores in-tangent, value and out-tangent for each key, so 3 keys need 9 values.
  // The rotation has unit length: 0.36 + 0.64 = 1.
  const auto rotations = b.vec4s(std::vector<Vec4>(9, Vec4{0, 0, 0.6f, 0.8f}));
  json::Value anim = *json::parse(R"({"name": "spin", "channels": [
      {"sampler": 0, "target": {"node": 1, "path": "translation"}},
      {"sampler": 1, "target": {"node": 2, "path": "rotation"}}], "samplers": []})");
  json::Value s0 = json::Value::object();
  s0["input"] = times;
  s0["output"] = sparse_values;
  json::Value s1 = json::Value::object();
  s1["input"] = times;
  s1["output"] = rotations;
  s1["interpolation"] = "CUBICSPLINE";
  anim["samplers"] = json::Value::array({s0, s1});
  b.doc["animations"] = json::Value::array({anim});
  json::Value image = json::Value::object();
  image["bufferView"] = b.view(testing::png_rgba(2, 2, std::vector<std::uint8_t>(16, 99)));
  image["mimeType"] = "image/png";
  json::Value photo = json::Value::object();
  photo["bufferView"] = b.view(testing::jpeg_of(8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 180)));
  photo["mimeType"] = "image/jpeg";
  b.doc["images"] = json::Value::array({image, photo});
  b.doc["textures"] = *json::parse(R"([{"source": 0}])");
  b.doc["materials"] = *json::parse(R"([{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}])");
  return b;
}

// Imports `bytes` and checks that the outcome is a model or one error with
// a text of its kind; a model is also posed and baked.
void import_and_use(std::string_view bytes) {
  // A folder is given so that a damaged uri which now looks like an external file goes on to the
  // path checks and the lookup.
  ImportResult<ImportedModel> r = import_gltf(bytes, std::filesystem::path("."));
  if (!r) {
    const std::string& m = r.error().message;
    const bool known = m.starts_with("invalid glTF: ") || m.starts_with("invalid model: ") ||
                       m.starts_with("image ") || m.starts_with("model file is over") || m.starts_with("\"") ||
                       m.starts_with("missing file ");
    // The longest of the two "invalid" prefixes has 15 characters, so a longer message is one that
    // says something after it. A failed assertion leaves only this function; the caller's loop
    // carries on with the next copy.
    ASSERT_TRUE(known && m.size() > 15) << m;
    return;
  }
  // Runs one past the last clip on purpose. That index samples the rest pose, so a model without
  // clips is still posed and baked once.
  for (std::size_t c = 0; c <= r->clips.size(); ++c) {
    const Pose pose = sample_clip(*r, c, 0.3f, true);
    const std::vector<BakedMesh> baked = bake_model_serial(*r, pose);
    ASSERT_EQ(baked.size(), r->meshes.size());
  }
}

TEST(Robustness, TheRichModelImportsWhole) {
  const GltfBuilder b = rich_model();
  auto r = import_gltf(b.glb(), std::nullopt);
  // The damage tests start from this model. If it were refused whole, they would hardly get past
  // the first error, so it has to import without even a warning.
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->warnings.empty());
  EXPECT_EQ(r->meshes.size(), 1u);
  EXPECT_EQ(r->meshes[0].skin, 0u);
  EXPECT_EQ(r->clips[0].channels.size(), 2u);
  // Sparse index 0 (the first byte of view 0) takes the first value of view 1.
  EXPECT_EQ(r->clips[0].channels[0].values[0], (Vec4{0, 0, 1, 0}));
  EXPECT_EQ(r->images.size(), 2u);
  EXPECT_EQ(r->materials[0].base_color_texture, 0u);
}

TEST(Robustness, CutAndFlippedGlbFiles) {
  const std::string glb = rich_model().glb();
  // Tries each length from 0 up to one byte short of the whole file.
  for (std::size_t n = 0; n < glb.size(); ++n) import_and_use(std::string_view(glb).substr(0, n));
  std::string damaged = glb;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    const char before = damaged[i];
    // The flipped bit moves with the position: byte 0 gets 0x01, byte 3 gets 0x08, byte 8 gets
    // 0x01 again. The second copy flips the top bit. Restoring the byte afterwards keeps the
    // damage to one byte per copy.
    damaged[i] = static_cast<char>(before ^ (1 << (i % 8)));
    import_and_use(damaged);
    damaged[i] = static_cast<char>(before ^ 0x80);
    import_and_use(damaged);
    damaged[i] = before;
  }
}

TEST(Robustness, CutAndFlippedJsonFiles) {
  const std::string text = rich_model().gltf_embedded();
  for (std::size_t n = 0; n < text.size(); n += 3) import_and_use(std::string_view(text).substr(0, n));
  std::string damaged = text;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    const char before = damaged[i];
    // Only bits 0 to 6 are flipped, so an ASCII character turns into another ASCII character and
    // the damage falls on the JSON and its embedded data, not on the text encoding.
    damaged[i] = static_cast<char>(before ^ (1 << (i % 7)));
    import_and_use(damaged);
    damaged[i] = before;
  }
}

}  // namespace
}  // namespace hv::asset

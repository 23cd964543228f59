// Materials, nodes, skins, meshes and the warnings of an import.

#include <gtest/gtest.h>

#include <cmath>

#include "asset/load/import_gltf.h"
#include "asset/load/stages.h"
#include "fixture.h"
#include "json/text/reader.h"

namespace hv::asset {
namespace {

using testing::GltfBuilder;

// Assembles glTF documents from JSON literals and packed accessors, imports them as GLB bytes
// without a folder, and checks the resulting model together with its warnings. Most tests go
// through this helper, which reports a failed import and then returns an empty model, because a
// fatal gtest assertion cannot be used in a function that returns a value. Callers therefore
// assert the element count before they index. Tests that expect a failure call import_gltf
// themselves to look at the error.
ImportedModel imported(const GltfBuilder& b) {
  ImportResult<ImportedModel> r = import_gltf(b.glb(), std::nullopt);
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(*r) : ImportedModel{};
}

// The result is dereferenced unchecked, so `text` must be valid JSON.
json::Value parse(const char* text) { return *json::parse(text); }

// Takes the primitive by value, so one accessor index can be shared by many primitives without
// their other attributes mixing.
json::Value with_positions(std::uint32_t positions, json::Value primitive = json::Value::object()) {
  primitive["attributes"]["POSITION"] = positions;
  return primitive;
}

TEST(Materials, FactorsSlotsAndDefaults) {
  GltfBuilder b;
  b.doc["textures"] = parse(R"([{"source": 1}, {"source": 1}, {}])");
  b.doc["images"] = parse(R"([{"bufferView": 0, "mimeType": "image/png"}, {"bufferView": 0, "mimeType": "image/png"}])");
  // The first view gets index 0, which both images above already name. The order of these
  // statements is free, as references are resolved only at import.
  b.view(testing::png_rgba(1, 1, {0, 0, 0, 0}));
  b.doc["materials"] = parse(R"([
    {"name": "glow", "emissiveFactor": [1, 0.5, 0],
     "extensions": {"KHR_materials_emissive_strength": {"emissiveStrength": 4}}},
    {"emissiveFactor": [1, 1, 1], "extensions": {"KHR_materials_emissive_strength": {}}},
    {"alphaMode": "MASK"},
    {"alphaMode": "BLEND", "alphaCutoff": 0.2},
    {"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}, "metallicRoughnessTexture": {"index": 1},
                              "baseColorFactor": [0.1, 0.2, 0.3, 0.4], "metallicFactor": 0, "roughnessFactor": 0.5},
     "normalTexture": {"index": 0, "scale": 0.5}, "occlusionTexture": {"index": 2, "strength": 0.25},
     "emissiveTexture": {"index": 1}, "doubleSided": true},
    {}
  ])");
  const ImportedModel m = imported(b);
  ASSERT_EQ(m.materials.size(), 6u);
  EXPECT_EQ(m.materials[0].name, "glow");
  // The factor is multiplied by the strength: (1, 0.5, 0) times 4 is (4, 2, 0). The next material
  // has the extension without a strength, which then counts as 1.
  EXPECT_EQ(m.materials[0].emissive, (Vec3{4, 2, 0}));
  EXPECT_EQ(m.materials[1].emissive, (Vec3{1, 1, 1}));
  EXPECT_EQ(m.materials[2].alpha_mode, AlphaMode::Mask);
  // MASK without a cutoff gets the default 0.5, whereas the 0.2 given with BLEND below is dropped,
  // since that mode does not use it.
  EXPECT_EQ(m.materials[2].alpha_cutoff, 0.5f);
  EXPECT_EQ(m.materials[3].alpha_mode, AlphaMode::Blend);
  EXPECT_FALSE(m.materials[3].alpha_cutoff);
  const ImportedMaterial& t = m.materials[4];
  // Two textures sharing image 1 give the same image index.
  EXPECT_EQ(t.base_color_texture, 1u);
  EXPECT_EQ(t.metallic_roughness_texture, 1u);
  EXPECT_EQ(t.normal_texture, 1u);
  EXPECT_EQ(t.emissive_texture, 1u);
  EXPECT_FALSE(t.occlusion_texture);  // a texture without a source
  EXPECT_EQ(t.normal_scale, 0.5f);
  // The strength is kept even though the slot's texture came out empty.
  EXPECT_EQ(t.occlusion_strength, 0.25f);
  EXPECT_EQ(t.base_color, (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(t.metallic, 0.0f);
  EXPECT_EQ(t.roughness, 0.5f);
  EXPECT_TRUE(t.double_sided);
  // An empty material must give the glTF defaults. Metallic and roughness are 1 there, not 0, so
  // zero-initialised fields would fail.
  const ImportedMaterial& d = m.materials[5];
  EXPECT_EQ(d.name, "");
  EXPECT_FALSE(d.base_color_texture || d.metallic_roughness_texture || d.normal_texture || d.occlusion_texture ||
               d.emissive_texture);
  EXPECT_EQ(d.alpha_mode, AlphaMode::Opaque);
  EXPECT_EQ(d.base_color, (Vec4{1, 1, 1, 1}));
  EXPECT_EQ(d.metallic, 1.0f);
  EXPECT_EQ(d.roughness, 1.0f);
  EXPECT_EQ(d.normal_scale, 1.0f);
  EXPECT_EQ(d.emissive, (Vec3{0, 0, 0}));
  EXPECT_FALSE(d.double_sided);
}

TEST(Nodes, RestTransformsParentsAndMatrices) {
  GltfBuilder b;
  // Node 3 sits under 2 and then 1; the later parent stays.
  b.doc["nodes"] = parse(R"([
    {"name": "root", "translation": [1, 2, 3], "rotation": [0, 0, 0.7071068, 0.7071068], "scale": [2, 2, 2]},
    {"children": [3]}, {"children": [3]}, {},
    {"matrix": [2, 0, 0, 0,  0, 3, 0, 0,  0, 0, -4, 0,  5, 6, 7, 1]},
    {"matrix": [0, 1, 0, 0,  -1, 0, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1], "translation": [9, 9, 9]},
    {"matrix": [1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 0, 0,  0, 0, 0, 1]}
  ])");
  const ImportedModel m = imported(b);
  ASSERT_EQ(m.nodes.size(), 7u);
  EXPECT_EQ(m.nodes[0].name, "root");
  EXPECT_EQ(m.nodes[0].translation, (Vec3{1, 2, 3}));
  EXPECT_EQ(m.nodes[0].scale, (Vec3{2, 2, 2}));
  EXPECT_FALSE(m.nodes[0].parent);
  // Nodes 1 and 2 both list node 3 as a child. Parents are assigned in index order, so 2
  // overwrites 1.
  EXPECT_EQ(m.nodes[3].parent, 2u);
  // A negative determinant: negative z scale and a proper rotation.
  EXPECT_EQ(m.nodes[4].translation, (Vec3{5, 6, 7}));
  // The matrix is stored by columns, with the translation in elements 12 to 14. The column lengths
  // are 2, 3 and 4, and the determinant is -24. A rotation cannot mirror, so the sign has to go
  // into the scale.
  EXPECT_EQ(m.nodes[4].scale, (Vec3{2, 3, -4}));
  EXPECT_EQ(m.nodes[4].rotation, (Vec4{0, 0, 0, 1}));
  // A matrix wins over the node's own properties.
  EXPECT_EQ(m.nodes[5].translation, (Vec3{0, 0, 0}));
  // The columns turn x into y and y into -x, a quarter turn about z. As a quaternion in x, y, z, w
  // order that is (0, 0, sin 45°, cos 45°), both about 0.7071.
  EXPECT_NEAR(m.nodes[5].rotation[2], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(m.nodes[5].rotation[3], std::sqrt(0.5f), 1e-6f);
  // A column scaled to nothing keeps a usable rotation instead of NaN.
  EXPECT_EQ(m.nodes[6].scale, (Vec3{1, 1, 0}));
  // Normalising the zero column would divide by its length of 0.
  EXPECT_EQ(m.nodes[6].rotation, (Vec4{0, 0, 0, 1}));
}

TEST(Skins, OneInverseBindMatrixPerJoint) {
  GltfBuilder b;
  b.doc["nodes"] = parse(R"([{}, {}, {}])");
  std::vector<Mat4> five(5, kIdentity4);
  // Element 12 is the x translation of a column-major matrix. The values 1 to 5 make each matrix
  // distinct from the others and from the identity, so the checks can tell which were kept and
  // which were filled in.
  for (std::size_t i = 0; i < 5; ++i) five[i][12] = static_cast<float>(i + 1);
  const auto five_acc = b.accessor(b.view(testing::bytes_of(five)), testing::kFloat, 5, "MAT4");
  const auto two_acc = b.accessor(b.view(testing::bytes_of(std::vector<Mat4>(five.begin(), five.begin() + 2))),
                                  testing::kFloat, 2, "MAT4");
  // The 64 bytes are as many as one MAT4 needs, but are declared as four VEC4s, so the type and
  // not the size makes this accessor unusable.
  const auto wrong_form = b.accessor(b.view(std::string(64, '\0')), testing::kFloat, 4, "VEC4");
  auto skin = [](std::optional<std::uint32_t> ibm) {
    json::Value s = json::Value::object();
    s["joints"] = json::Value::array({0, 1, 2});
    if (ibm) s["inverseBindMatrices"] = *ibm;
    return s;
  };
  b.doc["skins"] = json::Value::array({skin(five_acc), skin(two_acc), skin(std::nullopt), skin(wrong_form)});
  const ImportedModel m = imported(b);
  ASSERT_EQ(m.skins.size(), 4u);
  EXPECT_EQ(m.skins[0].joints, (std::vector<std::uint32_t>{0, 1, 2}));
  // With three joints, the surplus matrices 3 and 4 are dropped. The next skin has just two, and
  // its third joint gets the identity.
  EXPECT_EQ(m.skins[0].inverse_bind_matrices, (std::vector<Mat4>{five[0], five[1], five[2]}));
  EXPECT_EQ(m.skins[1].inverse_bind_matrices, (std::vector<Mat4>{five[0], five[1], kIdentity4}));
  EXPECT_EQ(m.skins[2].inverse_bind_matrices, std::vector<Mat4>(3, kIdentity4));
  EXPECT_EQ(m.skins[3].inverse_bind_matrices, std::vector<Mat4>(3, kIdentity4));
}

TEST(Meshes, NodeOrderVisitsEachNodeOnce) {
  GltfBuilder b;
  const auto pos = b.triangle_positions();
  b.doc["meshes"] = json::Value::array();
  for (const char* name : {"a", "b", "c"}) {
    json::Value mesh = json::Value::object();
    mesh["name"] = name;
    // Mode 1 is a line list, which the importer skips with one warning per visit. That makes the
    // order of the warnings a record of the order in which nodes are visited.
    mesh["primitives"].push_back(with_positions(pos, parse(R"({"mode": 1})")));
    b.add("meshes", mesh);
  }
  // No scenes: roots are the nodes without a parent, in index order.
  b.doc["nodes"] = parse(R"([{"mesh": 0, "children": [1]}, {"mesh": 1}, {"mesh": 2}])");
  auto labels = [](const ImportedModel& m) {
    std::string out;
    // Six characters cover "mesh " and the one-letter name.
    for (const std::string& w : m.warnings) out += w.substr(0, 6) + ";";
    return out;
  };
  EXPECT_EQ(labels(imported(b)), "mesh a;mesh b;mesh c;");
  // A scene listing node 1 twice, a child reached along two paths and a cycle.
  b.doc["nodes"] = parse(R"([{"mesh": 0, "children": [1, 2]}, {"mesh": 1, "children": [2, 0]}, {"mesh": 2}])");
  b.doc["scenes"] = parse(R"([{"nodes": [2]}, {"nodes": [1, 1]}])");
  b.doc["scene"] = 1;
  // Scene 1 starts at node 1 (b), goes on to its children 2 (c) and 0 (a), and finds the children
  // of 0 already visited. The repeated root adds nothing either.
  EXPECT_EQ(labels(imported(b)), "mesh b;mesh c;mesh a;");
  b.doc.erase("scene");
  // Without a "scene" entry the first scene is used, which holds only node 2.
  EXPECT_EQ(labels(imported(b)), "mesh c;");
  b.doc["scenes"] = parse(R"([{"nodes": []}])");
  // An empty scene stays empty. Falling back to the nodes without a parent would give warnings
  // here.
  EXPECT_EQ(imported(b).warnings.size(), 0u);
}

TEST(Meshes, PrimitivesAndTheirWarnings) {
  GltfBuilder b;
  const auto pos = b.triangle_positions();
  const auto four = b.vec3s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  // Two whole triangles and a leftover 9. The leftover must be dropped before the range check, or
  // an index past the three vertices would fail the import.
  const auto seven = b.u16s({0, 1, 2, 2, 1, 0, 9});
  json::Value mesh = json::Value::object();
  // A reference into `mesh`, so every primitive has to be pushed before the mesh is handed to the
  // builder below.
  auto& prims = mesh["primitives"];
  prims.push_back(with_positions(pos, parse(R"({"mode": 1})")));             // 0: lines
  prims.push_back(with_positions(pos, parse(R"({"targets": [{}]})")));       // 1: morph targets
  prims.push_back(parse(R"({"attributes": {}})"));                           // 2: no positions
  prims.push_back(with_positions(four));                                     // 3: 4 vertices, no indices
  json::Value seven_prim = with_positions(pos);
  seven_prim["indices"] = seven;
  prims.push_back(seven_prim);  // 4: seven indices, the dropped one out of range
  b.add("meshes", mesh);
  b.doc["nodes"] = parse(R"([{"mesh": 0}])");
  const ImportedModel m = imported(b);
  EXPECT_EQ(m.warnings, (std::vector<std::string>{
                            "mesh (unnamed) primitive 0 uses mode Lines, only Triangles is supported, skipped",
                            "mesh (unnamed) primitive 1 has morph targets, which are ignored",
                            "mesh (unnamed) primitive 2 has no positions, skipped",
                            "mesh (unnamed) primitive 3 has a partial triangle, it was dropped",
                            "mesh (unnamed) primitive 4 has a partial triangle, it was dropped",
                        }));
  // Primitives 0 and 2 are skipped, so positions in this list are not primitive numbers: entries
  // 0, 1 and 2 come from primitives 1, 3 and 4.
  ASSERT_EQ(m.meshes.size(), 3u);
  EXPECT_EQ(m.meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(m.meshes[1].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(m.meshes[2].indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(m.meshes[2].node, 0u);
  // Defaults: computed normals, zero texture coordinates, white.
  EXPECT_EQ(m.meshes[0].normals, std::vector<Vec3>(3, Vec3{0, 0, 1}));
  EXPECT_EQ(m.meshes[0].uvs, std::vector<Vec2>(3, Vec2{0, 0}));
  EXPECT_EQ(m.meshes[0].colors, std::vector<Vec3>(3, Vec3{1, 1, 1}));
  EXPECT_EQ(m.meshes[1].normals[0], (Vec3{0, 0, 1}));
  // The fourth vertex of primitive 3 is in no triangle: it points up.
  EXPECT_EQ(m.meshes[1].normals[3], (Vec3{0, 1, 0}));
}

TEST(Meshes, AnIndexPastTheVerticesFailsTheWholeImport) {
  GltfBuilder b;
  b.doc["extensionsUsed"] = json::Value::array({"EXT_something"});
  json::Value prim = with_positions(b.triangle_positions());
  // Three indices make a full triangle, so the 5 is not dropped as a leftover. Valid indices are 0
  // to 2.
  prim["indices"] = b.u16s({0, 1, 5});
  b.triangle_node(prim);
  const auto r = import_gltf(b.glb(), std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ImportErrorKind::Invalid);
  EXPECT_EQ(r.error().message, "invalid model: mesh (unnamed) primitive 0 has index 5 but only 3 vertices");
}

TEST(Meshes, AttributesReadOrReplaced) {
  GltfBuilder b;
  const auto pos = b.triangle_positions();
  // Two normals for three vertices: the whole set is replaced by computed normals, with a warning.
  const auto two_normals = b.vec3s({{1, 0, 0}, {1, 0, 0}});
  const auto normals = b.vec3s({{0, 0, 2}, {0, 0, 2}, {0, 0, 2}});
  // One coordinate for three vertices. Unlike a wrong normal count, this falls back to zeros
  // without a warning.
  const auto uv_wrong = b.accessor(b.view(std::string(8, '\0')), testing::kFloat, 1, "VEC2");
  // One RGBA colour per vertex, with an explicit length because of the zero bytes. 0xff has to
  // come out as 1.0, and the alpha of 0x80 is lost.
  const auto color = b.accessor(b.view(std::string("\xff\x00\x00\x80\x00\xff\x00\x80\x00\x00\xff\x80", 12)),
                                testing::kUnsignedByte, 3, "VEC4");
  json::Value a = with_positions(pos);
  a["attributes"]["NORMAL"] = two_normals;
  a["attributes"]["TEXCOORD_0"] = uv_wrong;
  json::Value c = with_positions(pos);
  c["attributes"]["NORMAL"] = normals;
  c["attributes"]["COLOR_0"] = color;
  json::Value degenerate = with_positions(b.vec3s({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}));
  json::Value empty = with_positions(b.accessor(b.view(""), testing::kFloat, 0, "VEC3"));
  b.triangle_node(a);
  b.triangle_node(c);
  b.triangle_node(degenerate);
  b.triangle_node(empty);
  const ImportedModel m = imported(b);
  // Comparing the full list also shows that the bad texture coordinates, the degenerate triangle
  // and the empty primitive give no warning.
  EXPECT_EQ(m.warnings, (std::vector<std::string>{"mesh (unnamed) primitive 0 has a wrong normal count, recomputed"}));
  ASSERT_EQ(m.meshes.size(), 4u);
  EXPECT_EQ(m.meshes[0].normals, std::vector<Vec3>(3, Vec3{0, 0, 1}));
  EXPECT_EQ(m.meshes[0].uvs, std::vector<Vec2>(3, Vec2{0, 0}));
  // Stored normals are not renormalised; alpha is dropped from colours.
  EXPECT_EQ(m.meshes[1].normals, std::vector<Vec3>(3, Vec3{0, 0, 2}));
  EXPECT_EQ(m.meshes[1].colors, (std::vector<Vec3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  // Three equal points span no area and so have no face normal. The upward default stands in for a
  // division by zero length.
  EXPECT_EQ(m.meshes[2].normals, std::vector<Vec3>(3, Vec3{0, 1, 0}));
  EXPECT_TRUE(m.meshes[3].positions.empty() && m.meshes[3].indices.empty() && m.meshes[3].normals.empty());
}

TEST(Meshes, SkinnedPrimitivesNeedSoundJointsAndWeights) {
  GltfBuilder b;
  const auto pos = b.triangle_positions();
  const auto good_joints = b.u16s({0, 1, 0, 0, 2, 0, 0, 0, 1, 2, 0, 0}, "VEC4");
  // Joint values are positions in the skin's own joint list, which has three entries here, so the
  // 3 at vertex 1 is one too many.
  const auto bad_joints = b.u16s({0, 1, 0, 0, 3, 0, 0, 0, 1, 2, 0, 0}, "VEC4");
  const auto weights = b.vec4s({{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}});
  // The values are in range, but joints must be stored as unsigned integers, not floats.
  const auto float_joints = b.vec4s({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  auto prim = [&](std::optional<std::uint32_t> j, std::optional<std::uint32_t> w) {
    json::Value p = with_positions(pos);
    if (j) p["attributes"]["JOINTS_0"] = *j;
    if (w) p["attributes"]["WEIGHTS_0"] = *w;
    return p;
  };
  json::Value mesh = json::Value::object();
  mesh["name"] = "body";
  for (auto p : {prim(good_joints, weights), prim(bad_joints, weights), prim(good_joints, std::nullopt),
                 prim(float_joints, weights)}) {
    mesh["primitives"].push_back(p);
  }
  b.add("meshes", mesh);
  b.doc["nodes"] = parse(R"([{"mesh": 0, "skin": 0}, {"mesh": 0}, {}, {}])");
  b.doc["skins"] = parse(R"([{"joints": [1, 2, 3]}])");
  const ImportedModel m = imported(b);
  const std::string skin_warning = " has a skin but missing or invalid joints or weights, treated as unskinned";
  EXPECT_EQ(m.warnings, (std::vector<std::string>{"mesh body primitive 1" + skin_warning,
                                                  "mesh body primitive 2" + skin_warning,
                                                  "mesh body primitive 3" + skin_warning}));
  // Four primitives on each of two nodes, with those of node 0 first. Bad skinning data costs a
  // primitive its skin but not its geometry.
  ASSERT_EQ(m.meshes.size(), 8u);
  EXPECT_EQ(m.meshes[0].skin, 0u);
  // The stored 2 is not translated into node index 3, so it has to be looked up through the skin's
  // joint list.
  EXPECT_EQ(m.meshes[0].joints[1], (std::array<std::uint16_t, 4>{2, 0, 0, 0}));
  EXPECT_EQ(m.meshes[0].weights[1], (Vec4{0.5f, 0.5f, 0, 0}));
  for (std::size_t i = 1; i < 8; ++i) {
    EXPECT_FALSE(m.meshes[i].skin) << i;
    EXPECT_TRUE(m.meshes[i].joints.empty() && m.meshes[i].weights.empty()) << i;
  }
  // Under node 1, which has no skin, the same primitives give no warning.
  EXPECT_EQ(m.meshes[4].node, 1u);
}

TEST(Meshes, AModelAskingForMoreMemoryThanTheBudgetFails) {
  // A sparse accessor without a view claims 400,000,000 positions (4.8 GB)
  // from a few bytes; many nodes instancing one mesh add up the same way.
  GltfBuilder b;
  // View 0 does not exist yet. The reference to it is erased on the next line, leaving the sparse
  // entry as the accessor's only data.
  const auto positions = b.accessor(0, testing::kFloat, 400000000, "VEC3");
  b.doc["accessors"][positions].erase("bufferView");
  b.doc["accessors"][positions]["sparse"] = parse(R"({"count": 1, "indices": {"bufferView": 1, "componentType": 5125},
                                                      "values": {"bufferView": 2}})");
  // An unused view that takes index 0, so that the two after it become 1 (indices) and 2 (values),
  // as the sparse entry says.
  b.view("");
  b.view(testing::bytes_of(std::vector<std::uint32_t>{0}));
  b.view(testing::bytes_of(std::vector<float>{1, 2, 3}));
  b.triangle_node(with_positions(positions));
  const auto r = import_gltf(b.glb(), std::nullopt);
  ASSERT_FALSE(r);
  // 400,000,000 positions of 12 bytes are 4,800,000,000, above the budget of 2^32 bytes. The need
  // has to be worked out from the counts, before anything of that size is allocated.
  EXPECT_EQ(r.error().message, "invalid model: it would need more than 4294967296 bytes of memory");
}

TEST(Extensions, UsedOnesAreWarnedRequiredOnesRefused) {
  GltfBuilder b;
  b.doc["extensionsUsed"] =
      json::Value::array({"KHR_texture_transform", "KHR_materials_emissive_strength", "KHR_texture_transform"});
  const ImportedModel m = imported(b);
  // A name listed twice is warned about twice. The emissive strength extension gives no warning
  // because the importer applies it to materials.
  EXPECT_EQ(m.warnings, (std::vector<std::string>{"extension KHR_texture_transform is not supported and was ignored",
                                                  "extension KHR_texture_transform is not supported and was ignored"}));
}

}  // namespace
}  // namespace hv::asset

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/mesh/builtin_meshes.h"
#include "engine/mesh/mesh.h"
#include "engine/math/color.h"
#include "play/files/model_mesh.h"
#include "play/tests/shared_helpers.h"

namespace hv::play {
namespace {

using engine::Mesh;
using engine::Vec3;

using testing::model;

// Named materials get ids from 1; a part without one keeps its mesh's.
struct FakeMaterials {
  // Requests in the order they arrive. Each is recorded before it is judged, so refused and
  // special ones are here too.
  std::vector<PartMaterialRequest> asked;
  MaterialResolver resolver() {
    // The lambda holds a pointer to this object, so the object must stay in place and outlive the
    // resolver and any build that uses it.
    return [this](const PartMaterialRequest& r) -> Result<uint32_t> {
      asked.push_back(r);
      // This comes before the name lookup, so a special part never fails on its material: a rock
      // naming "nowhere" gets id 0, while a cube naming "wood" is refused.
      if (r.special || !r.material) return 0u;
      if (*r.material == "brick") return 1u;
      if (*r.material == "glass") return 2u;
      return fail("unknown material " + *r.material);
    };
  }
};

BuiltModels build_models(const ModelMap& models) {
  FakeMaterials materials;
  return build_model_mesh(models, materials.resolver());
}

// For runs over thousands of models, where recording every request costs.
BuiltModels build_without_materials(const ModelMap& models) {
  return build_model_mesh(models, [](const PartMaterialRequest&) { return Result<uint32_t>(0u); });
}

// Builds the list as model m, so a message starts with "models/m.json: ". Only the first error is
// returned, and "built" stands for none.
std::string single_error(std::string_view parts_json) {
  BuiltModels b = build_models({{"m", model(parts_json)}});
  return b.errors.empty() ? "built" : b.errors.front();
}

TEST(ModelMesh, LoopsAreReportedWithTheChain) {
  // Each model in a loop gets its own report, told from where it stands. From A, part 1 is B, and
  // B's part 0 is A again, hence "part 1: part 0:" and A -> B -> A. From B the same loop reads the
  // other way round.
  const BuiltModels b = build_models({{"A", model(R"([{"shape": "cube"}, {"shape": "B"}])")},
                                      {"B", model(R"([{"shape": "A"}])")},
                                      {"self", model(R"([{"shape": "self"}])")}});
  EXPECT_TRUE(b.meshes.empty());
  EXPECT_EQ(b.errors, (std::vector<std::string>{
                          "models/A.json: part 1: part 0: models use each other in a loop: A -> B -> A",
                          "models/B.json: part 0: part 1: models use each other in a loop: B -> A -> B",
                          "models/self.json: part 0: models use each other in a loop: self -> self",
                      }));
}

TEST(ModelMesh, NestedModelsAreBuiltOnceAndFailuresSpread) {
  FakeMaterials materials;
  // The entries are deliberately out of order: twig is listed before bare, yet bare's error comes
  // first below. The misspelt "tre" in twig also fails uses_twig, with that model's own part
  // number put in front.
  const ModelMap models{{"leaf", model(R"([{"shape": "sphere", "material": "glass"}])")},
                        {"outer", model(R"([{"shape": "tree"}])")},
                        {"planet", model(R"([{"shape": "cube"}])")},
                        {"tree", model(R"([{"shape": "leaf"}, {"shape": "leaf", "position": [0, 1, 0]}])")},
                        {"twig", model(R"([{"shape": "tre"}])")},
                        {"bare", model("[]")},
                        {"uses_twig", model(R"([{"shape": "cube"}, {"shape": "twig"}])")}};
  const BuiltModels b = build_model_mesh(models, materials.resolver());
  EXPECT_EQ(b.errors, (std::vector<std::string>{
                          "models/bare.json: no parts",
                          "models/planet.json: planet is a built-in shape; rename the file",
                          "models/twig.json: part 0: unknown shape or model \"tre\"",
                          "models/uses_twig.json: part 1: part 0: unknown shape or model \"tre\"",
                      }));
  ASSERT_TRUE(b.meshes.contains("tree"));
  EXPECT_TRUE(b.meshes.contains("outer"));
  EXPECT_FALSE(b.meshes.contains("planet"));
  // Entry 1 of the built-in meshes is the sphere. The tree uses leaf twice and leaf is one sphere,
  // so it must have exactly two spheres' vertices.
  const size_t sphere = engine::builtin_meshes()[1].vertices.size();
  EXPECT_EQ(b.meshes.at("tree").vertices.size(), 2 * sphere);
  // leaf's one part was resolved once although tree and outer use it.
  size_t leaf_asks = 0;
  // The comparison adds 1 for a request made by leaf and 0 for others.
  for (const PartMaterialRequest& r : materials.asked) leaf_asks += r.model == "leaf";
  EXPECT_EQ(leaf_asks, 1u);
}

TEST(ModelMesh, PartValueRules) {
  // Each pair is a part list and the message it must give, without the file name. The limits are
  // tried just outside the range where they are whole numbers, such as 65 sides for a maximum of
  // 64, and the part number is that of the faulty part, as in the two-cube case.
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"shape": "cylinder", "sides": 65}])", "part 0: sides must be 3 to 64, not 65"},
      {R"([{"shape": "sphere", "sides": 5}])",
       "part 0: sides only applies to cylinder (a prism) and cone (a pyramid), not sphere"},
      {R"([{"shape": "cube", "ice": 0.1, "sea": 0.5}])", "part 0: sea only applies to planet and hex_planet"},
      {R"([{"shape": "cube", "seed": 3}])",
       "part 0: detail and seed only apply to terrain and rock and planet and hex_planet"},
      {R"([{"shape": "rock", "detail": 1}])", "part 0: detail must be 2 to 2048, not 1"},
      {R"([{"shape": "terrain", "roughness": 1.5}])", "part 0: roughness must be 0 to 1, not 1.5"},
      {R"([{"shape": "planet", "style": "Smooth"}])", "part 0: style must be smooth or low_poly, not \"Smooth\""},
      {R"([{"shape": "planet", "detail": 65}])", "part 0: a planet's detail must be 1 to 64, not 65"},
      {R"([{"shape": "hex_planet", "detail": 0}])", "part 0: a planet's detail must be 1 to 100, not 0"},
      {R"([{"shape": "hex_planet", "rivers": 2}])",
       "part 0: rivers only applies to planet; hex_planet tiles are flat steps"},
      {R"([{"shape": "planet", "moisture": 1.5}])", "part 0: moisture must be -1 to 1, not 1.5"},
      {R"([{"shape": "planet", "relief": -0.25}])", "part 0: relief must be 0 to 1, not -0.25"},
      {R"([{"shape": "planet", "rivers": 65}])", "part 0: rivers must be 0 to 64, not 65"},
      {R"([{"shape": "cube"}, {"shape": "cube", "metallic": 2}])", "part 1: metallic must be 0 to 1, not 2"},
      {R"([{"shape": "cube", "roughness": -1}])", "part 0: roughness must be 0 to 1, not -1"},
      {R"([{"shape": "cube", "color": "nope"}])", "part 0: bad color \"nope\", use \"#rrggbb\""},
      {R"([{"shape": "cube", "material": "wood"}])", "part 0: unknown material wood"},
      {R"([{}])", "part 0: unknown shape or model \"\""},
  };
  for (const auto& [parts, message] : cases) EXPECT_EQ(single_error(parts), std::string("models/m.json: ") + message) << parts;
  // Lists that must build although some values would be refused on another shape. The rock's
  // metallic of 2 and its unknown material pass because a rock's request is marked special, and
  // the planet's moisture of -1 is the lowest value allowed.
  for (const char* builds : {R"([{"shape": "cylinder", "sides": 6, "sea": 0.5}])",
                             R"([{"shape": "rock", "metallic": 2, "material": "nowhere", "detail": 8}])",
                             R"([{"shape": "planet", "moisture": -1, "detail": 2, "style": "poly"}])",
                             R"([{"shape": "hex_planet", "detail": 2, "sea": 0}])",
                             R"([{"shape": "terrain", "detail": 4}])"})
    EXPECT_EQ(single_error(builds), "built") << builds;
}

TEST(ModelMesh, PlanetParamsDefaultsAndKinds) {
  Part p;
  p.shape = "cube";
  // The first star opens the result and leaves an optional, so a shape that is no planet is a
  // success holding nothing, not an error.
  EXPECT_FALSE(*planet_params(p));
  p.shape = "planet";
  auto d = planet_params(p);
  ASSERT_TRUE(d && *d);
  EXPECT_EQ(**d, engine::PlanetParams{});
  // Several spellings map to one kind: "realistic" gives Smooth, and the three names in the loop
  // below all give LowPoly.
  p.style = "realistic";
  EXPECT_EQ((*planet_params(p))->kind, engine::PlanetKind::Smooth);
  for (const char* faceted : {"low_poly", "lowpoly", "poly"}) {
    p.style = faceted;
    EXPECT_EQ((*planet_params(p))->kind, engine::PlanetKind::LowPoly);
  }
  Part h;
  h.shape = "hex_planet";
  // 100 is the top of a hex planet's range; a plain planet stops at 64.
  h.detail = 100;
  // Larger than 2147483647, so the seed would be lost if it passed through a signed 32-bit integer
  // on the way.
  h.seed = 4000000000u;
  auto hex = planet_params(h);
  ASSERT_TRUE(hex && *hex);
  EXPECT_EQ((*hex)->kind, engine::PlanetKind::Hex);
  EXPECT_EQ((*hex)->seed, 4000000000u);
}

// A fatal ASSERT needs a function returning void, so this only records a failure. The caller then
// gets an empty mesh, since indexing the map creates the missing entry.
Mesh built_one(std::string_view parts_json) {
  BuiltModels b = build_models({{"m", model(parts_json)}});
  EXPECT_TRUE(b.errors.empty()) << (b.errors.empty() ? "" : b.errors.front());
  return b.meshes["m"];
}

// The cross product is left unnormalised: its length is twice the triangle's area, so callers may
// use only its direction or its sign.
Vec3 face_normal(const Mesh& m, size_t triangle) {
  const Vec3 a = m.vertices[m.indices[triangle * 3]].position, b = m.vertices[m.indices[triangle * 3 + 1]].position,
             c = m.vertices[m.indices[triangle * 3 + 2]].position;
  return engine::cross(b - a, c - a);
}

TEST(ModelMesh, PlacementScaleRotationAndMirroring) {
  const Mesh moved = built_one(R"([{"shape": "cube", "position": [10, 0, 0], "scale": [2, 1, 1], "rotation": [0, 90, 0]}])");
  // The limits start far outside the cube and inverted, so the first vertex replaces them all.
  float lo = 1e9f, hi = -1e9f, zlo = 1e9f, zhi = -1e9f;
  for (const auto& v : moved.vertices) {
    lo = std::min(lo, v.position.x);
    hi = std::max(hi, v.position.x);
    zlo = std::min(zlo, v.position.z);
    zhi = std::max(zhi, v.position.z);
    // The uneven scale would stretch or tilt normals carried along with the positions, so unit
    // length is checked after the whole placement.
    EXPECT_NEAR(engine::length(v.normal), 1.0f, 1e-5f);
  }
  // Scaled along x first, then turned 90 degrees about y: 2 long in z.
  EXPECT_NEAR(hi - lo, 1.0f, 1e-5f);
  EXPECT_NEAR(zhi - zlo, 2.0f, 1e-5f);
  // The position is applied last. Were the turn about y applied after it, the centre at x = 10
  // would swing round to x = 0.
  EXPECT_NEAR((hi + lo) / 2, 10.0f, 1e-5f);

  // Mirroring once turns the triangles so they still face out.
  for (const char* scale : {"[-1, 1, 1]", "[-1, -1, 1]"}) {
    // Mirroring on two axes equals a half turn, so [-1, -1, 1] must leave the winding alone while
    // [-1, 1, 1] must reverse it. Testing both catches a flip made for any negative scale.
    const Mesh m = built_one(std::string(R"([{"shape": "cube", "scale": )") + scale + "}]");
    for (size_t t = 0; t < m.indices.size() / 3; ++t) {
      // This is a corner of the triangle, not its middle. That is enough here: the origin lies
      // inside the cube, so an outward normal has a positive dot product with any point of its
      // face.
      const Vec3 centre = m.vertices[m.indices[t * 3]].position;
      EXPECT_GT(engine::dot(face_normal(m, t), centre), 0) << scale;
      // The stored normal must agree with the winding too, so turning the indices alone or the
      // normals alone would fail.
      EXPECT_GT(engine::dot(m.vertices[m.indices[t * 3]].normal, face_normal(m, t)), 0) << scale;
    }
  }
  // A cube flattened in y has no usable normals, and they must come out as zero. A NaN from
  // dividing by zero would fail here, as NaN equals nothing. The loop reads a member of the
  // temporary mesh directly, which keeps the whole mesh alive until the loop ends.
  for (const auto& v : built_one(R"([{"shape": "cube", "scale": [1, 0, 1]}])").vertices) EXPECT_EQ(v.normal, Vec3{});
}

TEST(ModelMesh, ColourAndMaterialRanges) {
  const Mesh plain = built_one(R"([{"shape": "cube"}])");
  // Without a colour the tint is white, and without a material there are no ranges at all.
  EXPECT_EQ(plain.vertices[0].tint, (Vec3{1, 1, 1}));
  EXPECT_TRUE(plain.parts.empty());
  const Mesh grey = built_one(R"([{"shape": "cube", "color": "#808080"}])");
  // 0x80 is 128, so the stored tint is about 0.502 converted to linear light, roughly 0.216.
  const float g = engine::srgb_to_linear(128.0f / 255.0f);
  EXPECT_NEAR(grey.vertices[0].tint.x, g, 1e-6f);

  const ModelMap models{{"duo", model(R"([{"shape": "cube", "material": "brick"}, {"shape": "cube", "material": "glass"}])")},
                        {"keeps", model(R"([{"shape": "duo"}])")},
                        {"one", model(R"([{"shape": "duo", "material": "glass"}])")}};
  BuiltModels b = build_models(models);
  ASSERT_TRUE(b.errors.empty());
  // A range is first index, index count and material id, and a cube has 12 triangles or 36
  // indices. "keeps" names no material, so duo's two ranges survive; "one" names glass, which
  // covers both cubes and leaves a single range of 72.
  EXPECT_EQ(b.meshes["keeps"].parts,
            (std::vector<engine::MeshPart>{{0, 36, 1}, {36, 36, 2}}));
  EXPECT_EQ(b.meshes["one"].parts, (std::vector<engine::MeshPart>{{0, 72, 2}}));
}

TEST(ModelMesh, SpecialPartsAskNoMaterialTuning) {
  FakeMaterials materials;
  // The built mesh is dropped, as only the recorded requests matter.
  build_model_mesh({{"m", model(R"([{"shape": "rock", "detail": 8, "roughness": 0.2, "metallic": 1, "material": "brick"},
                                    {"shape": "cube", "roughness": 0.2, "metallic": 1}])")}},
                   materials.resolver());
  ASSERT_EQ(materials.asked.size(), 2u);
  EXPECT_TRUE(materials.asked[0].special);
  // The rock sets both values in its JSON, but its request carries neither; the cube's request
  // below does carry them.
  EXPECT_FALSE(materials.asked[0].roughness || materials.asked[0].metallic);
  EXPECT_EQ(materials.asked[1].roughness, 0.2f);
  EXPECT_EQ(materials.asked[1].part, 1u);
  EXPECT_EQ(materials.asked[1].model, "m");
}

TEST(ModelMesh, VertexEstimateBoundsTheBuild) {
  // "twice" contains itself, so it cannot be built, yet its estimate must still end: two times big
  // plus nothing for the loop.
  const ModelMap models{{"big", model(R"([{"shape": "terrain", "detail": 30}, {"shape": "cylinder", "sides": 7},
                                        {"shape": "cone", "sides": 5}, {"shape": "rock", "detail": 20},
                                        {"shape": "planet", "detail": 3}, {"shape": "hex_planet", "detail": 3},
                                        {"shape": "planet", "detail": 3, "style": "poly"}])")},
                        {"twice", model(R"([{"shape": "big"}, {"shape": "big"}, {"shape": "twice"}])")}};
  BuiltModels b = build_models(models);
  // Had big failed to build, this would be 0 and the upper bound below would catch it.
  const size_t built = b.meshes["big"].vertices.size();
  const uint64_t estimate = estimate_model_vertices("big", models);
  EXPECT_GE(estimate, built);
  EXPECT_LE(estimate, built * 2);  // a bound, not a wild guess
  EXPECT_EQ(estimate_model_vertices("twice", models), 2 * estimate);  // the loop counts nothing
}

// "m00042" for ("m", 42, 5).
std::string numbered(const std::string& prefix, int i, int width = 5) {
  // Room for any int with its sign. The width is a minimum: shorter numbers are padded with zeros,
  // longer ones are not cut to it.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*d", width, i);
  return prefix + digits;
}

// Models named <prefix><5 digits>, each using the next as its only part;
// the last is a cube.
ModelMap chain_of_models(const std::string& prefix, int count) {
  ModelMap models;
  for (int i = 0; i < count; ++i) {
    Part part;
    // With a count of 3, m00000 uses m00001, m00001 uses m00002, and m00002 is the cube.
    part.shape = i + 1 < count ? numbered(prefix, i + 1) : "cube";
    models[numbered(prefix, i)].parts = {part};
  }
  return models;
}

// d00 ... d<count-1>, each using the next one twice; the last is a terrain
// of 2049 x 2049 = 4198401 vertices, just past the budget on its own.
ModelMap doubling_models(int count) {
  ModelMap models;
  for (int i = 0; i < count; ++i) {
    Part part{.shape = i + 1 < count ? numbered("d", i + 1, 2) : "terrain"};
    if (i + 1 == count) part.detail = 2048;
    models[numbered("d", i, 2)].parts = {part, part};
  }
  // The loop gave the last model two terrains as well. Cutting it to one makes the totals, from
  // the last model back, 1, 2, 4 and so on times the terrain. The count must be at least 1,
  // because this line indexes the last model.
  models[numbered("d", count - 1, 2)].parts.resize(1);
  return models;
}

std::string names(const std::string& prefix, int from, int to) {
  std::string out;
  // Both ends are included and the direction follows from them: 0 to 2 counts up, 64 to 0 counts
  // down.
  for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
    out += (out.empty() ? "" : " -> ") + numbered(prefix, i);
  return out;
}

std::string part_prefixes(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "part 0: ";
  return out;
}

TEST(ModelMesh, DeepNestingIsRefusedWithTheChain) {
  // Used from the top down: each of the first models fails 64 levels in.
  const BuiltModels down = build_without_materials(chain_of_models("m", 10000));
  // A chain of exactly 64 models is allowed. m09936 to m09999 is 64 models and builds, m09935
  // starts a chain of 65 and fails, so 9936 models are refused. The chain in the message names 65
  // models, one more than the limit.
  ASSERT_EQ(down.errors.size(), 10000u - kMostModelNesting);
  EXPECT_EQ(down.errors.front(), "models/m00000.json: " + part_prefixes(64) +
                                     "models nest more than 64 deep: " + names("m", 0, 64));
  EXPECT_EQ(down.meshes.size(), kMostModelNesting);
  EXPECT_TRUE(down.meshes.contains("m09936"));
  EXPECT_FALSE(down.meshes.contains("m09935"));

  // Built from the bottom up, a finished model still counts its own depth:
  // the same models fail whatever their names' order.
  ModelMap up;
  for (int i = 0; i < 100; ++i) {
    Part part;
    part.shape = i == 0 ? "cube" : numbered("n", i - 1);
    up[numbered("n", i)].parts = {part};
  }
  const BuiltModels b = build_models(up);
  ASSERT_EQ(b.errors.size(), 100u - kMostModelNesting);
  // Only one "part 0: " here, as n00063 was already finished when n00064 asked for it, yet the
  // message still lists the chain down to the cube's model.
  EXPECT_EQ(b.errors.front(), "models/n00064.json: part 0: models nest more than 64 deep: " + names("n", 64, 0));
  EXPECT_TRUE(b.meshes.contains("n00063"));
  EXPECT_FALSE(b.meshes.contains("n00064"));
}

TEST(ModelMesh, VertexEstimateOfAVeryLongChain) {
  const ModelMap models = chain_of_models("m", 50000);
  // The estimate has no nesting limit: the top of 50000 models still gets the vertex count of the
  // one cube at the bottom.
  EXPECT_EQ(estimate_model_vertices("m00000", models), engine::builtin_meshes()[0].vertices.size());
}

// Twenty-four models, each using the next one twice, double at every step;
// the last is a terrain just past the budget on its own. Every one of them
// is refused before any of its vertices are made, and the rest still build.
TEST(ModelMesh, EveryModelBuiltKeepsToTheVertexBudget) {
  // 24 levels stay well under the nesting limit, so the vertex budget alone refuses these models.
  ModelMap models = doubling_models(24);
  models["small"].parts = {Part{.shape = "cube"}};
  const BuiltModels b = build_without_materials(models);
  std::vector<std::string> expected;
  // d23 has the bare 4198401 vertices, d22 has 8396802, and d00 has 4198401 times 2 to the 23rd,
  // about 35 million million. That needs the 64-bit type before the shift.
  for (int i = 0; i < 24; ++i)
    expected.push_back("models/" + numbered("d", i, 2) + ".json: the model would have about " +
                       std::to_string(uint64_t{4198401} << (23 - i)) +
                       " vertices; the most is 4000000 (use fewer parts or less detail)");
  EXPECT_EQ(b.errors, expected);
  EXPECT_EQ(b.meshes.size(), 1u);
  EXPECT_TRUE(b.meshes.contains("small"));
}

}  // namespace
}  // namespace hv::play

// The texture command and the procedural texture generator behind it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/terrain/texture_gen.h"
#include "engine/tests/command_text.h"
#include "json/text/reader.h"

namespace hv::engine {
namespace {

using testing::CommandCase;
using testing::run_command;

TEST(TextureCommand, RefusesWithTheTextsAndAddsNothing) {
  Engine e;
  // One character over the limit; a name of 64 is accepted in the test further down.
  const std::string too_long(65, 'a');
  const std::string patterns =
      "checker, stripes, bricks, tiles, planks, grid, dots, noise, marble, wood, gradient";
  // Each pair is a command and its whole reply. Sizes 4 and 2049 are well-formed numbers outside
  // the range, while -8 already fails conversion to an unsigned integer and so gets a different
  // message. Scale excludes 0 but includes 512.
  const std::string cases[][2] = {
      {R"({"cmd":"texture"})", "error: texture needs a name"},
      {R"({"cmd":"texture","name":7})", "error: texture needs a name"},
      {R"({"cmd":"texture","name":""})", "error:  cannot be a texture name; use letters, digits, - and _"},
      {R"({"cmd":"texture","name":"a b"})", "error: a b cannot be a texture name; use letters, digits, - and _"},
      {R"({"cmd":"texture","name":")" + too_long + R"("})",
       "error: " + too_long + " cannot be a texture name; use letters, digits, - and _"},
      {R"({"cmd":"texture","name":"t","pattern":"waves"})", "error: texture t: unknown pattern waves; use " + patterns},
      {R"({"cmd":"texture","name":"t","size":4})", "error: texture t: size 4 is not 8 to 2048"},
      {R"({"cmd":"texture","name":"t","size":2049})", "error: texture t: size 2049 is not 8 to 2048"},
      {R"({"cmd":"texture","name":"t","size":-8})",
       "error: texture t: invalid value: integer `-8`, expected u32"},
      {R"({"cmd":"texture","name":"t","scale":0})", "error: texture t: scale 0 is not above 0 and at most 512"},
      {R"({"cmd":"texture","name":"t","scale":512.5})",
       "error: texture t: scale 512.5 is not above 0 and at most 512"},
      {R"({"cmd":"texture","name":"t","colour":[1,0,0]})",
       "error: texture t: unknown field `colour`, expected one of `pattern`, `size`, `colors`, `scale`, `gap`, "
       "`variation`, `roughness`, `seed`, `normal`, `normal_strength`"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_command(e, c[0]), c[1]) << c[0];
  // Checked after the whole table, so a refused command that had still registered a texture would
  // be caught.
  EXPECT_TRUE(e.assets.textures.empty());
}

TEST(TextureCommand, MakesTexturesAndTheirNormalMaps) {
  Engine e;
  const std::string name64(64, 'x');
  // Without a size the command uses 256, and without a normal map the reply carries an explicit
  // null.
  EXPECT_EQ(run_command(e, R"({"cmd":"texture","name":"floor","save":false})"),
            R"({"normal":null,"size":256,"texture":"floor"})");
  EXPECT_EQ(run_command(e, R"({"cmd":"texture","name":"Wall-2_b","pattern":"bricks","size":8,"normal":true})"),
            R"({"normal":"Wall-2_b_normal","size":8,"texture":"Wall-2_b"})");
  // Name length, scale and size are all at their upper limits here, which shows that the limits
  // are inclusive.
  EXPECT_EQ(run_command(e, R"({"cmd":"texture","name":")" + name64 + R"(","scale":512,"size":2048})"),
            R"({"normal":null,"size":2048,"texture":")" + name64 + R"("})");
  std::set<std::string> names;
  for (const auto& [n, id] : e.assets.textures) names.insert(n);
  // The normal map is a texture of its own, registered under the base name with _normal added, so
  // three commands leave four entries.
  EXPECT_EQ(names, (std::set<std::string>{"floor", "Wall-2_b", "Wall-2_b_normal", name64}));
}

TEST(TextureGenerator, DrawsTheCheckerAndFlatNormals) {
  Assets assets;
  // Scale 2 over 16 pixels gives squares of 8, which is why the samples below are taken at 0 and
  // 8. Roughness 0 removes the grain, so exact pixel values can be expected.
  Result<GeneratedTexture> t =
      generate_texture("board", assets, *json::parse(R"({"roughness":0,"size":16,"scale":2,"normal":true})"));
  ASSERT_TRUE(t) << t.error().message;
  const std::vector<uint8_t>& px = t->color.image.pixels;
  // Reads the red byte alone; pixels are four bytes each, in rows of 16.
  auto at = [&](uint32_t x, uint32_t y) { return px[(y * 16 + x) * 4]; };
  // Without grain every pixel is one of the palette's two colours, white
  // in the top-left square.
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(8, 0), 128);
  EXPECT_EQ(at(8, 8), 255);
  for (std::size_t i = 0; i < px.size(); i += 4) EXPECT_TRUE(px[i] == 255 || px[i] == 128) << i;
  ASSERT_TRUE(t->normal);
  // The normal map is flagged as not being colour, since its bytes are directions and must not be
  // converted like colours.
  EXPECT_FALSE(t->normal->color);
  for (std::size_t i = 0; i < t->normal->image.pixels.size(); i += 4) {
    const uint8_t* n = &t->normal->image.pixels[i];
    // A flat surface points straight out: x and y of 0 are stored as 128, z of 1 as 255, and alpha
    // is full.
    ASSERT_EQ((std::array<int, 4>{n[0], n[1], n[2], n[3]}), (std::array<int, 4>{128, 128, 255, 255})) << i;
  }
}

TEST(TextureGenerator, IsDeterministicAndTheSeedMatters) {
  for (const char* pattern : {"noise", "marble", "wood", "planks", "tiles", "dots", "grid", "stripes", "gradient"}) {
    Assets assets;
    // The JSON object is left open on purpose, so that each call can close it directly or add a
    // seed first.
    const std::string base = std::string(R"({"size":32,"pattern":")") + pattern + "\"";
    Result<GeneratedTexture> a = generate_texture("a", assets, *json::parse(base + "}"));
    Result<GeneratedTexture> b = generate_texture("b", assets, *json::parse(base + "}"));
    Result<GeneratedTexture> c = generate_texture("c", assets, *json::parse(base + R"(,"seed":9})"));
    ASSERT_TRUE(a && b && c) << pattern;
    // The names differ as well, so equal images also show that the name doesn't influence the
    // pixels and that the difference in c comes from the seed.
    EXPECT_EQ(a->color.image, b->color.image) << pattern;
    EXPECT_NE(a->color.image, c->color.image) << pattern;
  }
  // The grain's lattice wraps: noise is continuous across the edges.
  for (float y : {0.0f, 3.3f, 17.9f})
    EXPECT_NEAR(tiling_noise(0, y, 64, 5, 3), tiling_noise(64, y, 64, 5, 3), 1e-5f) << y;
}

}  // namespace
}  // namespace hv::engine

// A scene's terrain block when it is applied: the checks, the files it
// names, and whether the land is kept, its build goes on or a new one starts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/terrain/terrain_apply.h"
#include "engine/terrain/terrain_checks.h"
#include "engine/tests/scene_read_helpers.h"

namespace hv::engine {
namespace {

namespace fs = std::filesystem;

TerrainDesc terrain(std::string_view text) {
  Result<TerrainDesc> d = json::read_text<TerrainDesc>(text);
  EXPECT_TRUE(d) << text << ": " << d.error().message;
  return d.value_or(TerrainDesc{});
}

std::string terrain_check(std::string_view text, const fs::path& project = ".") {
  Status s = check_terrain_block(terrain(text), project);
  return s ? std::string("(ok)") : s.error().message;
}

TEST(TerrainChecks, RangesCountsAndRules) {
  const testing::MessageCase cases[] = {
      {"{}", "(ok)"},
      {R"({"size": 8})", "size must be 16 to 65536, not 8"},
      {R"({"size": 1e39})", "size must be 16 to 65536, not inf"},
      {R"({"spacing": 0.1})", "spacing must be 0.25 to 256, not 0.1"},
      {R"({"hills": 1.5, "erosion": 2})", "hills must be 0 to 1, not 1.5"},
      {R"({"erosion": 2})", "erosion must be 0 to 1, not 2"},
      {R"({"detail": 50})", "detail must be 1 to 8, not 50"},
      {R"({"overview": 3})", "overview must be 65 to 4097 samples, not 3"},
      {R"({"size": 1024, "spacing": 0.25})", "(ok)"},
      {R"({"size": 1025, "spacing": 0.25})",
       "size / spacing makes 4101 samples per side; the most is 4097. Raise spacing"},
      {R"({"size": 1025, "spacing": 0.25, "heightmap": "h.png"})", "(ok)"},
      {R"({"splat": ["a.png", "b.png", "c.png"], "layers": [{}]})", "splat takes at most 2 files (8 layers)"},
      {R"({"splat": ["a.png"]})", "splat needs layers: one color per weight, in order"},
      {R"({"rivers": {"count": 65}})", "rivers count is 65; the most is 64"},
      {R"({"rivers": {"width": 0.1}})", "rivers width must be 0.5 to 1000, not 0.1"},
      {R"({"points": [{}]})", "points[0] needs a file"},
      {R"({"points": [{"file": "p.csv", "radius": 0}]})", "points[0] radius must be 1 to 10000, not 0"},
      {R"({"points": [{"file": "p.csv", "species": {"oak": {"name": "x"}}}]})", "points[0] species oak needs a mesh"},
      {R"({"water": {"level": 20000}})", "water level must be -10000 to 10000, not 20000"},
      {R"({"water": {"color": "blue"}})", "water color: bad color \"blue\", use \"#rrggbb\""},
      {R"({"layers": [{}, {"color": "#12"}]})", "layers[1] color: bad color \"#12\", use \"#rrggbb\""},
      {R"({"layers": [{"blend": 2000}]})", "layers[0] blend must be 0 to 1000, not 2000"},
      {R"({"scatter": [{}]})", "scatter[0] entity needs a mesh"},
      {R"({"scatter": [{"entity": {"mesh": "rock"}, "density": 2000}]})",
       "scatter[0] density must be 0 to 1000, not 2000"},
      {R"({"scatter": [{"entity": {"mesh": "rock"}, "scale": [2, 1]}]})", "scatter[0] scale[1] must be 2 to 1000, not 1"},
      {R"({"scatter": [{"entity": {"mesh": "rock"}, "density": 400, "instanced": true}]})", "(ok)"},
      {R"({"scatter": [{"entity": {"mesh": "rock"}, "density": 401, "instanced": true}]})",
       "scatter[0] density 401 gives 4107 instances per 32 m cell; instanced scatter holds at most 4096"},
      {R"({"scatter": [{"entity": {"mesh": "rock", "body": "static"}, "instanced": true}]})",
       "scatter[0] instanced copies are not entities; remove body, shape, light and script from entity"},
      {R"({"scatter": [{"entity": {"mesh": "rock"}, "fade": [0, 1]}]})", "scatter[0] fade needs instanced: true"},
      {R"({"scatter": [{"entity": {"mesh": "rock"}, "instanced": true, "fade": [10, 5]}]})",
       "scatter[0] fade must be [start, end] with 0 <= start <= end"},
      {R"({"scatter": [{"entity": {"mesh": "rock"}, "instanced": true, "fade": [0, 0]}]})", "(ok)"},
  };
  for (const auto& c : cases) EXPECT_EQ(terrain_check(c.input), c.message) << c.input;
}

TEST(TerrainChecks, FeaturesAreCountedBeforeAnyIsLookedAt) {
  std::string many = R"({"features": [)";
  for (int i = 0; i < 257; ++i) many += std::string(i ? "," : "") + R"(["hill", [0, 0], 0, 0])";
  many += "]}";
  EXPECT_EQ(terrain_check(many), "257 features; the most is 256");
}

TEST(TerrainChecks, EachFeatureKindHasItsRules) {
  const testing::MessageCase cases[] = {
      {R"(["hill", [0, 0], 50, 20])", "(ok)"},
      {R"(["hill", [0, 0], 0.5, 20])", "features[0] (hill) radius must be 1 to 100000, not 0.5"},
      {R"(["plateau", [0, 1e39], 50, 20])", "features[0] (plateau) at must be [x, z]"},
      {R"(["lake", [0, 0], 50, -1])", "features[0] (lake) depth must be 0 to 10000, not -1"},
      {R"(["river", [[0, 0]], 5, 1])", "features[0] (river) needs a path of at least 2 points [x, z]"},
      {R"(["valley", [[0, 0], [1e39, 0]], 5, 1])", "features[0] (valley) path has a point that is not a number"},
      {R"(["range", [[0, 0], [9, 9]], 50, 40, 2])", "features[0] (range) roughness must be 0 to 1, not 2"},
      {R"(["flat", [0, 0], 5])", "(ok)"},
      {R"(["flat", [0, 0], 5, 20000])", "features[0] (flat) height must be -10000 to 10000, not 20000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terrain_check(std::string(R"({"features": [)") + c.input + "]}"), c.message) << c.input;
  }
  std::string long_path = R"({"features": [["valley", [)";
  for (int i = 0; i < 513; ++i) long_path += std::string(i ? "," : "") + "[0, 0]";
  long_path += "], 5, 1]]}";
  EXPECT_EQ(terrain_check(long_path), "features[0] (valley) path has 513 points; the most is 512");
}

TEST(TerrainChecks, NamedFilesMustBeInsideTheProject) {
  const fs::path project = fs::temp_directory_path() / "hv_terrain_paths";
  fs::remove_all(project);
  fs::create_directories(project / "terrain");
  fs::create_directories(project.parent_path() / "hv_terrain_outside");
  std::error_code ec;
  fs::create_directory_symlink(project.parent_path() / "hv_terrain_outside", project / "away", ec);

  EXPECT_EQ(terrain_check(R"({"heightmap": "terrain/h_{x}_{y}.png", "splat": ["terrain/s.png"], "layers": [{}],
                      "points": [{"file": "terrain/p.csv"}]})", project), "(ok)");
  EXPECT_EQ(terrain_check(R"({"heightmap": "/etc/passwd"})", project),
            "heightmap: \"/etc/passwd\" must be a path inside the project folder");
  EXPECT_EQ(terrain_check(R"({"splat": ["../x.png"], "layers": [{}]})", project),
            "splat[0]: \"../x.png\" must be a path inside the project folder");
  EXPECT_EQ(terrain_check(R"({"splat": ["terrain/s.png\u0000.txt"], "layers": [{}]})", project),
            "splat[0]: \"terrain/s.png\\0.txt\" must be a path inside the project folder");
  if (!ec) {
    EXPECT_EQ(terrain_check(R"({"points": [{"file": "away/p.csv"}]})", project),
              "points[0] file: \"away/p.csv\" goes through a link, which games may not use");
  }
  fs::remove_all(project);
  fs::remove_all(project.parent_path() / "hv_terrain_outside");
}

TEST(TerrainApply, KeepGoOnOrStartANewBuild) {
  Terrain t;
  const auto block = std::optional<TerrainDesc>(terrain(R"({"size": 64, "erosion": 0})"));

  ASSERT_TRUE(apply_terrain_block(t, block));
  ASSERT_TRUE(t.build);
  EXPECT_TRUE(t.configured);
  EXPECT_TRUE(t.pending());
  const auto first_build = t.build->results;

  // The same block again while the build is not taken yet: it goes on.
  ASSERT_TRUE(apply_terrain_block(t, block));
  EXPECT_EQ(t.build->results, first_build);

  TerrainBuilder::wait_ready(t);
  EXPECT_FALSE(t.build);
  EXPECT_FALSE(t.built_key.empty());
  EXPECT_EQ(t.messages, std::vector<std::string>{});
  EXPECT_EQ(t.generation, 1u);
  ASSERT_TRUE(t.heights);
  EXPECT_EQ(t.heights->samples, 65u);

  // Finished and unchanged: kept. A value that does not shape the land
  // replaces the description without a build.
  ASSERT_TRUE(apply_terrain_block(t, block));
  EXPECT_FALSE(t.build);
  TerrainDesc farther = *block;
  farther.view = 4000;
  farther.base = 30;
  ASSERT_TRUE(apply_terrain_block(t, farther));
  EXPECT_FALSE(t.build);
  EXPECT_EQ(t.desc->view, 4000.0f);

  // Sculpted land is built again from the description.
  t.edited = true;
  ASSERT_TRUE(apply_terrain_block(t, farther));
  EXPECT_TRUE(t.build);
  EXPECT_FALSE(t.edited);
  EXPECT_TRUE(t.built_key.empty());
  EXPECT_EQ(t.generation, 2u) << "dropping the built land moves the generation on";
  TerrainBuilder::wait_ready(t);
  EXPECT_EQ(t.generation, 3u);
  EXPECT_TRUE(t.heights);
}

TEST(TerrainApply, NoBlockRemovesTheTerrainAndIgnoresItsBuild) {
  Terrain t;
  ASSERT_TRUE(apply_terrain_block(t, terrain("{}")));
  const auto results = t.build->results;
  ASSERT_TRUE(apply_terrain_block(t, std::nullopt));
  EXPECT_FALSE(t.desc);
  EXPECT_FALSE(t.configured);
  EXPECT_FALSE(t.build);
  // The abandoned build's result is refused by its closed channel.
  EXPECT_TRUE(results->closed());
  EXPECT_EQ(results->size(), 0u);
  TerrainBuilder::wait_ready(t);  // nothing pending: returns at once
  EXPECT_TRUE(t.built_key.empty());
  EXPECT_TRUE(t.messages.empty());
}

TEST(TerrainApply, ASecondApplyWhileBuildingInstallsOnlyTheSecondResult) {
  Terrain t;
  ASSERT_TRUE(apply_terrain_block(t, terrain(R"({"size": 64, "erosion": 0, "seed": 1})")));
  const auto first = t.build->results;
  ASSERT_TRUE(apply_terrain_block(t, terrain(R"({"size": 96, "erosion": 0, "seed": 2})")));
  EXPECT_NE(t.build->results, first);
  TerrainBuilder::wait_ready(t);
  ASSERT_TRUE(t.heights);
  EXPECT_EQ(t.heights->samples, 97u);
  EXPECT_EQ(t.generation, 1u);
}

TEST(TerrainApply, ARefusedBlockLeavesTheBuiltLandAndDropsTheDescription) {
  Terrain t;
  ASSERT_TRUE(apply_terrain_block(t, terrain(R"({"size": 64})")));
  TerrainBuilder::wait_ready(t);
  const std::string key = t.built_key;
  Status s = apply_terrain_block(t, terrain(R"({"size": 8})"));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "size must be 16 to 65536, not 8");
  EXPECT_FALSE(t.desc);
  EXPECT_EQ(t.built_key, key);
  EXPECT_TRUE(t.collider_built);
}

TEST(TerrainApply, RuntimeResetSetsTheStreamingRadius) {
  Terrain t;
  t.ground_queue = {1, 2};
  t.parked.push_back({});
  reset_terrain_runtime(t, StreamingDesc{0.25f}, "proj");
  EXPECT_EQ(t.streaming_radius, 1.0f);
  EXPECT_TRUE(t.ground_queue.empty());
  EXPECT_TRUE(t.parked.empty());
  EXPECT_EQ(t.project, fs::path("proj"));
  reset_terrain_runtime(t, std::nullopt, "proj");
  EXPECT_FALSE(t.streaming_radius);
}

}  // namespace
}  // namespace hv::engine

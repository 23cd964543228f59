// The terrain block and its records: read from values and from text, and
// written back.

#include <gtest/gtest.h>

#include <string>

#include "engine/terrain/terrain_desc.h"
#include "engine/tests/scene_read_helpers.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using Case = testing::MessageCase;
Result<TerrainDesc> from_value(std::string_view text) { return testing::from_value<TerrainDesc>(text); }
std::string value_error(std::string_view text) { return testing::value_error<TerrainDesc>(text); }
std::string text_error(std::string_view text) { return testing::text_error<TerrainDesc>(text); }

// The 25 fields at their defaults and one more.
constexpr const char* kTwentySix =
    "[2048,160,0,1,1,900,0.5,0.5,1,false,0.5,null,[],[],[],null,null,[],[],null,2000,32,2,4097,600,1]";

TEST(TerrainBlock, EmptyObjectAndArrayAreTheDefaultTerrain) {
  const TerrainDesc d = *from_value("{}");
  EXPECT_EQ(d, TerrainDesc{});
  EXPECT_EQ(*from_value("[]"), d);
  EXPECT_EQ(d.size, 2048.0f);
  EXPECT_EQ(d.seed, 1u);
  EXPECT_EQ(d.overview, 4097u);
  EXPECT_FALSE(d.heightmap);
  EXPECT_FALSE(d.rivers);
  EXPECT_EQ(d.stream_radius, 600.0f);

  const TerrainDesc a = *from_value("[4096, 900]");
  EXPECT_EQ(a.size, 4096.0f);
  EXPECT_EQ(a.height, 900.0f);
  EXPECT_EQ(a.base, 0.0f);
  EXPECT_EQ(from_value(R"({"size": 1e3, "seed": 7, "overview": 1025})")->size, 1000.0f);
  // Too big for a 32-bit float: read as infinite, refused later by the scene's number check.
  EXPECT_TRUE(std::isinf(from_value(R"({"size": 1e39})")->size));
  EXPECT_EQ(from_value(R"({"heightmap": "tiles/{x}_{y}.png"})")->heightmap, "tiles/{x}_{y}.png");
  EXPECT_EQ(from_value(R"({"rivers": {}})")->rivers, RiversDesc{});
  EXPECT_EQ(from_value(R"({"rivers": [5]})")->rivers, (RiversDesc{5, 6, 2}));
  EXPECT_EQ(from_value(R"({"water": {"color": null}})")->water, WaterDesc{});
}

TEST(TerrainBlock, ValueReaderMessages) {
  const Case cases[] = {
      {R"({"seed": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"seed": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"seed": 7.0})", "invalid type: floating point `7.0`, expected u32"},
      {R"({"overview": 1025.5})", "invalid type: floating point `1025.5`, expected usize"},
      {R"({"overview": -3})", "invalid value: integer `-3`, expected usize"},
      {R"({"size": "big"})", "invalid type: string \"big\", expected f32"},
      {R"({"size": null})", "invalid type: null, expected f32"},
      {R"({"island": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"heightmap": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"splat": "a.png"})", "invalid type: string \"a.png\", expected a sequence"},
      {R"({"splat": null})", "invalid type: null, expected a sequence"},
      {R"({"splat": ["a.png", 3]})", "invalid type: integer `3`, expected a string"},
      {R"({"features": null})", "invalid type: null, expected a sequence"},
      {R"({"water": 5, "size": "x"})", "invalid type: string \"x\", expected f32"},
      {R"({"water": 5})", "invalid type: integer `5`, expected struct WaterDesc"},
      {kTwentySix, "invalid length 26, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct TerrainDesc"},
      {R"({"Size": 10})",
       "unknown field `Size`, expected one of `size`, `height`, `base`, `spacing`, `seed`, `feature`, "
       "`ruggedness`, `mountains`, `hills`, `island`, `erosion`, `heightmap`, `splat`, `points`, `features`, "
       "`rivers`, `water`, `layers`, `scatter`, `material`, `view`, `tile`, `detail`, `overview`, `stream_radius`"},
      {R"({"rivers": {"count": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"rivers": {"count": 2.5}})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"rivers": [1, 2, 3, 4]})", "invalid length 4, expected fewer elements in array"},
      {R"({"rivers": {"length": 1}})", "unknown field `length`, expected one of `count`, `width`, `depth`"},
      {R"({"water": {"depth": 3}})", "unknown field `depth`, expected `level` or `color`"},
      {R"({"layers": null})", "invalid type: null, expected a sequence"},
      {R"({"layers": [{"color": null}]})", "data did not match any variant of untagged enum Color"},
      {R"({"layers": [{"height": [1]}]})", "invalid length 1, expected an array of length 2"},
      {R"({"layers": [{"height": [1, 2, 3]}]})", "invalid length 3, expected fewer elements in array"},
      {R"({"scatter": [{"slope": null}]})", "invalid type: null, expected an array of length 2"},
      {R"({"scatter": [{"instanced": "yes"}]})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"scatter": [{}, 5]})", "invalid type: integer `5`, expected struct ScatterDesc"},
      {R"({"points": [{"species": []}]})", "invalid type: sequence, expected a map"},
      {R"({"points": [{"file": null}]})", "invalid type: null, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_error(c.input), c.message) << c.input;
}

TEST(TerrainBlock, TextReaderMessages) {
  const Case cases[] = {
      {R"({"size": 10, "size": 20})", "duplicate field `size` at line 1 column 19"},
      {kTwentySix, "trailing characters at line 1 column 95"},
      {R"({"scatter": [{"slope": [0, 30, 60]}]})", "trailing characters at line 1 column 32"},
      {R"({"scatter": [{"slope": [10]}]})", "invalid length 1, expected an array of length 2 at line 1 column 27"},
      {R"({"water": 5, "size": "x"})", "invalid type: integer `5`, expected struct WaterDesc at line 1 column 11"},
      {R"({"rivers": {"count": 2.0}})", "invalid type: floating point `2.0`, expected u32 at line 1 column 24"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_error(c.input), c.message) << c.input;
}

TEST(TerrainBlock, RecordDefaults) {
  const TerrainDesc d = *from_value(
      R"({"points": [{}, ["trees.csv", {}]], "layers": [{}], "scatter": [{"height": null, "fade": null}],
          "water": {}})");
  ASSERT_EQ(d.points.size(), 2u);
  EXPECT_EQ(d.points[0], PointsDesc{});
  EXPECT_EQ(d.points[1].file, "trees.csv");
  EXPECT_EQ(d.points[1].radius, 300.0f);
  ASSERT_EQ(d.layers.size(), 1u);
  EXPECT_EQ(d.layers[0].color, Color(std::string("#5a7a3a")));
  EXPECT_EQ(d.layers[0].blend, 4.0f);
  ASSERT_EQ(d.scatter.size(), 1u);
  EXPECT_EQ(d.scatter[0], ScatterDesc{});
  EXPECT_EQ(d.scatter[0].slope, (Pair{0, 30}));
  EXPECT_EQ(d.water, WaterDesc{});
}

TEST(TerrainBlock, SpeciesAreKeptInNameOrderAndTheLastOfARepeatedNameWins) {
  const char* text = R"({"points": [{"file": "v.csv", "species": {
      "scots_pine": {"mesh": "pine"}, "birch": {"mesh": "birch"}, "birch": {"mesh": "cone"}}}]})";
  for (const TerrainDesc& d : {*json::read_text<TerrainDesc>(text), *from_value(text)}) {
    ASSERT_EQ(d.points[0].species.size(), 2u);
    EXPECT_EQ(d.points[0].species.begin()->first, "birch");
    EXPECT_EQ(d.points[0].species.at("birch").mesh, "cone");
  }
  // A species description is an entity description, with its messages.
  EXPECT_NE(value_error(R"({"points": [{"species": {"a": {"colour": 1}}}]})").find("unknown field `colour`"),
            std::string::npos);
}

TEST(TerrainFeatures, ReadEachKindAndItsAbsentOptionalFields) {
  const TerrainDesc d = *from_value(R"({"features": [
      {"kind": "lake", "at": [300, 100], "radius": 120, "depth": 8},
      {"kind": "flat", "at": [120, 260], "radius": 70},
      {"kind": "flat", "at": [0, 0], "radius": 5, "height": null},
      {"kind": "range", "path": [[0, 0], [100, 0]], "height": 50, "width": 40, "roughness": null},
      ["hill", [0, 0], 50, 20],
      ["flat", [1, 2], 70],
      ["range", [[0, 0], [100, 0]], 260, 380],
      {"kind": "valley", "path": [], "width": 1, "depth": 2}]})");
  ASSERT_EQ(d.features.size(), 8u);
  EXPECT_EQ(std::get<feature::Lake>(d.features[0]), (feature::Lake{{300, 100}, 120, 8}));
  EXPECT_FALSE(std::get<feature::Flat>(d.features[1]).height);
  EXPECT_FALSE(std::get<feature::Flat>(d.features[2]).height);
  EXPECT_FALSE(std::get<feature::Range>(d.features[3]).roughness);
  EXPECT_EQ(std::get<feature::Hill>(d.features[4]), (feature::Hill{{0, 0}, 50, 20}));
  EXPECT_EQ(std::get<feature::Flat>(d.features[5]).radius, 70.0f);
  EXPECT_EQ(std::get<feature::Range>(d.features[6]).width, 380.0f);
  EXPECT_TRUE(std::get<feature::Valley>(d.features[7]).path.empty());
}

TEST(TerrainFeatures, Messages) {
  const Case cases[] = {
      {R"([{"kind": "hill", "at": [0, 0], "radius": 5}])", "missing field `height`"},
      {R"([{"kind": "hill", "radius": 5}])", "missing field `at`"},
      {R"([{"kind": "Hill"}])",
       "unknown variant `Hill`, expected one of `range`, `hill`, `plateau`, `valley`, `crater`, `lake`, `river`, "
       "`flat`"},
      {R"([{"kind": 3}])", "invalid type: integer `3`, expected variant identifier"},
      {R"([{"radius": "bad"}])", "missing field `kind`"},
      {R"([{"kind": "crater", "at": [0, 0], "radius": 10, "depth": 4, "height": 1}])",
       "unknown field `height`, expected one of `at`, `radius`, `depth`"},
      {R"([{"kind": "hill", "at": [1, 2, 3], "radius": 1, "height": 1}])",
       "invalid length 3, expected 2 elements in sequence"},
      {R"([{"kind": "hill", "at": [1], "radius": 1, "height": 1}])", "invalid length 1, expected an array of length 2"},
      {R"([{"kind": "hill", "at": {}, "radius": 1, "height": 1}])", "invalid type: map, expected an array of length 2"},
      {R"([["hill", [0, 0]]])", "invalid length 1, expected struct variant FeatureDesc::Hill with 3 elements"},
      {R"([["hill", [0, 0], 1, 2, 3]])", "invalid length 4, expected 3 elements in sequence"},
      {R"([["range", [[0, 0], [100, 0]], 50]])",
       "invalid length 2, expected struct variant FeatureDesc::Range with 4 elements"},
      {R"([[]])", "missing field `kind`"},
      {R"([null])", "invalid type: null, expected internally tagged enum FeatureDesc"},
      {R"([{"kind": "lake", "at": [0, 0], "radius": 1, "depth": 1}, 7])",
       "invalid type: integer `7`, expected internally tagged enum FeatureDesc"},
  };
  for (const Case& c : cases) {
    const std::string input = std::string(R"({"features": )") + c.input + "}";
    EXPECT_EQ(value_error(input), c.message) << input;
    // From text the same words, followed by the place.
    EXPECT_EQ(text_error(input).substr(0, std::string_view(c.message).size()), c.message) << input;
  }
  EXPECT_EQ(text_error(R"({"features": [{"kind": "lake", "kind": "lake"}]})"),
            "duplicate field `kind` at line 1 column 37");
}

// A null held aside inside a feature is "unit value" from text and "null"
// from a parsed value; the rest of each message is the same. From text the
// fault is placed after the feature, whose members are read first.
TEST(TerrainFeatures, ANullInsideAFeatureIsNamedByEachReaderInItsOwnWords) {
  struct Case {
    const char* features;
    const char* from_value;
    const char* from_text;
  };
  const Case cases[] = {
      {R"([{"kind": "hill", "at": [0, 0], "radius": null, "height": 1}])", "invalid type: null, expected f32",
       "invalid type: unit value, expected f32 at line 1 column 73"},
      {R"([{"kind": "lake", "at": null, "radius": 1, "depth": 1}])",
       "invalid type: null, expected an array of length 2",
       "invalid type: unit value, expected an array of length 2 at line 1 column 67"},
      {R"([["river", [[0, 0], [1, null]], 5, 1]])", "invalid type: null, expected f32",
       "invalid type: unit value, expected f32 at line 1 column 50"},
  };
  for (const Case& c : cases) {
    const std::string input = std::string(R"({"features": )") + c.features + "}";
    EXPECT_EQ(value_error(input), c.from_value) << input;
    EXPECT_EQ(text_error(input), c.from_text) << input;
  }
}

TEST(TerrainWriter, TheDefaultTerrainWritesAll25KeysInByteOrder) {
  const std::string text = json::to_text(json::to_value(*json::read_text<TerrainDesc>("{}")));
  EXPECT_EQ(text,
            R"({"base":0.0,"detail":2.0,"erosion":0.5,"feature":900.0,"features":[],"height":160.0,)"
            R"("heightmap":null,"hills":1.0,"island":false,"layers":[],"material":null,"mountains":0.5,)"
            R"("overview":4097,"points":[],"rivers":null,"ruggedness":0.5,"scatter":[],"seed":1,"size":2048.0,)"
            R"("spacing":1.0,"splat":[],"stream_radius":600.0,"tile":32.0,"view":2000.0,"water":null})");
}

TEST(TerrainWriter, RecordsWriteEveryKeyAndReadBackEqual) {
  const char* text = R"({"ruggedness": 0.55, "water": {"level": 6}, "layers": [{"color": [1, 0.5, 0]}],
      "scatter": [{"entity": {"mesh": "rock"}}], "rivers": {},
      "points": [{"file": "v.csv", "species": {"scots_pine": {"mesh": "pine"}, "birch": {"mesh": "birch"}}}],
      "features": [{"kind": "flat", "at": [120, 260], "radius": 70}, ["range", [[0, 0], [1, 1]], 5, 6, 0.3]]})";
  const TerrainDesc d = *json::read_text<TerrainDesc>(text);
  const json::Value v = json::to_value(d);
  EXPECT_EQ(json::to_text(*v.find("ruggedness")), "0.550000011920929");
  EXPECT_EQ(json::to_text(*v.find("water")), R"({"color":null,"level":6.0})");
  EXPECT_EQ(json::to_text(*v.find("rivers")), R"({"count":3,"depth":2.0,"width":6.0})");
  EXPECT_EQ(json::to_text(*v.find("layers")),
            R"([{"blend":4.0,"color":[1.0,0.5,0.0],"height":null,"slope":null}])");
  EXPECT_EQ(json::to_text(*v.find("scatter")),
            R"([{"align":false,"density":1.0,"entity":{"mesh":"rock"},"fade":null,"height":null,)"
            R"("instanced":false,"radius":200.0,"scale":[0.800000011920929,1.25],"seed":0,"sink":0.0,)"
            R"("slope":[0.0,30.0]}])");
  EXPECT_EQ(json::to_text(*v.find("points")),
            R"([{"file":"v.csv","radius":300.0,"sink":0.0,"species":{"birch":{"mesh":"birch"},)"
            R"("scots_pine":{"mesh":"pine"}}}])");
  EXPECT_EQ(json::to_text(*v.find("features")),
            R"([{"at":[120.0,260.0],"kind":"flat","radius":70.0},)"
            R"({"height":5.0,"kind":"range","path":[[0.0,0.0],[1.0,1.0]],"roughness":0.30000001192092896,)"
            R"("width":6.0}])");
  EXPECT_EQ(*json::read<TerrainDesc>(v), d);
  EXPECT_EQ(*json::read_text<TerrainDesc>(json::to_text(v)), d);
}

}  // namespace
}  // namespace hv::engine

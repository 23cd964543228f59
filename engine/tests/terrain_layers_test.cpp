/*
 * Checks that a terrain's own layers are returned as given, that the five default layers follow
 * its height and water level, and how colour errors are worded.
 */
#include <gtest/gtest.h>

#include "engine/terrain/layers.h"

namespace hv::engine {
namespace {

using Bounds = std::array<float, 2>;

TEST(TerrainLayers, OwnLayersComeBackUnchanged) {
  TerrainDesc t;
  t.layers = {{std::string("#123456"), Bounds{1, 2}, std::nullopt, 0.5f}};
  EXPECT_EQ(terrain_layers_or_default(t), t.layers);
}

TEST(TerrainLayers, DefaultsFitTheHeightAndWater) {
  TerrainDesc t;
  t.base = 0;
  t.height = 100;
  t.water = WaterDesc{2};
  const auto layers = terrain_layers_or_default(t);
  ASSERT_EQ(layers.size(), 5u);
  EXPECT_EQ(std::get<std::string>(layers[0].color), "#5a7a3a");
  EXPECT_FALSE(layers[0].height);
  EXPECT_EQ(layers[0].blend, 1.0f);
  EXPECT_EQ(layers[1].height, (Bounds{35, 101}));
  EXPECT_FLOAT_EQ(layers[1].blend, 8);
  // The upper end is 1.5 above the water level: 2 + 1.5 = 3.5.
  EXPECT_EQ(layers[2].height, (Bounds{-1000, 3.5f}));
  EXPECT_EQ(layers[2].slope, (Bounds{0, 30}));
  EXPECT_EQ(layers[3].slope, (Bounds{34, 90}));
  EXPECT_EQ(layers[3].blend, 5.0f);
  EXPECT_EQ(layers[4].height, (Bounds{78, 200}));
  EXPECT_FLOAT_EQ(layers[4].blend, 3);
  EXPECT_EQ(std::get<std::string>(layers[4].color), "#e9edf2");

  // Without water the upper end drops to -998.5, again 1.5 above the lower end of -1000, so land
  // at ordinary heights falls outside this layer.
  t.water.reset();
  EXPECT_EQ(terrain_layers_or_default(t)[2].height, (Bounds{-1000, -998.5f}));
}

TEST(TerrainLayers, ColourErrorWording) {
  EXPECT_EQ(water_color_error("bad color \"x\", use \"#rrggbb\""), "water color: bad color \"x\", use \"#rrggbb\"");
  EXPECT_EQ(layer_color_error(3, "oops"), "layers[3] color: oops");
}

}  // namespace
}  // namespace hv::engine

#include <gtest/gtest.h>

#include "play/files/planet_table.h"
#include "play/tests/shared_helpers.h"

namespace hv::play {
namespace {

using testing::model;

std::shared_ptr<const PlanetSurface> some_surface() {
  return std::make_shared<const PlanetSurface>(engine::HexPlanet{});
}

TEST(PlanetTable, EntriesComeFromTheFirstUsablePlanetPart) {
  PlanetTable table;
  table["gone"] = PlanetEntry{};
  refresh_planet_table({{"world", model(R"([{"shape": "cube"}, {"shape": "planet", "style": "Bad"},
                                            {"shape": "planet", "seed": 3, "position": [1, 2, 3], "scale": 2}])")},
                        {"tiles", model(R"([{"shape": "hex_planet", "detail": 10}, {"shape": "planet"}])")},
                        {"refused", model(R"([{"shape": "planet", "detail": 99}])")},
                        {"empty", model("[]")}},
                       table);
  ASSERT_EQ(table.size(), 2u);
  const PlanetEntry& world = table.at("world");
  EXPECT_EQ(world.params.seed, 3u);
  EXPECT_EQ(world.params.kind, engine::PlanetKind::Smooth);
  EXPECT_FALSE(world.surface);
  // Scale first, then rotation, then translation.
  EXPECT_EQ(world.placement.at(0, 0), 2.0f);
  EXPECT_EQ(world.placement.at(0, 3), 1.0f);
  EXPECT_EQ(world.placement.at(2, 3), 3.0f);
  EXPECT_EQ(table.at("tiles").params.kind, engine::PlanetKind::Hex);
}

TEST(PlanetTable, BuiltSurfacesSurviveWhileTheParametersStay) {
  PlanetTable table;
  refresh_planet_table({{"p", model(R"([{"shape": "planet", "style": "smooth", "seed": 2}])")}}, table);
  const auto surface = some_surface();
  table.at("p").surface = surface;

  // Moving or turning the part, or another spelling of the same style, keeps it.
  refresh_planet_table({{"p", model(R"([{"shape": "planet", "style": "realistic", "seed": 2,
                                          "position": [5, 0, 0], "rotation": [0, 90, 0]}])")}},
                       table);
  EXPECT_EQ(table.at("p").surface, surface);
  EXPECT_EQ(table.at("p").placement.at(0, 3), 5.0f);

  for (const char* changed : {R"([{"shape": "planet", "seed": 3}])", R"([{"shape": "planet", "seed": 2, "style": "poly"}])",
                              R"([{"shape": "planet", "seed": 2, "sea": 0.61}])"}) {
    PlanetTable copy = table;
    refresh_planet_table({{"p", model(changed)}}, copy);
    EXPECT_FALSE(copy.at("p").surface) << changed;
  }
  refresh_planet_table({{"p", model(R"([{"shape": "cube"}])")}}, table);
  EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace hv::play

// The terrain command: the state report and the ground height at a point
// over a heightfield installed as a finished build leaves it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/heightfield.h"
#include "engine/tests/command_text.h"

namespace hv::engine {
namespace {

using testing::run_command;

TEST(TerrainCommand, ReportsAWorldWithoutTerrain) {
  Engine e;
  EXPECT_EQ(run_command(e, R"({"cmd":"terrain","x":1,"z":2})"),
            R"({"brush_redo":0,"brush_undo":0,"building":false,"configured":false,"edited":false,"height":null,)"
            R"("layers":[],"painted":false,"ready":false,"size":null,"streaming":null})");
}

TEST(TerrainCommand, ReportsHeightsOfTheBuiltLand) {
  Engine e;
  TerrainDesc desc;
  desc.size = 4;
  desc.base = 10;
  e.terrain.configured = true;
  e.terrain.desc = desc;
  e.terrain.streaming_radius = 300;
  auto grid = std::make_shared<HeightGrid>();
  grid->samples = 3;
  grid->spacing = 2;
  grid->heights = {0, 0, 0, 0, 4, 0, 0, 0, 0};
  e.terrain.heights = grid;
  const json::Value r = *json::parse(run_command(e, R"({"cmd":"terrain","x":0,"z":0})"));
  EXPECT_EQ(json::to_text(*r.find("height")), "14.0");
  EXPECT_EQ(json::to_text(*r.find("size")), "4.0");
  EXPECT_EQ(json::to_text(*r.find("streaming")), "300.0");
  EXPECT_EQ(r.find("layers")->size(), 5u);
  EXPECT_TRUE(r.find("layers")->items()[0].as_string().starts_with("#"));
  // Halfway to a corner sample; beyond the edge no ground.
  EXPECT_EQ(json::to_text(*json::parse(run_command(e, R"({"cmd":"terrain","x":1,"z":0})"))->find("height")), "12.0");
  EXPECT_EQ(json::to_text(*json::parse(run_command(e, R"({"cmd":"terrain","x":2.5,"z":0})"))->find("height")),
            "null");
  // Only one coordinate, or one that is not a number, adds no height.
  EXPECT_FALSE(json::parse(run_command(e, R"({"cmd":"terrain","x":10})"))->contains("height"));
  EXPECT_FALSE(json::parse(run_command(e, R"({"cmd":"terrain","x":"1","z":0})"))->contains("height"));
}

}  // namespace
}  // namespace hv::engine

// The terrain command: the state report and the ground height at a point
// over a heightfield installed as a finished build leaves it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/terrain.h"
#include "engine/tests/command_text.h"

namespace hv::engine {
namespace {

using testing::run_command;

TEST(TerrainCommand, ReportsAWorldWithoutTerrain) {
  Engine e;
  EXPECT_EQ(run_command(e, R"({"cmd":"terrain","x":1,"z":2})"),
            R"({"brush_redo":0,"brush_undo":0,"build_ms":0.0,"building":false,"detail_budget_mb":0.0,)"
            R"("detail_loading":0,"detail_mb":0.0,"detail_skipped":0,"detail_tiles":0,"edited":false,"height":null,)"
            R"("instanced":0,"instanced_cells":0,"lakes":0,"layers":[],"painted":false,"ready":false,"rivers":0,)"
            R"("scattered":0,"size":null,"stream":{"at_s":0.0,"entities_ms":0.0,"physics_ms":0.0,"scatter_ms":0.0,"tiles_ms":0.0,"total_ms":0.0},)"
            R"("stream_pending":0,"streamed_in":0,"streamed_out":0,"streaming":null,"tiles":0,)"
            R"("worst_stream":{"at_s":0.0,"entities_ms":0.0,"physics_ms":0.0,"scatter_ms":0.0,"tiles_ms":0.0,"total_ms":0.0}})");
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

// The terrain brushes through the dispatcher: sculpt and paint on land
// installed as a finished build leaves it, their argument errors in the
// order they are checked, strokes, and terrain_history taking them back and
// forth exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/terrain_tick.h"
#include "engine/terrain/terrain_physics.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/splat_paint.h"
#include "engine/terrain/terrain_edit.h"
#include "engine/tests/command_text.h"

namespace hv::engine {
namespace {

using testing::CommandCase;
using testing::run_command;

// Runs terrain commands as JSON text through run_command, then compares the reply and the terrain
// state they leave behind. The fixture installs a known uneven grid as finished land and hands it
// to physics, so that a dab given by x and z and one aimed by a ray both find ground. Changes are
// read straight from e.terrain, while the number of undo steps is asked for through
// terrain_history itself. Several tests set terrain fields by hand between commands to reach a
// state such as land still being built or a smaller undo budget.
constexpr SystemMemory kEightGiB{uint64_t{8} << 30, uint64_t{4} << 30};

// 65 x 65 samples a metre apart (x and z from -32 to 32), uneven heights so
// that a restored grid cannot match by chance, base 10.
std::shared_ptr<HeightGrid> uneven_land(uint32_t n = 65, float spacing = 1) {
  auto g = std::make_shared<HeightGrid>();
  g->samples = n;
  g->spacing = spacing;
  // x runs fastest, so sample (x, z) lands at z * n + x, the index height() uses. The values stay
  // within 0.48 of zero (0.37 + 0.11); with base 10 the ground lies between about 9.5 and 10.5.
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x) g->heights.push_back(0.37f * std::sin(0.3f * x) + 0.11f * std::cos(0.7f * z));
  return g;
}

// GoogleTest builds a new fixture for each test, so every test starts with untouched land and an
// empty history.
class Brushes : public ::testing::Test {
 protected:
  Brushes() { install(uneven_land()); }
  void install(std::shared_ptr<const HeightGrid> grid, float base = 10) {
    TerrainDesc desc;
    desc.base = base;
    // 65 samples have 64 gaps between them, so at spacing 1 the side is 64 and the land runs from
    // -32 to 32. The grid is read here because the pointer is moved away below.
    desc.size = static_cast<float>(grid->samples - 1) * grid->spacing;
    e.terrain.configured = true;
    e.terrain.collider_built = true;
    e.terrain.desc = desc;
    // Moving the pointer leaves the fixture without a reference of its own. That matters because a
    // dab copies a grid that someone else still holds.
    install_terrain_heights(e.terrain, std::move(grid), kEightGiB);
    // Rays meet the ground that physics holds.
    ++e.terrain.generation;
    sync_terrain_physics(e.physics, e.terrain);
  }
  // The raw reply, for tests that compare an exact error or a whole answer.
  std::string run(std::string_view command) { return run_command(e, command); }
  // For commands that must succeed: an error reply fails the test but does not stop it. Dabs whose
  // result is ignored still go through here, so a refused one does not go unnoticed.
  json::Value value(std::string_view command) {
    const std::string text = run(command);
    EXPECT_FALSE(text.starts_with("error: ")) << command << " -> " << text;
    return json::parse(text).value_or(json::Value());
  }
  // Returns a copy, so a snapshot taken before a dab keeps its values even when the grid is
  // written in place.
  std::vector<float> heights() const { return e.terrain.heights->heights; }
  // Takes sample indices, not metres: world 0 is sample 32 on the fixture's land. The result is
  // the stored height, without the base of 10.
  float height(uint32_t x, uint32_t z) const { return e.terrain.heights->heights[z * e.terrain.heights->samples + x]; }
  // With no action the command only reports, so counting steps does not change them.
  json::Value history() { return value(R"({"cmd":"terrain_history"})"); }
  uint64_t undo_count() { return history().find("undo")->number().u; }

  Engine e;
};

TEST_F(Brushes, SculptRefusesItsArgumentsInOrder) {
  // Many cases carry more than one fault, and the expected message shows which check comes first:
  // mode, stroke, point, then radius and strength. An explicit null counts as a given value and is
  // refused, unlike a key left out. 1e40 parses as a number but lies beyond the largest float,
  // about 3.4e38.
  const CommandCase cases[] = {
      {R"({"cmd":"sculpt","mode":"Raise","x":0,"z":0})", "error: mode is raise, lower, smooth or flatten"},
      {R"({"cmd":"sculpt","mode":3,"x":0,"z":0})", "error: mode is raise, lower, smooth or flatten"},
      {R"({"cmd":"sculpt","mode":null,"x":0,"z":0})", "error: mode is raise, lower, smooth or flatten"},
      // The mode is read before the stroke.
      {R"({"cmd":"sculpt","mode":"up","stroke":-1})", "error: mode is raise, lower, smooth or flatten"},
      {R"({"cmd":"sculpt","stroke":3.0,"x":0,"z":0})", "error: stroke is a whole number from 0"},
      {R"({"cmd":"sculpt","stroke":-1,"x":0,"z":0})", "error: stroke is a whole number from 0"},
      {R"({"cmd":"sculpt","stroke":"3","x":0,"z":0})", "error: stroke is a whole number from 0"},
      {R"({"cmd":"sculpt","stroke":null,"x":0,"z":0})", "error: stroke is a whole number from 0"},
      // The stroke before the point.
      {R"({"cmd":"sculpt","stroke":1.5})", "error: stroke is a whole number from 0"},
      {R"({"cmd":"sculpt"})", "error: give x and z, or from and dir"},
      {R"({"cmd":"sculpt","x":1,"z":"2"})", "error: give x and z, or from and dir"},
      {R"({"cmd":"sculpt","from":[0,50,0]})", "error: give x and z, or from and dir"},
      {R"({"cmd":"sculpt","from":[0,50],"dir":[0,-1,0]})", "error: from: invalid length 2, expected an array of length 3"},
      {R"({"cmd":"sculpt","from":[0,50,0],"dir":null})", "error: dir: invalid type: null, expected an array of length 3"},
      // The point before the radius and strength.
      {R"({"cmd":"sculpt","radius":0})", "error: give x and z, or from and dir"},
      {R"({"cmd":"sculpt","x":0,"z":0,"radius":0})", "error: radius must be above 0 and strength a number"},
      {R"({"cmd":"sculpt","x":0,"z":0,"radius":-2})", "error: radius must be above 0 and strength a number"},
      {R"({"cmd":"sculpt","x":0,"z":0,"radius":1e40})", "error: radius must be above 0 and strength a number"},
      {R"({"cmd":"sculpt","x":0,"z":0,"strength":1e40})", "error: radius must be above 0 and strength a number"},
  };
  const std::vector<float> before = heights();
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  // A refused command must leave no trace: the same heights, no undo step and no edited mark.
  EXPECT_EQ(heights(), before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_FALSE(e.terrain.edited);
}

TEST_F(Brushes, PaintRefusesItsArgumentsInOrder) {
  // The layer is checked twice. Its type comes first of all, but its range comes last, after the
  // strength: layer 5 with strength 2 reports the strength. The range 0 to 4 comes from the layers
  // a default TerrainDesc resolves to.
  const CommandCase cases[] = {
      {R"({"cmd":"paint","layer":2.0,"x":0,"z":0})", "error: layer must be a whole number from 0"},
      {R"({"cmd":"paint","layer":-1,"x":0,"z":0})", "error: layer must be a whole number from 0"},
      {R"({"cmd":"paint","layer":"1","x":0,"z":0})", "error: layer must be a whole number from 0"},
      {R"({"cmd":"paint","layer":null,"x":0,"z":0})", "error: layer must be a whole number from 0"},
      {R"({"cmd":"paint","layer":true,"stroke":-1})", "error: layer must be a whole number from 0"},
      {R"({"cmd":"paint","stroke":2.5})", "error: stroke is a whole number from 0"},
      {R"({"cmd":"paint","x":"0","z":0})", "error: give x and z, or from and dir"},
      {R"({"cmd":"paint","x":0,"z":0,"radius":0})", "error: radius must be above 0"},
      {R"({"cmd":"paint","x":0,"z":0,"radius":-1,"strength":5})", "error: radius must be above 0"},
      {R"({"cmd":"paint","x":0,"z":0,"strength":1.5})", "error: strength must be 0 to 1"},
      {R"({"cmd":"paint","x":0,"z":0,"strength":-0.1})", "error: strength must be 0 to 1"},
      {R"({"cmd":"paint","x":0,"z":0,"layer":7})", "error: layer must be 0 to 4, not 7"},
      {R"({"cmd":"paint","x":0,"z":0,"layer":5,"strength":2})", "error: strength must be 0 to 1"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  // The weights are created by the first dab that is applied, so a refusal must not leave any
  // behind.
  EXPECT_FALSE(e.terrain.splat);
  EXPECT_FALSE(e.terrain.painted);
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(Brushes, PaintChecksTheTerrainsLayers) {
  TerrainDesc desc = *e.terrain.desc;
  // Nine layers is one more than the limit, and layer 20 is out of range as well, so two checks
  // could fail and the reply shows which runs first.
  desc.layers.assign(9, LayerDesc{});
  e.terrain.desc = desc;
  // The layer limit comes before the layer's range.
  EXPECT_EQ(run(R"({"cmd":"paint","x":0,"z":0,"layer":20})"),
            "error: a painted terrain holds at most 8 layers, this one has 9");
  // A colour that cannot be read comes before the limit.
  desc.layers[8].color = std::string("no such colour");
  // Now three things are at fault at once: the colour, the number of layers and the layer asked
  // for. The colour is the one reported.
  e.terrain.desc = desc;
  EXPECT_TRUE(run(R"({"cmd":"paint","x":0,"z":0,"layer":20})").starts_with("error: layers[8] color: "));
  desc.layers.assign(2, LayerDesc{});
  desc.layers[1].color = std::string("no such colour");
  e.terrain.desc = desc;
  // Two layers pass the limit, yet layer 20 is still out of range. The colour is reported even
  // though it is not the colour of the layer being painted.
  EXPECT_TRUE(run(R"({"cmd":"paint","x":0,"z":0,"layer":20})").starts_with("error: layers[1] color: "));
  desc.layers[1].color = std::string("#ff0000");
  e.terrain.desc = desc;
  // With readable colours the range check is reached at last; two layers allow 0 and 1.
  EXPECT_EQ(run(R"({"cmd":"paint","x":0,"z":0,"layer":2})"), "error: layer must be 0 to 1, not 2");
  EXPECT_EQ(value(R"({"cmd":"paint","x":0,"z":0,"layer":1})").find("applied")->as_bool(), true);
}

TEST_F(Brushes, WithoutTerrainOrLandThereIsNoPoint) {
  Engine bare;
  EXPECT_EQ(run_command(bare, R"({"cmd":"sculpt","x":0,"z":0})"), "error: this scene has no terrain");
  EXPECT_EQ(run_command(bare, R"({"cmd":"paint","from":[0,5,0],"dir":[0,-1,0]})"), "error: this scene has no terrain");
  const std::string missed = R"({"applied":false,"edited":false,"point":null,"ring":[]})";
  // A terrain still being built: no point and no error, even with a radius
  // that a dab would refuse.
  Engine building;
  // Configured but without heights, which is answered differently from the bare engine above: a
  // miss rather than an error.
  building.terrain.configured = true;
  building.terrain.building = true;
  building.terrain.desc = TerrainDesc{};
  // The radius is only checked once a point has been found, so 0 passes unnoticed here while the
  // same command on finished land is refused.
  EXPECT_EQ(run_command(building, R"({"cmd":"sculpt","x":0,"z":0,"radius":0})"), missed);
  EXPECT_EQ(run_command(building, R"({"cmd":"paint","x":0,"z":0})"),
            R"({"applied":false,"painted":false,"point":null,"ring":[]})");
  // Off the land, or a ray that meets no ground.
  EXPECT_EQ(run(R"({"cmd":"sculpt","x":32.5,"z":0})"), missed);
  // Pointing up from 50 the ray never comes down to the ground. The zero direction below has no
  // way to go and is likewise a miss, not an error.
  EXPECT_EQ(run(R"({"cmd":"sculpt","from":[0,50,0],"dir":[0,1,0]})"), missed);
  EXPECT_EQ(run(R"({"cmd":"sculpt","from":[0,50,0],"dir":[0,0,0]})"), missed);
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(Brushes, ApplyFalseFindsTheSpotOnly) {
  const std::vector<float> before = heights();
  const json::Value r = value(R"({"cmd":"sculpt","x":0,"z":0,"radius":0,"apply":false})");
  EXPECT_FALSE(r.find("applied")->as_bool());
  const json::Value& p = *r.find("point");
  EXPECT_EQ(p[0].as_double(), 0.0);
  // The point is in world space, so the base of 10 is added to the stored height; world (0, 0) is
  // sample (32, 32).
  EXPECT_EQ(static_cast<float>(p[1].as_double()), 10 + height(32, 32));
  EXPECT_EQ(p[2].as_double(), 0.0);
  // A radius of 0 is not checked here, and the ring is a point.
  EXPECT_EQ(r.find("ring")->size(), 48u);
  EXPECT_EQ(heights(), before);
  // Strength 9 would be refused on a real dab, but it is not checked while the brush is held back.
  EXPECT_FALSE(value(R"({"cmd":"paint","x":0,"z":0,"strength":9,"apply":false})").find("applied")->as_bool());
  EXPECT_FALSE(e.terrain.splat);
  // Only the boolean false holds the brush back.
  EXPECT_TRUE(value(R"({"cmd":"sculpt","x":0,"z":0,"apply":0})").find("applied")->as_bool());
  EXPECT_TRUE(value(R"({"cmd":"sculpt","x":0,"z":0,"apply":"no"})").find("applied")->as_bool());
  // The two dabs that did apply carried no stroke key, so each is its own step; the calls with
  // apply false added none.
  EXPECT_EQ(undo_count(), 2u);
}

TEST_F(Brushes, SculptModesChangeTheHeightsUnderTheBrush) {
  const std::vector<float> before = heights();
  // Raise by the strength at the centre, nothing at the rim and beyond.
  json::Value r = value(R"({"cmd":"sculpt","x":0,"z":0,"radius":4,"strength":2})");
  EXPECT_TRUE(r.find("applied")->as_bool());
  EXPECT_TRUE(r.find("edited")->as_bool());
  // Row 32, column 32 of 65 is world (0, 0), where the brush has its full effect: the old height
  // plus 2.
  EXPECT_FLOAT_EQ(height(32, 32), before[32 * 65 + 32] + 2);
  // Sample 36 is 4 m from the centre, exactly on the rim, and must be bit for bit unchanged. The
  // next check lies 12 m away, well outside.
  EXPECT_EQ(height(36, 32), before[32 * 65 + 36]);
  EXPECT_EQ(height(32, 20), before[20 * 65 + 32]);
  // A negative strength lowers.
  value(R"({"cmd":"sculpt","x":0,"z":0,"radius":4,"strength":-2})");
  // Only near, not equal: adding 2 and taking it off again can lose the last bits of a float.
  EXPECT_NEAR(height(32, 32), before[32 * 65 + 32], 1e-5);
  // Flatten to a world height: the base is taken off.
  value(R"({"cmd":"sculpt","x":10,"z":10,"mode":"flatten","height":13,"strength":1,"radius":3})");
  // World 10 is sample 42. The target 13 less the base 10 is stored as 3, and strength 1 reaches
  // it in one dab.
  EXPECT_FLOAT_EQ(height(42, 42), 3);
  // A radius that is not a number is ignored: the ring shows radius 8.
  r = value(R"({"cmd":"sculpt","x":0,"z":0,"radius":"big","apply":false})");
  // The first ring point lies on the +x side of a centre at 0, so its x is the radius itself.
  EXPECT_FLOAT_EQ(static_cast<float>(r.find("ring")->items()[0].items()[0].as_double()), 8.0f);
  // The tiles and collider have work waiting; the height range is dropped.
  ASSERT_TRUE(e.terrain.pending_cells);
  // The dabs' areas are merged into one range: x from -4 for the first (sample 28) to 10 + 3 = 13
  // for the flatten (sample 45).
  EXPECT_EQ(e.terrain.pending_cells->x0, 28u);
  EXPECT_EQ(e.terrain.pending_cells->x1, 45u);
  ASSERT_TRUE(e.terrain.pending_rebuild);
  // This range is in metres, not samples, and starts one metre beyond the first dab's rim at -4.
  EXPECT_FLOAT_EQ(e.terrain.pending_rebuild->x0, -5.0f);
  EXPECT_FALSE(e.terrain.height_range);
  EXPECT_TRUE(e.terrain.last_height_edit);
}

TEST_F(Brushes, ARayFindsTheDabsCentre) {
  const json::Value r = value(R"({"cmd":"sculpt","from":[4,60,-3],"dir":[0,-1,0],"apply":false})");
  const json::Value& p = *r.find("point");
  EXPECT_FLOAT_EQ(static_cast<float>(p[0].as_double()), 4);
  // The ray is tested against physics, so its height is compared with the grid's own within a
  // millimetre.
  EXPECT_NEAR(p[1].as_double(), 10 + sample_height(*e.terrain.heights, 4, -3), 1e-3);
  EXPECT_FLOAT_EQ(static_cast<float>(p[2].as_double()), -3);
  // A ray that starts under the ground finds its own start.
  const json::Value under = value(R"({"cmd":"paint","from":[1,0,1],"dir":[1,0,0],"apply":false})");
  // The lowest ground is about 9.5, so a start at y 0 is buried. The reply is that start
  // unchanged, not a spot on the surface above it.
  EXPECT_EQ(json::to_text(*under.find("point")), "[1.0,0.0,1.0]");
}

TEST_F(Brushes, TheRingFollowsTheGroundAndTheEdge) {
  const json::Value r = value(R"({"cmd":"sculpt","x":30,"z":0,"radius":5,"apply":false})");
  const json::Value& ring = *r.find("ring");
  ASSERT_EQ(ring.size(), 48u);
  for (const json::Value& p : ring.items()) {
    const float x = static_cast<float>(p[0].as_double()), z = static_cast<float>(p[2].as_double());
    // Centre 30 with radius 5 would reach x 35; points past the edge are pulled back to 32.
    EXPECT_LE(std::abs(x), 32.0f);
    // Each point stands 0.15 above the ground at its own final x and z, so the height is taken
    // after the pull to the edge.
    EXPECT_FLOAT_EQ(static_cast<float>(p[1].as_double()), sample_height(*e.terrain.heights, x, z) + 10 + 0.15f);
  }
  // Counter-clockwise from +x, squeezed onto the edge there.
  EXPECT_EQ(ring[0][0].as_double(), 32.0);
  // Point 12 of 48 is a quarter turn, straight along +z, where the edge is far off and the full
  // radius of 5 shows.
  EXPECT_EQ(ring[12][2].as_double(), 5.0);
}

TEST_F(Brushes, StrokeKeysJoinDabsOfOneKind) {
  value(R"({"cmd":"sculpt","x":0,"z":0,"stroke":4})");
  value(R"({"cmd":"sculpt","x":3,"z":0,"stroke":4})");
  EXPECT_EQ(undo_count(), 1u);
  // The same key on a paint dab starts a second step; a dab without a key
  // is a step of its own, and so is key 0 after it.
  value(R"({"cmd":"paint","x":3,"z":0,"stroke":4})");
  EXPECT_EQ(undo_count(), 2u);
  value(R"({"cmd":"paint","x":3,"z":0})");
  value(R"({"cmd":"paint","x":3,"z":0,"stroke":0})");
  value(R"({"cmd":"paint","x":4,"z":0,"stroke":0})");
  // Four steps: sculpt with key 4, paint with key 4, the dab without a key, and the two dabs that
  // share key 0.
  EXPECT_EQ(undo_count(), 4u);
  EXPECT_EQ(value(R"({"cmd":"terrain"})").find("brush_undo")->number().u, 4u);
}

TEST_F(Brushes, UndoAndRedoRestoreTheHeightsExactly) {
  const std::vector<float> before = heights();
  value(R"({"cmd":"sculpt","x":-5,"z":7,"radius":6,"stroke":9})");
  // The centres are about 3.6 m apart with radius 6, so the dabs overlap. Undo must return the
  // heights from before the first dab, not those between the two.
  value(R"({"cmd":"sculpt","x":-2,"z":9,"radius":6,"mode":"smooth","strength":1,"stroke":9})");
  const std::vector<float> after = heights();
  ASSERT_NE(after, before);
  // Cleared so that the edited flag checked below can only come from the undo.
  e.terrain.edited = false;
  json::Value r = value(R"({"cmd":"terrain_history","action":"undo","stroke":9})");
  EXPECT_EQ(json::to_text(*r.find("done")), R"({"action":"undo","kind":"sculpt"})");
  EXPECT_EQ(r.find("undo")->number().u, 0u);
  EXPECT_EQ(r.find("redo")->number().u, 1u);
  EXPECT_TRUE(r.find("edited")->as_bool());
  // Compared exactly, since undo puts saved heights back instead of working the dab out in
  // reverse.
  EXPECT_EQ(heights(), before);
  const json::Value report = value(R"({"cmd":"terrain"})");
  EXPECT_EQ(report.find("brush_undo")->number().u, 0u);
  EXPECT_EQ(report.find("brush_redo")->number().u, 1u);
  r = value(R"({"cmd":"terrain_history","action":"redo"})");
  EXPECT_EQ(json::to_text(*r.find("done")), R"({"action":"redo","kind":"sculpt"})");
  EXPECT_EQ(heights(), after);
  value(R"({"cmd":"terrain_history","action":"undo"})");
  EXPECT_EQ(heights(), before);
  // A dab with the undone stroke's key starts a new step and ends redo.
  value(R"({"cmd":"sculpt","x":0,"z":0,"stroke":9})");
  r = history();
  EXPECT_EQ(r.find("undo")->number().u, 1u);
  EXPECT_EQ(r.find("redo")->number().u, 0u);
}

TEST_F(Brushes, PaintStartsFromTheRulesAndUndoes) {
  json::Value r = value(R"({"cmd":"paint","x":0,"z":0,"layer":3,"strength":1,"radius":3})");
  EXPECT_TRUE(r.find("applied")->as_bool());
  EXPECT_TRUE(r.find("painted")->as_bool());
  ASSERT_TRUE(e.terrain.splat);
  const SplatWeights& s = *e.terrain.splat;
  ASSERT_EQ(s.width, 65u);
  Result<std::vector<TerrainLayer>> layers = resolve_terrain_layers(*e.terrain.desc);
  ASSERT_TRUE(layers);
  // Each texel has 8 weights in a row, whatever the number of layers, so its slice starts at (z *
  // 65 + x) * 8.
  auto texel = [&](uint32_t x, uint32_t z) {
    return std::vector<float>(s.weights.begin() + (z * 65 + x) * 8, s.weights.begin() + (z * 65 + x + 1) * 8);
  };
  // The centre is layer 3 alone; far from the brush the rules hold.
  EXPECT_EQ(texel(32, 32), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0}));
  // Texel (20, 50) is world (-12, 18), over 21 m from a brush of radius 3.
  const auto rule = splat_texel_weights(*e.terrain.heights, 10, *layers, 20 - 32, 50 - 32);
  EXPECT_EQ(texel(20, 50), std::vector<float>(rule.begin(), rule.end()));
  const std::vector<float> painted = s.weights;
  // Undo gives the rule weights back, redo the paint.
  const auto held = e.terrain.splat;
  r = value(R"({"cmd":"terrain_history","action":"undo"})");
  EXPECT_EQ(json::to_text(*r.find("done")), R"({"action":"undo","kind":"paint"})");
  const auto centre = splat_texel_weights(*e.terrain.heights, 10, *layers, 0, 0);
  // Must be read after the undo, because the terrain then points to a different weights object
  // than s does.
  const std::vector<float>& now = e.terrain.splat->weights;
  EXPECT_EQ(std::vector<float>(now.begin() + (32 * 65 + 32) * 8, now.begin() + (32 * 65 + 33) * 8),
            std::vector<float>(centre.begin(), centre.end()));
  // The weights were shared, so undo wrote a copy.
  EXPECT_EQ(held->weights, painted);
  value(R"({"cmd":"terrain_history","action":"redo"})");
  EXPECT_EQ(e.terrain.splat->weights, painted);
}

TEST_F(Brushes, PaintWorksWhereSculptingTheTilesCannot) {
  e.terrain.streams_tiles = true;
  // The radius of 0 is a fault too, but the refusal to sculpt streamed tiles comes first. Paint
  // still works, as it changes the weights and not the heights.
  EXPECT_EQ(run(R"({"cmd":"sculpt","x":0,"z":0,"radius":0})"),
            "error: this terrain streams its heightmap tiles, which cannot be sculpted yet; edit the tile files");
  EXPECT_TRUE(value(R"({"cmd":"paint","x":0,"z":0})").find("applied")->as_bool());
}

TEST_F(Brushes, ADabAtTheEdgeSavesOnlyBlocksInsideTheGrid) {
  const std::vector<float> before = heights();
  value(R"({"cmd":"sculpt","x":32,"z":32,"radius":2})");
  ASSERT_EQ(e.terrain.undo.undo.size(), 1u);
  const UndoStroke& step = e.terrain.undo.undo[0];
  // Columns and rows 61..64: blocks 1 (32 wide) and 2 (the last sample).
  ASSERT_EQ(step.blocks.size(), 4u);
  size_t samples = 0;
  for (const UndoBlock& b : step.blocks) {
    EXPECT_GE(b.bx, 1u);
    EXPECT_LE(b.bx, 2u);
    samples += b.data.size();
  }
  // One full block, two strips along the edges and the corner sample: 1024 + 32 + 32 + 1 = 1089
  // heights. At 4 bytes each the step takes 4356 bytes.
  EXPECT_EQ(samples, 32u * 32 + 32 + 32 + 1);
  EXPECT_EQ(step.bytes, samples * 4);
  // The last height in the grid is the corner under the brush. It has to change, or the undo below
  // would prove nothing.
  EXPECT_NE(height(64, 64), before.back());
  value(R"({"cmd":"terrain_history","action":"undo"})");
  EXPECT_EQ(heights(), before);
}

TEST_F(Brushes, ASharedHeightfieldIsCopiedBeforeADab) {
  const std::shared_ptr<const HeightGrid> held = e.terrain.heights;
  const std::vector<float> before = held->heights;
  value(R"({"cmd":"sculpt","x":0,"z":0})");
  EXPECT_EQ(held->heights, before);
  EXPECT_NE(e.terrain.heights, held);
  EXPECT_NE(heights(), before);
  // Held by the terrain alone, the grid is written in place.
  const HeightGrid* own = e.terrain.heights.get();
  value(R"({"cmd":"sculpt","x":0,"z":0})");
  EXPECT_EQ(e.terrain.heights.get(), own);
}

TEST_F(Brushes, HistoryRefusesAndReports) {
  // The table runs in order on an empty history. A text action is quoted back in the error while a
  // value of another type is not, and a bad stroke is refused even for status, which has no use
  // for it.
  const CommandCase cases[] = {
      {R"({"cmd":"terrain_history","action":"Undo"})", R"(error: action is undo, redo, status or clear, not "Undo")"},
      {R"({"cmd":"terrain_history","action":3})", "error: action is undo, redo, status or clear"},
      {R"({"cmd":"terrain_history","action":null})", "error: action is undo, redo, status or clear"},
      {R"({"cmd":"terrain_history","action":"status","stroke":-1})", "error: stroke is a whole number from 0"},
      {R"({"cmd":"terrain_history","action":"undo"})", "error: nothing to undo on the terrain"},
      {R"({"cmd":"terrain_history","action":"redo"})", "error: nothing to redo on the terrain"},
      {R"({"cmd":"terrain_history"})",
       R"({"budget_mb":128.0,"done":null,"edited":false,"mb":0.0,"painted":false,"redo":0,"undo":0})"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;

  value(R"({"cmd":"sculpt","x":0,"z":0,"stroke":5})");
  // The key names the stroke the caller expects on top; when another is there, nothing is undone.
  EXPECT_EQ(run(R"({"cmd":"terrain_history","action":"undo","stroke":7})"),
            "error: the terrain stroke to undo is 5, not 7");
  value(R"({"cmd":"sculpt","x":0,"z":0})");
  EXPECT_EQ(run(R"({"cmd":"terrain_history","action":"undo","stroke":7})"),
            "error: the terrain stroke to undo is one without a key, not 7");
  // Both refusals left their steps in place.
  EXPECT_EQ(undo_count(), 2u);
  // Clear drops the steps but not the changes they made, so edited stays true.
  EXPECT_EQ(run(R"({"cmd":"terrain_history","action":"clear"})"),
            R"({"budget_mb":128.0,"done":{"action":"clear"},"edited":true,"mb":0.0,"painted":false,"redo":0,"undo":0})");
}

TEST_F(Brushes, HistoryNeedsTheLandItsStepsChange) {
  value(R"({"cmd":"paint","x":0,"z":0})");
  e.terrain.splat.reset();
  // A paint step needs weights to write into. Without them the undo is refused and the step is
  // kept, as the count below shows.
  EXPECT_EQ(run(R"({"cmd":"terrain_history","action":"undo"})"), "error: this scene has no terrain to undo on");
  EXPECT_EQ(undo_count(), 1u);
  e.terrain.heights.reset();
  e.terrain.building = true;
  EXPECT_EQ(run(R"({"cmd":"terrain_history","action":"undo"})"), "error: the terrain is still being built");
}

TEST_F(Brushes, HistoryKeepsTwoHundredStepsWithinItsBudget) {
  // Each dab at (16, 16) reaches samples 46..50 of one block.
  for (int i = 0; i < 201; ++i) value(R"({"cmd":"sculpt","x":16,"z":16,"radius":0.5})");
  EXPECT_EQ(undo_count(), 200u);
  // One block of 32 x 32 heights a step; a budget of a step and a half
  // keeps one, and no budget at all still keeps the newest.
  e.terrain.undo.budget = 32 * 32 * 4 * 3 / 2;
  // The budget is now 6144 bytes and a step takes 4096, so two no longer fit. The 200 older steps
  // go when this dab is added.
  value(R"({"cmd":"sculpt","x":16,"z":16,"radius":0.5})");
  EXPECT_EQ(undo_count(), 1u);
  e.terrain.undo.budget = 0;
  value(R"({"cmd":"sculpt","x":20,"z":20,"radius":0.5})");
  EXPECT_EQ(undo_count(), 1u);
}

TEST_F(Brushes, RaysOfTheCommandsMeetTheGround) {
  const json::Value hit = value(R"({"cmd":"raycast","from":[2,40,2],"dir":[0,-1,0]})");
  EXPECT_TRUE(hit.find("terrain")->as_bool());
  // Neither the player nor an entity was struck, so the hit belongs to the land alone.
  EXPECT_FALSE(hit.find("player")->as_bool());
  EXPECT_TRUE(hit.find("id")->is_null());
  EXPECT_NEAR(hit.find("point")->items()[1].as_double(), 10 + sample_height(*e.terrain.heights, 2, 2), 1e-3);
  // A hill raised between the camera and an entity hides it.
  value(R"({"cmd":"sculpt","x":0,"z":0,"radius":8,"strength":30})");
  // Physics takes the new heights once the edits rest.
  e.terrain.last_height_edit.reset();
  // Without this update physics would still hold the old ground, at most about 10.5 high, and the
  // sight line at 14 would pass over it.
  update_terrain(e, false);
  e.camera.position = {0, 14, 25};
  e.camera.yaw = 0;
  e.camera.pitch = 0;
  e.view_width = 800;
  e.view_height = 600;
  EntityRecord r;
  // Camera and entity face each other at height 14 across the middle, where the hill now rises to
  // about 40.
  r.position = {0, 14, -25};
  e.entities.insert("beyond", r);
  const json::Value seen = value(R"({"cmd":"look"})");
  // A hidden entity is still listed as visible; hidden_by tells what stands in front of it.
  ASSERT_EQ(seen.find("visible")->size(), 1u);
  EXPECT_EQ(json::to_text(*seen.find("visible")->items()[0].find("hidden_by")), "\"terrain\"");
}

TEST(BrushHistorySizes, MegabytesRoundHalfAwayFromZero) {
  Engine e;
  // 131072 / 1048576 is exactly 0.125, which a float holds without error, so it is a true tie:
  // rounding half to even would give 0.12.
  e.terrain.undo.budget = 131072;  // 0.125 MiB
  EXPECT_EQ(json::to_text(*json::parse(run_command(e, R"({"cmd":"terrain_history"})"))->find("budget_mb")), "0.13");
  // A whole grid of 1025 x 1025 heights saved: 4.0078 MiB.
  TerrainDesc desc;
  e.terrain.configured = true;
  e.terrain.desc = desc;
  // No physics sync is needed here, because the dab is given by x and z and not by a ray.
  install_terrain_heights(e.terrain, uneven_land(1025, 1), kEightGiB);
  // The grid spans 1024 m, so its corners lie about 724 m from the middle and radius 800 covers
  // every sample.
  run_command(e, R"({"cmd":"sculpt","x":0,"z":0,"radius":800})");
  const json::Value r = *json::parse(run_command(e, R"({"cmd":"terrain_history"})"));
  EXPECT_EQ(json::to_text(*r.find("mb")), "4.01");
  // Every height is saved once: 1025 * 1025 * 4 = 4202500 bytes, with the blocks at the edges cut
  // to the grid.
  EXPECT_EQ(e.terrain.undo.bytes(), uint64_t{1025} * 1025 * 4);
}

}  // namespace
}  // namespace hv::engine

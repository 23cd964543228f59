// The terrain brush by hand, through the X server, with the window's frames
// as they come and slowed to about 250 ms: a scene with terrain offers
// Sculpt and Paint on the tool palette; a click on Sculpt takes up the
// brush; a drag raises the ground under the pointer, as the game then holds
// it, and records one step; Ctrl+Z lowers it again; a drag flicked in one
// go still raises it; with slowed frames, a small brush dragged far between
// two frames raises the ground all along the way, not only where the frames
// found the pointer; Escape puts the brush down. Pictures before, after the
// raise and after the undo are checked by the ground's pixels. The land
// itself is no entity: a click on it with the Move tool selects nothing.
// F2 pressed in the middle of a stroke ends the stroke there. A quick
// stroke in the shape of an L, all of it between two frames, raises the
// ground round its corner and not across it.

#include <cmath>
#include <thread>

#include "editor/viewport/scene_overlay.h"
#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
// Named: the window tests compile in batches, whose files share one unnamed namespace.
namespace terrain_brush {

using Answer = std::shared_ptr<std::optional<json::Value>>;

constexpr int kWidth = 1000, kHeight = 640;
// The ground point the brush works on, in front of the scene's camera.
constexpr float kX = 0, kZ = 3;

// A flat square of land and nothing else.
constexpr const char* kScene = R"({
  "camera": {"position": [0, 4, 10], "look_at": [0, 1, 0]},
  "lighting": {"sun_direction": [0.4, 0.8, 0.3], "gi": 0, "bloom": 0, "shadows": false},
  "terrain": {"size": 64, "height": 0},
  "entities": []
})";

std::optional<double> height_of(const std::optional<json::Value>& answer) {
  const json::Value* result = answer ? answer->find("result") : nullptr;
  const json::Value* h = result ? result->find("height") : nullptr;
  return h && h->is_number() ? std::optional(h->as_double()) : std::nullopt;
}

class TerrainBrushWindow : public SceneScriptWindow {
 protected:
  void SetUp() override { make_game("hv-terrain-brush", kScene); }

  std::pair<float, float> centre_of(const std::string& spot) {
    const editor::ScreenRect& r = s().control_spots.at(spot);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }
  // The ground's height at the brush's point, or at a point of the ground
  // found once the script is under way, as the game holds it.
  void read_height(Answer into, std::shared_ptr<std::pair<float, float>> at = nullptr) {
    add(once([this, into, at] {
      into->reset();
      json::Value args = json::Value::object();
      args.set("x", at ? at->first : kX);
      args.set("z", at ? at->second : kZ);
      w_.command("terrain", std::move(args), into);
    }));
    add(wait_for([into] { return into->has_value(); }));
  }
  // Every stroke sent has its answer, and the pointer rests on the outliner,
  // where the brush draws no ring.
  void settle() {
    add(wait_for([this] { return s().pending_requests.empty(); }));
    add(once([this] { w_.move_to(60, 200); }));
    add(wait_for([this] { return s().terrain.brush_ring.empty() && s().pending_requests.empty(); }));
    passes(2);
  }
  // A press held for half a second, as a hand holds the brush down, and
  // a short drag from there: the raise grows with the time held.
  void held_drag(std::shared_ptr<std::pair<float, float>> from) {
    auto pressed = std::make_shared<std::chrono::steady_clock::time_point>();
    add(once([this, from, pressed] {
      w_.move_to(from->first, from->second);
      w_.x().button(true);
      *pressed = std::chrono::steady_clock::now();
    }));
    add(wait_for([pressed] { return std::chrono::steady_clock::now() - *pressed > std::chrono::milliseconds(500); }));
    for (int i = 1; i <= 4; ++i) {
      add(once([this, from, i] { w_.move_to(from->first + 8 * i, from->second); }));
      passes(2);
    }
    add(once([this] { w_.x().button(false); }));
    passes(3);
  }
  size_t sculpt_steps() {
    size_t n = 0;
    for (const editor::HistoryEntry& e : s().history.entries) n += e.label == "Sculpt";
    return n;
  }
};

TEST_P(TerrainBrushWindow, SculptsWithTheMouseAndUndoesAtAnyFrameRate) {
  const Answer flat = std::make_shared<std::optional<json::Value>>(),
               raised = std::make_shared<std::optional<json::Value>>(),
               undone = std::make_shared<std::optional<json::Value>>(),
               flicked = std::make_shared<std::optional<json::Value>>(),
               crossed = std::make_shared<std::optional<json::Value>>();
  auto brush_at = std::make_shared<std::pair<float, float>>();
  auto steps_before = std::make_shared<size_t>();

  // The game tells the editor that its scene has terrain: the palette
  // offers the brushes.
  add(wait_for([this] {
    return s().view_camera && s().control_spots.contains("Sculpt") && s().control_spots.contains("Paint");
  }));
  read_height(flat);
  add(once([this, flat, brush_at] {
    const std::optional<double> h = height_of(*flat);
    ASSERT_TRUE(h) << "no height at the brush's point";
    const auto p = w_.project({kX, float(*h), kZ});
    ASSERT_TRUE(p);
    *brush_at = *p;
  }));
  settle();
  picture("flat");

  add(w_.click_at([this] { return centre_of("Sculpt"); }));
  add(wait_for([this] { return s().terrain_tool_active && !s().terrain_tool_paint; }));

  // A drag by hand raises the ground and records one step.
  add(once([this, steps_before] { *steps_before = sculpt_steps(); }));
  held_drag(brush_at);
  add(wait_for([this, steps_before] { return sculpt_steps() == *steps_before + 1; }));
  settle();
  read_height(raised);
  picture("raised");

  // Ctrl+Z takes the stroke back.
  add(w_.chord({"Control_L", "z"}));
  add(wait_for([this] { return s().history.redo.size() == 1; }));
  settle();
  read_height(undone);
  picture("undone");

  // A drag flicked in one go, all of it between two frames, still strokes.
  add(once([this, steps_before] { *steps_before = sculpt_steps(); }));
  add(w_.drag([brush_at] { return *brush_at; },
              [brush_at] { return std::pair{brush_at->first + 30, brush_at->second}; }, 4, true));
  add(wait_for([this, steps_before] { return sculpt_steps() == *steps_before + 1; }));
  settle();
  read_height(flicked);

  // A small brush dragged 350 points across the brush's point in one move,
  // within the view, its two ends each farther from that point than the
  // brush reaches: the ground between them rises too.
  // The point is where the raised ground shows it now.
  auto raised_at = std::make_shared<std::pair<float, float>>();
  add(once([this, flicked, raised_at] {
    const auto p = w_.project({kX, float(height_of(*flicked).value_or(0)), kZ});
    ASSERT_TRUE(p);
    *raised_at = *p;
    s().brush_radius = 1;
  }));
  add(once([this, steps_before] { *steps_before = sculpt_steps(); }));
  add(w_.drag([raised_at] { return std::pair{raised_at->first - 200, raised_at->second}; },
              [raised_at] { return std::pair{raised_at->first + 150, raised_at->second}; }, 1));
  add(wait_for([this, steps_before] { return sculpt_steps() == *steps_before + 1; }));
  settle();
  read_height(crossed);

  // Escape puts the brush down.
  add(once([this] { w_.x().tap("Escape"); }));
  add(wait_for([this] { return !s().terrain_tool_active; }));
  passes(2);

  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());

  const double h0 = height_of(*flat).value_or(NAN), h1 = height_of(*raised).value_or(NAN),
               h2 = height_of(*undone).value_or(NAN), h3 = height_of(*flicked).value_or(NAN);
  EXPECT_GT(h1, h0 + 0.3) << "the drag did not raise the ground";
  EXPECT_NEAR(h2, h0, 0.01) << "the undo did not lower it again";
  EXPECT_GT(h3, h0 + 0.03) << "the flicked drag did not raise the ground";
  // Frames as they come may find the pointer anywhere on its way.
  if (slow()) {
    EXPECT_GT(height_of(*crossed).value_or(NAN), h3 + 0.005) << "the ground between the frames stayed";
  }

  const std::optional<asset::PngRgba> before = shot("flat"), after = shot("raised"), back = shot("undone");
  ASSERT_TRUE(before && after && back);
  const editor::ScreenRect around{brush_at->first - 60, brush_at->second - 60, brush_at->first + 90,
                                  brush_at->second + 40};
  EXPECT_GT(mean_difference(*before, *after, around), 6) << "the raised ground looks as the flat one";
  EXPECT_LT(mean_difference(*before, *back, around), 1.5) << "the ground after the undo is not the flat one";
}

// The land the terrain made is no entity: a click on it with the Move tool
// selects nothing, not even for a frame, so Delete has nothing to cut out
// of it.
TEST_P(TerrainBrushWindow, AClickOnTheLandSelectsNothing) {
  auto ground = std::make_shared<std::pair<float, float>>();
  auto selected = std::make_shared<bool>(false);
  w_.every_pass([this, selected] { *selected = *selected || s().has_selection; });
  const Answer flat = std::make_shared<std::optional<json::Value>>(),
               after = std::make_shared<std::optional<json::Value>>();
  add(wait_for([this] { return s().view_camera && s().control_spots.contains("Sculpt"); }));
  read_height(flat);
  add(once([this, flat, ground] {
    const auto p = w_.project({kX, float(height_of(*flat).value_or(0)), kZ});
    ASSERT_TRUE(p);
    *ground = *p;
  }));
  settle();
  add(w_.click_at([ground] { return *ground; }));
  passes(3);
  add(once([this] { w_.x().tap("Delete"); }));
  passes(3);
  settle();
  read_height(after);

  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_FALSE(*selected) << "a tile of the land was picked";
  EXPECT_TRUE(height_of(*after)) << "no ground left at the point";
  EXPECT_NEAR(height_of(*after).value_or(NAN), height_of(*flat).value_or(NAN), 1e-4);
}

// F2 pressed in the middle of a stroke ends it there: the button let go
// during play and the editor shown again, the ground is as play found it,
// and the stroke is one step.
TEST_P(TerrainBrushWindow, PlayBegunInAStrokeEndsItThere) {
  const Answer flat = std::make_shared<std::optional<json::Value>>(),
               in_play = std::make_shared<std::optional<json::Value>>(),
               back = std::make_shared<std::optional<json::Value>>();
  auto brush_at = std::make_shared<std::pair<float, float>>();
  auto steps_before = std::make_shared<size_t>();
  auto steps_after = std::make_shared<size_t>();
  auto played = std::make_shared<std::chrono::steady_clock::time_point>();
  add(wait_for([this] { return s().view_camera && s().control_spots.contains("Sculpt"); }));
  read_height(flat);
  add(once([this, flat, brush_at] {
    const auto p = w_.project({kX, float(height_of(*flat).value_or(0)), kZ});
    ASSERT_TRUE(p);
    *brush_at = *p;
  }));
  settle();
  add(w_.click_at([this] { return centre_of("Sculpt"); }));
  add(wait_for([this] { return s().terrain_tool_active && !s().terrain_tool_paint; }));
  add(once([this, steps_before] { *steps_before = sculpt_steps(); }));

  add(once([this, brush_at] {
    w_.move_to(brush_at->first - 40, brush_at->second);
    w_.x().button(true);
  }));
  passes(2);
  for (int i = 1; i <= 4; ++i) {
    add(once([this, brush_at, i] { w_.move_to(brush_at->first - 40 + 10 * i, brush_at->second); }));
    passes(2);
  }
  add(once([this] { w_.x().tap("F2"); }));
  add(wait_for([this] { return !s().editing; }));
  // The hand goes on and lets go while the game plays.
  for (int i = 5; i <= 8; ++i) {
    add(once([this, brush_at, i] { w_.move_to(brush_at->first - 40 + 10 * i, brush_at->second); }));
    passes(1);
  }
  add(once([this, played] {
    w_.x().button(false);
    *played = std::chrono::steady_clock::now();
  }));
  passes(3);
  read_height(in_play);
  add(wait_for([played] { return std::chrono::steady_clock::now() - *played > std::chrono::milliseconds(1500); }));
  add(once([this] { w_.x().tap("F2"); }));
  add(wait_for([this] { return s().editing; }));
  passes(3);
  settle();
  read_height(back);
  add(once([this, steps_after] { *steps_after = sculpt_steps(); }));

  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());
  const double h0 = height_of(*flat).value_or(NAN), h1 = height_of(*in_play).value_or(NAN),
               h2 = height_of(*back).value_or(NAN);
  EXPECT_GT(h1, h0 + 0.01) << "the stroke before play raised nothing";
  EXPECT_NEAR(h2, h1, 0.01) << "the ground rose again when the editor came back";
  EXPECT_EQ(*steps_after, *steps_before + 1) << "the stroke is one step";
}

// A stroke drawn quickly as an L, pressed, carried right to the brush's
// point in small moves a few milliseconds apart, then up from there, and
// let go, all of it between two frames: the ground rises along both legs
// and at the corner, and not on the straight line from the press to the
// release, which would cut the corner off.
TEST_P(TerrainBrushWindow, AQuickLStrokeRaisesItsCornerNotTheCutAcross) {
  struct Spot {
    const char* name;
    float dx, dy;  // from the corner, in points
    bool on_the_stroke;
    Answer before = std::make_shared<std::optional<json::Value>>(), after = std::make_shared<std::optional<json::Value>>();
    std::shared_ptr<std::pair<float, float>> ground = std::make_shared<std::pair<float, float>>();
  };
  // The legs: from 200 points left of the corner to it, and 150 up from it.
  constexpr float kAcross = 200, kUp = 150;
  std::vector<Spot> spots{{"the corner", 0, 0, true},
                          {"the middle of the first leg", -kAcross / 2, 0, true},
                          {"the middle of the second leg", 0, -kUp / 2, true},
                          {"the middle of the cut across", -kAcross / 2, -kUp / 2, false}};
  auto corner = std::make_shared<std::pair<float, float>>();
  auto steps_before = std::make_shared<size_t>();
  const Answer flat = std::make_shared<std::optional<json::Value>>();

  add(wait_for([this] { return s().view_camera && s().control_spots.contains("Sculpt"); }));
  read_height(flat);
  add(once([this, flat, corner, &spots] {
    const auto p = w_.project({kX, float(height_of(*flat).value_or(0)), kZ});
    ASSERT_TRUE(p);
    *corner = *p;
    ASSERT_TRUE(s().scene_rect);
    const editor::ScreenRect& view = *s().scene_rect;
    ASSERT_TRUE(view.contains(p->first - kAcross - 10, p->second) && view.contains(p->first, p->second - kUp - 10))
        << "the L does not fit in the view";
    // The flat ground lies at height 0: the point under each spot is where
    // the pointer's ray meets it.
    for (Spot& spot : spots) {
      const editor::Vec3f g = editor::pointer_world_point(*s().view_camera, s().window_rect, p->first + spot.dx,
                                                          p->second + spot.dy);
      *spot.ground = {g[0], g[2]};
    }
    s().brush_radius = 1;
    s().brush_strength = 1;
  }));
  for (Spot& spot : spots) read_height(spot.before, spot.ground);
  settle();
  add(w_.click_at([this] { return centre_of("Sculpt"); }));
  add(wait_for([this] { return s().terrain_tool_active && !s().terrain_tool_paint; }));
  add(once([this, steps_before] { *steps_before = sculpt_steps(); }));
  add(once([this, corner] {
    w_.move_to(corner->first - kAcross, corner->second);
    w_.x().button(true);
  }));
  passes(2);
  // The whole L in one go, in moves of 15 or 20 points 20 ms apart (0.4 s
  // in all, as a quick hand draws it), while the window waits for this
  // step: the next frame finds the pointer only where the L ends.
  add(once([this, corner] {
    for (float x = corner->first - kAcross + 20; x <= corner->first + 0.5f; x += 20) {
      w_.move_to(x, corner->second);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (float y = corner->second - 15; y >= corner->second - kUp - 0.5f; y -= 15) {
      w_.move_to(corner->first, y);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }));
  passes(2);
  add(once([this] { w_.x().button(false); }));
  passes(3);
  add(wait_for([this, steps_before] { return sculpt_steps() == *steps_before + 1; }));
  settle();
  for (Spot& spot : spots) read_height(spot.after, spot.ground);

  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());
  for (const Spot& spot : spots) {
    const double h0 = height_of(*spot.before).value_or(NAN), h1 = height_of(*spot.after).value_or(NAN);
    if (spot.on_the_stroke)
      EXPECT_GT(h1, h0 + 0.005) << "the stroke did not raise " << spot.name;
    else
      EXPECT_NEAR(h1, h0, 0.002) << "the stroke raised " << spot.name;
  }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, TerrainBrushWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace terrain_brush
}  // namespace hv::play::testing

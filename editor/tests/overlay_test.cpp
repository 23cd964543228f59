// The overlay's terrain brush on a clock the test moves: strokes at most
// every 33 ms with their strength's time step held to half a second and
// timed by when the input was made, whatever the frame rate; stroke ids
// that rise within one millisecond, dabs along the path the pointer took
// between two frames however far apart they come, previews when the pointer
// or only the camera moved; the world point under the pointer and the busy
// flag.

#include <gtest/gtest.h>

#include "editor/tests/fake_game.h"
#include "editor/values/view_ray.h"
#include "editor/viewport/scene_overlay.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using std::chrono::milliseconds;

class TerrainBrush : public ::testing::Test {
 protected:
  void SetUp() override {
    EditorState& s = g_.state;
    s.editing = s.project_has_terrain = s.terrain_tool_active = true;
    engine::Camera c;
    c.position = {0, 10, 10};
    c.yaw = 0;
    c.pitch = -0.5f;
    s.view_camera = c;
    s.window_rect = {0, 0, 800, 600};
    s.scene_rect = ScreenRect{0, 0, 800, 600};
    s.brush_strength = 0.5f;
    s.brush_radius = 8;
  }
  OverlayInput input(bool held, float x = 400, float y = 300) {
    OverlayInput in;
    in.gizmo.pointer = ScreenPoint{x, y};
    in.gizmo.primary_held = held;
    in.background_under_pointer = true;
    in.wall_ms = wall_ms_;
    return in;
  }
  // One frame of the brush; the actions step then runs what it queued.
  std::vector<action::TerrainStroke> frame(const OverlayInput& in) {
    ActionQueue q;
    terrain_brush_step(g_.state, q, in);
    std::vector<action::TerrainStroke> out;
    for (const EditorAction& a : q) out.push_back(std::get<action::TerrainStroke>(a));
    run_editor_actions(g_.state, q);
    // The game answers each stroke at once, as applied.
    for (engine::AgentRequest& r : g_.take()) g_.answer(r, R"({"applied": true})");
    g_.pump();
    return out;
  }
  double strength(const action::TerrainStroke& t) { return t.args.find("strength")->as_double(); }

  FakeGame g_;
  uint64_t wall_ms_ = 1'700'000'000'000;
};

TEST_F(TerrainBrush, StrokesAtMostEvery33msWithTheirTimeStep) {
  std::vector<action::TerrainStroke> first = frame(input(true));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].command, "sculpt");
  EXPECT_NEAR(strength(first[0]), 0.033 * 0.5 * 8 * 0.5, 1e-6) << "the first uses 0.033 s";
  EXPECT_EQ(first[0].args.find("stroke")->number().u, wall_ms_);
  EXPECT_EQ(first[0].args.find("mode")->as_string(), "raise");
  int sent = 1;
  for (int i = 0; i < 60; ++i) {  // one second at 60 frames a second
    g_.clock += milliseconds(16) + std::chrono::microseconds(667);
    sent += int(frame(input(true)).size());
  }
  EXPECT_GE(sent, 28);
  EXPECT_LE(sent, 32);
  g_.clock += std::chrono::seconds(2);
  std::vector<action::TerrainStroke> late = frame(input(true));
  ASSERT_EQ(late.size(), 1u);
  EXPECT_NEAR(strength(late[0]), kStrokeLongestStep * 0.5 * 8 * 0.5, 1e-6) << "d is held to a slow frame's";
  EXPECT_EQ(late[0].args.find("stroke")->number().u, wall_ms_) << "one id for the whole stroke";
  // A release, then a new stroke in the same millisecond: the next id.
  frame(input(false));
  EXPECT_FALSE(g_.state.stroke_id);
  std::vector<action::TerrainStroke> next = frame(input(true));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].args.find("stroke")->number().u, wall_ms_ + 1);
  g_.state.terrain_tool_paint = true;
  g_.clock += milliseconds(50);
  std::vector<action::TerrainStroke> paint = frame(input(true));
  ASSERT_EQ(paint.size(), 1u);
  EXPECT_EQ(paint[0].command, "paint");
  EXPECT_NEAR(strength(paint[0]), std::min(1.0, 0.05 * 0.5 * 6), 1e-6);
}

// At 3 frames a second a drag moves the pointer far between two frames:
// the dabs go along the path it took, at most 12 points apart, and share
// the time that passed. All of them go to the game at once, in the stroke.
TEST_F(TerrainBrush, DabsFollowThePathTakenBetweenFrames) {
  const auto ray_x = [](const json::Value& args) { return args.find("dir")->items()[0].as_double(); };
  ASSERT_EQ(frame(input(true, 200, 300)).size(), 1u);
  g_.clock += milliseconds(300);
  std::vector<action::TerrainStroke> far = frame(input(true, 440, 300));
  ASSERT_EQ(far.size(), 1u);
  const action::TerrainStroke& t = far[0];
  ASSERT_EQ(t.path.size(), 19u) << "240 points in pieces of 12, the last at the pointer";
  // Each dab's share: 0.3 s over 20 dabs.
  EXPECT_NEAR(strength(t), 0.3 / 20 * 0.5 * 8 * 0.5, 1e-6);
  double last = -2;
  for (const json::Value& dab : t.path) {
    EXPECT_NEAR(dab.find("strength")->as_double(), strength(t), 1e-9);
    EXPECT_EQ(dab.find("stroke")->number().u, wall_ms_) << "one stroke";
    EXPECT_GT(ray_x(dab), last) << "from the last dab towards the pointer";
    last = ray_x(dab);
  }
  EXPECT_GT(ray_x(t.args), last) << "the pointer's own dab comes last";
  EXPECT_EQ(g_.state.pending_requests.size(), 0u) << "the game answered all 20";
  EXPECT_EQ(g_.state.history.entries.size(), 1u) << "one stroke, one step";

  // Farther than 24 pieces: 24 dabs, spread over the path. A pointer that
  // stayed: one dab, with the time since the last.
  g_.clock += milliseconds(300);
  std::vector<action::TerrainStroke> farther = frame(input(true, 440, 0));
  ASSERT_EQ(farther.size(), 1u);
  EXPECT_EQ(farther[0].path.size(), 23u);
  g_.clock += milliseconds(300);
  std::vector<action::TerrainStroke> still = frame(input(true, 440, 0));
  ASSERT_EQ(still.size(), 1u);
  EXPECT_TRUE(still[0].path.empty());
  EXPECT_NEAR(strength(still[0]), 0.3 * 0.5 * 8 * 0.5, 1e-6);

  // Out of the view and back: the stroke goes on from where it came back.
  OverlayInput outside = input(true, 440, 0);
  outside.background_under_pointer = false;
  frame(outside);
  g_.clock += milliseconds(300);
  std::vector<action::TerrainStroke> back = frame(input(true, 100, 500));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].path.empty());
  // A new stroke starts with a dab of its own.
  frame(input(false));
  g_.clock += milliseconds(300);
  std::vector<action::TerrainStroke> fresh = frame(input(true, 700, 300));
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_TRUE(fresh[0].path.empty());
}

// At a few frames a second a hand draws an L between two frames: the
// frame's input holds every point the pointer passed through, and the dabs
// go along them, round the corner rather than across it, spaced as on a
// straight way. A way that leaves the view and comes back within the frame
// has dabs only inside it: up to the edge, then on from where it came back,
// sharing the time by the length of each piece.
TEST_F(TerrainBrush, DabsFollowEveryPointThePointerPassedInAFrame) {
  const double per_second = 0.5 * 8 * 0.5;
  const auto dir_at = [&](float x, float y) { return pick_direction(*g_.state.view_camera, g_.state.window_rect, x, y); };
  const auto near = [](const json::Value& dab, const Vec3f& d) {
    const auto& v = dab.find("dir")->items();
    return std::fabs(v[0].as_double() - d[0]) < 1e-3 && std::fabs(v[1].as_double() - d[1]) < 1e-3 &&
           std::fabs(v[2].as_double() - d[2]) < 1e-3;
  };
  ASSERT_EQ(frame(input(true, 200, 300)).size(), 1u);
  g_.clock += milliseconds(300);
  OverlayInput l = input(true, 320, 240);
  for (float x = 220; x <= 320; x += 20) l.pointer_path.push_back({x, 300});
  for (float y = 280; y >= 240; y -= 20) l.pointer_path.push_back({320, y});
  std::vector<action::TerrainStroke> round = frame(l);
  ASSERT_EQ(round.size(), 1u);
  // 120 points along, 60 up: 15 pieces of 12, the 10th ending at the corner.
  ASSERT_EQ(round[0].path.size(), 14u);
  EXPECT_TRUE(near(round[0].path[9], dir_at(320, 300))) << "a dab at the corner";
  EXPECT_TRUE(near(round[0].path[4], dir_at(260, 300))) << "the first leg";
  EXPECT_TRUE(near(round[0].path[11], dir_at(320, 276))) << "the second leg";
  EXPECT_TRUE(near(round[0].args, dir_at(320, 240))) << "the last where the pointer is";
  EXPECT_NEAR(strength(round[0]), 0.3 / 15 * per_second, 1e-6);

  // Right out of the view (800 wide) and back along a line above.
  g_.clock += milliseconds(300);
  OverlayInput out_and_back = input(true, 440, 100);
  out_and_back.pointer_path = {{900, 240}, {900, 100}, {440, 100}};
  std::vector<action::TerrainStroke> pieces = frame(out_and_back);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(near(pieces[0].args, dir_at(800, 240))) << "up to the edge";
  EXPECT_TRUE(near(pieces[1].path.front(), dir_at(800 - 15, 100))) << "on from where it came back";
  EXPECT_TRUE(near(pieces[1].args, dir_at(440, 100)));
  // 480 points inside on the way out, 360 on the way back, 340 outside:
  // the pieces share 840/1180 of the time.
  double total = 0;
  for (const action::TerrainStroke& t : pieces) {
    EXPECT_EQ(t.path.size(), 23u) << "24 dabs at most at a time";
    total += strength(t) * double(t.path.size() + 1);
  }
  EXPECT_NEAR(total, 0.3 * 840 / 1180 * per_second, 1e-5);
  EXPECT_EQ(g_.state.history.entries.size(), 1u) << "one stroke, one step";
}

// A quick flick let go of before its next dab is due: the release sends
// the dabs from the last one to where the pointer was while held, in the
// same stroke and with the time since the last dab; not to where the
// pointer went after. The preview follows a frame later.
TEST_F(TerrainBrush, ALetGoStrokeReachesWhereThePointerWasHeld) {
  const auto ray_x = [](const json::Value& args) { return args.find("dir")->items()[0].as_double(); };
  ASSERT_EQ(frame(input(true, 200, 300)).size(), 1u);
  g_.clock += milliseconds(20);
  EXPECT_TRUE(frame(input(true, 260, 300)).empty()) << "too soon for a dab";
  g_.clock += milliseconds(5);
  const std::vector<action::TerrainStroke> last = frame(input(false, 420, 300));
  ASSERT_EQ(last.size(), 1u);
  const action::TerrainStroke& t = last[0];
  ASSERT_TRUE(t.args.find("apply")->as_bool()) << "the release sends the stroke's last dabs";
  EXPECT_EQ(t.args.find("stroke")->number().u, wall_ms_) << "the same stroke";
  ASSERT_EQ(t.path.size(), 4u) << "60 points in pieces of 12";
  EXPECT_NEAR(strength(t), 0.025 / 5 * 0.5 * 8 * 0.5, 1e-6) << "25 ms over 5 dabs";
  // The last dab is where the pointer was held, left of where it is now.
  const auto ray_at = [&](float x) { return pick_direction(*g_.state.view_camera, g_.state.window_rect, x, 300)[0]; };
  EXPECT_NEAR(ray_x(t.args), ray_at(260), 1e-4);
  EXPECT_LT(ray_x(t.args), ray_at(420) - 0.05);
  EXPECT_GT(ray_x(t.path.front()), ray_at(200)) << "from the last dab on";
  EXPECT_FALSE(g_.state.stroke_id) << "the stroke has ended";
  // The next frame previews where the pointer is.
  const std::vector<action::TerrainStroke> preview = frame(input(false, 420, 300));
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_FALSE(preview[0].args.find("apply")->as_bool());
  // A release where the last dab went adds one more there, with the time
  // held since; one in the same instant adds none.
  ASSERT_EQ(frame(input(true, 500, 300)).size(), 1u);
  g_.clock += milliseconds(10);
  const std::vector<action::TerrainStroke> still = frame(input(false, 500, 300));
  ASSERT_EQ(still.size(), 1u);
  EXPECT_TRUE(still[0].args.find("apply")->as_bool());
  EXPECT_TRUE(still[0].path.empty());
  EXPECT_NEAR(strength(still[0]), 0.01 * 0.5 * 8 * 0.5, 1e-6);
  g_.clock += milliseconds(300);
  ASSERT_EQ(frame(input(true, 600, 300)).size(), 1u);
  for (const action::TerrainStroke& a : frame(input(false, 600, 300)))
    EXPECT_FALSE(a.args.find("apply")->as_bool()) << "let go as the last dab went";
}

// The same hand makes the same stroke at any frame rate: the strength sent
// adds up to the time the button was held, whether the pointer stays or
// moves, and a quick flick at two frames a second adds what it adds at
// sixty: its dabs go by when the input was made, not by when frames came.
TEST_F(TerrainBrush, AStrokeAddsTheSameAtAnyFrameRate) {
  const auto total = [](const std::vector<action::TerrainStroke>& sent) {
    double sum = 0;
    for (const action::TerrainStroke& t : sent) {
      sum += t.args.find("strength")->as_double();
      for (const json::Value& dab : t.path) sum += dab.find("strength")->as_double();
    }
    return sum;
  };
  const double per_second = 0.5 * 8 * 0.5;
  // A new stroke, as a new press makes it.
  const auto afresh = [&] {
    SetUp();
    g_.state.stroke_id.reset();
    g_.state.last_stroke_time.reset();
  };
  struct Case {
    int frame_ms;
    float moves;  // points the pointer goes in the two seconds
  };
  for (const Case c : {Case{17, 0}, Case{100, 0}, Case{250, 0}, Case{500, 0}, Case{17, 600}, Case{500, 600}}) {
    afresh();
    std::vector<action::TerrainStroke> sent = frame(input(true, 100, 300));
    const int frames = 2000 / c.frame_ms;
    for (int i = 1; i <= frames; ++i) {
      g_.clock += milliseconds(c.frame_ms);
      for (action::TerrainStroke& t : frame(input(true, 100 + c.moves * float(i) / float(frames), 300)))
        sent.push_back(std::move(t));
    }
    // Let go half a frame later.
    g_.clock += milliseconds(c.frame_ms);
    g_.state.input_age = milliseconds(c.frame_ms / 2);
    for (action::TerrainStroke& t : frame(input(false, 100 + c.moves, 300)))
      if (t.args.find("apply")->as_bool()) sent.push_back(std::move(t));
    g_.state.input_age = {};
    const double held = 0.033 + (double(frames * c.frame_ms) + c.frame_ms / 2) / 1000;
    EXPECT_NEAR(total(sent), held * per_second, 0.034 * per_second) << c.frame_ms << " ms frames, " << c.moves;
  }

  // A flick at 500 ms frames: pressed 200 ms before a frame, moved 60
  // points and let go 100 ms later. That frame takes the press and the
  // moves, the next the release, with nothing left to add.
  afresh();
  g_.state.primary_press_time = g_.clock - milliseconds(200);
  g_.state.input_age = milliseconds(100);
  std::vector<action::TerrainStroke> flick = frame(input(true, 260, 300));
  g_.clock += milliseconds(500);
  g_.state.input_age = milliseconds(600);
  for (action::TerrainStroke& t : frame(input(false, 260, 300)))
    if (t.args.find("apply")->as_bool()) flick.push_back(std::move(t));
  EXPECT_NEAR(total(flick), (0.033 + 0.1) * per_second, 1e-4) << "as at sixty frames a second";
  g_.state.input_age = {};
  g_.state.primary_press_time.reset();

  // A hold at 500 ms frames whose press came just after a frame: the next
  // frame takes it, made almost a frame before, and the one after counts
  // the time since the press, nearly two frames.
  afresh();
  g_.state.primary_press_time = g_.clock - milliseconds(490);
  g_.state.input_age = milliseconds(490);
  std::vector<action::TerrainStroke> hold = frame(input(true, 300, 300));
  g_.state.input_age = {};
  for (int i = 0; i < 3; ++i) {
    g_.clock += milliseconds(500);
    for (action::TerrainStroke& t : frame(input(true, 300, 300))) hold.push_back(std::move(t));
  }
  EXPECT_NEAR(total(hold), (0.033 + 1.99) * per_second, 1e-4) << "none of the time held is lost";
  g_.state.primary_press_time.reset();

  // Dragged out of the view, the frame that finds the pointer outside sends
  // the dabs up to the edge, with the share of the time spent inside.
  afresh();
  std::vector<action::TerrainStroke> out = frame(input(true, 400, 300));
  g_.clock += milliseconds(500);
  const std::vector<action::TerrainStroke> left = frame(input(true, 400, 900));  // 300 inside, 300 beyond
  ASSERT_EQ(left.size(), 1u);
  const auto ray_y = [](const json::Value& args) { return args.find("dir")->items()[1].as_double(); };
  EXPECT_NEAR(ray_y(left[0].args), pick_direction(*g_.state.view_camera, g_.state.window_rect, 400, 600)[1], 1e-4)
      << "the last dab at the edge";
  out.push_back(left[0]);
  EXPECT_NEAR(total(out), (0.033 + 0.25) * per_second, 1e-4);
  g_.clock += milliseconds(500);
  EXPECT_TRUE(frame(input(true, 400, 950)).empty()) << "nothing more outside";
  // Back in the view a second later: the time outside adds nothing.
  g_.clock += milliseconds(1000);
  const std::vector<action::TerrainStroke> back = frame(input(true, 400, 500));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NEAR(strength(back[0]), 0.033 * per_second, 1e-6);
  EXPECT_EQ(back[0].args.find("stroke")->number().u, out[0].args.find("stroke")->number().u) << "the same stroke";
  // Out for one frame only: the frame back in counts from there too.
  g_.clock += milliseconds(500);
  ASSERT_EQ(frame(input(true, 400, 700)).size(), 1u) << "the dabs up to the edge";
  g_.clock += milliseconds(500);
  const std::vector<action::TerrainStroke> again = frame(input(true, 400, 500));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NEAR(strength(again[0]), 0.033 * per_second, 1e-6);
}

// Play begun in the middle of a stroke ends it there, one step with what
// it drew: the editor, shown again after the button was let go during
// play, adds no dab for the time it was hidden, and a button still held
// on the way back begins a stroke of its own.
TEST_F(TerrainBrush, PlayEndsTheStrokeBeingMade) {
  const double per_second = 0.5 * 8 * 0.5;
  for (const int frame_ms : {40, 250}) {
    SCOPED_TRACE(std::to_string(frame_ms) + " ms frames");
    SetUp();
    EditorState& s = g_.state;
    ASSERT_EQ(frame(input(true, 200, 300)).size(), 1u);
    for (float x = 215; x <= 350; x += 15) {
      g_.clock += milliseconds(frame_ms);
      frame(input(true, x, 300));
    }
    const size_t steps = s.history.entries.size();
    const std::optional<uint64_t> stroke = s.stroke_id;
    ASSERT_TRUE(stroke);
    s.toggle_play();  // F2
    EXPECT_FALSE(s.stroke_id) << "the stroke has ended";
    EXPECT_FALSE(s.stroke_held);
    g_.clock += std::chrono::seconds(3);  // played, the button let go meanwhile
    s.toggle_play();  // F2 again
    for (const action::TerrainStroke& t : frame(input(false, 600, 300)))
      EXPECT_FALSE(t.args.find("apply")->as_bool()) << "no dab for the time the editor was hidden";
    EXPECT_EQ(s.history.entries.size(), steps) << "the stroke is the one step it was";

    // Again, but with the button held on the way back: a new stroke.
    ASSERT_EQ(frame(input(true, 200, 300)).size(), 1u);
    g_.clock += milliseconds(frame_ms);
    frame(input(true, 215, 300));
    const std::optional<uint64_t> before = s.stroke_id;
    s.toggle_play();
    g_.clock += std::chrono::seconds(3);
    s.toggle_play();
    const std::vector<action::TerrainStroke> held = frame(input(true, 700, 300));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].path.empty()) << "it starts where the pointer is";
    EXPECT_NEAR(strength(held[0]), 0.033 * per_second, 1e-6) << "with a first dab's time";
    EXPECT_GT(held[0].args.find("stroke")->number().u, *before);
    frame(input(false, 700, 300));
  }
}

// A game slow to answer: the dabs of a stroke go while the last ones'
// answers are on their way, and its one undo step comes with the first
// answer; previews wait for the last answer.
TEST_F(TerrainBrush, DabsGoWhileAnswersAreOnTheirWay) {
  const auto sent = [&](const OverlayInput& in) {
    ActionQueue q;
    terrain_brush_step(g_.state, q, in);
    run_editor_actions(g_.state, q);
    return g_.take();
  };
  std::vector<engine::AgentRequest> waiting = sent(input(true, 200, 300));
  ASSERT_EQ(waiting.size(), 1u);
  for (int i = 1; i <= 3; ++i) {
    g_.clock += milliseconds(500);
    std::vector<engine::AgentRequest> more = sent(input(true, 200 + 10 * i, 300));
    ASSERT_EQ(more.size(), 1u) << "frame " << i;
    EXPECT_TRUE(more[0].args.find("apply")->as_bool());
    for (engine::AgentRequest& r : more) waiting.push_back(std::move(r));
  }
  g_.clock += milliseconds(500);
  std::vector<engine::AgentRequest> last = sent(input(false, 230, 300));
  ASSERT_EQ(last.size(), 1u) << "the hold since the last dab";
  EXPECT_TRUE(sent(input(false, 240, 300)).empty()) << "a preview waits for the answers";
  EXPECT_TRUE(g_.state.history.entries.empty());
  for (engine::AgentRequest& r : waiting) g_.answer(r, R"({"applied": true})");
  g_.pump();
  ASSERT_EQ(g_.state.history.entries.size(), 1u) << "one stroke, one step";
  EXPECT_TRUE(g_.state.terrain.pending_stroke) << "its last dab is still on its way";
  g_.answer(last[0], R"({"applied": true})");
  g_.pump();
  EXPECT_FALSE(g_.state.terrain.pending_stroke);
  EXPECT_EQ(g_.state.history.entries.size(), 1u);
}

// Ctrl+Z while the brush is held does nothing: the stroke stays whole and
// one step. Right after the release it waits for the stroke's last dabs
// and takes the whole stroke back.
TEST_F(TerrainBrush, UndoWaitsForTheStrokeBeingMade) {
  ASSERT_EQ(frame(input(true, 200, 300)).size(), 1u);
  ASSERT_EQ(g_.state.history.entries.size(), 1u);
  g_.clock += milliseconds(50);
  ActionQueue held;
  terrain_brush_step(g_.state, held, input(true, 260, 300));
  held.push_back(action::Undo{});
  run_editor_actions(g_.state, held);
  for (engine::AgentRequest& r : g_.take()) {
    EXPECT_NE(r.name, "terrain_history") << "no undo while the stroke is held";
    g_.answer(r, R"({"applied": true})");
  }
  g_.pump();
  EXPECT_EQ(g_.state.history.entries.size(), 1u);
  EXPECT_TRUE(g_.state.history.redo.empty());

  // Moved on, too soon for a dab, and let go 20 ms later, Ctrl+Z in the
  // same frame: the last dabs go first, and the undo waits for their answer.
  g_.state.stroke_held = false;
  g_.clock += milliseconds(10);
  EXPECT_TRUE(frame(input(true, 300, 300)).empty());
  g_.state.stroke_held = false;
  g_.clock += milliseconds(20);
  ActionQueue release;
  terrain_brush_step(g_.state, release, input(false, 320, 300));
  ASSERT_EQ(release.size(), 1u) << "the stroke's last dabs";
  release.push_back(action::Undo{});
  run_editor_actions(g_.state, release);
  std::vector<engine::AgentRequest> dabs = g_.take();
  ASSERT_FALSE(dabs.empty());
  for (const engine::AgentRequest& r : dabs) EXPECT_EQ(r.name, "sculpt");
  EXPECT_EQ(g_.state.history.entries.size(), 1u) << "the undo waits";
  for (engine::AgentRequest& r : dabs) g_.answer(r, R"({"applied": true})");
  g_.pump();
  ActionQueue next;
  run_editor_actions(g_.state, next);
  std::vector<std::string> sent = g_.sent_texts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "terrain_history {\"action\":\"undo\",\"stroke\":" + std::to_string(wall_ms_) + "}");
  EXPECT_TRUE(g_.state.history.entries.empty());
}

TEST_F(TerrainBrush, PreviewsFollowThePointerAndTheCamera) {
  std::vector<action::TerrainStroke> p = frame(input(false));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FALSE(p[0].args.find("apply")->as_bool());
  EXPECT_FALSE(p[0].args.find("strength") || p[0].args.find("stroke")) << "a preview carries neither";
  EXPECT_TRUE(frame(input(false)).empty()) << "nothing moved";
  EXPECT_EQ(frame(input(false, 410, 300)).size(), 1u);
  g_.state.view_camera->position.x += 1;
  EXPECT_EQ(frame(input(false, 410, 300)).size(), 1u) << "only the camera moved";
  OverlayInput over_panel = input(false, 420, 300);
  over_panel.background_under_pointer = false;
  g_.state.terrain.brush_ring = {{1, 2, 3}};
  EXPECT_TRUE(frame(over_panel).empty());
  EXPECT_TRUE(g_.state.terrain.brush_ring.empty());
  OverlayInput escape = input(false);
  escape.gizmo.escape_pressed = true;
  frame(escape);
  EXPECT_FALSE(g_.state.terrain_tool_active) << "Escape ends the tool";
}

TEST(OverlayValues, PointerWorldAndBusy) {
  engine::Camera c;
  c.position = {0, 10, 0};
  c.yaw = 0;
  c.pitch = -0.7853982f;  // down at 45 degrees, the centre ray meets the ground 10 ahead
  const ScreenRect image{0, 0, 800, 600};
  const Vec3f ground = pointer_world_point(c, image, 400, 300);
  EXPECT_NEAR(ground[1], 0, 1e-6);
  EXPECT_NEAR(ground[2], -10, 1e-2);
  c.pitch = 0.3f;
  const Vec3f up = pointer_world_point(c, image, 400, 300);
  EXPECT_NEAR(up[1], 10 + 10 * std::sin(0.3f), 1e-2) << "a ray that looks up: 10 units along it";
  EXPECT_EQ(up[1], std::round(up[1] * 100) / 100) << "to 0.01";
  FakeGame g;
  OverlayInput in;
  EXPECT_FALSE(overlay_ui_busy(g.state, in));
  g.state.gizmo_drag = GizmoDrag{};
  EXPECT_TRUE(overlay_ui_busy(g.state, in));
  g.state.gizmo_drag.reset();
  in.keyboard_focus = true;
  EXPECT_TRUE(overlay_ui_busy(g.state, in));
}

}  // namespace
}  // namespace hv::editor

// The transform gizmo on synthetic rays: a camera ten units in front of the
// pivot looking down -Z, so that 96 points of the 800 x 600 view are one
// handle length and X runs right, Y up.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/gizmo/gizmo.h"
#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;

// At depth 10 a 60 degree view is 2 * 10 * tan(30) = 11.547 units high over 600 points, so 96
// points are 1.8475 units and one unit is about 51.96 points. The drag tests turn pointer
// distances into world distances with it: 48 points are about 0.924 units.
constexpr float kPointsPerUnit = 96 / 1.8475208f;  // a handle length L at depth 10

engine::Camera front_camera() {
  engine::Camera c;
  c.position = {0, 0, 10};
  c.yaw = 0;
  c.pitch = 0;
  // Sixty degrees in radians. The handle length, and with it every point position in these tests,
  // depends on this value, the depth of 10 and the view height of 600.
  c.fov = 1.0471976f;
  c.near_distance = 0.05f;
  return c;
}

// The pivot lands on the view's centre, (400, 300). The Z axis points straight at the camera, so
// the X and Y rings are seen edge-on and only the Z ring looks like a circle.
GizmoView front_view(std::array<Vec3f, 3> axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}) {
  return {{0, 0, 800, 600}, {0, 0, 0}, axes, front_camera()};
}

TEST(GizmoGeometry, ProjectionLengthAndRays) {
  const GizmoView v = front_view();
  EXPECT_NEAR(handle_length(v), 1.8475208f, 1e-5);
  const std::optional<ScreenPoint> pivot = project_to_screen(v, {0, 0, 0});
  ASSERT_TRUE(pivot);
  EXPECT_NEAR((*pivot)[0], 400, 1e-3);
  EXPECT_NEAR((*pivot)[1], 300, 1e-3);
  const std::optional<ScreenPoint> x_tip = project_to_screen(v, {1.8475208f, 0, 0});
  const std::optional<ScreenPoint> y_tip = project_to_screen(v, {0, 1.8475208f, 0});
  ASSERT_TRUE(x_tip && y_tip);
  EXPECT_NEAR((*x_tip)[0], 496, 1e-2) << "96 points to the right";
  EXPECT_NEAR((*y_tip)[1], 204, 1e-2) << "screen y grows downward";
  // The camera stands at z = 10, so this point is 0.04 in front of it, inside the near distance of
  // 0.05. The next one lies behind the camera.
  EXPECT_FALSE(project_to_screen(v, {0, 0, 9.96f})) << "nearer than the near distance";
  EXPECT_FALSE(project_to_screen(v, {0, 0, 20}));
  const Ray centre = pointer_ray(v, 400, 300);
  EXPECT_NEAR(centre.dir[2], -1, 1e-6);
  const std::array<Vec3f, 65> ring = ring_points(v, 2, 1);
  // The 65 points are 64 steps and the first point again, which closes the line. Index 16 is
  // therefore a quarter turn, and the ring's radius is 0.8 of the length passed in.
  EXPECT_EQ(ring.front(), ring.back());
  EXPECT_NEAR(ring[16][1], 0.8f, 1e-6) << "a quarter turn from the second axis is the third";
  // The angle around the Z ring of the point a ray meets.
  EXPECT_NEAR(*ring_angle(v.pivot, v.axes, pointer_ray(v, 400, 250), 2), std::numbers::pi / 2, 1e-5);
  // The pointer is on the view's vertical centre line, so its ray runs within the X ring's plane
  // and has no single crossing point to take an angle from.
  EXPECT_FALSE(ring_angle(v.pivot, v.axes, pointer_ray(v, 400, 250), 0)) << "a ring seen edge-on";
}

// The cases pin the tolerances in screen points: 9 around an axis, 10 around the scale centre.
// They also pin the order: at equal distance the lower axis index wins, and an axis is preferred
// to the plane square only within its own tolerance.
TEST(GizmoGeometry, HitTestOrderAndTies) {
  // The rings have 0.8 of the handle length as radius, 76.8 points here, so the top of the Z ring
  // is at y = 223.2.
  const float ring_top = 300 - 0.8f * 96;
  struct Case {
    GizmoMode mode;
    float x, y;
    GizmoHandle want;
    const char* why;
  };
  const Case cases[] = {
      {GizmoMode::Move, 400, 300, {GizmoHandleKind::Axis, 0}, "all three axes at 0 points: the lower wins"},
      {GizmoMode::Move, 450, 300, {GizmoHandleKind::Axis, 0}, "on the X axis"},
      {GizmoMode::Move, 405, 250, {GizmoHandleKind::Axis, 1}, "nearest the Y axis"},
      {GizmoMode::Move, 450, 291, {GizmoHandleKind::Axis, 0}, "9 points away is still on it"},
      {GizmoMode::Move, 450, 290.8f, {}, "just over 9 points, and outside every plane"},
      {GizmoMode::Move, 440, 260, {GizmoHandleKind::Plane, 2}, "inside the XY plane's square"},
      {GizmoMode::Move, 427.2f, 272.8f, {GizmoHandleKind::Plane, 2}, "the square's inner corner counts"},
      {GizmoMode::Move, 460, 240, {}, "past the square's far edge"},
      {GizmoMode::Move, 600, 300, {}, "past the tip"},
      {GizmoMode::Scale, 405, 300, {GizmoHandleKind::Centre, 0}, "the centre beats the axis under it"},
      {GizmoMode::Scale, 410.5f, 300, {GizmoHandleKind::Axis, 0}, "beyond 10 points the axis"},
      {GizmoMode::Scale, 440, 260, {}, "scale has no planes"},
      {GizmoMode::Rotate, 400 + 0.8f * 96, 300, {GizmoHandleKind::Ring, 1}, "the Y ring seen edge-on meets the Z ring"},
      {GizmoMode::Rotate, 400 + 0.8f * 96 * std::cos(0.7853982f), 300 - 0.8f * 96 * std::sin(0.7853982f),
       {GizmoHandleKind::Ring, 2}, "on the Z ring alone"},
      {GizmoMode::Rotate, 400, ring_top, {GizmoHandleKind::Ring, 0}, "the X and Z rings meet: the lower wins"},
      {GizmoMode::Rotate, 430, 270, {}, "inside the rings, off the edge-on ones"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gizmo_hit_test(front_view(), c.mode, c.x, c.y), c.want) << c.why;
  GizmoView behind = front_view();
  // The camera at z = 10 looks towards -Z, so a pivot at z = 20 cannot be projected and the result
  // is the default handle, which stands for none.
  behind.pivot = {0, 0, 20};
  EXPECT_EQ(gizmo_hit_test(behind, GizmoMode::Move, 400, 300), GizmoHandle{}) << "a pivot behind the camera";
}

TEST(GizmoGeometry, ScaleAndLocalAxesFollowTheRotation) {
  // The entity is turned by 90 degrees of yaw, yet Move with the local flag off still gets the
  // world's axes.
  const std::array<Vec3f, 3> world = gizmo_axes(GizmoMode::Move, false, {0, 90, 0});
  EXPECT_EQ(world[0], (Vec3f{1, 0, 0}));
  for (const GizmoMode mode : {GizmoMode::Scale, GizmoMode::Rotate}) {
    // Scale is asked with the local flag off and still gets the turned axes; Rotate gets them
    // because the flag is on.
    const bool local = mode == GizmoMode::Rotate;
    const std::array<Vec3f, 3> turned = gizmo_axes(mode, local, {0, 90, 0});
    EXPECT_NEAR(turned[0][2], -1, 1e-6) << "a quarter turn of yaw takes X to -Z";
  }
}

// Angles are in degrees as pitch, yaw and roll. A turn about a world axis is added to the start
// rotation and comes back wrapped, so 450 degrees about Z reads as 90.
TEST(GizmoGeometry, RotationsAboutWorldAxes) {
  struct Case {
    Vec3f start, axis;
    float degrees;
    Vec3f want;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, 90, {0, 0, 90}},
      {{0, 0, 0}, {0, 1, 0}, -45, {0, -45, 0}},
      {{0, 0, 0}, {0, 0, 1}, 450, {0, 0, 90}},
      {{0, 30, 0}, {0, 1, 0}, 30, {0, 60, 0}},
      {{0, 0, 0}, {1, 0, 0}, 33.3333f, {33.333f, 0, 0}},
  };
  for (const Case& c : cases) {
    const Vec3f got = rotate_about(c.start, c.axis, c.degrees);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 2e-3) << c.degrees << " " << i;
  }
  // Straight up: the pole gives roll 0 and the whole remaining turn as yaw.
  const Vec3f pole = rotate_about({0, 0, 30}, {1, 0, 0}, 90);
  EXPECT_NEAR(pole[0], 90, 1e-3);
  EXPECT_EQ(pole[2], 0);
  // Only the size of the yaw is checked. At the pole yaw and roll turn about the same line, so the
  // 30 degrees of roll the entity began with reappear as yaw.
  EXPECT_NEAR(std::fabs(pole[1]), 30, 1e-2);
}

// Entity 5 sits at the origin in front of the fixed camera, so pointer positions can be worked out
// by hand. Tests that loop over cases call SetUp again for each one to get a new game with no
// drag, no history and no sent commands.
class GizmoDragging : public ::testing::Test {
 protected:
  void SetUp() override {
    // FakeGame's clock function captures its own address, so the object must not be moved or
    // copied; a fresh one on the heap replaces the old one instead.
    game_ = std::make_unique<FakeGame>();
    EditorState& s = game_->state;
    s.editing = true;
    s.view_camera = front_camera();
    s.window_rect = {0, 0, 800, 600};
    s.has_selection = true;
    s.selected_id = 5;
    EntitySnapshot e;
    e.id = 5;
    e.position = {0, 0, 0};
    e.rotation = {0, 0, 0};
    e.scale = {1, 1, 1};
    // Working copy and base start out equal, so whatever differs between them later was done by
    // the drag under test.
    s.selection_snapshot = s.selection_base = e;
    s.selected_json = parse(R"({"id": 5, "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]})");
  }

  // A press on the gizmo as the state draws it now.
  bool press(float x, float y) {
    const std::optional<DrawnGizmo> seen = drawn_gizmo(game().state);
    // When no gizmo is drawn the press fails without reaching gizmo_press, which needs a picture
    // to test against.
    return seen && gizmo_press(game().state, *seen, x, y);
  }

  // One frame of the drag: the step, then the actions it queued.
  ActionQueue frame(float x, float y, bool held = true, bool escape = false, bool ctrl = false) {
    ActionQueue q;
    gizmo_drag_step(game().state, q, {ScreenPoint{x, y}, held, escape, ctrl, false});
    // Copied before the run, so the caller can look at the actions as they were queued whatever
    // running them does to the queue.
    ActionQueue copy = q;
    run_editor_actions(game().state, q);
    return copy;
  }

  Vec3f position() const { return game().state.selection_snapshot->position; }

  FakeGame& game() { return *game_; }
  const FakeGame& game() const { return *game_; }

  std::unique_ptr<FakeGame> game_;
};

TEST_F(GizmoDragging, PressesThatFallThroughToPicking) {
  struct Case {
    const char* why;
    void (*setup)(EditorState&);
  };
  const Case cases[] = {
      {"the editor is hidden", [](EditorState& s) { s.editing = false; }},
      {"the Workshop is shown", [](EditorState& s) { s.view = EditorView::Workshop; }},
      {"the Docs view is shown", [](EditorState& s) { s.view = EditorView::Docs; }},
      {"a terrain tool is on", [](EditorState& s) { s.terrain_tool_active = s.project_has_terrain = true; }},
      {"no working copy", [](EditorState& s) { s.selection_snapshot.reset(); }},
      {"a drag runs already", [](EditorState& s) { s.gizmo_drag = editor::GizmoDrag{}; }},
  };
  for (const Case& c : cases) {
    SetUp();
    game().state.gizmo_drag.reset();
    c.setup(game().state);
    // Read after the setup, because one case starts with a drag already running. A refused press
    // must neither start a drag nor end that one.
    const bool running = game().state.gizmo_drag.has_value();
    EXPECT_FALSE(press(450, 300)) << c.why;
    EXPECT_EQ(game().state.gizmo_drag.has_value(), running) << c.why;
  }
  SetUp();
  game().state.gizmo_drag.reset();
  EXPECT_FALSE(press(700, 500)) << "no handle there";
  game().state.gizmo_mode = GizmoMode::Rotate;
  // This point does hit a handle, as the hit test shows, but the ray lies in that ring's plane and
  // gives no start angle, so no drag may begin.
  EXPECT_FALSE(press(400, 300 - 0.8f * 96)) << "the X ring seen edge-on cannot be anchored";
  game().state.terrain_tool_active = true;  // without terrain in the project it is no terrain tool
  game().state.playing = true;
  game().state.gizmo_mode = GizmoMode::Move;
  EXPECT_TRUE(press(450, 300)) << "playing inside the editor keeps the gizmo";
}

// A press is tested against the gizmo the user saw, while the drag starts from the entity's
// present values. Using the new picture for the hit would grab a handle that was not yet on the
// screen.
TEST_F(GizmoDragging, APressMeetsThePictureItWasMadeOn) {
  // The picture shown had the entity at the origin in Move mode; since then
  // the game moved it three units along X and the mode became Rotate.
  const DrawnGizmo seen = *drawn_gizmo(game().state);
  EditorState& s = game().state;
  s.selection_snapshot->position = {3, 0, 0};
  s.gizmo_mode = GizmoMode::Rotate;
  // Three units are about 155.9 points, so the pivot is now near x = 555.9. Fifty points further
  // lies on the arrow's new place but far beyond the tip at 496 in the picture that was seen.
  const float moved_x = 400 + 3 * kPointsPerUnit;
  EXPECT_FALSE(gizmo_press(s, seen, moved_x + 50, 300)) << "the handle now drawn there was not seen";
  ASSERT_TRUE(gizmo_press(s, seen, 450, 300)) << "the X arrow that was seen";
  EXPECT_EQ(s.gizmo_drag->handle, (GizmoHandle{GizmoHandleKind::Axis, 0}));
  // The drag keeps the mode of the picture, although the state already says Rotate.
  EXPECT_EQ(s.gizmo_drag->mode, uint8_t(GizmoMode::Move));
  frame(498, 300);
  // The entity starts at 3 and the pointer travels 48 points, so it ends at about 3.924. The drag
  // adds the pointer's way to the start value and does not put the entity under the pointer.
  EXPECT_NEAR(position()[0], 3 + 48 / kPointsPerUnit, 1e-4) << "moved from where it is by the pointer's way";
  // A picture of another entity's gizmo takes no press for this one.
  SetUp();
  DrawnGizmo other = *drawn_gizmo(game().state);
  // The selection is entity 5, so a picture naming entity 9 does not match it even though the
  // pointer is on a handle.
  other.entity = 9;
  EXPECT_FALSE(gizmo_press(game().state, other, 450, 300));
  game().state.selection_snapshot.reset();
  EXPECT_FALSE(gizmo_press(game().state, seen, 450, 300)) << "nothing of the selection is known yet";
}

// Where gizmo_press decides whether a drag can start, press_on_seen_handles decides whose press it
// is. A changed or emptied selection keeps the press from picking an entity behind the arrow; a
// hidden editor, another view or an active terrain tool lets it go.
TEST_F(GizmoDragging, APressOnHandlesSeenIsNoPickOfWhatLiesBehindThem) {
  // The picture showed entity 5's gizmo; what became of the selection since.
  struct Case {
    const char* why;
    void (*since)(EditorState&);
    bool on_handles;  // the press at the X arrow seen is the handles'
  };
  const Case cases[] = {
      {"unchanged", [](EditorState&) {}, true},
      {"a copy just made is selected, its values not read yet",
       [](EditorState& s) { s.select_entity(true, 8); }, true},
      {"nothing is selected", [](EditorState& s) { s.select_entity(false, 0); }, true},
      {"the editor was hidden", [](EditorState& s) { s.editing = false; }, false},
      {"the Workshop is shown", [](EditorState& s) { s.view = EditorView::Workshop; }, false},
      {"a terrain tool is on", [](EditorState& s) { s.terrain_tool_active = s.project_has_terrain = true; }, false},
  };
  for (const Case& c : cases) {
    SetUp();
    const DrawnGizmo seen = *drawn_gizmo(game().state);
    c.since(game().state);
    EXPECT_EQ(press_on_seen_handles(game().state, seen, 450, 300), c.on_handles) << c.why;
    EXPECT_FALSE(press_on_seen_handles(game().state, seen, 700, 500)) << c.why << ": no handle there";
  }
}

TEST_F(GizmoDragging, APressAndReleaseWithoutMotionChangesNothing) {
  for (const GizmoMode mode : {GizmoMode::Move, GizmoMode::Rotate, GizmoMode::Scale}) {
    SetUp();
    EditorState& s = game().state;
    s.gizmo_mode = mode;
    // 45 degrees round the Z ring, about 54.3 points right and up. At the ring's right or top end
    // an edge-on ring would win the tie and could not be dragged.
    const float k = 0.8f * 96 * std::cos(0.7853982f);
    const ScreenPoint at = mode == GizmoMode::Rotate ? ScreenPoint{400 + k, 300 - k} : ScreenPoint{450, 300};
    ASSERT_TRUE(press(at[0], at[1])) << int(mode);
    // The view drifts while the button is down (a camera that eases out):
    // the same pointer now points elsewhere in the world.
    for (int i = 0; i < 3; ++i) {
      // Each step shifts the picture by roughly 10 points, so a drag that recomputed the position
      // from the new ray would move the entity under a pointer that stands still.
      s.view_camera->position.x += 0.2f;
      EXPECT_TRUE(frame(at[0], at[1]).empty()) << int(mode);
    }
    EXPECT_TRUE(frame(at[0], at[1], false).empty()) << int(mode);
    EXPECT_FALSE(s.gizmo_drag);
    EXPECT_TRUE(game().take().empty()) << int(mode);
    EXPECT_TRUE(s.history.entries.empty());
    // Nothing was recorded or sent, and the working copy is exactly the base, without even
    // rounding differences.
    EXPECT_EQ(*s.selection_snapshot, *s.selection_base);
  }
  // Once the pointer has left the press, every frame follows it, back to the press too.
  SetUp();
  ASSERT_TRUE(press(450, 300));
  // One point of motion is enough to leave the press, and from then on going back to 450 has to
  // bring the entity back to 0 instead of being taken for no motion.
  EXPECT_EQ(frame(451, 300).size(), 1u);
  frame(450, 300);
  EXPECT_NEAR(position()[0], 0, 1e-5);
}

// Ctrl reverses the snapping setting for as long as it is held, so snapping applies when exactly
// one of the two is on. The free distance of 48 points, about 0.924 units, then becomes 1.0.
TEST_F(GizmoDragging, MoveAlongAnAxisWithSnappingAndCtrl) {
  struct Case {
    bool snapping, ctrl;
    float want_x;
  };
  const float free_x = 48 / kPointsPerUnit;
  const Case cases[] = {{false, false, free_x}, {true, false, 1.0f}, {true, true, free_x}, {false, true, 1.0f}};
  for (const Case& c : cases) {
    SetUp();
    game().state.snapping = c.snapping;
    ASSERT_TRUE(press(450, 300));
    const ActionQueue q = frame(498, 300, true, false, c.ctrl);
    ASSERT_EQ(q.size(), 1u);
    const json::Value& args = std::get<action::EditEntity>(q[0]).args;
    EXPECT_NEAR(args.find("position")->items()[0].as_double(), c.want_x, 1e-4) << c.snapping << c.ctrl;
    // A move sends the position alone, so it cannot overwrite a rotation or scale with values this
    // drag did not touch.
    EXPECT_EQ(json::to_text(args).find("rotation"), std::string::npos) << "only what changed is sent";
  }
}

TEST_F(GizmoDragging, EveryModeFromTheSameStart) {
  struct Case {
    const char* what;
    GizmoMode mode;
    ScreenPoint at;
    std::vector<ScreenPoint> path;
    bool snapping;
    Vec3f position, rotation, scale;
  };
  const float u = 1 / kPointsPerUnit;
  // The Z ring at 45, 135, 225 and 315 degrees, away from the edge-on rings.
  const float k = 0.8f * 96 * std::cos(0.7853982f);
  const ScreenPoint a45{400 + k, 300 - k}, a135{400 - k, 300 - k}, a225{400 - k, 300 + k}, a315{400 + k, 300 + k};
  const Case cases[] = {
      {"the XY plane", GizmoMode::Move, {440, 260}, {{460, 250}}, false, {20 * u, 10 * u, 0}, {0, 0, 0}, {1, 1, 1}},
      {"the XY plane snapped", GizmoMode::Move, {440, 260}, {{460, 250}}, true, {0.5f, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {"the Z ring a quarter turn", GizmoMode::Rotate, a45, {a135}, false, {}, {0, 0, 90}, {1, 1, 1}},
      {"the Z ring past a full turn", GizmoMode::Rotate, a45, {a135, a225, a315, a45, a135}, true, {}, {0, 0, 90},
       {1, 1, 1}},
      {"scale along X", GizmoMode::Scale, {450, 300}, {{498, 300}}, false, {}, {}, {1 + 48.0f / 96, 1, 1}},
      {"scale back past the pivot", GizmoMode::Scale, {450, 300}, {{300, 300}}, false, {}, {}, {0.01f, 1, 1}},
      {"snapped scale past the pivot", GizmoMode::Scale, {450, 300}, {{300, 300}}, true, {}, {}, {0.1f, 1, 1}},
      {"the scale centre", GizmoMode::Scale, {405, 300}, {{453, 300}}, false, {}, {}, {1.5f, 1.5f, 1.5f}},
  };
  for (const Case& c : cases) {
    SetUp();
    game().state.gizmo_mode = c.mode;
    game().state.snapping = c.snapping;
    ASSERT_TRUE(press(c.at[0], c.at[1])) << c.what;
    // Every point is a frame of its own. The ring paths need the points in between, because a jump
    // from the first to the last would lose the full turn.
    for (const ScreenPoint& p : c.path) frame(p[0], p[1]);
    const EntitySnapshot& w = *game().state.selection_snapshot;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(w.position[i], c.position[i], 2e-3) << c.what << " position " << i;
      EXPECT_NEAR(w.rotation[i], c.rotation[i], 2e-2) << c.what << " rotation " << i;
      EXPECT_NEAR(w.scale[i], c.scale[i], 2e-3) << c.what << " scale " << i;
    }
  }
  // The total angle keeps counting past a turn.
  SetUp();
  game().state.gizmo_mode = GizmoMode::Rotate;
  ASSERT_TRUE(press(a45[0], a45[1]));
  for (const ScreenPoint& p : {a135, a225, a315, a45}) frame(p[0], p[1]);
  // The pointer is back where it was pressed, so the angle on the ring alone would read 0; the sum
  // of four quarter turns is 2 pi.
  EXPECT_NEAR(game().state.gizmo_drag->total_angle, 2 * std::numbers::pi, 1e-3);
}

TEST_F(GizmoDragging, OneHistoryEntryPerDragAndReleaseSendsNothing) {
  ASSERT_TRUE(press(450, 300));
  for (int i = 1; i <= 4; ++i) {
    // Edits without a common press stop merging after 0.8 seconds, so the single entry shows that
    // the press is what holds a drag together.
    game().clock += std::chrono::seconds(3);  // slower than any merge would allow
    frame(450 + 10.0f * i, 300);
  }
  EXPECT_EQ(game().state.history.entries.size(), 1u);
  game().take();
  // The release is at 500 while the last frame was at 490, and still nothing is queued: the last
  // held frame already sent the final value.
  EXPECT_TRUE(frame(500, 300, false).empty()) << "the release";
  EXPECT_FALSE(game().state.gizmo_drag);
  EXPECT_TRUE(game().take().empty());
  game().clock += std::chrono::milliseconds(100);
  // The first drag moved the entity 40 points, so its pivot is at x = 440 and 490 is again 50
  // points along the X arrow. Only 100 ms have passed, so time alone would allow a merge; the new
  // press prevents it.
  ASSERT_TRUE(press(400 + 40 + 48 * 0 + 50, 300));
  frame(520, 300);
  EXPECT_EQ(game().state.history.entries.size(), 2u) << "the next drag is an entry of its own";
}

// Undo and redo pressed while a handle is held wait for its end: the
// drag stays one entry that goes back to where it started.
TEST_F(GizmoDragging, UndoDuringADragWaitsForItsEnd) {
  ASSERT_TRUE(press(450, 300));
  frame(460, 300);
  // Undo and then redo are pressed between two frames of the same drag. The single entry and the
  // empty redo list below show that neither has split it.
  for (bool redo : {false, true}) {
    ActionQueue q;
    if (redo) q.push_back(action::Redo{});
    else q.push_back(action::Undo{});
    run_editor_actions(game().state, q);
  }
  frame(470, 300);
  frame(480, 300);
  frame(480, 300, false);
  ASSERT_FALSE(game().state.gizmo_drag);
  ASSERT_EQ(game().state.history.entries.size(), 1u);
  EXPECT_TRUE(game().state.history.redo.empty());
  game().take();
  ActionQueue undo{action::Undo{}};
  run_editor_actions(game().state, undo);
  // The step holds the values from before the first frame, so one undo passes over 460, 470 and
  // 480 and returns to the origin.
  EXPECT_EQ(game().sent_texts(), (std::vector<std::string>{R"(set {"id":5,"position":[0.0,0.0,0.0]})"}));
  EXPECT_EQ(game().state.history.redo.size(), 1u);
  // The same while a widget of the inspector is held.
  game().state.inspector_editing = true;
  ActionQueue redo{action::Redo{}};
  run_editor_actions(game().state, redo);
  EXPECT_EQ(game().state.history.redo.size(), 1u);
  game().state.inspector_editing = false;
  ActionQueue again{action::Redo{}};
  run_editor_actions(game().state, again);
  EXPECT_EQ(game().state.history.entries.size(), 1u);
}

TEST_F(GizmoDragging, EscapeRestoresTheEntityAndItsGroupAndDropsTheEntry) {
  // Member 7 comes with its values, member 8 has none yet. Without a start transform there is
  // nothing to move or to restore, so 8 takes no part in the drag.
  game().state.multi_selection = {{7, parse(R"({"id": 7, "position": [2, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]})")},
                              {8, std::nullopt}};
  ASSERT_TRUE(press(450, 300));
  ASSERT_EQ(game().state.drag_group.size(), 1u) << "a member without values is left out";
  frame(498, 300);
  ASSERT_EQ(game().state.history.entries.size(), 1u);
  // Throws away what the drag has sent so far, so the comparison at the end sees the restoring
  // commands alone.
  game().take();
  // The pointer has moved on to 520 in the same frame, but Escape wins: the only action is the
  // cancel and no further move is sent.
  const ActionQueue q = frame(520, 300, true, true);
  ASSERT_EQ(q.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<action::CancelDrag>(q[0]));
  EXPECT_FALSE(game().state.gizmo_drag);
  EXPECT_TRUE(game().state.history.entries.empty());
  EXPECT_EQ(position(), (Vec3f{0, 0, 0}));
  // The primary gets back just the position the drag changed, the member its whole start
  // transform.
  EXPECT_EQ(game().sent_texts(),
            (std::vector<std::string>{R"(set {"id":5,"position":[0.0,0.0,0.0]})",
                                      R"(set {"id":7,"position":[2.0,0.0,0.0],"rotation":[0.0,0.0,0.0],"scale":[1.0,1.0,1.0]})"}));
}

// The member stands 2 units along X from the primary, which is the pivot of the group. Moving adds
// the same 0.924 units, a quarter turn about Z carries it to (0, 2, 0) and turns it by 90 degrees,
// and scaling by 1.5 stretches its offset to 3 as well as its size.
TEST_F(GizmoDragging, GroupsFollowThePrimary) {
  const char* member = R"({"id": 7, "position": [2, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]})";
  struct Case {
    GizmoMode mode;
    ScreenPoint at, to;
    Vec3f position, rotation, scale;
  };
  const float k = 0.8f * 96 * std::cos(0.7853982f);
  const Case cases[] = {
      {GizmoMode::Move, {450, 300}, {498, 300}, {2 + 48 / kPointsPerUnit, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {GizmoMode::Rotate, {400 + k, 300 - k}, {400 - k, 300 - k}, {0, 2, 0}, {0, 0, 90}, {1, 1, 1}},
      {GizmoMode::Scale, {405, 300}, {453, 300}, {3, 0, 0}, {0, 0, 0}, {1.5f, 1.5f, 1.5f}},
  };
  for (const Case& c : cases) {
    SetUp();
    game().state.gizmo_mode = c.mode;
    game().state.multi_selection = {{7, parse(member)}};
    ASSERT_TRUE(press(c.at[0], c.at[1]));
    const ActionQueue q = frame(c.to[0], c.to[1]);
    // The group goes out as a single action with all its transforms, not as one edit for each
    // entity.
    ASSERT_EQ(q.size(), 1u);
    const std::vector<json::Value>& t = std::get<action::TransformGroup>(q[0]).transforms;
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].find("id")->number().u, 5u) << "the primary first";
    std::optional<EntitySnapshot> m = entity_snapshot_from_json(t[1]);
    ASSERT_TRUE(m);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m->position[i], c.position[i], 2e-3) << int(c.mode) << " " << i;
      EXPECT_NEAR(m->rotation[i], c.rotation[i], 2e-2) << int(c.mode) << " " << i;
      EXPECT_NEAR(m->scale[i], c.scale[i], 2e-3) << int(c.mode) << " " << i;
    }
  }
}

TEST_F(GizmoDragging, TheDragEndsWithTheSelectionAndHoverWaitsForIt) {
  ASSERT_TRUE(press(450, 300));
  gizmo_update_hover(game().state, {ScreenPoint{450, 300}, true, false, false, false});
  EXPECT_EQ(game().state.gizmo_hover, GizmoHandle{}) << "no hover while dragging";
  // Losing the working copy in mid-drag leaves nothing to apply the motion to. The next frame must
  // end the drag without queuing an action, although the button is still held.
  game().state.selection_snapshot.reset();
  EXPECT_TRUE(frame(470, 300).empty());
  EXPECT_FALSE(game().state.gizmo_drag);
  SetUp();
  gizmo_update_hover(game().state, {ScreenPoint{450, 300}, false, false, false, false});
  EXPECT_EQ(game().state.gizmo_hover, (GizmoHandle{GizmoHandleKind::Axis, 0}));
  // The last flag says that the pointer is over a panel. It clears the hover set just before, even
  // though the arrow lies at the same point.
  gizmo_update_hover(game().state, {ScreenPoint{450, 300}, false, false, false, true});
  EXPECT_EQ(game().state.gizmo_hover, GizmoHandle{}) << "over a panel";
}

}  // namespace
}  // namespace hv::editor

// The editor's layout: where bands and docks go, their sizes and bounds,
// the splitters that change them and save the preferences once, the Scene
// view's shortcuts, and the notice.

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "editor/chat/chat_session.h"
#include "editor/layout/editor_panels.h"
#include "editor/tests/fake_game.h"
#include "editor/tests/stub_agent_host.h"
#include "platform/fs/files.h"
#include "ui/tests/headless_pass.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;
using testing::FakeGame;
using testing::parse;

// dock_size takes the dock, the size stored for it if there is one, and whether the layout is
// full. The table covers both of its sources: a stored size held within the dock's bounds, or the
// layout's default when nothing is stored.
TEST(DockGeometry, SizesWithinTheirBounds) {
  struct Case {
    const DockSpec& dock;
    std::optional<float> stored;
    bool full;
    float want;
  };
  // A stored 900 comes back as 640 for the right dock and 720 for the Agent dock, and 50 is raised
  // to 120 for the bottom dock; 333 lies within the left dock's bounds and passes unchanged. An
  // empty size gives the default, which for the left dock is 264 in the full layout and 256 in the
  // simple one.
  const Case cases[] = {
      {kRightDock, 900, false, 640}, {kAgentDock, 900, true, 720},   {kBottomDock, 50, true, 120},
      {kLeftDock, {}, true, 264},    {kLeftDock, {}, false, 256},    {kRightDock, {}, true, 320},
      {kRightDock, {}, false, 304},  {kAgentDock, {}, false, 400},   {kLeftDock, 100, false, 200},
      {kBottomDock, {}, false, 206}, {kLeftDock, 333, false, 333},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dock_size(c.dock, c.stored, c.full), c.want) << c.dock.splitter << " " << c.stored.value_or(-1);
}

// follow_splitter changes the stored size in place and returns whether the preferences should be
// written now. Its last argument holds the frame's movement, then the double click, then the
// release, so the steps below play one drag frame by frame on the same optional.
TEST(DockGeometry, TheSplitterMovesTheStoredSizeAndSavesAtTheEnd) {
  std::optional<float> stored;
  EXPECT_FALSE(follow_splitter(kLeftDock, stored, true, {0, false, false}));
  EXPECT_FALSE(stored) << "no movement leaves the default";
  // With nothing stored, the drag starts from the full layout's default: 264 + 10 = 274.
  EXPECT_FALSE(follow_splitter(kLeftDock, stored, true, {10, false, false}));
  EXPECT_EQ(stored, 274) << "a drag only moves";
  // 274 + 1000 is far over the left dock's bound, so the stored size itself stops at 520 rather
  // than only the drawn one.
  EXPECT_FALSE(follow_splitter(kLeftDock, stored, true, {1000, false, false}));
  EXPECT_EQ(stored, 520);
  EXPECT_TRUE(follow_splitter(kLeftDock, stored, true, {0, false, true})) << "the release saves";
  // A double click asks for a save as well, since going back to the default has to reach the file
  // too.
  EXPECT_TRUE(follow_splitter(kLeftDock, stored, true, {0, true, false}));
  EXPECT_FALSE(stored) << "a double click forgets the size";
}

// place_panels cuts the window from the outside in: title bar and status bar, then the toolbar,
// the right dock, the bottom dock and the left dock, with the scene taking the rest. The order
// decides who owns the corners.
TEST(DockGeometry, PanelsTakeTheirSpaceInOrder) {
  const ScreenRect window{0, 0, 1600, 900};
  PanelChoice simple;
  simple.left = 256;
  simple.right = 304;
  PanelRects r = place_panels(window, simple);
  EXPECT_EQ(r.title, (ScreenRect{0, 0, 1600, 34}));
  EXPECT_EQ(r.status, (ScreenRect{0, 876, 1600, 900}));
  // The right dock is measured from the window's right edge: 1600 - 304 = 1296. It runs from under
  // the title bar at 34 to the status bar at 876.
  EXPECT_EQ(r.right, (ScreenRect{1296, 34, 1600, 876}));
  EXPECT_EQ(r.left, (ScreenRect{0, 34, 256, 876}));
  EXPECT_EQ(r.scene, (ScreenRect{256, 34, 1296, 876}));
  EXPECT_FALSE(r.toolbar || r.bottom);

  PanelChoice full;
  full.full_layout = full.toolbar = true;
  full.left = 264;
  full.right = 320;
  full.bottom = 206;
  r = place_panels(window, full);
  EXPECT_EQ(r.toolbar, (ScreenRect{0, 34, 1600, 70}));
  EXPECT_EQ(r.right, (ScreenRect{1280, 70, 1600, 876}));
  // The top edge is 876 - 206 = 670, and the right edge is the right dock's left edge, 1600 - 320
  // = 1280.
  EXPECT_EQ(r.bottom, (ScreenRect{0, 670, 1280, 876})) << "the bottom dock reaches the right dock";
  EXPECT_EQ(r.left, (ScreenRect{0, 70, 264, 670})) << "the left dock stands on the bottom dock";
  EXPECT_EQ(r.scene, (ScreenRect{264, 70, 1280, 670}));

  // An autosave on offer: its band spans the width under the title bar, and
  // everything else stands below it.
  full.autosave_band = 36;
  // The band's 36 moves the toolbar from 34 to 70 and the docks' tops from 70 to 106. The bottom
  // dock is measured up from the status bar, so the left dock and the scene still end at 670 and
  // lose the height themselves.
  r = place_panels(window, full);
  EXPECT_EQ(r.autosave, (ScreenRect{0, 34, 1600, 70}));
  EXPECT_EQ(r.toolbar, (ScreenRect{0, 70, 1600, 106}));
  EXPECT_EQ(r.right, (ScreenRect{1280, 106, 1600, 876}));
  EXPECT_EQ(r.left, (ScreenRect{0, 106, 264, 670}));
  EXPECT_EQ(r.scene, (ScreenRect{264, 106, 1280, 670}));
}

// panel_choice turns the editor's state into the sizes place_panels takes; an empty size means the
// dock is not shown. The steps build on one state, so each check depends on the settings made
// above it.
TEST(DockGeometry, WhatTheStateShows) {
  FakeGame g;
  g.state.window_rect = {0, 0, 1600, 900};
  PanelChoice c = panel_choice(g.state);
  EXPECT_EQ(c.left, 256);
  EXPECT_EQ(c.right, 304);
  EXPECT_FALSE(c.bottom) << "the simple layout shows the bottom dock only when asked for";
  g.state.bottom_dock_requested = true;
  EXPECT_EQ(panel_choice(g.state).bottom, 206);
  // The full layout shows the bottom dock without a request, which is why the request is taken
  // back before the check.
  g.state.prefs.layout = EditorLayout::Full;
  g.state.bottom_dock_requested = false;
  g.state.prefs.docks.right = 350;
  // The Agent tab has a stored width of its own. Making it differ from the right dock's 350 lets
  // the check further down tell which of the two was used.
  g.state.prefs.docks.agent = 700;
  c = panel_choice(g.state);
  EXPECT_TRUE(c.toolbar);
  EXPECT_EQ(c.bottom, 206);
  EXPECT_EQ(c.right, 350);
  g.state.right_dock_tab = 3;
  EXPECT_EQ(panel_choice(g.state).right, 350) << "without a chat the Agent tab falls back";
  // Closing a dock wins over its stored size: the right dock still has 350 stored, yet no width
  // comes out.
  g.state.right_dock_open = g.state.left_dock_open = false;
  g.state.bottom_dock_open = 0;
  c = panel_choice(g.state);
  EXPECT_FALSE(c.left || c.right || c.bottom);
}

// However small the window, the world keeps its share and the docks give
// way, never overlapping it or each other; where the window has room, the
// docks keep their own sizes.
TEST(DockGeometry, TheDocksGiveWayInASmallWindow) {
  struct Case {
    float width, height;
    bool full, agent;
    std::optional<float> left, right, bottom;  // stored sizes
    // The sizes wanted where the window has room for them; 0: whatever fits.
    float want_left, want_right, want_bottom;
  };
  const std::optional<float> none;
  // Width and height are limited separately. At 800 x 600 in the full layout the side docks have
  // to shrink, while the bottom dock still gets its 206. The rows with 520, 640 and 600 ask for
  // large docks, and the row with 100, 100 and 50 for sizes under the usual minimums.
  const Case cases[] = {
      {1600, 900, true, false, none, none, none, 264, 320, 206},
      {1280, 720, true, false, none, none, none, 264, 320, 206},
      {1280, 720, false, false, none, none, none, 256, 304, 0},
      {1280, 720, true, true, none, none, none, 264, 400, 206},
      {1024, 768, true, false, none, none, none, 264, 320, 206},
      {1600, 900, true, false, 520, 640, 600, 0, 0, 0},
      {800, 600, true, false, none, none, none, 0, 0, 206},
      {800, 600, false, false, none, none, none, 0, 0, 0},
      {800, 600, true, true, none, none, none, 0, 0, 206},
      {800, 600, true, false, 520, 640, 600, 0, 0, 0},
      {640, 480, true, false, none, none, none, 0, 0, 0},
      {640, 480, false, false, none, none, none, 0, 0, 0},
      {640, 480, true, false, 100, 100, 50, 0, 0, 0},
      {480, 360, true, true, none, none, none, 0, 0, 0},
      {320, 240, true, false, 520, 640, 600, 0, 0, 0},
      {160, 200, true, false, none, none, none, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FakeGame g;
    g.state.window_rect = {0, 0, c.width, c.height};
    g.state.prefs.layout = c.full ? EditorLayout::Full : EditorLayout::Simple;
    g.state.prefs.docks.left = c.left;
    g.state.prefs.docks.right = c.right;
    // The same stored width goes to both docks because the tab chosen below decides which of them
    // is read.
    g.state.prefs.docks.agent = c.right;
    g.state.prefs.docks.bottom = c.bottom;
    // This alone does not bring up the bottom dock in the simple layout, where it also has to be
    // requested; the check on r.bottom below relies on that.
    g.state.bottom_dock_open = 1;
    // The tab number is not enough: without a chat session the Agent tab falls back to the right
    // dock's width, and the agent rows would test the wrong size.
    if (c.agent) {
      g.state.right_dock_tab = 3;
      g.state.chat = std::make_unique<ChatSession>(std::make_shared<testing::StubAgentHost>());
    }
    const PanelChoice choice = panel_choice(g.state);
    const PanelRects r = place_panels(g.state.window_rect, choice);
    const std::string where = std::to_string(int(c.width)) + "x" + std::to_string(int(c.height)) +
                              (c.full ? " full" : " simple") + (c.agent ? " agent" : "") +
                              (c.left ? " stored" : "");
    // These must stop the test, since the optionals are dereferenced below.
    ASSERT_TRUE(r.left && r.right) << where;
    ASSERT_EQ(bool(r.bottom), c.full) << where;
    // The height left between the bars: for 800 x 600 in the full layout, 600 - 34 - 24 - 36 =
    // 506.
    const float middle = c.height - kTitleBarHeight - kStatusBarHeight - (c.full ? kToolbarHeight : 0);
    // The world is owed the smaller of a fixed least size and a share of the window, so a tiny
    // window does not have to give more than it has. The 0.01 allows for float rounding.
    EXPECT_GE(r.scene.width() + 0.01f, std::min(kWorldLeastWidth, c.width * kWorldShareAcross)) << where;
    EXPECT_GE(r.scene.height() + 0.01f, std::min(kWorldLeastHeight, middle * kWorldShareDown)) << where;
    // Side by side, edge to edge, each inside the window.
    EXPECT_EQ(r.left->x0, 0) << where;
    // Neighbouring edges are compared exactly, so neither a gap nor an overlap from rounding
    // passes.
    EXPECT_EQ(r.left->x1, r.scene.x0) << where;
    EXPECT_EQ(r.scene.x1, r.right->x0) << where;
    EXPECT_EQ(r.right->x1, c.width) << where;
    EXPECT_GT(r.left->width(), 0) << where;
    EXPECT_GT(r.right->width(), 0) << where;
    if (r.bottom) {
      EXPECT_EQ(r.left->y1, r.bottom->y0) << where;
      EXPECT_EQ(r.scene.y1, r.bottom->y0) << where;
      EXPECT_EQ(r.bottom->x1, r.right->x0) << where;
      EXPECT_EQ(r.bottom->y1, r.status.y0) << where;
      EXPECT_GT(r.bottom->height(), 0) << where;
    }
    if (c.want_left) {
      EXPECT_FLOAT_EQ(r.left->width(), c.want_left) << where;
    }
    if (c.want_right) {
      EXPECT_FLOAT_EQ(r.right->width(), c.want_right) << where;
    }
    // Only rows in the full layout set this value, so r.bottom is present here.
    if (c.want_bottom) {
      EXPECT_FLOAT_EQ(r.bottom->height(), c.want_bottom) << where;
    }
    // Docks at their defaults shrink alike: the outliner keeps its share
    // beside the right dock.
    if (!c.left) {
      // The ratio of the defaults must survive the shrinking, for example 264 / 320 = 0.825 in the
      // full layout. Rows with stored sizes are left out because their ratio depends on those
      // sizes and their bounds.
      const float left = c.full ? 264 : 256, right = c.agent ? 400 : c.full ? 320 : 304;
      EXPECT_NEAR(r.left->width() / r.right->width(), left / right, 0.01) << where;
    }
  }
}

// The action looks at the entity's position and sets the camera back from it along z by a distance
// that depends on the scale. Without a selection snapshot there is no action.
TEST(FocusSelection, FramesTheEntityFromItsSize) {
  FakeGame g;
  EXPECT_FALSE(focus_selection_action(g.state, 0, 0));
  struct Case {
    Vec3f scale;
    float distance;
  };
  // A zero scale still leaves a distance of 3, so the camera never sits on the entity, and 1000
  // stops at 400. A scale of -2 gives 7, more than the zero scale does, so a mirrored entity
  // counts by its magnitude.
  for (const Case& c : {Case{{10, 1, 1}, 27}, Case{{0, 0, 0}, 3}, Case{{1000, 1, 1}, 400}, Case{{-2, 0, 0}, 7}}) {
    EntitySnapshot s;
    s.position = {1, 2, 3};
    s.scale = c.scale;
    g.state.selection_snapshot = s;
    std::optional<EditorAction> a = focus_selection_action(g.state, 0, 0);
    ASSERT_TRUE(a);
    // std::get throws if the action is of another kind, which fails the test.
    const json::Value& args = std::get<action::MoveCamera>(*a).args;
    EXPECT_EQ(json::to_text(*args.find("look_at")), "[1.0,2.0,3.0]");
    // The entity stands at z = 3, so a scale of 10 puts the camera at 3 + 27 = 30.
    EXPECT_FLOAT_EQ(float((*args.find("position"))[2].as_double()), 3 + c.distance) << c.scale[0];
  }
}

// The layout drawn in a pass of a UI context with no window, at 1280 x 720.
class HeadlessEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.state.editing = true;
    g_.state.window_rect = {0, 0, 1280, 720};
  }
  // The callback runs inside the same pass, ahead of the panels, so a test can add its own window
  // and have its fields compete with the editor for the keys.
  void frame(const std::function<void()>& before = {}) {
    ui_.bare_pass([&] {
      if (before) before();
      draw_editor_panels(g_.state, actions_);
    });
  }
  // Keys stay down until release(), and a key pressed here adds to those already held; only Ctrl
  // and Shift are set outright.
  void keys(const std::vector<int>& down, bool ctrl, bool shift) {
    ImGuiIO& io = ImGui::GetIO();
    for (int k : down) io.KeysDown[k] = true;
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
  }
  // A frame has to follow before the same key is pressed again, otherwise ImGui sees it as still
  // held and not as a new press.
  void release() {
    ImGuiIO& io = ImGui::GetIO();
    for (bool& k : io.KeysDown) k = false;
    io.KeyCtrl = io.KeyShift = false;
  }
  // Returns the queued actions as variant indices, in order, and empties the queue, so a second
  // call reports only what came since the first.
  std::vector<size_t> kinds() {
    std::vector<size_t> out;
    for (const EditorAction& a : actions_) out.push_back(a.index());
    actions_.clear();
    return out;
  }

  ui::test::HeadlessUi ui_;
  FakeGame g_;
  ActionQueue actions_;
};

// Indices into io.KeysDown, the form in which ImGui receives keys here.
constexpr int kZ = 29, kY = 28, kS = 22, kD = 7, kH = 11, kF = 9, kDelete = 76;
// Positions of the alternatives in the EditorAction variant, as index() reports them. Adding or
// moving an alternative ahead of one of these shifts its number, and the constants must follow.
// kDelete_ is the action, kDelete the key.
constexpr size_t kUndo = 11, kRedo = 12, kSave = 8, kDuplicate = 9, kDelete_ = 10, kToggleVisibility = 32, kCamera = 17;

TEST_F(HeadlessEditor, ShortcutsQueueTheirActions) {
  struct Case {
    std::vector<int> keys;
    bool ctrl, shift;
    std::vector<size_t> want;
  };
  // The last rows check the modifiers: S without Ctrl and Delete with Ctrl queue nothing.
  const Case cases[] = {
      {{kZ}, true, false, {kUndo}},   {{kZ}, true, true, {kRedo}},   {{kY}, true, false, {kRedo}},
      {{kS}, true, false, {kSave}},   {{kDelete}, false, false, {kDelete_}}, {{kD}, true, false, {kDuplicate}},
      {{kH}, false, false, {kToggleVisibility}}, {{kF}, false, false, {kCamera}},  {{kS}, false, false, {}},
      {{kDelete}, true, false, {}},
  };
  // The selection is given in all its forms, the id, the JSON and the snapshot read from it, as
  // the shortcuts that act on an entity need one.
  g_.state.select_entity(true, 3);
  g_.state.selected_json = parse(R"({"id": 3})");
  g_.state.selection_snapshot = entity_snapshot_from_json(*g_.state.selected_json);
  g_.state.view_camera = engine::Camera{};
  frame();
  for (const Case& c : cases) {
    keys(c.keys, c.ctrl, c.shift);
    frame();
    EXPECT_EQ(kinds(), c.want) << c.keys[0] << " ctrl " << c.ctrl << " shift " << c.shift;
    release();
    frame();
    EXPECT_TRUE(kinds().empty()) << "one press, one action";
  }
  // H hides the primary and the others together.
  g_.state.multi_selection = {{4, std::nullopt}};
  keys({kH}, false, false);
  frame();
  // One press queues one action even for two entities; running it sends one set call for each, the
  // primary first.
  ASSERT_EQ(actions_.size(), 1u);
  // Drops whatever was sent before, so that the comparison below sees only the two set calls.
  g_.take();
  run_editor_actions(g_.state, actions_);
  EXPECT_EQ(g_.sent_texts(), (std::vector<std::string>{R"(set {"id":3,"visible":false})", R"(set {"id":4,"visible":false})"}));
  release();
  frame();
}

TEST_F(HeadlessEditor, AFieldKeepsItsKeysButCtrlSSavesWhatItHolds) {
  static char text[32] = "";
  const auto field = [] {
    ImGui::SetNextWindowPos({500, 300});
    ImGui::Begin("field", nullptr, ImGuiWindowFlags_NoSavedSettings);
    // Focus is asked for only in the first frames. Asking in every frame would take it back after
    // Ctrl+S made the field let go.
    if (ImGui::GetFrameCount() < 3) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##name", text, sizeof text);
    ImGui::End();
  };
  for (int i = 0; i < 3; ++i) frame(field);
  keys({kZ}, true, false);
  frame(field);
  EXPECT_TRUE(kinds().empty()) << "Ctrl+Z is the field's own";
  release();
  frame(field);
  // Ctrl+S saves all the same: the field lets go first, and the save comes
  // once the field's last value went out.
  keys({kS}, true, false);
  frame(field);
  EXPECT_TRUE(kinds().empty());
  // ImGui's active id is 0 when no item is being edited.
  EXPECT_EQ(ImGui::GetActiveID(), 0u) << "the field let go";
  // The key is up again before the save is queued, so the editor must remember the request rather
  // than look for the key still being down.
  release();
  frame(field);
  EXPECT_EQ(kinds(), (std::vector<size_t>{kSave}));
}

// Two reasons to ignore the keys are tried in turn: first nothing is selected, then an entity is
// selected but the game is playing. Actions gather over each loop, so one check after it covers
// every key pressed.
TEST_F(HeadlessEditor, EditingShortcutsNeedASelectionAndNoPlay) {
  g_.state.view_camera = engine::Camera{};
  frame();
  for (int k : {kD, kH, kF, kDelete}) {
    keys({k}, k == kD, false);
    frame();
    release();
    frame();
  }
  EXPECT_TRUE(kinds().empty());
  g_.state.select_entity(true, 3);
  g_.state.selected_json = parse(R"({"id": 3})");
  g_.state.selection_snapshot = entity_snapshot_from_json(*g_.state.selected_json);
  g_.state.playing = true;
  for (int k : {kD, kH, kF}) {
    keys({k}, k == kD, false);
    frame();
    release();
    frame();
  }
  EXPECT_TRUE(kinds().empty());
}

TEST_F(HeadlessEditor, ASplitterDragIsSavedOnceAtTheRelease) {
  // The process id keeps test runs at the same time apart, and the removal clears what an earlier
  // process with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("hv-editor-layout-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "editor.json";
  g_.state.prefs_path = file;
  // The right dock's seam is its left edge at x = 1280 - 304.
  const float seam = 1280 - 304 + 1;
  ui_.mouse(seam, 400);
  frame();
  frame();
  // The splitter counts as active while the pointer only rests on it, before any button is
  // pressed.
  EXPECT_TRUE(g_.state.splitter_active);
  ui_.mouse(seam, 400, true);
  frame();
  ui_.mouse(seam - 20, 400, true);
  frame();
  // The two moves add up to 30 to the left. The dock hangs on the right edge, so moving left
  // widens it: 304 + 30 = 334.
  ui_.mouse(seam - 30, 400, true);
  frame();
  EXPECT_EQ(g_.state.prefs.docks.right, 334);
  EXPECT_FALSE(fs::exists(file)) << "a drag that only moves writes nothing";
  ui_.mouse(seam - 30, 400, false);
  frame();
  ASSERT_TRUE(fs::exists(file));
  EXPECT_NE(read_file(file).value_or("").find("\"right\": 334.0"), std::string::npos);
  // With the file gone, a second write in the next frame would show as the file coming back.
  fs::remove(file);
  frame();
  EXPECT_FALSE(fs::exists(file)) << "written once";

  // A double click forgets the width and writes it.
  const float moved = 1280 - 334 + 1;
  ui_.mouse(moved, 400);
  frame();
  // Each press and each release gets a frame of its own, since ImGui counts clicks from the
  // changes it sees between frames.
  for (int click = 0; click < 2; ++click) {
    ui_.mouse(moved, 400, true);
    frame();
    ui_.mouse(moved, 400, false);
    frame();
  }
  EXPECT_FALSE(g_.state.prefs.docks.right);
  EXPECT_NE(read_file(file).value_or("").find("\"right\": null"), std::string::npos);
  fs::remove_all(dir);
}

// In a window too small for the docks at their usual sizes, a splitter's
// edge follows the pointer and takes the dock below its usual minimum, and
// the world gets what the dock gave up.
TEST_F(HeadlessEditor, InASmallWindowASplitterNarrowsTheDockBelowItsUsualLeast) {
  const fs::path dir = fs::temp_directory_path() / ("hv-editor-small-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  g_.state.prefs_path = dir / "editor.json";
  g_.state.window_rect = {0, 0, 800, 600};
  // ImGui's display has to change together with the layout's window, here and at the end of the
  // test.
  ImGui::GetIO().DisplaySize = {800, 600};
  frame();
  ASSERT_TRUE(g_.state.scene_rect);
  // A copy, because each frame writes scene_rect anew.
  const ScreenRect before = *g_.state.scene_rect;
  EXPECT_GE(before.width(), 800 * kWorldShareAcross) << "the docks gave way to the world's share";
  EXPECT_LE(before.width(), 800 * kWorldShareAcross + 2) << "and no more";
  // Rest on the seam, press, move, release. The frame after the release lets scene_rect show the
  // final size.
  const auto drag = [&](float from, float by) {
    ui_.mouse(from, 300);
    frame();
    frame();
    ui_.mouse(from, 300, true);
    frame();
    ui_.mouse(from + by, 300, true);
    frame();
    ui_.mouse(from + by, 300, false);
    frame();
    frame();
  };
  // The scene's right edge is the right dock's seam, so moving it 10 to the right narrows that
  // dock by 10.
  drag(before.x1 + 1, 10);
  ASSERT_TRUE(g_.state.prefs.docks.right);
  EXPECT_NEAR(g_.state.scene_rect->x1, before.x1 + 10, 0.01) << "the edge follows the pointer";
  EXPECT_NEAR(g_.state.scene_rect->x0, before.x0, 0.01) << "the outliner keeps its width";
  EXPECT_LT(*g_.state.prefs.docks.right, kRightDock.min);
  // Further on it stops at its least, shrunk as much as its default was.
  drag(g_.state.scene_rect->x1 + 1, 150);
  // The simple layout's docks want 256 + 304 = 560 by default but get only what the world's share
  // leaves of 800. The dock's minimum is scaled by the same factor, room / 560, and rounded down.
  const float least = std::floor(kRightDock.min * (800 - 800 * kWorldShareAcross) / (256 + 304));
  EXPECT_NEAR(*g_.state.prefs.docks.right, least, 0.01);
  EXPECT_NEAR(g_.state.scene_rect->x1, 800 - least, 0.01);
  // Back in a large window the dock keeps its usual minimum.
  g_.state.window_rect = {0, 0, 1280, 720};
  ImGui::GetIO().DisplaySize = {1280, 720};
  frame();
  // The small width is still stored, but where there is room it is raised to the usual minimum
  // when the dock is placed.
  EXPECT_EQ(g_.state.scene_rect->x1, 1280 - kRightDock.min);
  fs::remove_all(dir);
}

// However narrow the window, the title bar's and the toolbar's items stand
// apart: what has no room is shortened or left out, never drawn over.
TEST_F(HeadlessEditor, TheBarsKeepTheirItemsApartInANarrowWindow) {
  // Rectangles overlap only when they share more than half a pixel both across and down, so items
  // that merely touch, such as 0 to 10 and 10 to 20, pass.
  const auto overlap = [](const ScreenRect& a, const ScreenRect& b) {
    return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > 0.5f && std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > 0.5f;
  };
  struct Case {
    float width;
    bool full, errors;
    bool unsaved_word, frame_button;  // what still shows
  };
  // At 640 the full layout shortens the Unsaved mark and drops the Frame button, while the simple
  // one, with no toolbar, keeps the word. At 720 the full layout has room for both.
  const Case cases[] = {
      {1280, true, false, true, true},  {1280, true, true, true, true},   {800, true, false, true, true},
      {800, true, true, true, true},    {640, true, false, false, false}, {640, true, true, false, false},
      {640, false, false, true, false}, {640, false, true, true, false},  {720, true, false, true, true},
  };
  for (const Case& c : cases) {
    g_.state.window_rect = {0, 0, c.width, 600};
    ImGui::GetIO().DisplaySize = {c.width, 600};
    g_.state.prefs.layout = c.full ? EditorLayout::Full : EditorLayout::Simple;
    // An edited terrain counts as unsaved work, which brings up the Unsaved mark.
    g_.state.terrain.edited = true;
    // All cases share one state, so assigning zero lines also clears the errors of the case
    // before.
    g_.state.error_lines.assign(c.errors ? 3 : 0, "boom");
    frame();
    frame();
    const std::string where =
        std::to_string(int(c.width)) + (c.full ? " full" : " simple") + (c.errors ? " errors" : "");
    const auto& spots = g_.state.control_spots;
    ASSERT_TRUE(spots.contains("Play") && spots.contains("Pause")) << where;
    ASSERT_TRUE(spots.contains("Unsaved")) << where << ": the Unsaved mark has room in its short form";
    // The mark is there in either form; its width tells the word from the short form.
    EXPECT_EQ(spots.at("Unsaved").width() > 20, c.unsaved_word) << where;
    std::vector<std::pair<std::string, ScreenRect>> title;
    for (const char* name : {"Play", "Pause", "Unsaved", "Simple Full"})
      if (auto it = spots.find(name); it != spots.end()) title.emplace_back(name, it->second);
    ASSERT_TRUE(g_.state.invite_button_rect) << where;
    title.emplace_back("Invite", *g_.state.invite_button_rect);
    for (size_t i = 0; i < title.size(); ++i)
      for (size_t j = i + 1; j < title.size(); ++j)
        EXPECT_FALSE(overlap(title[i].second, title[j].second)) << where << ": " << title[i].first << " and "
                                                                << title[j].first;
    // The simple layout has no toolbar, so its frame_button value is not checked.
    if (!c.full) continue;
    ASSERT_TRUE(spots.contains("Undo")) << where;
    EXPECT_EQ(spots.contains("Frame"), c.frame_button) << where;
    if (spots.contains("Frame")) {
      EXPECT_LE(spots.at("Frame").x1, spots.at("Undo").x0) << where;
    }
  }
}

TEST_F(HeadlessEditor, TheNoticeIsDrawnUntilItExpires) {
  const ui::Theme theme = ui::dark_theme();
  const ImU32 fill = ui::col32(ui::theme_colours(theme)[24]);
  const ImU32 danger = ui::col32(ui::theme_colours(theme)[16]);
  // The outliner's Add button shares the fill; the notice's sits at the bottom.
  const auto notice_fill = [&] { return ui::test::drawn_bounds(fill).Max.y > 600; };
  frame();
  EXPECT_FALSE(notice_fill());
  g_.state.show_notice("Saved scenes/main.json", NoticeKind::Info);
  frame();
  EXPECT_TRUE(notice_fill());
  EXPECT_FALSE(ui::test::drew_colour(danger));
  g_.state.show_notice("Autosave failed: disk full", NoticeKind::Error);
  frame();
  EXPECT_TRUE(ui::test::drew_colour(danger)) << "an error notice carries the error icon";
  // The notice's age is taken from the fake clock, so four seconds pass without waiting. The next
  // frame removes the notice from the state as well as from the screen.
  g_.clock += std::chrono::seconds(4);
  frame();
  EXPECT_FALSE(g_.state.notice);
  EXPECT_FALSE(notice_fill());
}

TEST_F(HeadlessEditor, TheWorldGetsWhatThePanelsLeave) {
  frame();
  // The simple layout's defaults leave x from 256 to 976 and y from 34 to 696.
  EXPECT_EQ(g_.state.scene_rect, (ScreenRect{256, 34, 1280 - 304, 720 - 24}));
  g_.state.view = EditorView::Docs;
  // Without the reset the rectangle of the frame before would remain, and the check could not tell
  // it from one written by the Docs view.
  g_.state.scene_rect.reset();  // as the UI root does before each frame
  frame();
  EXPECT_FALSE(g_.state.scene_rect) << "only the Scene view shows the world";
}

}  // namespace
}  // namespace hv::editor

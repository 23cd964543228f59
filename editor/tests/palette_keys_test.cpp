// The search palette in a pass without a window: arrows move the highlight
// and stop at the ends, Enter runs the highlighted row, Enter with no
// results keeps it open, Escape closes it without running anything, and a
// press outside it closes it.

#include <gtest/gtest.h>
#include <imgui.h>

#include "editor/palette/search_palette.h"
#include "editor/tests/fake_game.h"
#include "engine/input_names/input_names.h"
#include "ui/tests/headless_pass.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
namespace keys = engine::keys;

class PaletteKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.state.editing = true;
    g_.state.window_rect = {0, 0, 1280, 720};
    g_.state.scene_search = SceneSearch{"tool", 0, false};
    ui_.mouse(640, 200);
  }
  // One pass with `key` pressed in it (none: -1).
  void frame(int key = -1) {
    ImGuiIO& io = ImGui::GetIO();
    if (key >= 0) io.KeysDown[key] = true;
    ui_.bare_pass([&] { draw_search_palette(g_.state, actions_); });
    if (key >= 0) io.KeysDown[key] = false;
    ui_.bare_pass([&] { draw_search_palette(g_.state, actions_); });
  }
  size_t selected() const { return g_.state.scene_search ? g_.state.scene_search->selected : 99; }

  ui::test::HeadlessUi ui_;
  FakeGame g_;
  ActionQueue actions_;
};

TEST_F(PaletteKeys, ArrowsEnterAndEscape) {
  frame();
  ASSERT_TRUE(g_.state.scene_search);
  frame(keys::kUp);
  EXPECT_EQ(selected(), 0u) << "Up at the first row stays";
  frame(keys::kDown);
  frame(keys::kDown);
  frame(keys::kDown);
  EXPECT_EQ(selected(), 2u) << "Down past the last of the three tools stays on it";
  frame(keys::kEnter);
  EXPECT_FALSE(g_.state.scene_search) << "Enter runs the row and closes";
  EXPECT_EQ(g_.state.gizmo_mode, GizmoMode::Scale);
  EXPECT_TRUE(actions_.empty());

  g_.state.scene_search = SceneSearch{"zzzz", 0, false};
  frame(keys::kEnter);
  EXPECT_TRUE(g_.state.scene_search) << "Enter with no results keeps it open";
  frame(keys::kEscape);
  EXPECT_FALSE(g_.state.scene_search);
  EXPECT_TRUE(actions_.empty()) << "Escape runs nothing";
}

TEST_F(PaletteKeys, APressOutsideClosesItAndOneInsideKeepsIt) {
  frame();
  ui_.mouse(640, 60, true);  // on the palette's field
  frame();
  ui_.mouse(640, 60, false);
  frame();
  EXPECT_TRUE(g_.state.scene_search);
  ui_.mouse(100, 650, true);
  frame();
  EXPECT_FALSE(g_.state.scene_search);
  EXPECT_TRUE(actions_.empty());
  EXPECT_EQ(g_.state.gizmo_mode, GizmoMode::Move);
}

}  // namespace
}  // namespace hv::editor

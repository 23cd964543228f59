// The Workshop's seams in a headless pass with the pointer driven frame by
// frame: a drag moves a panel's edge within its bounds, a double click
// forgets the size, and the Explorer's rows, made once the file list
// arrives, never take the press meant for the seam beside them.

#include <gtest/gtest.h>

#include "code/view/workshop_view.h"
#include "ui/tests/headless_pass.h"

namespace hv::code {
namespace {

class WorkshopSeams : public ::testing::Test {
 protected:
  void frame(float x, float y, bool down) {
    ui_.mouse(x, y, down);
    ui_.bare_pass([&] { draw_workshop(w_, v_, region_); });
  }
  // Press, a move by `dx`, `dy` in three frames, release.
  void drag(float x, float y, float dx, float dy) {
    frame(x, y, false);
    frame(x, y, true);
    for (int i = 1; i <= 3; ++i) frame(x + dx * float(i) / 3, y + dy * float(i) / 3, true);
    frame(x + dx, y + dy, false);
  }

  ui::test::HeadlessUi ui_;
  CodeWorkspace w_;
  WorkshopView v_;
  const ui::Rect region_{{0, 34}, {1280, 720}};
};

TEST_F(WorkshopSeams, DragsStayInTheirBoundsAndADoubleClickForgetsTheSize) {
  // The list arrives after the first frames, as the game's answer does.
  frame(600, 300, false);
  frame(600, 300, false);
  for (int i = 0; i < 40; ++i) w_.files.push_back({"scripts/file_" + std::to_string(i) + ".luau", 1});
  frame(600, 300, false);
  frame(600, 300, false);

  // The Explorer's seam at its right edge (44 + 240), over its rows.
  drag(44 + 240 - 2, 200, 60, 0);
  EXPECT_EQ(w_.side_bar_width, std::optional<float>(300));
  drag(44 + 300 - 2, 200, 1000, 0);
  EXPECT_EQ(w_.side_bar_width, std::optional<float>(520));
  drag(44 + 520 - 2, 200, -1000, 0);
  EXPECT_EQ(w_.side_bar_width, std::optional<float>(160));
  frame(44 + 160 - 2, 200, false);
  for (int click = 0; click < 2; ++click) {
    frame(44 + 160 - 2, 200, true);
    frame(44 + 160 - 2, 200, false);
  }
  EXPECT_FALSE(w_.side_bar_width) << "the double click";

  // The problems panel's top edge: 150 high above the 24-point status bar.
  w_.problems_shown = true;
  frame(600, 300, false);
  const float top = region_.max.y - 24 - 150;
  drag(700, top + 1, 0, -1000);
  EXPECT_EQ(w_.problems_height, std::optional<float>(400));
  drag(700, region_.max.y - 24 - 400 + 1, 0, 1000);
  EXPECT_EQ(w_.problems_height, std::optional<float>(80));
  EXPECT_EQ(w_.panel_sizes().code_problems, std::optional<float>(80));
  EXPECT_EQ(w_.panel_sizes().code_explorer, std::nullopt);
}

// A file closed with its text selected and opened again, shorter now,
// starts with the caret at its start and nothing selected: typing then
// replaces nothing.
TEST_F(WorkshopSeams, AFileOpenedAgainStartsWithNoSelection) {
  const auto open = [&](std::string_view text) {
    w_.documents.push_back(CodeDocument::from_file_text("scripts/tabs.txt", text, 1, {}));
    w_.current = w_.documents.size() - 1;
    frame(600, 300, false);
  };
  open("local a = 1\nlocal b = 22\n");
  ASSERT_TRUE(v_.edits.contains("scripts/tabs.txt"));
  TextEditState& shown = v_.edits["scripts/tabs.txt"];
  shown.anchor = 0;
  shown.head = 24;
  shown.scroll_y = 40;
  // Closed and opened again within one frame, as a reply or a command may.
  w_.close_document(0);
  open("x\n");
  const TextEditState& again = v_.edits.at("scripts/tabs.txt");
  EXPECT_EQ(std::pair(again.anchor, again.head), std::pair(uint64_t(0), uint64_t(0)));
  EXPECT_EQ(again.scroll_y, 0);
  EXPECT_EQ(std::pair(w_.documents[0].anchor, w_.documents[0].head), std::pair(uint64_t(0), uint64_t(0)));
}

}  // namespace
}  // namespace hv::code

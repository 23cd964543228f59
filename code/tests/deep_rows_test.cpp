// Rows deep in a file of two million lines, in a headless pass: scrolled
// to the end, each row is drawn exactly one row's height below the one
// before it, and a click at any height puts the caret on the row drawn
// there, not on a neighbour.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "code/view/view_common.h"
#include "code/view/workshop_view.h"
#include "ui/tests/headless_pass.h"

namespace hv::code {
namespace {

class DeepRows : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    text.reserve(kLines * 2);
    for (uint64_t i = 1; i < kLines; ++i) text += "x\n";
    w_.documents.push_back(CodeDocument::from_file_text("scripts/deep.txt", text, 1, {}));
    w_.current = 0;
  }
  void frame(float x, float y, bool down, float dt = 1.0f / 60) {
    ui_.mouse(x, y, down);
    ui_.bare_pass([&] { draw_workshop(w_, v_, region_); }, dt);
  }
  // The current row's band, which is the caret's row and as tall as a row.
  ImRect caret_band() const { return ui::test::drawn_bounds(ui::col32(theme_.code_15)); }
  uint64_t caret_row() const { return w_.documents[0].text.line_of_char(w_.documents[0].head); }

  static constexpr uint64_t kLines = 2'000'001;
  const ui::Theme theme_ = ui::test::distinct_theme();
  ui::test::HeadlessUi ui_{theme_};
  CodeWorkspace w_;
  WorkshopView v_;
  const ui::Rect region_{{0, 34}, {1280, 720}};
};

TEST_F(DeepRows, AtTheEndOfTwoMillionLinesRowsAreEvenAndAClickTakesTheRowDrawnThere) {
  frame(0, 0, false);
  frame(0, 0, false);
  ASSERT_TRUE(v_.edits.contains("scripts/deep.txt"));
  const ImRect first = caret_band();
  ASSERT_LT(first.Min.y, first.Max.y) << "the current row's band is drawn";
  const float row_height = first.Max.y - first.Min.y;
  ASSERT_GT(row_height, 4);
  const float text_x = first.Min.x + 40;

  // To the very end: the scroll is kept within the content.
  v_.edits["scripts/deep.txt"].scroll_y = 1e12;
  frame(0, 0, false);
  const double scrolled = v_.edits["scripts/deep.txt"].scroll_y;
  EXPECT_GT(scrolled, 33'000'000.0);

  // Every pixel of twelve rows in the middle of the view.
  const float y0 = std::floor((region_.min.y + region_.max.y) / 2) - 6 * row_height;
  std::map<uint64_t, float> tops;
  for (float y = y0; y < y0 + 12 * row_height; y += 1) {
    frame(text_x, y, false, 0.5f);  // long enough that no two clicks make a double click
    frame(text_x, y, true);
    frame(text_x, y, false);
    const ImRect band = caret_band();
    EXPECT_LE(band.Min.y, y) << "a click at " << y << " took row " << caret_row() << ", drawn from " << band.Min.y;
    EXPECT_GT(band.Max.y, y) << "a click at " << y << " took row " << caret_row() << ", drawn to " << band.Max.y;
    EXPECT_EQ(band.Max.y - band.Min.y, row_height);
    const auto [at, fresh] = tops.emplace(caret_row(), band.Min.y);
    EXPECT_EQ(at->second, band.Min.y) << "row " << caret_row() << " moved while the view stood still";
  }
  EXPECT_EQ(v_.edits["scripts/deep.txt"].scroll_y, scrolled) << "the clicks scrolled the view";
  ASSERT_GE(tops.size(), 11u);
  for (auto it = std::next(tops.begin()); it != tops.end(); ++it) {
    EXPECT_EQ(it->first, std::prev(it)->first + 1) << "no row is skipped";
    EXPECT_EQ(it->second - std::prev(it)->second, row_height) << "row " << it->first << " against the one above";
  }
}

}  // namespace
}  // namespace hv::code

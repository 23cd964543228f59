// The toasts in the launcher window's corner, and the update window's
// picture: its progress fill, status lines and failure.

#include <gtest/gtest.h>

#include "player/hearth/launcher_palette.h"
#include "player/tests/window/window_fixture.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::near_colour;
using testing::row_spans;
using F = ui::FontFamily;

TEST(Toasts, StackInTheCornerOldestOnTop) {
  HV_NEED_DISPLAY();
  // Signed in on a placeholder page, so that nothing but the toasts lies
  // under the top bar at their right.
  testing::LauncherHarness h(1280, 800, [] {
    LauncherApp app = testing::signed_in_app(true, LauncherPage::Guilds);
    app.style_installed = true;
    queue_notice(app.notices, "Signed in.");
    queue_notice(app.notices, "Could not open the editor: no such file", true);
    queue_notice(app.notices, "Copied.");
    return app;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const FramePixels shot = h.shot();
  const LauncherPalette& p = launcher_palette(true);
  const ui::Rgba fill{29, 44, 66, 255};
  // 380 wide, 16 in from the right; three of them, 8 apart, the last 16
  // above the bottom edge.
  std::vector<std::pair<int, int>> rows;
  for (int y = 56; y < 800; ++y) {
    const bool in = !near_colour(shot.at(1280 - 16 - 380 + 19, y), {9, 16, 25, 255}, 0);
    if (!in) continue;
    if (!rows.empty() && rows.back().second == y)
      rows.back().second = y + 1;
    else
      rows.push_back({y, y + 1});
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[2].second, 800 - 16, 1);
  EXPECT_NEAR(rows[1].first - rows[0].second, 8, 2);
  EXPECT_NEAR(rows[2].first - rows[1].second, 8, 2);
  const int mid = (rows[0].first + rows[0].second) / 2;
  const auto spans = row_spans(shot, mid, 800, 1280, {9, 16, 25, 255});
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.front().first, 1280 - 16 - 380);
  EXPECT_EQ(spans.back().second, 1280 - 16);
  // Each: its icon in its colour, its text in the main colour.
  const char* texts[] = {"Signed in.", "Could not open the editor: no such file", "Copied."};
  for (int i = 0; i < 3; ++i) {
    const Box toast{1280 - 16 - 380, rows[i].first - 2, 1280 - 16, rows[i].second + 2};
    EXPECT_TRUE(h.shows_text(shot, toast, texts[i], F::Proportional, 13, p.ink, fill)) << texts[i];
    const bool error = i == 1;
    EXPECT_TRUE(h.shows_text(shot, toast, ui::icon_glyph(error ? 0xF8B6 : 0xE88E), F::MaterialIconsOutlined, 16,
                             error ? ui::Rgba{255, 107, 107, 255} : ui::Rgba{186, 202, 219, 255}, fill))
        << texts[i];
  }
}

class UpdateWindowPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY();
    WindowSpec spec = update_window_spec();
    spec.x = 0;
    spec.y = 0;
    auto run = UpdateWindowRun::open(spec, UpdateWindowApp(outcome, progress, 20260101000000));
    ASSERT_TRUE(run) << run.error().message;
    window = std::move(*run);
  }
  FramePixels shot(double clock) {
    FramePixels pixels;
    window->frame(clock);
    window->frame(clock, &pixels);
    return pixels;
  }
  // A text of the update window's picture, found against its own
  // reference drawn in a plain frame.
  bool shows(const FramePixels& frame, Box region, std::string_view text, F family, float size, ui::Rgba colour) {
    testing::WidgetHarness reference(420, 132);
    return reference.ok() && reference.shows_text(frame, region, text, family, size, colour, theme.base);
  }
  std::shared_ptr<OutcomeQueue> outcome = std::make_shared<OutcomeQueue>();
  std::shared_ptr<UpdateProgress> progress = std::make_shared<UpdateProgress>();
  std::unique_ptr<UpdateWindowRun> window;
  const ui::Theme theme = ui::dark_theme();
};

TEST_F(UpdateWindowPicture, ProgressStatusAndFailure) {
  // Waiting: "Connecting", no fill on the track.
  FramePixels f = shot(0.1);
  EXPECT_EQ(f.width, 420);
  EXPECT_EQ(f.height, 132);
  EXPECT_TRUE(near_colour(f.at(200, 10), theme.base, 0));
  EXPECT_TRUE(near_colour(f.at(200, 0), theme.border, 1)) << testing::describe(f.at(200, 0));
  EXPECT_TRUE(near_colour(f.at(30, 74), theme.field_bg, 0));
  EXPECT_TRUE(shows(f, {24, 84, 396, 132}, "Connecting", F::Proportional, 12, theme.muted));
  EXPECT_TRUE(shows(f, {60, 16, 300, 44}, "Updating Halvern Rire", F::FiraSemibold, 14, theme.text));
  EXPECT_TRUE(shows(f, {250, 16, 396, 44}, "Release 20260101000000", F::Proportional, 12, theme.faint));
  // The brand mark in its 28 × 12 rectangle.
  EXPECT_GT(testing::count_colour(f, {24, 24, 52, 36}, theme.base, 8), 0);
  EXPECT_LT(testing::count_colour(f, {24, 24, 52, 36}, theme.base, 8), 28 * 12);

  // 1.5 MB of 10.0 MB: 15 % of the 372-point track.
  progress->total = 10'485'760;
  progress->downloaded = 1'572'864;
  f = shot(0.2);
  testing::save_shot(f, "update-window-downloading");
  EXPECT_TRUE(shows(f, {24, 84, 396, 132}, "1.5 MB of 10.0 MB", F::Proportional, 12, theme.muted));
  const auto spans = row_spans(f, 74, 0, 420, theme.field_bg);
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.front().first, 0);  // the border
  int fill_end = 24;
  while (near_colour(f.at(fill_end, 74), theme.muted, 1)) ++fill_end;
  EXPECT_NEAR(fill_end - 24, 0.15 * 372, 1);

  // More than the total: "Installing" and a full track, never past it.
  progress->downloaded = 20'000'000;
  f = shot(0.3);
  EXPECT_TRUE(shows(f, {24, 84, 396, 132}, "Installing", F::Proportional, 12, theme.muted));
  EXPECT_TRUE(near_colour(f.at(395, 74), theme.muted, 1));
  EXPECT_TRUE(near_colour(f.at(397, 74), theme.base, 0));

  // A failure stays in the error colour.
  outcome->send(fail("disk full"));
  f = shot(2.0);
  testing::save_shot(f, "update-window-failed");
  EXPECT_TRUE(shows(f, {24, 84, 396, 132}, "Update failed: disk full", F::Proportional, 12, theme.danger));
  EXPECT_TRUE(window->frame(5.9));
  EXPECT_FALSE(window->frame(6.1));
}

}  // namespace
}  // namespace hv::player

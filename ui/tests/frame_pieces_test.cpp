/*
 * Tests splitters, pointer cursors, view tabs, section titles, status items and lists that follow
 * their end, through HeadlessUi passes. Pointer tests run one pass to make the window known, then
 * change the position or button and read the Response, the cursor request or the colours drawn by
 * the latest pass. Drag tests keep the panel's rect fixed and look only at the deltas. The scroll
 * test relies on offsets read at the start of a pass and requests made at its end.
 */
#include <gtest/gtest.h>

#include "ui/tests/headless_pass.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {
namespace {

using test::drew_colour;
using test::HeadlessUi;

TEST(Splitter, PillLengthIsCappedAtTwentyFour) {
  // The pill is as long as the seam up to 24 points: a side 10 high gives 10, one 300 high gives
  // 24.
  EXPECT_FLOAT_EQ(splitter_pill({{0, 0}, {200, 10}}, SplitEdge::Left).height(), 10);
  EXPECT_FLOAT_EQ(splitter_pill({{0, 0}, {200, 300}}, SplitEdge::Right).height(), 24);
  EXPECT_FLOAT_EQ(splitter_pill({{0, 0}, {200, 300}}, SplitEdge::Right).width(), 3);
  // The strip reaches 3 points outside the panel and 4 inside, so an edge at 100 gives 97 to 104.
  const Rect strip = splitter_strip({{100, 0}, {300, 300}}, SplitEdge::Left);
  EXPECT_EQ(strip.min.x, 97);
  EXPECT_EQ(strip.max.x, 104);
  const Rect top = splitter_strip({{0, 500}, {300, 700}}, SplitEdge::Top);
  EXPECT_EQ(top.min.y, 497);
  EXPECT_EQ(top.max.y, 504);
}

// Drags the seam by (dx, dy) in one step after taking hold of it; returns
// the delta of the step.
float drag_seam(SplitEdge edge, ImVec2 at, ImVec2 by, const Rect& panel) {
  HeadlessUi ui;
  SplitterResponse r;
  auto draw = [&] { r = splitter("dock-right", panel, edge); };
  ui.mouse(at.x, at.y);
  ui.pass(draw);
  ui.mouse(at.x, at.y, true);
  ui.pass(draw);
  // The press was made without movement, so this pass carries the whole step. r is overwritten in
  // each pass, so the delta returned is the last one and not a sum.
  ui.mouse(at.x + by.x, at.y + by.y, true);
  ui.pass(draw);
  return r.delta;
}

TEST(Splitter, DeltaGrowsThePanel) {
  // The delta is the panel's growth, not the pointer's movement: 5 to the left widens a panel held
  // by its left edge and narrows one held by its right, and 5 down shortens one held by its top.
  EXPECT_FLOAT_EQ(drag_seam(SplitEdge::Left, {900, 300}, {-5, 0}, {{900, 100}, {1200, 600}}), 5);
  EXPECT_FLOAT_EQ(drag_seam(SplitEdge::Right, {300, 300}, {-5, 0}, {{0, 100}, {300, 600}}), -5);
  EXPECT_FLOAT_EQ(drag_seam(SplitEdge::Top, {300, 500}, {0, 5}, {{0, 500}, {1200, 700}}), -5);
}

TEST(Splitter, ADragGoesOnOncePastTheSeam) {
  HeadlessUi ui;
  const Rect panel{{900, 100}, {1200, 600}};
  float grown = 0;
  bool stopped = false;
  auto draw = [&] {
    const SplitterResponse r = splitter("dock-right", panel, SplitEdge::Left);
    grown += r.delta;
    stopped = stopped || r.drag_stopped;
  };
  ui.mouse(901, 300);
  ui.pass(draw);
  // The button goes down at 901 without moving, then the steps are 20, 10 and 20, which make 50.
  // From 881 on the pointer is outside the strip of 897 to 904.
  for (float x : {901.0f, 881.0f, 871.0f, 851.0f}) {
    ui.mouse(x, 300, true);
    ui.pass(draw);
  }
  EXPECT_FALSE(stopped);
  // The release comes at the last position, so it adds nothing to grown and only ends the drag.
  ui.mouse(851, 300);
  ui.pass(draw);
  EXPECT_FLOAT_EQ(grown, 50) << "every frame of the drag counts, the pointer off the seam";
  EXPECT_TRUE(stopped);
}

TEST(Splitter, SeamPillsOffHidesIdleSeamsButNotEngagedOnes) {
  HeadlessUi ui;
  const Theme t = dark_theme();
  const Rect panel{{900, 100}, {1200, 600}};
  auto draw = [&] {
    set_ui_flag(ui_flag_id(kSeamPillsFlag), false);
    splitter("dock-right", panel, SplitEdge::Left);
  };
  ui.mouse(600, 300);
  ui.pass(draw);
  EXPECT_FALSE(drew_colour(col32(t.muted)));
  EXPECT_FALSE(drew_colour(col32(t.text)));
  // On the seam, at half the height of a panel that runs from y = 100 to 600.
  ui.mouse(900, 350);
  ui.pass(draw);
  ui.pass(draw);
  EXPECT_TRUE(drew_colour(col32(t.text)));
  EXPECT_EQ(ui_cursor_request(), CursorKind::EwResize);
}

TEST(HandHook, ClickOnlyItemsGetTheHandDragItemsDoNot) {
  struct Case {
    const char* name;
    Sense sense;
    CursorKind expected;
  };
  // The hand is for a plain click: adding drag or disabling the item leaves the default cursor.
  const Case cases[] = {
      {"click", {.click = true, .drag = false, .enabled = true}, CursorKind::Pointer},
      {"click and drag", {.click = true, .drag = true, .enabled = true}, CursorKind::Default},
      {"disabled", {.click = true, .drag = false, .enabled = false}, CursorKind::Default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessUi ui;
    CursorKind after = CursorKind::Default;
    auto draw = [&] { interact(ImGui::GetID("item"), {100, 30}, c.sense); };
    ui.mouse(40, 30);
    ui.pass(draw);
    // Nothing can be hovered in the first pass, when ImGui knows no window yet, so the cursor is
    // read after a second.
    ui.pass(draw);
    after = ui_cursor_request();
    EXPECT_EQ(after, c.expected);
  }
}

TEST(HandHook, AWidgetsOwnCursorStays) {
  HeadlessUi ui;
  auto draw = [&] {
    interact(ImGui::GetID("item"), {100, 30}, {.click = true, .drag = false, .enabled = true});
    // Set after interact has run; the hand must give way to a cursor the widget chose itself.
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  };
  ui.mouse(40, 30);
  ui.pass(draw);
  ui.pass(draw);
  EXPECT_EQ(ui_cursor_request(), CursorKind::Text);
}

TEST(ViewTab, WidthsFollowTheBadge) {
  HeadlessUi ui;
  const float label = text_size("Console", kit_font(FontFamily::FiraMedium, 13)).x;
  const float hint = text_size("Ctrl L", kit_font(FontFamily::Monospace, 11)).x;
  const float alert = text_size("1 error", kit_font(FontFamily::Proportional, 12)).x;
  Response none, with_hint, with_alert;
  ui.pass([&] {
    none = view_tab("Console", false, {});
    with_hint = view_tab("Console", false, {.kind = TabBadge::Kind::Hint, .text = "Ctrl L"});
    with_alert = view_tab("Console", true,
                          {.kind = TabBadge::Kind::Alert, .text = "1 error", .glyph = icon_glyph(0xE000),
                           .colour = dark_theme().danger});
  });
  // A badge turns the 8 points after the label into a gap and ends the tab with 6; an alert's
  // glyph takes 18 more. A label of 50 and a hint of 30 give 66 without the badge and 102 with it.
  EXPECT_FLOAT_EQ(none.rect.width(), 8 + label + 8);
  EXPECT_FLOAT_EQ(with_hint.rect.width(), 8 + label + 8 + hint + 6);
  EXPECT_FLOAT_EQ(with_alert.rect.width(), 8 + label + 8 + alert + 6 + 18);
  EXPECT_EQ(none.rect.height(), 30);
}

TEST(ViewTab, ABusyBadgeDrawsTheSpinnerAndItsText) {
  HeadlessUi ui;
  Response busy, hint;
  const float label = text_size("Agent", kit_font(FontFamily::FiraMedium, 13)).x;
  const float text = text_size("Thinking", kit_font(FontFamily::Proportional, 12)).x;
  // A new context's clock starts at zero, so this single pass of 1.8 s sets the point in the cycle
  // that the spinner's colour check relies on.
  ui.pass([&] { busy = view_tab("Agent", false, {.kind = TabBadge::Kind::Busy, .text = "Thinking"}); }, 1.8f);
  EXPECT_FLOAT_EQ(busy.rect.width(), 8 + label + 8 + text + 6 + 18);
  // The spinner is the mark in its grey style, whole at this point of its cycle.
  EXPECT_TRUE(drew_colour(IM_COL32(154, 157, 163, 255)));
  EXPECT_TRUE(drew_colour(col32(dark_theme().muted)));
}

TEST(ViewTab, OnlyASelectedTabHasTheUnderline) {
  HeadlessUi ui;
  ui.mouse(900, 600);
  ui.pass([&] { view_tab("Scene", false, {}); });
  EXPECT_FALSE(drew_colour(col32(dark_theme().accent)));
  Response r;
  ui.pass([&] { r = view_tab("Scene", true, {}); });
  EXPECT_TRUE(drew_colour(col32(dark_theme().accent)));
  float min_x = 1e9f, max_x = -1e9f;
  for (const ImDrawVert& v : ImGui::GetDrawData()->CmdLists[0]->VtxBuffer)
    if (v.col == col32(dark_theme().accent)) min_x = std::min(min_x, v.pos.x), max_x = std::max(max_x, v.pos.x);
  // The underline is inset by 8 at both ends: a tab from 0 to 66 has it from 8 to 58.
  EXPECT_FLOAT_EQ(min_x, r.rect.min.x + 8);
  EXPECT_FLOAT_EQ(max_x, r.rect.max.x - 8);
}

TEST(InspectorSection, LongTitlesEndInAnEllipsisOnOneRow) {
  HeadlessUi ui;
  const KitFont font = kit_font(FontFamily::FiraMedium, 13);
  const std::string cut = elide_text("A very long section title that does not fit", font, 100);
  EXPECT_TRUE(cut.ends_with("\xE2\x80\xA6"));
  // The limit covers the ellipsis as well as the letters kept.
  EXPECT_LE(text_size(cut, font).x, 100);
  EXPECT_EQ(elide_text("Light", font, 100), "Light");
  // Never narrower than 10 points of text room.
  EXPECT_EQ(elide_text("Transform", font, 10), "\xE2\x80\xA6");
  Response r;
  ui.pass([&] {
    // A child 30 wide is too narrow for the title, and a title that wrapped would make the row
    // higher than 26.
    ImGui::BeginChild("narrow", {30, 60});
    r = inspector_section("Transform", true);
    ImGui::EndChild();
  });
  EXPECT_EQ(r.rect.height(), 26);
}

TEST(StatusBarItem, IsAtLeastTwentyHigh) {
  HeadlessUi ui;
  Response r;
  ui.pass([&] {
    // The child is only 16 high, so the 20 comes from the item's own minimum. NoScrollbar keeps
    // the overflow from bringing up a scrollbar.
    ImGui::BeginChild("status", {400, 16}, false, ImGuiWindowFlags_NoScrollbar);
    r = status_bar_item("Ready", dark_theme().muted);
    ImGui::EndChild();
  });
  EXPECT_EQ(r.rect.height(), 20);
  EXPECT_FLOAT_EQ(r.rect.width(), text_size("Ready", kit_font(FontFamily::Proportional, 12)).x + 16);
}

// A list that grows at its end, in a scroll area that keeps to its end
// while it stood there: with the row spacings the panels use, a few rows or
// one a frame, and a space after the rows as the chat's transcript leaves
// one: the cursor moved on, with no item there.
TEST(ScrollToEnd, AGrowingListStaysAtItsEndWhileItStoodThere) {
  struct Case {
    ImVec2 spacing;
    int rows_a_frame;
    float space_after;
  };
  for (const Case c : {Case{{0, 0}, 1, 0}, Case{{8, 4}, 3, 8}, Case{{8, 4}, 1, 8}, Case{{4, 2}, 5, 12}}) {
    SCOPED_TRACE(testing::Message() << "spacing " << c.spacing.y << ", " << c.rows_a_frame << " rows a frame");
    HeadlessUi ui;
    int rows = 0;
    float scroll = 0, most = 0;
    const auto draw = [&] {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, c.spacing);
      ImGui::BeginChild("list", {300, 200}, false);
      // Offset, range and scrolled_to_end are all read before the rows are laid out, while they
      // still describe the content of the pass before. The rows added below move the end.
      scroll = ImGui::GetScrollY();
      most = ImGui::GetScrollMaxY();
      const bool at_end = scrolled_to_end();
      for (int i = 0; i < rows; ++i) ImGui::Text("Row %d", i);
      ImGuiWindow* window = ImGui::GetCurrentWindow();
      // Moving the cursor by hand submits no item, so CursorMaxPos, from which ImGui takes the
      // content height, is raised by hand too; otherwise the space would be missing from the
      // scroll range.
      window->DC.CursorPos.y += c.space_after;
      window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
      // Asked for after the rows and the space, so that the end it aims at includes them.
      if (at_end) scroll_to_end();
      ImGui::EndChild();
      ImGui::PopStyleVar();
    };
    // Keeps the pointer over the list, so that the wheel turns below go to it.
    ui.mouse(150, 100);
    for (int frame = 0; frame < 40; ++frame) {
      rows += c.rows_a_frame;
      ui.pass(draw);
      if (frame > 0) {
        ASSERT_EQ(scroll, most) << "frame " << frame << ": the list left its end";
      }
    }
    ASSERT_GT(most, 0) << "the list fits: the case shows nothing";
    // The wheel turned up: what shows stays while rows come.
    ImGui::GetIO().MouseWheel = 1;
    // No rows are added in this pass or the next, so kept is the settled offset after the wheel.
    ui.pass(draw);
    ImGui::GetIO().MouseWheel = 0;
    ui.pass(draw);
    const float kept = scroll;
    EXPECT_LT(kept, most);
    for (int frame = 0; frame < 5; ++frame) {
      rows += c.rows_a_frame;
      ui.pass(draw);
      EXPECT_EQ(scroll, kept) << "the list moved while it was read";
    }
    // Turned back down to the end, it follows again.
    ImGui::GetIO().MouseWheel = -100;
    // A turn of 100 notches overshoots the end, and ImGui clamps the offset to it.
    ui.pass(draw);
    ImGui::GetIO().MouseWheel = 0;
    for (int frame = 0; frame < 5; ++frame) {
      rows += c.rows_a_frame;
      ui.pass(draw);
    }
    EXPECT_EQ(scroll, most) << "back at its end, the list did not follow";
  }
}

}  // namespace
}  // namespace hv::ui

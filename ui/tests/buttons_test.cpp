/*
 * Tests buttons, tooltips and aligned text with no window. Each test sets pointer or key state on
 * a HeadlessUi, runs a body through pass, then reads the returned Response or the vertices of the
 * latest pass. Input is held state rather than events, so a click takes separate passes with the
 * button up, down and up again. ImGui finds the hovered window from the frame before, so a new
 * context needs one pass before anything can be hovered. Expected widths are built from measured
 * text, not fixed numbers.
 */
#include <gtest/gtest.h>

#include "ui/tests/headless_pass.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {
namespace {

using test::drew_colour;
using test::HeadlessUi;

// Built during static initialisation, before a test has made a context, so icon_glyph has to work
// without one.
const std::string kCheck = icon_glyph(0xE668);

// Each call uses a context of its own, so no hover, focus or id state reaches the next
// measurement.
float width_of(const TextButton& b) {
  Response r;
  HeadlessUi ui;
  ui.pass([&] { r = text_button(b); });
  return r.rect.width();
}

// A plain label gets 24 points of padding in all, the compact form 16 and a lone icon 8. An icon
// before a label adds its width and a gap of 6: an icon of 16 and a label of 30 give 16 + 6 + 30 +
// 24 = 76.
TEST(TextButton, WidthFollowsContentPaddingAndMinimum) {
  // Text is measured before the first width_of call, because each call ends by making its own
  // context current and destroying it, after which this one is no longer current.
  HeadlessUi measure;
  const float label = text_size("Save", kit_font(FontFamily::FiraMedium, 13)).x;
  const float label_compact = text_size("Save", kit_font(FontFamily::FiraMedium, 12)).x;
  const float icon = text_size(kCheck, kit_font(FontFamily::MaterialIcons, 16)).x;
  ASSERT_GT(label, 0);
  ASSERT_GT(icon, 0);

  EXPECT_FLOAT_EQ(width_of({.label = "Save"}), label + 24);
  EXPECT_FLOAT_EQ(width_of({.label = "Save", .height = 22}), label_compact + 16);
  EXPECT_FLOAT_EQ(width_of({.lead_icon = kCheck, .lead_style = IconStyle::Filled}), icon + 8);
  EXPECT_FLOAT_EQ(width_of({.label = "Save", .lead_icon = kCheck, .lead_style = IconStyle::Filled}),
                  icon + 6 + label + 24);
  EXPECT_FLOAT_EQ(width_of({.label = "Save", .min_width = 200}), 200);
}

// Pins the bound from both sides: 25.9 is still compact, 26 is not.
TEST(TextButton, CompactBelowTwentySix) {
  HeadlessUi measure;
  const float label13 = text_size("Cancel", kit_font(FontFamily::FiraMedium, 13)).x;
  const float label12 = text_size("Cancel", kit_font(FontFamily::FiraMedium, 12)).x;
  EXPECT_FLOAT_EQ(width_of({.label = "Cancel", .height = 25.9f}), label12 + 16);
  EXPECT_FLOAT_EQ(width_of({.label = "Cancel", .height = 26}), label13 + 24);
}

TEST(TextButton, FillsPerKindAndState) {
  const Theme t = dark_theme();
  struct Case {
    const char* name;
    ButtonKind kind;
    bool enabled, hover, press;
    Rgba fill, border;
    bool has_fill;
  };
  // A pressed primary button takes control_hover as its fill but keeps primary_border, and a
  // disabled one under the pointer takes no hover fill. The quiet rows have a border of alpha 0,
  // which skips the border check below.
  const Case cases[] = {
      {"primary", ButtonKind::Primary, true, false, false, t.primary, t.primary_border, true},
      {"primary hovered", ButtonKind::Primary, true, true, false, t.primary_hover, t.primary_border, true},
      {"primary pressed", ButtonKind::Primary, true, true, true, t.control_hover, t.primary_border, true},
      {"primary disabled hovered", ButtonKind::Primary, false, true, false, t.control, t.border, true},
      {"secondary", ButtonKind::Secondary, true, false, false, t.control, t.border_strong, true},
      {"danger hovered", ButtonKind::Danger, true, true, false, t.control_hover, t.border_strong, true},
      {"quiet hovered", ButtonKind::Quiet, true, true, false, t.surface, {}, true},
      {"quiet pressed", ButtonKind::Quiet, true, true, true, t.control, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessUi ui;
    // x = 30 lies on the button, x = 900 far off it. The first pass makes the window known, the
    // second brings any press as a change from up to down, and the third draws the held state.
    ui.mouse(c.hover ? 30 : 900, 30, false);
    auto draw = [&] { text_button({.label = "Buy", .kind = c.kind, .enabled = c.enabled}); };
    ui.pass(draw);
    ui.mouse(c.hover ? 30 : 900, 30, c.press);
    ui.pass(draw);
    ui.pass(draw);
    EXPECT_TRUE(drew_colour(col32(c.fill)));
    if (c.border.a) {
      EXPECT_TRUE(drew_colour(col32(c.border)));
    }
    // The label: faint when disabled, danger for Danger, text otherwise.
    const Rgba label = !c.enabled ? t.faint : c.kind == ButtonKind::Danger ? t.danger : t.text;
    EXPECT_TRUE(drew_colour(col32(label)));
  }
}

TEST(TextButton, QuietShowsNoFrameUntilHovered) {
  HeadlessUi ui;
  ui.mouse(900, 600);
  ui.pass([] { text_button({.label = "Cancel", .kind = ButtonKind::Quiet}); });
  // The test window has no background, so this list holds the button's vertices alone and a fill
  // or border in another colour fails the test.
  const ImDrawList* list = ImGui::GetDrawData()->CmdLists[0];
  // Only the label's glyph quads: every vertex is in the label colour.
  for (const ImDrawVert& v : list->VtxBuffer) EXPECT_EQ(v.col, col32(dark_theme().text));
}

TEST(TextButton, ClicksWhenEnabledAndNeverWhenDisabled) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    HeadlessUi ui;
    int clicks = 0;
    bool hand = false;
    auto draw = [&] {
      if (text_button({.label = "Buy", .enabled = enabled}).clicked) ++clicks;
    };
    ui.mouse(30, 30);
    ui.pass(draw);
    ui.mouse(30, 30, true);
    ui.pass(draw);
    hand = ui_cursor_request() == CursorKind::Pointer;
    ui.mouse(30, 30, false);
    ui.pass(draw);
    EXPECT_EQ(clicks, enabled ? 1 : 0);
    EXPECT_EQ(hand, enabled);
  }
}

// A person's click holds the button down for several frames.
TEST(TextButton, APressHeldForFramesStillClicks) {
  HeadlessUi ui;
  int clicks = 0;
  auto draw = [&] {
    if (text_button({.label = "Buy"}).clicked) ++clicks;
  };
  ui.mouse(30, 30);
  ui.pass(draw);
  // MouseDown stays true through all five passes, so ImGui sees a single press. A button that
  // acted on each held frame would count more than one click.
  for (int frame = 0; frame < 5; ++frame) {
    ui.mouse(30, 30, true);
    ui.pass(draw);
  }
  ui.mouse(30, 30, false);
  ui.pass(draw);
  EXPECT_EQ(clicks, 1);
}

TEST(TextButton, ASurroundingDisabledScopeDisablesIt) {
  HeadlessUi ui;
  int clicks = 0;
  auto draw = [&] {
    // The button's own enabled flag keeps its default, so the missing click and the faint label
    // come from the scope.
    ImGui::BeginDisabled();
    if (text_button({.label = "Buy"}).clicked) ++clicks;
    ImGui::EndDisabled();
  };
  ui.mouse(30, 30);
  ui.pass(draw);
  ui.mouse(30, 30, true);
  ui.pass(draw);
  ui.mouse(30, 30, false);
  ui.pass(draw);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(drew_colour(col32(dark_theme().faint)));
}

// A key pressed and let go, a pass for each, and one after.
template <class Draw>
void tap(HeadlessUi& ui, ImGuiKey key, Draw&& draw) {
  ui.key(key, true);
  ui.pass(draw);
  ui.key(key, false);
  ui.pass(draw);
  // ImGui picks the navigation target while items are submitted and applies it afterwards, so this
  // last pass lets the widgets report and draw the new focus.
  ui.pass(draw);
}

TEST(TextButton, KeyboardFocusDrawsTheRingOutsideTheFrame) {
  HeadlessUi ui;
  Response r;
  auto draw = [&] { r = text_button({.label = "Save", .kind = ButtonKind::Primary}); };
  ui.pass(draw);
  tap(ui, ImGuiKey_DownArrow, draw);
  ASSERT_TRUE(r.focused);
  // The ring is the only faint stroke; it reaches 2 points outside the frame.
  float min_x = 1e9f;
  for (const ImDrawVert& v : ImGui::GetDrawData()->CmdLists[0]->VtxBuffer)
    if (v.col == col32(dark_theme().faint)) min_x = std::min(min_x, v.pos.x);
  // The tolerance leaves room for the stroke's thickness: for a frame starting at x = 20, the
  // leftmost ring vertex may lie from 16.9 to 18.1.
  EXPECT_NEAR(min_x, r.rect.min.x - 2.5f, 0.6f);
}

TEST(TextButton, ReturnOrSpacePressesItWhereTheKeyboardIs) {
  struct Case {
    ImGuiKey key;
    bool arrow_first;
    int clicks;
  } cases[] = {
      {ImGuiKey_Enter, true, 1},
      {ImGuiKey_Space, true, 1},
      {ImGuiKey_KeyPadEnter, true, 1},
      // Before an arrow moved the keyboard nothing shows it there, and a key
      // presses nothing.
      {ImGuiKey_Enter, false, 0},
      {ImGuiKey_Space, false, 0},
  };
  for (const Case& c : cases) {
    HeadlessUi ui;
    int clicks = 0;
    auto draw = [&] { clicks += text_button({.label = "Save"}).clicked; };
    ui.pass(draw);
    if (c.arrow_first) tap(ui, ImGuiKey_DownArrow, draw);
    // Clicks are summed over all the passes of a tap, so a button acting on both the key's press
    // and its release would give 2.
    tap(ui, c.key, draw);
    EXPECT_EQ(clicks, c.clicks) << c.key << (c.arrow_first ? " after an arrow" : "");
  }
}

// The keyboard stops only where a press acts: not on a label that only
// shows a tooltip, nor on a disabled button.
TEST(TextButton, TheKeyboardPassesWhatOnlyHovers) {
  HeadlessUi ui;
  Response shown, disabled, save;
  auto draw = [&] {
    // Save comes last, so a single Down would stop early on the label or on Undo if either took
    // the focus.
    shown = interact(ImGui::GetID("label"), {200, 20}, {});
    disabled = text_button({.label = "Undo", .enabled = false});
    save = text_button({.label = "Save"});
  };
  ui.pass(draw);
  tap(ui, ImGuiKey_DownArrow, draw);
  EXPECT_FALSE(shown.focused);
  EXPECT_FALSE(disabled.focused);
  EXPECT_TRUE(save.focused);
}

TEST(TextButton, KeepsItsIdWhereverItsWindowIsAndHoweverScrolled) {
  HeadlessUi ui;
  std::vector<ImGuiID> ids;
  // The window first moves from x = 40 to 200, then stays there while a scroll is asked for, so
  // position and scroll are tried one at a time.
  for (const auto& [x, scroll] : {std::pair{40.0f, 0.0f}, {200.0f, 0.0f}, {200.0f, 30.0f}}) {
    ui.bare_pass([&] {
      ImGui::SetNextWindowPos({x, 50});
      ImGui::SetNextWindowSize({300, 200});
      ImGui::Begin("moving", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImGui::SetScrollY(scroll);
      ImGui::Dummy({10, 100});
      ids.push_back(text_button({.label = "Save"}).id);
      // Makes the content taller than the 200 point window; without it the scroll would be clamped
      // to 0.
      ImGui::Dummy({10, 600});
      ImGui::End();
    });
  }
  // The scroll asked for takes effect in the pass after.
  ui.bare_pass([&] {
    ImGui::SetNextWindowPos({200, 50});
    ImGui::SetNextWindowSize({300, 200});
    ImGui::Begin("moving", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::Dummy({10, 100});
    ids.push_back(text_button({.label = "Save"}).id);
    ImGui::Dummy({10, 600});
    // Shows that the last id was taken while scrolled; at offset 0 this pass would only repeat an
    // earlier case.
    EXPECT_EQ(ImGui::GetScrollY(), 30);
    ImGui::End();
  });
  for (ImGuiID id : ids) EXPECT_EQ(id, ids.front());
}

TEST(TextIconButton, SelectedUsesTheFilledFaceAndAccent) {
  HeadlessUi ui;
  const Theme t = dark_theme();
  // The pointer is kept away so that the colours come from the selected state and not from
  // hovering.
  ui.mouse(900, 600);
  ui.pass([&] { text_icon_button({.glyph = kCheck, .style = IconStyle::Outlined, .selected = true}); });
  EXPECT_TRUE(drew_colour(col32(t.accent_soft)));
  EXPECT_TRUE(drew_colour(col32(t.accent)));
  // The glyph is drawn from the filled face's atlas region.
  const ImFontGlyph* filled = kit_font(FontFamily::MaterialIcons, 16).font->FindGlyph(0xE668);
  bool found = false;
  // Glyph quads carry the font's texture coordinates unchanged, so exact float comparison works.
  // One vertex at the filled glyph's top left corner is enough.
  for (const ImDrawVert& v : ImGui::GetDrawData()->CmdLists[0]->VtxBuffer)
    if (v.uv.x == filled->U0 && v.uv.y == filled->V0) found = true;
  EXPECT_TRUE(found);
}

TEST(TextIconButton, HighlightedLooksHoveredAndColourWins) {
  const Theme t = dark_theme();
  HeadlessUi ui;
  ui.mouse(900, 600);
  ui.pass([&] { text_icon_button({.glyph = kCheck, .highlighted = true}); });
  EXPECT_TRUE(drew_colour(col32(t.hover)));
  EXPECT_TRUE(drew_colour(col32(t.text)));
  // Each pass replaces the draw data, so the check that the text colour is absent speaks for this
  // pass alone.
  ui.pass([&] { text_icon_button({.color = t.success, .glyph = kCheck, .highlighted = true}); });
  EXPECT_TRUE(drew_colour(col32(t.success)));
  EXPECT_FALSE(drew_colour(col32(t.text)));
}

TEST(Tooltip, ShowsAfterTheRestAndAgainWithinTheGrace) {
  HeadlessUi ui;
  auto draw = [&] { text_icon_button({.glyph = kCheck, .tooltip = std::string("Send")}); };
  // ##Tooltip_00 is ImGui's own name for its first tooltip window. The window object stays once
  // made, so Active is what tells whether the latest pass submitted it.
  auto tooltip_open = [] {
    ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
  };
  ui.mouse(30, 30);
  ui.pass(draw, 0.1f);
  // After four passes of 0.1 s, the one above included, the tooltip must still be closed; after
  // seven it must be open.
  for (int i = 0; i < 3; ++i) ui.pass(draw, 0.1f);
  EXPECT_FALSE(tooltip_open());
  for (int i = 0; i < 3; ++i) ui.pass(draw, 0.1f);
  EXPECT_TRUE(tooltip_open());
  // Moving off and straight back within the grace shows it again at once.
  ui.mouse(600, 600);
  // The pointer is off for one pass of 0.05 s and back for another, far less than the first wait,
  // so a tooltip shown here did not wait afresh.
  ui.pass(draw, 0.05f);
  ui.mouse(30, 30);
  ui.pass(draw, 0.05f);
  EXPECT_TRUE(tooltip_open());
}

TEST(AlignedText, EmptyTextIsAZeroWidthRectAtX) {
  HeadlessUi ui;
  const Rect r = aligned_text(nullptr, 40, 100, Align::Left, "", kit_font(FontFamily::Proportional, 13), 0);
  EXPECT_EQ(r.min.x, 40);
  EXPECT_EQ(r.width(), 0);
  const KitFont font = kit_font(FontFamily::Proportional, 13);
  const float w = text_size("Hello", font).x;
  // Align decides what x means: the left edge, the right edge or the middle. A text 30 wide,
  // right-aligned at 100, starts at 70.
  const Rect right = aligned_text(nullptr, 100, 50, Align::Right, "Hello", font, 0);
  EXPECT_FLOAT_EQ(right.min.x, 100 - w);
  const Rect centre = aligned_text(nullptr, 100, 50, Align::Centre, "Hello", font, 0);
  EXPECT_FLOAT_EQ(centre.centre().x, 100);
  EXPECT_FLOAT_EQ(centre.centre().y, 50);
}

}  // namespace
}  // namespace hv::ui

/*
 * Draws option rows, badges, status icons, tree rows, menu rows and icon tiles in headless passes
 * and checks their sizes, responses and colours. Most tests walk a table whose cases state the
 * look expected for a mix of state and pointer, often as colours that must be drawn and colours
 * that must not. Colour checks see the latest pass, so they have to follow directly on the pass
 * they are about. Where hovering or clicking matters, run_rows plays the pointer's passes and
 * returns the last response.
 */
#include <gtest/gtest.h>

#include "ui/tests/headless_pass.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/option_row.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {
namespace {

using test::drawn_bounds;
using test::drew_colour;
using test::HeadlessUi;

const std::string kFolder = icon_glyph(0xE2C7);

// Icons are checked by their centres, which leaves the width of the glyph itself out of the
// comparison.
float centre_x(const ImRect& r) { return (r.Min.x + r.Max.x) * 0.5f; }

// A pass with the pointer away, then with it over the widget's centre when
// `hover` is set (the toolkit finds the hovered window from the pass
// before), then pressed and released over two more passes when `click` is.
template <class Body>
Response run_rows(HeadlessUi& ui, bool hover, bool click, Body&& body) {
  // Overwritten in each pass, so the caller sees only the last one. A click therefore has to be
  // reported in the release pass to be noticed.
  Response r;
  ui.mouse(-100, -100);
  ui.pass([&] { r = body(); });
  // Aims with the rectangle from the first pass, so the body must lay its widget at the same place
  // each time. Without `hover` the pointer stays outside, and a `click` would press there.
  const ImVec2 at = hover ? r.rect.centre() : ImVec2{-100, -100};
  ui.mouse(at.x, at.y);
  ui.pass([&] { r = body(); });
  ui.pass([&] { r = body(); });
  if (click) {
    ui.mouse(at.x, at.y, true);
    ui.pass([&] { r = body(); });
    ui.mouse(at.x, at.y, false);
    ui.pass([&] { r = body(); });
  }
  return r;
}

TEST(OptionRow, LooksAndResponses) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  struct Case {
    const char* name;
    OptionRow row;
    bool hover;
    bool fill, clicked;
    std::vector<Rgba> drawn, absent;
  };
  // The absent colours carry half the meaning. Hovering must turn the icon from muted to text, a
  // tick must replace the icon so that no muted remains, and a disabled row must be faint
  // throughout with no hover fill.
  const Case cases[] = {
      {"plain at rest", {.label = "Model", .glyph = kFolder, .style = IconStyle::Outlined}, false, false, false,
       {t.text, t.muted}, {t.hover, t.faint}},
      {"hovered", {.label = "Model", .glyph = kFolder, .style = IconStyle::Outlined}, true, true, true,
       {t.text, t.hover}, {t.muted}},
      {"ticked hides the icon", {.label = "Fast", .glyph = kFolder, .style = IconStyle::Outlined, .ticked = true},
       false, false, false, {t.text}, {t.muted}},
      {"disabled", {.label = "Model", .glyph = kFolder, .style = IconStyle::Outlined, .enabled = false}, true, false,
       false, {t.faint}, {t.hover, t.text, t.muted}},
  };
  for (const Case& c : cases) {
    // Drawn in a context of its own, so that the pointer and button state of one case cannot reach
    // the next.
    HeadlessUi fresh(test::distinct_theme());
    // `hover` also decides the click. The disabled row is thus really pressed and released, and
    // its expected `clicked` of false shows that it ignores the press.
    const Response r = run_rows(fresh, c.hover, c.hover, [&] { return option_row(c.row); });
    EXPECT_FLOAT_EQ(r.rect.width(), 240) << c.name;
    EXPECT_FLOAT_EQ(r.rect.height(), 30) << c.name;
    EXPECT_EQ(r.clicked, c.clicked) << c.name;
    EXPECT_EQ(drew_colour(col32(t.hover)), c.fill) << c.name;
    for (Rgba colour : c.drawn) EXPECT_TRUE(drew_colour(col32(colour))) << c.name;
    for (Rgba colour : c.absent) EXPECT_FALSE(drew_colour(col32(colour))) << c.name;
    EXPECT_EQ(ui_cursor_request() == CursorKind::Pointer, c.hover && c.row.enabled) << c.name;
  }
}

TEST(OptionRow, DetailRightEdgeMovesForTheChevron) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  for (const bool submenu : {false, true}) {
    Response r;
    ui.mouse(900, 600);
    ui.pass([&] { r = option_row({.label = "Model", .detail = "large", .submenu = submenu}); });
    const float inset = r.rect.max.x - drawn_bounds(col32(t.muted)).Max.x;
    // The chevron of a submenu takes 20 points at the right: the detail ends 10 from the edge
    // without it and 30 with it.
    EXPECT_NEAR(inset, submenu ? 30 : 10, 1.5f) << submenu;
    EXPECT_EQ(drew_colour(col32(t.faint)), submenu);
  }
}

TEST(TextBadge, WarnIsWiderAndOutlinedByTheMidpoint) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  Response dim, warn;
  ui.pass([&] { dim = text_badge("12 errors", BadgeTone::Dim); });
  // Checked before the second badge is drawn, as the next pass replaces what drew_colour looks at.
  EXPECT_TRUE(drew_colour(col32(badge_outline(t.muted, t.bg))));
  ui.pass([&] { warn = text_badge("12 errors", BadgeTone::Warn); });
  // Together with the next check this fixes both widths: a text 50 wide gives a dim badge of 62
  // and a warning badge of 78.
  EXPECT_FLOAT_EQ(warn.rect.width() - dim.rect.width(), 16);
  EXPECT_FLOAT_EQ(dim.rect.width(), text_size("12 errors", kit_font(FontFamily::Proportional, 12)).x + 12);
  EXPECT_FLOAT_EQ(warn.rect.height(), 20);
  EXPECT_TRUE(drew_colour(col32(badge_outline(t.warning, t.bg))));
  EXPECT_TRUE(drew_colour(col32(t.warning)));
  // If the outline equalled the tone, the badge's own text colour would satisfy the outline check
  // above.
  EXPECT_NE(badge_outline(t.warning, t.bg), t.warning);
}

TEST(TextBadge, OutlineIsTheRoundedMidpoint) {
  struct Case {
    Rgba tone, bg, outline;
  };
  // Halves round up: 255 and 20 give 137.5, so 138. The last case has 1.5, 2.5 and 3.5 becoming 2,
  // 3 and 4, which rounding halves to even would fail at 2.5. The outline is opaque whatever the
  // alphas given, even 10 and 0.
  const Case cases[] = {
      {{255, 200, 0, 255}, {20, 20, 20, 255}, {138, 110, 10, 255}},
      {{0, 0, 0, 10}, {0, 0, 0, 0}, {0, 0, 0, 255}},
      {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
      {{1, 2, 3, 4}, {2, 3, 4, 5}, {2, 3, 4, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(badge_outline(c.tone, c.bg), c.outline);
}

TEST(StatusIcon, SizeAndColour) {
  HeadlessUi ui;
  Response r;
  // A plain literal instead of a theme colour, to show that the icon is drawn in the colour passed
  // in.
  const Rgba red{200, 0, 0, 255};
  ui.pass([&] { r = status_icon(icon_glyph(0xF8B6), red); });
  EXPECT_FLOAT_EQ(r.rect.width(), 16);
  EXPECT_FLOAT_EQ(r.rect.height(), 18);
  EXPECT_TRUE(drew_colour(col32(red)));
  EXPECT_FALSE(r.clicked);
}

TEST(TreeRow, IndentChevronAndLabelPlaces) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  struct Case {
    TreeExpander expander;
    unsigned depth;
  };
  const Case cases[] = {{TreeExpander::Collapsed, 3}, {TreeExpander::Expanded, 3}, {TreeExpander::Leaf, 3},
                        {TreeExpander::Collapsed, 0}};
  for (const Case& c : cases) {
    Response r;
    ui.mouse(900, 700);
    // Drawn selected so that the icon and the label have different colours and can be measured
    // apart.
    ui.pass([&] { r = tree_row(c.depth, kFolder, "Level", c.expander, true); });
    // At depth 3 the indent is 8 + 42 = 50, which puts the chevron's centre at 57, the icon's at
    // 74 and the label's start at 88; at depth 0 they are 15, 32 and 46. A leaf has no chevron but
    // is held to the same places, so labels of one depth line up.
    const float indent = 8 + 14 * static_cast<float>(c.depth);
    EXPECT_FLOAT_EQ(r.rect.height(), 22);
    if (c.expander == TreeExpander::Leaf) {
      EXPECT_FALSE(drew_colour(col32(t.faint)));
    } else {
      EXPECT_NEAR(centre_x(drawn_bounds(col32(t.faint))) - r.rect.min.x, indent + 7, 1.5f);
    }
    // Selected: the icon in the accent, the label in text, the row filled.
    EXPECT_NEAR(centre_x(drawn_bounds(col32(t.accent_icon))) - r.rect.min.x, indent + 24, 1.5f);
    EXPECT_NEAR(drawn_bounds(col32(t.text)).Min.x - r.rect.min.x, indent + 38, 2.0f);
    EXPECT_TRUE(drew_colour(col32(t.active)));
  }
}

TEST(TreeRow, HoverBrightensOnlyTheLabel) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  Response r = run_rows(ui, true, false, [&] { return tree_row(0, kFolder, "Level", TreeExpander::Leaf, false); });
  EXPECT_TRUE(r.hovered);
  EXPECT_TRUE(drew_colour(col32(t.hover)));
  EXPECT_TRUE(drew_colour(col32(t.text)));
  EXPECT_TRUE(drew_colour(col32(t.muted)));  // the icon stays muted
  EXPECT_FALSE(drew_colour(col32(t.accent_icon)));
  EXPECT_EQ(ui_cursor_request(), CursorKind::Pointer);
  // A second run on the same context starts with the pointer away again. It comes after the hover
  // checks because its passes replace the drawing and the cursor request they read.
  r = run_rows(ui, true, true, [&] { return tree_row(0, kFolder, "Level", TreeExpander::Leaf, false); });
  EXPECT_TRUE(r.clicked);
}

TEST(TreeRow, LongLabelIsElided) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  Response r;
  ui.pass([&] {
    ImGui::SetNextItemWidth(100);
    ImGui::BeginChild("narrow", {160, 100});
    r = tree_row(0, kFolder, std::string(60, 'x'), TreeExpander::Leaf, true);
    ImGui::EndChild();
  });
  // The label must end 4 points before the row's right edge, with half a point of tolerance. Sixty
  // letters cannot fit in a child 160 wide, so without eliding the text would run past it.
  EXPECT_LE(drawn_bounds(col32(t.text)).Max.x, r.rect.max.x - 4 + 0.5f);
}

TEST(MenuRow, DangerStaysRed) {
  const Theme t = test::distinct_theme();
  struct Case {
    bool danger, hover;
    Rgba fill;
    std::vector<Rgba> drawn, absent;
  };
  // At rest the fill is left empty and not looked up; instead the fill the row would take when
  // hovered stands among the absent colours. A danger row keeps its own colour for icon and label
  // in both states, so text and muted must be missing.
  const Case cases[] = {
      {false, false, {}, {t.text, t.muted}, {t.hover, t.danger}},
      {false, true, t.hover, {t.text}, {t.muted}},
      {true, false, {}, {t.danger}, {t.text, t.muted, t.danger_soft}},
      {true, true, t.danger_soft, {t.danger}, {t.text, t.muted}},
  };
  for (const Case& c : cases) {
    HeadlessUi ui(t);
    const Response r = run_rows(ui, c.hover, false,
                                [&] { return menu_row(icon_glyph(0xE872), "Delete", c.danger); });
    EXPECT_FLOAT_EQ(r.rect.width(), 210);
    EXPECT_FLOAT_EQ(r.rect.height(), 30);
    if (c.hover) {
      EXPECT_TRUE(drew_colour(col32(c.fill))) << c.danger;
    }
    // The message prints both flags as digits: "10" is a danger row at rest.
    for (Rgba colour : c.drawn) EXPECT_TRUE(drew_colour(col32(colour))) << c.danger << c.hover;
    for (Rgba colour : c.absent) EXPECT_FALSE(drew_colour(col32(colour))) << c.danger << c.hover;
  }
}

TEST(IconTile, ContentByStateAndTone) {
  const Theme t = test::distinct_theme();
  struct Case {
    const char* name;
    bool selected, hover;
    TileTone tone;
    std::string corner;
    std::vector<Rgba> drawn, absent;
  };
  // The corner text is what brings in faint: the first case forbids it and the second, with "3",
  // requires it. A muted tile draws its glyph faint and gains only the surface fill when hovered,
  // without brightening to text as an ordinary tile does.
  const Case cases[] = {
      {"rest", false, false, TileTone::Ordinary, "", {t.muted}, {t.surface, t.faint, t.accent}},
      {"rest with corner", false, false, TileTone::Ordinary, "3", {t.muted, t.faint}, {t.surface}},
      {"hovered", false, true, TileTone::Ordinary, "", {t.text, t.surface}, {t.muted}},
      {"muted at rest", false, false, TileTone::Muted, "", {t.faint}, {t.surface, t.muted}},
      {"muted hovered", false, true, TileTone::Muted, "", {t.faint, t.surface}, {t.muted, t.text}},
      {"selected", true, false, TileTone::Ordinary, "", {t.accent, t.accent_soft}, {t.muted}},
  };
  for (const Case& c : cases) {
    HeadlessUi ui(t);
    const Response r = run_rows(ui, c.hover, false,
                                [&] { return icon_tile(kFolder, "Cube", c.corner, c.selected, c.tone); });
    EXPECT_FLOAT_EQ(r.rect.width(), 52) << c.name;
    EXPECT_FLOAT_EQ(r.rect.height(), 46) << c.name;
    for (Rgba colour : c.drawn) EXPECT_TRUE(drew_colour(col32(colour))) << c.name;
    for (Rgba colour : c.absent) EXPECT_FALSE(drew_colour(col32(colour))) << c.name;
  }
}

}  // namespace
}  // namespace hv::ui

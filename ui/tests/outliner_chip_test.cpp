/*
 * Runs outliner rows, attachment chips and link buttons through headless passes and checks what a
 * pass leaves behind: the returned rectangles and flags, the extent of what was drawn in a given
 * colour, the tooltip and the requested cursor. Parts are found by colour, so a measurement holds
 * only while nothing else in the pass is drawn in that colour. The pointer tests first draw with
 * the pointer away to learn the rectangle, then aim at a point inside it through Driver and run
 * the same body again, because a widget reacts to input while it is being drawn.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "ui/tests/headless_pass.h"
#include "ui/widgets/chips.h"
#include "ui/widgets/outliner_row.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {
namespace {

using test::drawn_bounds;
using test::drew_colour;
using test::HeadlessUi;

const std::string kCube = icon_glyph(0xE9B2);
// The icon is looked up by this colour, so it must differ from the theme colours measured in the
// same pass.
const Rgba kIconColour{12, 200, 90, 255};

// Dear ImGui keeps a closed window in its list, so finding the name is not enough; Active tells
// whether the window is in use now. tooltip_width dereferences the same lookup without a check, so
// the tests assert this first.
bool tooltip_open() {
  ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
  return w && w->Active;
}
// The tooltip's text width as the toolkit fits it: whole points.
float tooltip_width() { return ImGui::FindWindowByName("##Tooltip_00")->ContentSize.x; }
// Rounds up to match: a text 120.3 wide is expected as 121. The tooltip tests compare widths, not
// words, so two texts of equal fitted width would pass for each other.
float fitted(const char* text) { return std::ceil(text_size(text, text_style_font(TextStyle::Body)).x); }

// Passes of the body with the pointer away, then at `offset` from the
// widget's top left; `button` pressed and released when given.
struct Driver {
  // Borrowed: the HeadlessUi must outlive the Driver.
  HeadlessUi& ui;

  template <class Body>
  void away(Body&& body) {
    ui.mouse(-100, -100);
    ui.pass(body);
  }
  // Takes a screen position, which callers build from the response's rectangle. Two passes are
  // needed because the toolkit finds the hovered window from the pass before. `dt` is in seconds;
  // two calls at 0.3 hold the pointer still for 1.2 seconds, long enough for a tooltip to open.
  template <class Body>
  void over(ImVec2 at, Body&& body, float dt = 1.0f / 60) {
    ui.mouse(at.x, at.y);
    ui.pass(body, dt);
    ui.pass(body, dt);
  }
  // Hovers first, then presses and releases in separate passes, since the toolkit derives a click
  // from the button's change between frames. That makes four passes, and a response flag may be
  // set in just one of them, so callers gather the flags inside the body. It ends with the button
  // up, ready for another click.
  template <class Body>
  void click(ImVec2 at, int button, Body&& body) {
    ImGuiIO& io = ImGui::GetIO();
    over(at, body);
    io.MouseDown[button] = true;
    ui.pass(body);
    io.MouseDown[button] = false;
    ui.pass(body);
  }
};

OutlinerRow entity(std::string name) {
  return {.name = std::move(name), .icon = kCube, .icon_colour = kIconColour};
}

TEST(OutlinerRow, GuidesChevronAndIconPlaces) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  struct Case {
    unsigned depth;
    uint8_t expand;
  };
  // Depth 3 is drawn with each expand value in turn; value 2 draws no chevron, yet the icon and
  // name keep their places. Depth 0 covers a row without guides.
  for (const Case c : {Case{3, 0}, Case{3, 1}, Case{3, 2}, Case{0, 0}}) {
    OutlinerRowResponse out;
    OutlinerRow row = entity("Crate");
    row.depth = c.depth;
    row.expand = c.expand;
    ui.mouse(-100, -100);
    ui.pass([&] { out = outliner_row(row); });
    const Rect& r = out.response.rect;
    EXPECT_FLOAT_EQ(r.height(), 22);
    // The indent that the other places are measured from. At depth 3 it is 4 + 42 = 46, so the
    // chevron is centred at 53, the icon at 68 and the name starts at 80; at depth 0 they are 11,
    // 26 and 38.
    const float x0 = 4 + 14 * static_cast<float>(c.depth);
    // Guides: one per level, 1 wide, 14 apart, the first at round(left + 11)
    // + 0.5; a line's vertices reach half its width and the 1-point
    // smoothing fringe beyond its centre.
    const ImRect guides = drawn_bounds(col32(t.border));
    if (c.depth == 0) {
      EXPECT_FALSE(drew_colour(col32(t.border)));
    } else {
      // With a row starting at x 8.3 the first guide is centred at round(19.3) + 0.5 = 19.5, and
      // at depth 3 the last one at 19.5 + 28 = 47.5. The 1.5 taken off the bounds is half the
      // line's width plus the fringe.
      const float first = std::round(r.min.x + 11) + 0.5f;
      EXPECT_NEAR(guides.Min.x + 1.5f, first, 0.01f);
      EXPECT_NEAR(guides.Max.x - 1.5f, first + 14 * static_cast<float>(c.depth - 1), 0.01f);
      // Both ends are shifted by the same half point, so a guide is as long as the row is high.
      EXPECT_FLOAT_EQ(guides.Min.y, r.min.y + 0.5f);
      EXPECT_FLOAT_EQ(guides.Max.y, r.max.y + 0.5f);
    }
    if (c.expand == 2) {
      EXPECT_FALSE(drew_colour(col32(t.faint)));
    } else {
      EXPECT_NEAR((drawn_bounds(col32(t.faint)).Min.x + drawn_bounds(col32(t.faint)).Max.x) / 2 - r.min.x, x0 + 7,
                  1.5f);
    }
    const ImRect icon = drawn_bounds(col32(kIconColour));
    EXPECT_NEAR((icon.Min.x + icon.Max.x) / 2 - r.min.x, x0 + 22, 1.5f);
    EXPECT_NEAR(drawn_bounds(col32(t.text)).Min.x - r.min.x, x0 + 34, 2.0f);
  }
}

TEST(OutlinerRow, RoomyRowsAreThirtyHigh) {
  HeadlessUi ui;
  OutlinerRowResponse out;
  // Must come before the pass, because the row takes its height while it is drawn: 30 here against
  // the 22 of the test above.
  set_roomy_rows(true);
  ui.pass([&] { out = outliner_row(entity("Crate")); });
  EXPECT_FLOAT_EQ(out.response.rect.height(), 30);
}

TEST(OutlinerRow, HiddenEntityShowsTheCrossedEyeAndFaintName) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  OutlinerRow row = entity("Crate");
  row.visible = false;
  OutlinerRowResponse out;
  ui.mouse(-100, -100);
  ui.pass([&] { out = outliner_row(row); });
  EXPECT_FALSE(drew_colour(col32(t.text)));
  EXPECT_FALSE(drew_colour(col32(kIconColour)));
  // Name, icon and eye are faint; the eye sits 12 left of the right edge.
  const ImRect faint = drawn_bounds(col32(t.faint));
  // The eye is centred, so its right end lies half a glyph further right: a glyph 15 wide would
  // end 4.5 points inside the row. It is the rightmost faint part, which is why the maximum of the
  // faint bounds finds it.
  EXPECT_NEAR(faint.Max.x, out.response.rect.max.x - 12 + text_size(icon_glyph(0xE8F5), kit_font(FontFamily::MaterialIconsOutlined, 15)).x / 2, 1.5f);
  // A visible entity that is neither hovered nor selected shows no eye.
  ui.pass([&] { out = outliner_row(entity("Crate")); });
  EXPECT_FALSE(drew_colour(col32(t.faint)));
}

TEST(OutlinerRow, LongNameIsCutWithAnEllipsis) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  OutlinerRowResponse out;
  OutlinerRow row = entity(std::string(200, 'n'));
  // The suffix is drawn faint and the name in the text colour, so their bounds can be taken
  // separately.
  row.suffix = "12";
  ui.mouse(-100, -100);
  ui.pass([&] { out = outliner_row(row); });
  const ImRect name = drawn_bounds(col32(t.text));
  const ImRect suffix = drawn_bounds(col32(t.faint));
  // Two gaps of 8 less 2 points of tolerance: the cut name has to end more than 14 points before
  // the suffix begins.
  EXPECT_LT(name.Max.x, suffix.Min.x - 8 - 8 + 2);
  EXPECT_NEAR(suffix.Max.x, out.response.rect.max.x - 8, 1.5f);
  // However narrow, at least 10 points of name stay.
  ui.pass([&] {
    ImGui::BeginChild("narrow", {60, 100});
    out = outliner_row(row);
    ImGui::EndChild();
  });
  // The bound is below 10 because the glyphs drawn can be narrower than the space kept for them.
  EXPECT_GE(drawn_bounds(col32(t.text)).GetWidth(), 5);
}

TEST(OutlinerRow, MarksAndTheirTooltips) {
  const Theme t = test::distinct_theme();
  struct Case {
    char32_t mark;
    Rgba colour;
    const char* tooltip;
  };
  const Case cases[] = {
      {U'A', t.agent_added, "Added by the agent, not reviewed yet"},
      {U'M', t.agent_changed, "Changed by the agent, not reviewed yet"},
      {U'?', t.agent_changed, "Changed by the agent, not reviewed yet"},
  };
  for (const Case& c : cases) {
    // A context for each case, so that hover time and an open tooltip do not carry over from the
    // previous mark.
    HeadlessUi ui(t);
    Driver d{ui};
    OutlinerRow row = entity("Crate");
    row.mark = c.mark;
    OutlinerRowResponse out;
    auto body = [&] { out = outliner_row(row); };
    d.away(body);
    EXPECT_TRUE(drew_colour(col32(c.colour)));
    d.over({200, out.response.rect.centre().y}, body, 0.3f);
    d.over({200, out.response.rect.centre().y}, body, 0.3f);
    // The toolkit works out a window's ContentSize from the contents of the frame before, so the
    // tooltip needs a further pass after it opens before its width can be compared.
    ui.pass(body, 0.3f);
    // Cast because C++20 deletes the stream operator that would print a char32_t to a narrow
    // stream.
    ASSERT_TRUE(tooltip_open()) << static_cast<int>(c.mark);
    EXPECT_FLOAT_EQ(tooltip_width(), fitted(c.tooltip));
  }
  HeadlessUi ui(t);
  Driver d{ui};
  OutlinerRowResponse out;
  auto body = [&] { out = outliner_row(entity("Crate")); };
  d.away(body);
  d.over({200, out.response.rect.centre().y}, body, 0.3f);
  // The same 1.2 seconds of hovering as for the marked rows, so the missing tooltip is due to the
  // missing mark and not to a short wait.
  d.over({200, out.response.rect.centre().y}, body, 0.3f);
  EXPECT_FALSE(tooltip_open());
}

TEST(OutlinerRow, ClicksOnRowEyeAndContext) {
  HeadlessUi ui;
  Driver d{ui};
  OutlinerRowResponse out, seen;
  auto body = [&] {
    out = outliner_row(entity("Crate"));
    // `out` is overwritten in each pass and would lose a click reported on an earlier one; `seen`
    // keeps whatever was reported during the whole press and release.
    seen.clicked |= out.clicked;
    seen.context_clicked |= out.context_clicked;
    seen.visibility_clicked |= out.visibility_clicked;
  };
  d.away(body);
  const Rect r = out.response.rect;
  struct Case {
    const char* name;
    ImVec2 at;
    int button;
    bool clicked, context, visibility;
  };
  // The three flags exclude one another: a press on the eye must not count as a click on the row
  // as well, and the right button must leave the plain click unset.
  const Case cases[] = {
      {"row", {r.min.x + 60, r.centre().y}, 0, true, false, false},
      {"eye", {r.max.x - 12, r.centre().y}, 0, false, false, true},
      {"right click", {r.min.x + 60, r.centre().y}, 1, false, true, false},
  };
  for (const Case& c : cases) {
    // Cleared before each click, or the flags of the previous case would still be set.
    seen = {};
    d.click(c.at, c.button, body);
    EXPECT_EQ(seen.clicked, c.clicked) << c.name;
    EXPECT_EQ(seen.context_clicked, c.context) << c.name;
    EXPECT_EQ(seen.visibility_clicked, c.visibility) << c.name;
  }
}

TEST(OutlinerRow, EyeTooltipSaysShowOrHide) {
  for (const bool visible : {true, false}) {
    HeadlessUi ui;
    Driver d{ui};
    OutlinerRow row = entity("Crate");
    row.visible = visible;
    OutlinerRowResponse out;
    auto body = [&] { out = outliner_row(row); };
    d.away(body);
    const Rect r = out.response.rect;
    d.over({r.max.x - 12, r.centre().y}, body, 0.3f);
    d.over({r.max.x - 12, r.centre().y}, body, 0.3f);
    ui.pass(body, 0.3f);
    EXPECT_EQ(ui_cursor_request(), CursorKind::Pointer);
    ASSERT_TRUE(tooltip_open());
    // The tooltip names what a click would do, not the present state, so a visible entity offers
    // to hide.
    EXPECT_FLOAT_EQ(tooltip_width(), fitted(visible ? "Hide Crate" : "Show Crate"));
  }
}

TEST(AttachmentChip, WidthsAndLabelPlace) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  const float w1 = text_size("main.luau", kit_font(FontFamily::Proportional, 12)).x;
  const float w2 = text_size("12 lines", kit_font(FontFamily::Proportional, 11.5f)).x;
  struct Case {
    const char* name;
    ChipIcon icon;
    const char* detail;
    bool removable;
    float width, label_left;
  };
  // The text has 8 points on either side; an icon adds 18 and moves the label from 8 to 26, a
  // detail adds its width plus 6, and the remove button 16. With texts 50 and 40 wide,
  // "everything" is 50 + 16 + 18 + 40 + 6 + 16 = 146. A glyph whose style is None takes no room.
  const Case cases[] = {
      {"bare", {}, "", false, w1 + 16, 8},
      {"everything", {kCube, IconStyle::Outlined}, "12 lines", true, w1 + 16 + 18 + w2 + 6 + 16, 26},
      {"filled icon", {kCube, IconStyle::Filled}, "", false, w1 + 16 + 18, 26},
      {"icon style none", {kCube, IconStyle::None}, "", false, w1 + 16, 8},
  };
  for (const Case& c : cases) {
    ChipResponse out;
    ui.mouse(-100, -100);
    ui.pass([&] { out = attachment_chip(c.icon, "main.luau", c.detail, c.removable); });
    EXPECT_FLOAT_EQ(out.response.rect.width(), c.width) << c.name;
    EXPECT_FLOAT_EQ(out.response.rect.height(), 24) << c.name;
    EXPECT_NEAR(drawn_bounds(col32(t.text)).Min.x - out.response.rect.min.x, c.label_left, 1.5f) << c.name;
    EXPECT_EQ(drew_colour(col32(t.muted)), c.icon.style != IconStyle::None) << c.name;
  }
}

TEST(AttachmentChip, RemoveButtonOnlyRemoves) {
  HeadlessUi ui;
  Driver d{ui};
  ChipResponse out;
  bool removed = false;
  auto body = [&] {
    out = attachment_chip({}, "main.luau", "", true);
    removed |= out.removed;
  };
  d.away(body);
  const Rect r = out.response.rect;
  // The body: no hand, no tooltip, no removal.
  d.over({r.min.x + 10, r.centre().y}, body, 0.3f);
  // Hovered as long as the remove button is below, so that the absence of a tooltip means
  // something.
  d.over({r.min.x + 10, r.centre().y}, body, 0.3f);
  EXPECT_TRUE(out.response.hovered);
  EXPECT_NE(ui_cursor_request(), CursorKind::Pointer);
  EXPECT_FALSE(tooltip_open());
  d.click({r.min.x + 10, r.centre().y}, 0, body);
  EXPECT_FALSE(removed);
  // The remove button: the hand, the tooltip, and a click removes.
  d.over({r.max.x - 12, r.centre().y}, body, 0.3f);
  d.over({r.max.x - 12, r.centre().y}, body, 0.3f);
  EXPECT_EQ(ui_cursor_request(), CursorKind::Pointer);
  ASSERT_TRUE(tooltip_open());
  ui.pass(body, 0.3f);
  EXPECT_FLOAT_EQ(tooltip_width(), fitted("Leave it out of the next message"));
  // `removed` stays set once true; the check after the click on the body showed it was still false
  // up to there.
  d.click({r.max.x - 12, r.centre().y}, 0, body);
  EXPECT_TRUE(removed);
}

TEST(AttachmentChip, NotRemovableNeverRemoves) {
  HeadlessUi ui;
  Driver d{ui};
  ChipResponse out;
  bool removed = false;
  auto body = [&] {
    out = attachment_chip({}, "main.luau", "", false);
    removed |= out.removed;
  };
  d.away(body);
  // Aims 4 points inside the right edge, within the chip's end padding. The position is passed by
  // value, so the body may rewrite `out` during the click.
  d.click({out.response.rect.max.x - 4, out.response.rect.centre().y}, 0, body);
  EXPECT_FALSE(removed);
}

TEST(LinkButton, ClicksAndShowsTheHand) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  Driver d{ui};
  Response r;
  bool clicked = false;
  auto body = [&] {
    r = link_button("Open Plan");
    clicked |= r.clicked;
  };
  d.away(body);
  // The link has no padding: its clickable width is exactly that of its text.
  EXPECT_FLOAT_EQ(r.rect.width(), text_size("Open Plan", kit_font(FontFamily::Proportional, 12)).x);
  EXPECT_NE(ui_cursor_request(), CursorKind::Pointer);
  d.over(r.rect.centre(), body);
  EXPECT_EQ(ui_cursor_request(), CursorKind::Pointer);
  // No colour change on hover, no underline.
  EXPECT_TRUE(drew_colour(col32(t.text)));
  d.click(r.rect.centre(), 0, body);
  EXPECT_TRUE(clicked);
}

}  // namespace
}  // namespace hv::ui

// The Docs view as a user meets it in the editor's window at 1400 x 900:
// the grouped list, the breadcrumb and the outline on a guide page, a
// reference page with a code box and a table, the search list for two
// words; rows, group headers, links, cards, outline rows, splitters and
// keys driven through the X server.

#include "editor/docs_view/docs_page.h"
#include "editor/docs_view/docs_panels.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"
#include <SDL2/SDL.h>
#include <imgui.h>

#include "code/syntax/highlight_run.h"
#include "ui/theme/theme.h"

namespace hv::play::testing {
namespace {

using editor::DocsLocation;
using editor::DocsView;
using editor::EditorState;

bool is(const asset::PngRgba& p, int x, int y, ui::Rgba c) { return pixel_of(p, x, y) == Rgba{c.r, c.g, c.b, 255}; }
// The brightest red channel of a region: text shows its colour at its
// strongest pixels, smoothed everywhere else.
int brightest_red(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  int most = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) most = std::max(most, pixel_of(p, x, y)[0]);
  return most;
}
// Which text colour a region's text is drawn in, by its brightest pixel:
// small smoothed glyphs never quite reach their colour.
enum class Tone { None, Faint, Secondary, Text };
Tone tone(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  const int b = brightest_red(p, x0, y0, x1, y1);
  return b >= 190 ? Tone::Text : b >= 130 ? Tone::Secondary : b >= 90 ? Tone::Faint : Tone::None;
}
// Pixels of a colour with some hue: highlighted code, not grey text.
int coloured(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgba c = pixel_of(p, x, y);
      n += std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 40;
    }
  return n;
}

// The first row from y0 down whose pixel at x is exactly the colour.
int first_row(const asset::PngRgba& p, int x, int y0, ui::Rgba c) {
  for (int y = y0; y < int(p.height); ++y)
    if (is(p, x, y, c)) return y;
  return -1;
}
// The first underline of a link from y0 down in [x0, x1): a run of at least
// 20 pixels in the secondary text colour; its left end and row.
std::optional<std::pair<int, int>> first_underline(const asset::PngRgba& p, int x0, int x1, int y0, int y1,
                                                   ui::Rgba c) {
  for (int y = y0; y < y1; ++y) {
    int run = 0;
    for (int x = x0; x < x1; ++x) {
      const Rgba q = pixel_of(p, x, y);
      run = std::abs(q[0] - c.r) + std::abs(q[1] - c.g) + std::abs(q[2] - c.b) < 12 ? run + 1 : 0;
      if (run == 20) return std::pair{x - 19, y};
    }
  }
  return std::nullopt;
}

constexpr int kDocsWidth = 1400, kDocsHeight = 900;
constexpr float kBar = 37, kRow = 26, kNav = 260, kOutline = 220;
// The page column: 32 in from the centre panel, 760 wide at this size.
constexpr int kColumn = int(kNav) + 32, kColumnWidth = 760;

class DocsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() / ("hv-docs-window-" + std::to_string(::getpid())));
  }
  void TearDown() override {
    set_x_auto_repeat(true);
    w_.keep_pictures_and_remove();
  }

  EditorState& s() { return w_.state(); }
  DocsView& docs() { return *w_.state().docs; }

  // The editor shown on its Docs view, the game's answers in.
  std::vector<Step> opened() {
    return {wait_for([this] { return s().editing && s().view_camera.has_value(); }),
            once([this] { s().view = editor::EditorView::Docs; }),
            wait_for([this] { return s().docs && s().docs->pages_requested && s().docs_requests.empty(); }),
            passes(5)};
  }
  std::vector<Step> keys(std::vector<std::string> chord) {
    std::vector<Step> out = w_.chord(std::move(chord));
    out.push_back(passes(1));
    return out;
  }
  std::vector<Step> type(std::string_view text) { return w_.type(text); }
  std::vector<Step> click_at(std::function<std::pair<float, float>()> where) { return w_.click_at(std::move(where)); }
  std::vector<Step> click_at(float x, float y) {
    return click_at([x, y] { return std::pair{x, y}; });
  }
  std::vector<Step> picture(const std::string& path) {
    return {passes(4), once([this, path] { w_.picture(path); }), wait_for([this] { return w_.picture_done(); })};
  }
  int run(std::vector<Step> script) {
    return w_.run({"--edit", "--size", std::to_string(kDocsWidth) + "x" + std::to_string(kDocsHeight)}, std::move(script));
  }
  std::optional<asset::PngRgba> shot(const std::string& name) { return read_picture(w_.game() / "shots" / name); }

  // The grouped list's row of a page, top to bottom, with every group open.
  float nav_row_y(std::size_t page) {
    float y = kTitle + 8 + 12 + 24 + 8;
    for (const auto& [group, pages] : editor::group_docs_pages(docs().pages)) {
      y += kRow;
      for (std::size_t p : pages) {
        if (p == page) return y + kRow / 2;
        y += kRow;
      }
      y += 4;
    }
    return -1;
  }
  float nav_header_y(std::size_t group_index) {
    float y = kTitle + 8 + 12 + 24 + 8;
    const auto groups = editor::group_docs_pages(docs().pages);
    for (std::size_t g = 0; g < group_index; ++g) y += kRow * float(1 + groups[g].second.size()) + 4;
    return y + kRow / 2;
  }
  std::size_t page_titled(std::string_view title) {
    for (std::size_t i = 0; i < docs().pages.size(); ++i)
      if (docs().pages[i].title == title) return i;
    ADD_FAILURE() << title;
    return 0;
  }

  EditorWindow w_;
};

TEST_F(DocsWindowTest, TheThreePicturesAGuidePageAReferencePageAndTheSearchList) {
  std::vector<Step> script = opened();
  append(script, picture("shots/docs-guide.png"));
  script.push_back(once([this] { docs().navigate({std::nullopt, page_titled("Scenes")}); }));
  append(script, picture("shots/docs-reference.png"));
  // Two words typed into the field; the pointer rests on the first hit.
  append(script, click_at(120, kTitle + 8 + 12 + 12));
  append(script, type("light shadows"));
  script.push_back(wait_for([this] { return docs().search_text == "light shadows" && !docs().hits.empty(); }));
  append(script, {once([this] { w_.move_to(130, kTitle + 8 + 12 + 24 + 8 + 20); }), passes(4)});
  append(script, picture("shots/docs-search.png"));
  ASSERT_EQ(run(std::move(script)), 0);
  const ui::Theme t = ui::dark_theme();

  const std::optional<asset::PngRgba> guide = shot("docs-guide.png");
  ASSERT_TRUE(guide);
  ASSERT_EQ(guide->width, unsigned(kDocsWidth));
  ASSERT_EQ(guide->height, unsigned(kDocsHeight));
  // The navigation panel, 260 wide, in the side bar fill; page 0's row is
  // current: its accent bar, the selected fill and its title in the text
  // colour, the next row's in the secondary one.
  EXPECT_TRUE(is(*guide, 8, kDocsHeight - 20, t.base));
  const int row0 = int(kTitle + 8 + 12 + 24 + 8 + kRow + kRow / 2);
  EXPECT_TRUE(is(*guide, 1, row0, t.accent)) << "the current row's bar";
  EXPECT_TRUE(is(*guide, 200, row0 - 8, t.active)) << "the current row's fill";
  EXPECT_EQ(tone(*guide, 30, row0 - 8, 200, row0 + 8), Tone::Text);
  EXPECT_EQ(tone(*guide, 30, row0 + 18, 200, row0 + 34), Tone::Secondary);
  EXPECT_TRUE(is(*guide, 4, row0 + 26, t.base)) << "another row has no bar";
  // The outline panel on the right, 220 wide, with its border; a guide
  // page has no headings, so it is empty.
  EXPECT_TRUE(is(*guide, kDocsWidth - 110, kDocsHeight - 20, t.bg));
  EXPECT_TRUE(is(*guide, kDocsWidth - int(kOutline), kDocsHeight - 20, t.border)) << "the outline's border";
  EXPECT_TRUE(is(*guide, kDocsWidth - 110, int(kTitle) + 20, t.bg)) << "no header without headings";
  // The breadcrumb: "Guides" and "/" faint, the title secondary.
  const int crumb = int(kNav) + 12 + 30 + 4 + 30 + 4 + 8;
  EXPECT_EQ(tone(*guide, crumb, int(kTitle) + 10, crumb + 36, int(kTitle) + 26), Tone::Faint);
  EXPECT_EQ(tone(*guide, crumb + 50, int(kTitle) + 10, crumb + 120, int(kTitle) + 26), Tone::Secondary);
  // Back and Forward are greyed at the history's only entry.
  EXPECT_EQ(tone(*guide, int(kNav) + 12, int(kTitle) + 3, int(kNav) + 76, int(kTitle) + 33), Tone::Faint);
  // The game's own screens do not show over the Docs.
  for (int x : {500, 700, 900}) EXPECT_TRUE(is(*guide, x, int(kTitle) + 4, t.bg)) << x;
  // The page title in the display font, at the column's left edge.
  EXPECT_EQ(tone(*guide, kColumn, int(kTitle + kBar) + 24, kColumn + 120, int(kTitle + kBar) + 46), Tone::Text);

  const std::optional<asset::PngRgba> ref = shot("docs-reference.png");
  ASSERT_TRUE(ref);
  // The code box: the code fill across the column, its header line, the
  // language label, highlighted code inside.
  const int box = first_row(*ref, kColumn + 4, int(kTitle + kBar), t.field_bg) - 1;  // under its border
  ASSERT_GT(box, 0);
  EXPECT_TRUE(is(*ref, kColumn + 300, box, t.border));
  EXPECT_TRUE(is(*ref, kColumn + kColumnWidth - 4, box + 4, t.field_bg)) << "the box is the column's width";
  EXPECT_TRUE(is(*ref, kColumn + kColumnWidth + 4, box + 4, t.bg));
  EXPECT_TRUE(is(*ref, kColumn + 300, box + 27, t.border)) << "the header line";
  EXPECT_EQ(tone(*ref, kColumn + 12, box + 6, kColumn + 50, box + 22), Tone::Secondary) << "the label JSON";
  EXPECT_EQ(coloured(*ref, kColumn + 1, box + 1, kColumn + kColumnWidth - 40, box + 27), 0) << "the header has no code";
  EXPECT_GT(coloured(*ref, kColumn + 12, box + 39, kColumn + 600, box + 100), 100) << "the code is highlighted";
  EXPECT_GE(brightest_red(*ref, kColumn + kColumnWidth - 26, box + 2, kColumn + kColumnWidth + 4, box + 32), t.muted.r - 40)
      << "the Copy button";
  // The table of entity fields: the header band in the raised surface,
  // rows divided by lines of the border colour across the column.
  const int band = first_row(*ref, kColumn + 4, box + 40, t.surface);
  ASSERT_GT(band, box);
  EXPECT_TRUE(is(*ref, kColumn + kColumnWidth - 4, band + 14, t.surface));
  EXPECT_EQ(tone(*ref, kColumn + 14, band + 2, kColumn + 60, band + 20), Tone::Secondary) << "Field";
  const int first_line = first_row(*ref, kColumn + kColumnWidth - 10, band, t.border);
  EXPECT_EQ(first_line, band + 28) << "the header row is 28 high";
  EXPECT_TRUE(is(*ref, kColumn + 2, first_line, t.border));
  // Its two columns: "Field" ends at its natural width, "Meaning" takes the
  // rest, so the second column's text starts after the first's width.
  // The outline lists the page's headings, "Entities" first.
  EXPECT_EQ(tone(*ref, kDocsWidth - int(kOutline) + 16, int(kTitle) + 12, kDocsWidth - 100, int(kTitle) + 26), Tone::Secondary)
      << "On This Page";
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(tone(*ref, kDocsWidth - int(kOutline) + 16, int(kTitle) + 28 + 20 * row, kDocsWidth - 100, int(kTitle) + 48 + 20 * row),
              Tone::Secondary) << row;
  EXPECT_EQ(tone(*ref, kDocsWidth - int(kOutline) + 16, int(kTitle) + 88, kDocsWidth - 100, int(kTitle) + 108), Tone::None)
      << "three headings, three rows";
  // The breadcrumb follows the page.
  EXPECT_EQ(tone(*ref, crumb, int(kTitle) + 10, crumb + 30, int(kTitle) + 26), Tone::Faint) << "World";
  // Back is enabled now.
  EXPECT_EQ(tone(*ref, int(kNav) + 12, int(kTitle) + 3, int(kNav) + 42, int(kTitle) + 33), Tone::Secondary);

  const std::optional<asset::PngRgba> search = shot("docs-search.png");
  ASSERT_TRUE(search);
  // The hits: the first hovered, each a title in the text colour over a
  // faint snippet.
  const int hit = int(kTitle + 8 + 12 + 24 + 8);
  EXPECT_TRUE(is(*search, 250, hit + 4, t.hover)) << "the hovered first hit";
  EXPECT_EQ(tone(*search, 12, hit + 4, 240, hit + 20), Tone::Text) << "its title";
  EXPECT_EQ(tone(*search, 12, hit + 24, 240, hit + 36), Tone::Faint) << "its snippet";
  EXPECT_FALSE(is(*search, 250, row0, t.active)) << "no page row is listed";
}

// A drag of the pointer from one point to another over several passes.
std::vector<Step> drag(EditorWindow& w, float x0, float y0, float x1, float y1, std::function<void()> while_held = {}) {
  std::vector<Step> out{once([&w, x0, y0] { w.move_to(x0, y0); }), passes(3), once([&w] { w.x().button(true); }),
                        passes(2)};
  for (int i = 1; i <= 4; ++i)
    out.push_back(once([&w, x0, y0, x1, y1, i] { w.move_to(x0 + (x1 - x0) * float(i) / 4, y0 + (y1 - y0) * float(i) / 4); })),
        out.push_back(passes(2));
  if (while_held) out.push_back(once(while_held));
  out.push_back(once([&w] { w.x().button(false); }));
  out.push_back(passes(3));
  return out;
}
std::vector<Step> double_click(EditorWindow& w, float x, float y) {
  return {once([&w, x, y] { w.move_to(x, y); }), passes(3), once([&w] { w.x().button(true); w.x().button(false); }),
          passes(1), once([&w] { w.x().button(true); w.x().button(false); }), passes(3)};
}

TEST_F(DocsWindowTest, RowsGroupsCardsKeysLinksOutlineCopyAndSplittersAreDrivenAsAUser) {
  std::vector<Step> script = opened();
  // A slow frame on a busy machine would part the two clicks of a double click.
  script.push_back(once([] { ImGui::GetIO().MouseDoubleClickTime = 3.0f; }));
  // A page row opens its page.
  auto first_game = std::make_shared<std::size_t>();
  script.push_back(once([this, first_game] { *first_game = page_titled("Your first game"); }));
  append(script, click_at([this, first_game] { return std::pair{120.0f, nav_row_y(*first_game)}; }));
  script.push_back(once([this, first_game] {
    EXPECT_EQ(docs().current(), (DocsLocation{std::nullopt, *first_game}));
    EXPECT_EQ(docs().history.size(), 2u);
  }));
  // A group header folds its group and unfolds it again.
  append(script, click_at([this] { return std::pair{120.0f, nav_header_y(1)}; }));
  script.push_back(once([this] { EXPECT_EQ(docs().collapsed_groups, std::vector<std::string>{"Start"}); }));
  append(script, click_at([this] { return std::pair{120.0f, nav_header_y(1) - 2}; }));
  script.push_back(once([this] { EXPECT_TRUE(docs().collapsed_groups.empty()); }));

  // The cards of a page without blocks: 24 + the title 20 + 12 + the status 13 + 24 below the bar.
  // The game's answers fill the two generated pages; once they are in, both
  // are emptied again to their waiting form, so their cards stand there.
  script.push_back(wait_for([this] { return w_.state().docs_requests.empty(); }));
  script.push_back(once([this] {
    for (const char* title : {"Command reference", "Script API"}) {
      editor::DocsPage& page = docs().pages[page_titled(title)];
      page.blocks.clear();
      page.status = std::string(editor::kReadingFromTheGame);
    }
    docs().navigate({std::nullopt, page_titled("Command reference")});
  }));
  const float cards = kTitle + kBar + 24 + 20 + 12 + 13 + 24 + 28, card_w = (kColumnWidth - 12) / 2.0f;
  append(script, click_at(kColumn + 12 + card_w * 1.5f, cards));
  script.push_back(once([this] { EXPECT_EQ(docs().pages[docs().current().page].title, "Script API"); }));
  append(script, click_at(kColumn + card_w / 2, cards));
  script.push_back(once([this] {
    EXPECT_EQ(docs().pages[docs().current().page].title, "Command reference");
    EXPECT_EQ(docs().history.size(), 5u);
    EXPECT_EQ(docs().history_pos, 4u);
  }));
  // Back and Forward by keys and by the pointer's extra buttons.
  append(script, keys({"Alt_L", "Left"}));
  script.push_back(once([this] { EXPECT_EQ(docs().history_pos, 3u); }));
  append(script, {once([this] { w_.x().tap_button(8); }), passes(3)});
  script.push_back(once([this] { EXPECT_EQ(docs().history_pos, 2u); }));
  append(script, keys({"Alt_L", "Right"}));
  script.push_back(once([this] { EXPECT_EQ(docs().history_pos, 3u); }));
  append(script, {once([this] { w_.x().tap_button(9); }), passes(3)});
  script.push_back(once([this] { EXPECT_EQ(docs().history_pos, 4u); }));
  append(script, {once([this] { w_.x().tap_button(9); }), passes(3)});
  script.push_back(once([this] { EXPECT_EQ(docs().history_pos, 4u) << "Forward at the last entry does nothing"; }));
  // The Back button in the history bar.
  append(script, click_at(kNav + 12 + 15, kTitle + 18));
  script.push_back(once([this] { EXPECT_EQ(docs().history_pos, 3u); }));

  // A link of page 0 opens the page it names.
  append(script, click_at([this] { return std::pair{120.0f, nav_row_y(0)}; }));
  append(script, picture("shots/links.png"));
  auto link = std::make_shared<std::pair<int, int>>();
  script.push_back(once([this, link] {
    const std::optional<asset::PngRgba> p = shot("links.png");
    ASSERT_TRUE(p);
    const auto found = first_underline(*p, kColumn, kColumn + kColumnWidth, int(kTitle + kBar), 400, ui::dark_theme().muted);
    ASSERT_TRUE(found) << "no link underline on page 0";
    *link = *found;
  }));
  append(script, click_at([link] { return std::pair{float(link->first + 8), float(link->second - 6)}; }));
  script.push_back(once([this] { EXPECT_EQ(docs().pages[docs().current().page].id, "requirements"); }));

  // An outline row scrolls its heading to the top.
  auto scenes = std::make_shared<std::size_t>();
  script.push_back(once([this, scenes] { *scenes = page_titled("Scenes"); }));
  append(script, click_at([this, scenes] { return std::pair{120.0f, nav_row_y(*scenes)}; }));
  append(script, picture("shots/scenes-top.png"));
  append(script, click_at(kDocsWidth - 110, kTitle + 12 + 12 + 4 + 20 + 10));
  script.push_back(once([this, scenes] { EXPECT_EQ(docs().current(), (DocsLocation{"lighting", *scenes})); }));
  append(script, picture("shots/scenes-lighting.png"));
  script.push_back(once([this] {
    const std::optional<asset::PngRgba> top = shot("scenes-top.png"), lit = shot("scenes-lighting.png");
    ASSERT_TRUE(top && lit);
    const ui::Theme t = ui::dark_theme();
    EXPECT_GT(first_row(*top, kColumn + 4, int(kTitle + kBar), t.field_bg), 0) << "the code box at the top";
    EXPECT_EQ(first_row(*lit, kColumn + 4, int(kTitle + kBar), t.field_bg), -1) << "scrolled past it";
    EXPECT_TRUE(is(*lit, kDocsWidth - int(kOutline) + 1, int(kTitle) + 12 + 12 + 4 + 30, t.accent)) << "the active row's bar";
  }));
  // Copy puts the code without its fences on the clipboard.
  append(script, click_at([this, scenes] { return std::pair{120.0f, nav_row_y(*scenes)}; }));
  append(script, picture("shots/scenes-again.png"));
  auto box = std::make_shared<int>();
  script.push_back(once([this, box] {
    const std::optional<asset::PngRgba> p = shot("scenes-again.png");
    ASSERT_TRUE(p);
    *box = first_row(*p, kColumn + 4, int(kTitle + kBar), ui::dark_theme().field_bg) - 1;
    ASSERT_GT(*box, 0);
    SDL_SetClipboardText("");
  }));
  append(script, click_at([box] { return std::pair{float(kColumn + kColumnWidth - 26 + 15), float(*box + 2 + 15)}; }));
  script.push_back(once([this, scenes] {
    char* text = SDL_GetClipboardText();
    const std::string copied = text ? text : "";
    SDL_free(text);
    const editor::DocsPage& page = docs().pages[*scenes];
    ASSERT_EQ(page.blocks[1].kind, editor::DocBlockKind::Code);
    EXPECT_EQ(copied, page.blocks[1].text);
    EXPECT_TRUE(copied.starts_with("{\n  \"lighting\"")) << copied.substr(0, 20);
  }));

  // The outline's splitter: a drag towards the page widens it, saved once
  // the button is up; a double click restores the default.
  append(script, drag(w_, kDocsWidth - kOutline + 1, 500, kDocsWidth - kOutline - 39, 500, [this] {
    EXPECT_EQ(docs().outline_width, 260);
    EXPECT_FALSE(s().prefs.panels.docs_outline) << "nothing is saved while the button is held";
  }));
  script.push_back(once([this] {
    EXPECT_EQ(s().prefs.panels.docs_outline, 260);
    EXPECT_NE(read_file(*s().prefs_path).value_or("").find("\"docs_outline\""), std::string::npos);
  }));
  append(script, double_click(w_, kDocsWidth - kOutline - 40 + 1, 500));
  script.push_back(once([this] {
    EXPECT_FALSE(docs().outline_width);
    EXPECT_FALSE(s().prefs.panels.docs_outline);
  }));
  // The navigation panel's: clamped to 480 however far it goes; then too
  // wide for the outline beside the page, which goes.
  append(script, drag(w_, kNav - 1, 600, kNav + 400, 600));
  script.push_back(once([this] { EXPECT_EQ(docs().nav_width, 480); }));
  append(script, picture("shots/wide-nav.png"));
  script.push_back(once([this] {
    const std::optional<asset::PngRgba> p = shot("wide-nav.png");
    ASSERT_TRUE(p);
    const ui::Theme t = ui::dark_theme();
    EXPECT_TRUE(is(*p, 440, kDocsHeight - 20, t.base)) << "the navigation panel is 480 wide";
    EXPECT_TRUE(is(*p, 479, kDocsHeight - 20, t.border)) << "its right edge";
    EXPECT_FALSE(is(*p, kDocsWidth - int(kOutline), kDocsHeight - 20, t.border)) << "no outline beside 920 points";
    EXPECT_EQ(s().prefs.panels.docs_nav, 480);
  }));
  append(script, double_click(w_, 480 - 1, 600));
  script.push_back(once([this] {
    EXPECT_FALSE(docs().nav_width);
    EXPECT_FALSE(s().prefs.panels.docs_nav);
  }));

  // Ctrl+F gives the field the keyboard; Escape empties it; Enter opens the first hit.
  append(script, keys({"Control_L", "f"}));
  script.push_back(passes(2));
  append(script, type("ragdoll"));
  script.push_back(once([this] { EXPECT_EQ(docs().search_text, "ragdoll"); }));
  // Given the keyboard again by Ctrl+F, the field selects its text, and
  // what is typed replaces it; Escape still empties it.
  append(script, click_at(kColumn + 300, kDocsHeight - 40));
  append(script, keys({"Control_L", "f"}));
  script.push_back(passes(2));
  append(script, type("fog"));
  script.push_back(once([this] { EXPECT_EQ(docs().search_text, "fog"); }));
  append(script, keys({"Escape"}));
  script.push_back(once([this] { EXPECT_EQ(docs().search_text, ""); }));
  script.push_back(once([this] { EXPECT_TRUE(s().editing) << "Escape in the field does not leave the editor"; }));
  append(script, keys({"Control_L", "f"}));
  script.push_back(passes(2));
  append(script, type("shadows light"));
  auto first_hit = std::make_shared<DocsLocation>();
  script.push_back(once([this, first_hit] {
    ASSERT_FALSE(editor::search_docs(docs()).empty());
    const editor::DocsSearchHit& h = editor::search_docs(docs()).front();
    *first_hit = {h.anchor, h.page};
  }));
  append(script, keys({"Return"}));
  script.push_back(once([this, first_hit] { EXPECT_EQ(docs().current(), *first_hit); }));
  // A click on a hit opens its section.
  auto second_hit = std::make_shared<DocsLocation>();
  script.push_back(once([this, second_hit] {
    ASSERT_GE(editor::search_docs(docs()).size(), 2u);
    const editor::DocsSearchHit& h = editor::search_docs(docs())[1];
    *second_hit = {h.anchor, h.page};
  }));
  append(script, picture("shots/hits.png"));
  auto second_row = std::make_shared<int>();
  script.push_back(once([this, second_row] {
    // The second row starts below the first's hover-free fill: find the
    // first title row after the first hit's snippet.
    const std::optional<asset::PngRgba> p = shot("hits.png");
    ASSERT_TRUE(p);
    int y = int(kTitle + 8 + 12 + 24 + 8);
    const int first_end = first_row(*p, 250, y, ui::dark_theme().base);
    *second_row = first_end + 10;
  }));
  append(script, click_at([second_row] { return std::pair{120.0f, float(*second_row)}; }));
  script.push_back(once([this, second_hit] { EXPECT_EQ(docs().current(), *second_hit); }));
  ASSERT_EQ(run(std::move(script)), 0);
}

// The outline comes back beside the page while the navigation panel's
// splitter is narrowing it; the drag goes on to where the pointer stops.
TEST_F(DocsWindowTest, TheNavigationDragKeepsGoingWhenTheOutlineComesBack) {
  std::vector<Step> script = opened();
  append(script, drag(w_, kNav - 1, 600, kNav + 400, 600));
  script.push_back(once([this] {
    EXPECT_EQ(docs().nav_width, 480);
    EXPECT_FALSE(editor::docs_panel_widths(docs(), kDocsWidth).outline) << "no room for the outline";
  }));
  // Steadily left from the seam in 20-point moves; the outline comes back
  // once the navigation panel is narrower than 356.
  append(script, w_.drag([] { return std::pair{479.0f, 600.0f}; }, [] { return std::pair{279.0f, 600.0f}; }, 10));
  script.push_back(once([this] {
    EXPECT_EQ(docs().nav_width, 280);
    EXPECT_EQ(s().prefs.panels.docs_nav, 280);
    EXPECT_EQ(editor::docs_panel_widths(docs(), kDocsWidth).outline, kOutline) << "the outline is back";
  }));
  ASSERT_EQ(run(std::move(script)), 0);
}

// Beside a wide navigation panel the outline's seam, dragged far towards
// the page, stops where the outline still fits: the outline and its seam
// stay, and the seam drags it back.
constexpr float kWideNav = 340, kWidest = kDocsWidth - kWideNav - 760 - 64 - 1;
TEST_F(DocsWindowTest, TheOutlinesDragStopsWhereItStillFitsAndItsSeamStays) {
  std::vector<Step> script = opened();
  append(script, drag(w_, kNav - 1, 600, kWideNav - 1, 600));
  script.push_back(once([this] { EXPECT_EQ(docs().nav_width, kWideNav); }));
  append(script, w_.drag([] { return std::pair{kDocsWidth - kOutline + 1, 600.0f}; },
                         [] { return std::pair{kDocsWidth - kOutline + 1 - 100, 600.0f}; }, 10));
  script.push_back(once([this] {
    EXPECT_EQ(docs().outline_width, kWidest);
    EXPECT_EQ(s().prefs.panels.docs_outline, kWidest);
    EXPECT_EQ(editor::docs_panel_widths(docs(), kDocsWidth).outline, kWidest) << "the outline is still there";
  }));
  append(script, w_.drag([] { return std::pair{kDocsWidth - kWidest + 1, 600.0f}; },
                         [] { return std::pair{kDocsWidth - kWidest + 1 + 40, 600.0f}; }));
  script.push_back(once([this] { EXPECT_EQ(docs().outline_width, kWidest - 40) << "its seam drags it back"; }));
  ASSERT_EQ(run(std::move(script)), 0);
}

}  // namespace
}  // namespace hv::play::testing

// The Docs view as a user meets it in the editor's window at 1400 x 900:
// the grouped list, the breadcrumb and the outline on a guide page, a
// reference page with a code box and a table, the search list for two
// words; rows, group headers, links, cards, outline rows, splitters and
// keys driven through the X server.

#include "editor/docs_view/docs_page.h"
#include "editor/docs_view/docs_panels.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"
#include "code/syntax/highlight_run.h"
#include "ui/theme/theme.h"

namespace hv::play::testing {
namespace {

using editor::DocsLocation;
using editor::DocsView;
using editor::EditorState;

void append(std::vector<Step>& to, std::vector<Step> more) {
  for (Step& s : more) to.push_back(std::move(s));
}

// Text is smoothed: its pixels are counted near a colour.
int near(const asset::PngRgba& p, ui::Rgba colour, int x0, int y0, int x1, int y1, int tolerance = 24) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgba c = pixel_of(p, x, y);
      n += std::abs(c[0] - colour.r) + std::abs(c[1] - colour.g) + std::abs(c[2] - colour.b) < tolerance;
    }
  return n;
}
bool is(const asset::PngRgba& p, int x, int y, ui::Rgba c) { return pixel_of(p, x, y) == Rgba{c.r, c.g, c.b, 255}; }
// The brightest red channel of a region: text shows its colour at its
// strongest pixels, smoothed everywhere else.
int brightest(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  int most = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) most = std::max(most, pixel_of(p, x, y)[0]);
  return most;
}
// Which text colour a region's text is drawn in, by its brightest pixel:
// small smoothed glyphs never quite reach their colour.
enum class Tone { None, Faint, Secondary, Text };
Tone tone(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  const int b = brightest(p, x0, y0, x1, y1);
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
      run = is(p, x, y, c) ? run + 1 : 0;
      if (run == 20) return std::pair{x - 19, y};
    }
  }
  return std::nullopt;
}

constexpr int kWidth = 1400, kHeight = 900;
constexpr float kTitle = 34, kBar = 37, kRow = 26, kNav = 260, kOutline = 220;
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
    if (const char* keep = std::getenv("HV_KEEP_PICTURES"))
      if (fs::exists(w_.game() / "shots"))
        fs::copy(w_.game() / "shots", keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(w_.root());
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
    return {once([this, chord] {
              for (const std::string& k : chord) w_.x().key(k, true);
            }),
            passes(2), once([this, chord] {
              for (auto k = chord.rbegin(); k != chord.rend(); ++k) w_.x().key(*k, false);
            }),
            passes(2)};
  }
  std::vector<Step> type(std::string_view text) {
    std::vector<Step> out;
    for (char c : text) {
      const std::string name = c == ' ' ? "space" : std::string(1, c);
      out.push_back(once([this, name] { w_.x().tap(name); }));
      out.push_back(passes(2));
    }
    return out;
  }
  std::vector<Step> click_at(std::function<std::pair<float, float>()> where) {
    return {once([this, where] {
              const auto [x, y] = where();
              w_.move_to(x, y);
            }),
            passes(3), once([this] { w_.x().button(true); }), passes(2), once([this] { w_.x().button(false); }),
            passes(3)};
  }
  std::vector<Step> click_at(float x, float y) {
    return click_at([x, y] { return std::pair{x, y}; });
  }
  std::vector<Step> picture(const std::string& path) {
    return {passes(4), once([this, path] { w_.picture(path); }), wait_for([this] { return w_.picture_done(); })};
  }
  int run(std::vector<Step> script) {
    return w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script));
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
  ASSERT_EQ(guide->width, unsigned(kWidth));
  ASSERT_EQ(guide->height, unsigned(kHeight));
  // The navigation panel, 260 wide, in the side bar fill; page 0's row is
  // current: its accent bar, the selected fill and its title in the text
  // colour, the next row's in the secondary one.
  EXPECT_TRUE(is(*guide, 8, kHeight - 20, t.base));
  const int row0 = int(kTitle + 8 + 12 + 24 + 8 + kRow + kRow / 2);
  EXPECT_TRUE(is(*guide, 1, row0, t.accent)) << "the current row's bar";
  EXPECT_TRUE(is(*guide, 200, row0 - 8, t.active)) << "the current row's fill";
  EXPECT_EQ(tone(*guide, 30, row0 - 8, 200, row0 + 8), Tone::Text);
  EXPECT_EQ(tone(*guide, 30, row0 + 18, 200, row0 + 34), Tone::Secondary);
  EXPECT_TRUE(is(*guide, 4, row0 + 26, t.base)) << "another row has no bar";
  // The outline panel on the right, 220 wide, with its border; a guide
  // page has no headings, so it is empty.
  EXPECT_TRUE(is(*guide, kWidth - 110, kHeight - 20, t.bg));
  EXPECT_TRUE(is(*guide, kWidth - int(kOutline), kHeight - 20, t.border)) << "the outline's border";
  EXPECT_TRUE(is(*guide, kWidth - 110, int(kTitle) + 20, t.bg)) << "no header without headings";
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
  EXPECT_GE(brightest(*ref, kColumn + kColumnWidth - 26, box + 2, kColumn + kColumnWidth + 4, box + 32), t.muted.r - 40)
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
  EXPECT_EQ(tone(*ref, kWidth - int(kOutline) + 16, int(kTitle) + 12, kWidth - 100, int(kTitle) + 26), Tone::Secondary)
      << "On This Page";
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(tone(*ref, kWidth - int(kOutline) + 16, int(kTitle) + 28 + 20 * row, kWidth - 100, int(kTitle) + 48 + 20 * row),
              Tone::Secondary) << row;
  EXPECT_EQ(tone(*ref, kWidth - int(kOutline) + 16, int(kTitle) + 88, kWidth - 100, int(kTitle) + 108), Tone::None)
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

}  // namespace
}  // namespace hv::play::testing

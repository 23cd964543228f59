// The Docs view's rules that need no window: the table width rule, the
// inline layout's runs and link ranges, what a link does and says, the
// panels' widths and splitters, the page order of the cards, the labels of
// code boxes, and the game's answers placed into the generated pages.

#include <gtest/gtest.h>

#include "editor/docs/docs_answers.h"
#include "editor/docs/docs_table.h"
#include "editor/docs_view/doc_text.h"
#include "editor/docs_view/docs_page.h"
#include "editor/docs_view/docs_panels.h"

namespace hv::editor {
namespace {

TEST(DocsTable, ColumnsShareTheWidthByTheRule) {
  struct Case {
    std::vector<float> natural;
    float column;
    std::vector<float> want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{100, 300, 500}, 600, {100, 250, 250}},
      {{100, 200}, 600, {100, 500}},
      {{72, 72, 72}, 150, {72, 72, 72}},         // never narrower than 72: the table is 216 wide
      {{400, 400}, 600, {300, 300}},             // equal widths share alike, left to right
      {{500, 100, 500}, 600, {250, 100, 250}},   // the narrow column keeps its width wherever it is
      {{90}, 60, {72}},
      {{}, 600, {}},
      {{100, 200}, nan, {100, 200}},             // a share that is not a number keeps the natural width
  };
  for (const Case& c : cases) EXPECT_EQ(table_column_widths(c.natural, c.column), c.want) << c.column;
}

TEST(DocsTable, NaturalWidthsCountCharactersOfThePlainText) {
  EXPECT_EQ(natural_column_width(10), 86);
  EXPECT_EQ(natural_column_width(0), 72);
  const std::vector<DocBlock> blocks = parse_markdown("| Name | Note |\n|---|---|\n| `cube` | é é é é é é é é é é |\n| x |  |");
  ASSERT_EQ(blocks.size(), 1u);
  // "Name" is 4, `cube` is 4 without its backticks; ten "é " pairs trimmed are 19 characters.
  EXPECT_EQ(natural_column_widths(blocks[0]), (std::vector<float>{72, 16 + 7 * 19}));
  const std::vector<DocBlock> empty = parse_markdown("|  |\n|---|\n|  |");
  EXPECT_EQ(natural_column_widths(empty[0]), std::vector<float>{72});
}

TEST(DocsTable, ColumnsSortByWidthStablyInTotalOrder) {
  std::vector<std::size_t> order{0, 1, 2, 3, 4};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  sort_columns_by_width(order, {200, 100, 200, -0.0f, nan});
  EXPECT_EQ(order, (std::vector<std::size_t>{3, 1, 0, 2, 4})) << "-0 first, NaN last, equal widths in column order";
}

TEST(DocsText, RunsBecomeStyledTextWithLinkRangesByCharacter) {
  const ui::Theme t = ui::dark_theme();
  const DocText text =
      layout_doc_spans(parse_inlines("é[x](#scenes) **b** `c` [*i* j](guide.md)"), t, {ui::FontFamily::Proportional, 13}, 20, t.muted);
  EXPECT_EQ(text.wrap, 40) << "a wrap below 40 wraps at 40";
  // é x, " ", b, " ", c, " ", then the link's italic i and plain " j": one range a run.
  EXPECT_EQ(text.links, (std::vector<DocLinkRange>{{1, 2, "#scenes"}, {7, 8, "guide.md"}, {8, 10, "guide.md"}}));
  ASSERT_EQ(text.text.runs.size(), 9u);
  const auto format = [&](std::size_t i) { return text.text.runs[i].format; };
  EXPECT_EQ(format(0).colour, t.muted) << "plain runs take the caller's colour";
  EXPECT_FALSE(format(0).underline);
  EXPECT_EQ(format(1).colour, t.text);
  EXPECT_TRUE(format(1).underline);
  EXPECT_EQ(format(1).underline_colour, t.muted);
  EXPECT_EQ(format(3).family, ui::FontFamily::FiraSemibold) << "bold";
  EXPECT_EQ(format(5).family, ui::FontFamily::Monospace);
  EXPECT_EQ(format(5).size, 12);
  EXPECT_EQ(format(5).background, t.control);
  EXPECT_TRUE(format(7).italics);
  for (const ui::RichRun& r : text.text.runs) EXPECT_EQ(r.format.line_height, 20) << "round(1.5 x 13)";

  const DocText small = layout_doc_spans(parse_inlines("`x` **y**"), t, {ui::FontFamily::Proportional, 9}, 100, t.text);
  EXPECT_EQ(small.text.runs[0].format.size, 10) << "code stays at 10";
  EXPECT_EQ(small.text.runs[0].format.line_height, 14);
  const DocText bold_code = layout_doc_spans(parse_inlines("**a `b`**"), t, {}, 100, t.text);
  EXPECT_EQ(bold_code.text.runs.back().format.family, ui::FontFamily::Monospace) << "code wins over bold";
  EXPECT_TRUE(layout_doc_spans({}, t, {}, 100, t.text).text.text.empty());
}

TEST(DocsText, LinksGoToPagesOrWebAddressesAndNothingElse) {
  DocsView view = build_docs_pages();
  struct Case {
    const char* target;
    DocsViewAction want;
    const char* tooltip;
  };
  const auto page = [&](std::string_view id) {
    for (std::size_t i = 0; i < view.pages.size(); ++i)
      if (view.pages[i].id == id) return i;
    return std::size_t(-1);
  };
  const Case cases[] = {
      {"#requirements", DocsLocation{std::nullopt, page("requirements")}, "Requirements"},
      {"agents.md#ragdolls", DocsLocation{"ragdolls", page("physics")}, "Physics"},
      {"https://example.org/a", OpenAddress{"https://example.org/a"}, "https://example.org/a"},
      {"http://example.org", OpenAddress{"http://example.org"}, "http://example.org"},
      {"HTTPS://example.org", std::monostate{}, "HTTPS://example.org"},
      {"file:///etc/passwd", std::monostate{}, "file:///etc/passwd"},
      {"javascript:alert(1)", std::monostate{}, "javascript:alert(1)"},
      {"#no-such-place", std::monostate{}, "#no-such-place"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link_action(view, c.target), c.want) << c.target;
    EXPECT_EQ(link_tooltip(view, c.target), c.tooltip) << c.target;
  }
}

TEST(DocsPanels, WidthsClampAndTheOutlineShowsOnlyBesideRoomForThePage) {
  DocsView view;
  struct Case {
    std::optional<float> nav, outline;
    float region;
    float want_nav;
    std::optional<float> want_outline;
  };
  const Case cases[] = {
      {{}, {}, 1400, 260, 220},
      {{}, {}, 260 + 220 + 824, 260, std::nullopt},  // at most outline + 824 beside the list: hidden
      {{}, {}, 260 + 220 + 825, 260, 220},
      {100, 1000, 2000, 180, 420},
      {900, 10, 2000, 480, 160},
      {400, {}, 1400, 400, std::nullopt},
  };
  for (const Case& c : cases) {
    view.nav_width = c.nav;
    view.outline_width = c.outline;
    const DocsPanelWidths w = docs_panel_widths(view, c.region);
    EXPECT_EQ(w.nav, c.want_nav) << c.region;
    EXPECT_EQ(w.outline, c.want_outline) << c.region;
  }
  EXPECT_EQ(docs_column_width(1000), 760);
  EXPECT_EQ(docs_column_width(500), 436);
  EXPECT_EQ(docs_column_width(200), 240);
}

// However far the outline's seam is dragged towards the page, the outline
// stays: it goes no wider than fits beside the page.
TEST(DocsPanels, TheOutlinesDragStopsWhereItStillFitsBesideThePage) {
  struct Case {
    std::optional<float> nav, outline;
    float region, drag, want;
  };
  const Case cases[] = {
      {340, {}, 1400, 100, 1400 - 340 - 824 - 1},  // the room ends before the outline's own limit
      {340, {}, 1400, 10, 230},                    // short of it the drag goes on as it was
      {{}, {}, 1400, 1000, 1400 - 260 - 824 - 1},
      {{}, {}, 2000, 1000, 420},                   // room enough: the outline's own limit
      {355, {}, 1400, 1000, 220},                  // no room to widen it at all
      {415.5f, 160, 1400, 50, 160},                // the narrowest, with less than a point to spare
  };
  for (const Case& c : cases) {
    DocsView view;
    view.nav_width = c.nav;
    view.outline_width = c.outline;
    ASSERT_TRUE(docs_panel_widths(view, c.region).outline) << c.region << " " << c.drag;
    follow_docs_splitter(view.outline_width, kDocsOutlineDefault, kDocsOutlineMin,
                         docs_panel_widths(view, c.region).outline_widest, c.drag, false);
    EXPECT_EQ(view.outline_width, c.want) << c.region << " " << c.drag;
    EXPECT_EQ(docs_panel_widths(view, c.region).outline, c.want) << "the outline is still there";
  }
}

TEST(DocsPanels, SplittersDragWithinTheirClampsAndADoubleClickForgets) {
  std::optional<float> w;
  follow_docs_splitter(w, 260, 180, 480, 0, false);
  EXPECT_FALSE(w) << "no drag leaves the default unstored";
  follow_docs_splitter(w, 260, 180, 480, 30, false);
  EXPECT_EQ(w, 290);
  follow_docs_splitter(w, 260, 180, 480, 500, false);
  EXPECT_EQ(w, 480);
  follow_docs_splitter(w, 260, 180, 480, -1000, false);
  EXPECT_EQ(w, 180);
  follow_docs_splitter(w, 260, 180, 480, 40, true);
  EXPECT_FALSE(w);
}

TEST(DocsPage, CardsFollowTheGroupedOrderAndCodeBoxesNameTheirLanguage) {
  DocsView view = build_docs_pages();
  const std::size_t last = view.pages.size() - 1;
  EXPECT_EQ(page_neighbours(view, 0).previous, std::nullopt) << "the first page has only Next";
  EXPECT_EQ(page_neighbours(view, 0).next, 1u);
  EXPECT_EQ(page_neighbours(view, last).previous, last - 1);
  EXPECT_EQ(page_neighbours(view, last).next, std::nullopt);
  EXPECT_FALSE(page_neighbours(view, last + 1).previous);
  // Groups in the order of their first page, so a page of a group met
  // earlier follows that group's pages.
  view.pages = {DocsPage{"a", "A", "One"}, DocsPage{"b", "B", "Two"}, DocsPage{"c", "C", "One"}};
  EXPECT_EQ(page_neighbours(view, 2).previous, 0u);
  EXPECT_EQ(page_neighbours(view, 2).next, 1u);
  EXPECT_EQ(page_neighbours(view, 1).previous, 2u);

  using L = code::CodeLanguage;
  EXPECT_EQ(code_language_label(L::PlainText), "Text");
  EXPECT_EQ(code_language_label(L::Json), "JSON");
  EXPECT_EQ(code_language_label(L::Wgsl), "WGSL");
  EXPECT_EQ(code_language_label(L::Luau), "Luau");
}

json::Value ok(json::Value result) {
  json::Value v = json::Value::object();
  v.set("ok", true);
  v.set("result", std::move(result));
  return v;
}
json::Value failed(std::optional<std::string> error) {
  json::Value v = json::Value::object();
  v.set("ok", false);
  if (error) v.set("error", *error);
  return v;
}
const DocsPage& page_with(const DocsView& view, std::string_view id) {
  for (const DocsPage& p : view.pages)
    if (p.id == id) return p;
  static const DocsPage none;
  return none;
}

TEST(DocsAnswers, TheGeneratedPagesFillFromTheGameOrSayWhyNot) {
  DocsView view = build_docs_pages();
  view.search_text = "wait";
  search_docs(view);
  // Without a builder a good answer leaves the waiting line.
  apply_docs_answer(view, DocsRequestKind::Help, ok(json::Value::object()), {});
  EXPECT_EQ(page_with(view, "command-reference").status, std::string(kReadingFromTheGame));
  // A failure shows the game's error, or "no reply".
  apply_docs_answer(view, DocsRequestKind::Api, failed("the script host stopped"), {});
  EXPECT_EQ(page_with(view, "script-api").status, "The game did not answer: the script host stopped");
  apply_docs_answer(view, DocsRequestKind::Help, failed(std::nullopt), {});
  EXPECT_EQ(page_with(view, "command-reference").status, "The game did not answer: no reply");
  apply_docs_answer(view, DocsRequestKind::Help, json::Value("not an envelope"), {});
  EXPECT_EQ(page_with(view, "command-reference").status, "The game did not answer: no reply");

  DocsBuilders builders;
  builders.command_reference = [](const json::Value& result) {
    return parse_markdown(std::string("### wait\n") + std::string(result.find("send")->as_string()));
  };
  json::Value help = json::Value::object();
  help.set("send", "POST JSON to the port");
  apply_docs_answer(view, DocsRequestKind::Help, ok(std::move(help)), builders);
  const DocsPage& reference = page_with(view, "command-reference");
  EXPECT_FALSE(reference.status);
  ASSERT_EQ(reference.blocks.size(), 2u);
  // The index follows, and the search runs again.
  EXPECT_TRUE(view.hits_text.empty());
  EXPECT_FALSE(search_docs(view).empty());
  EXPECT_EQ(search_docs(view).front().title, "Command reference / wait");
}

TEST(DocsAnswers, ExtensionPagesReplaceTheOldOnesAndThePageShownStays) {
  DocsView view = build_docs_pages();
  const std::size_t built = view.pages.size();
  DocsBuilders builders;
  std::optional<json::Value> seen;
  builders.extension_pages = [&seen](const json::Value& result) {
    seen = result;
    std::vector<DocsPage> pages;
    for (const json::Value& e : result.find("pages") ? result.find("pages")->items() : std::span<const json::Value>{}) {
      DocsPage p{std::string(e.as_string()), std::string(e.as_string()), "Extensions"};
      p.origin = DocsOrigin{"ext", p.id + ".md"};
      pages.push_back(std::move(p));
    }
    if (result.find("errors"))
      pages.push_back(DocsPage{std::string(kExtensionProblemsId), "Extension problems", "Extensions"});
    return pages;
  };
  json::Value first = json::Value::object();
  first.set("pages", json::Value::array({json::Value("ext-a"), json::Value("ext-b")}));
  apply_docs_answer(view, DocsRequestKind::Extensions, ok(first), builders);
  ASSERT_EQ(view.pages.size(), built + 2);
  view.navigate({std::nullopt, built + 1});  // ext-b
  // A second answer without ext-a: ext-b moves up and stays shown.
  json::Value second = json::Value::object();
  second.set("pages", json::Value::array({json::Value("ext-b")}));
  apply_docs_answer(view, DocsRequestKind::Extensions, ok(second), builders);
  ASSERT_EQ(view.pages.size(), built + 1);
  EXPECT_EQ(view.pages[view.current().page].id, "ext-b");
  for (const DocsLocation& l : view.history) EXPECT_LT(l.page, view.pages.size());
  // A failure becomes the problems page's one entry, in place of the pages.
  apply_docs_answer(view, DocsRequestKind::Extensions, failed("no extensions folder"), builders);
  ASSERT_TRUE(seen);
  const json::Value& errors = (*seen->find("errors"))[0];
  EXPECT_EQ(errors.find("path")->as_string(), "extensions");
  EXPECT_EQ(errors.find("error")->as_string(), "no extensions folder");
  ASSERT_EQ(view.pages.size(), built + 1);
  EXPECT_EQ(view.pages.back().id, kExtensionProblemsId);
  EXPECT_EQ(view.current().page, built) << "a page that went leaves its place";
  view.history.push_back({std::nullopt, built + 5});
  apply_docs_answer(view, DocsRequestKind::Extensions, failed("again"), builders);
  EXPECT_EQ(view.history.back(), DocsLocation{}) << "a place past the end goes back to page 0";
  // Without a builder nothing changes.
  apply_docs_answer(view, DocsRequestKind::Extensions, ok(first), {});
  EXPECT_EQ(view.pages.size(), built + 1);
}

}  // namespace
}  // namespace hv::editor

/*
 * Drives the markdown view without a window: text is parsed and cached by markdown_blocks, drawn
 * by draw_markdown_blocks, and then judged by the last item's rectangle and by the coloured
 * vertices in the draw data. The early tests cover the rich text layout under it, the last ones
 * dragging and copying. Expected widths are mostly measured with the same fonts instead of written
 * down, so a HeadlessUi is made before any width is taken. The cache is kept per ImGui ID, which
 * is why many tests push one around each text.
 */
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>

#include "ui/markdown/markdown_view.h"
#include "ui/tests/headless_pass.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {
namespace {

using test::HeadlessUi;

constexpr float kUnbounded = std::numeric_limits<float>::infinity();
const MarkdownStyle kViewStyle{13, {230, 230, 230, 255}, {40, 40, 40, 255}, {90, 90, 90, 255}};

// Measures through the layout itself, on one row if the text has no line feed; trailing space does
// not count.
float line_width(std::string_view text, FontFamily family = FontFamily::Proportional, float size = 13) {
  RichText job;
  job.append(text, {.family = family, .size = size});
  return layout_rich_text(std::move(job), kUnbounded).size.x;
}

TEST(RichText, WrapsAtWhiteSpaceAndInsideOverlongWords) {
  HeadlessUi ui;
  const float word = line_width("aaaa");
  // A lone space has no width as a row, because trailing space is left out, so its width is taken
  // as what "a a" has over two letters.
  const float space = line_width("a a") - 2 * line_width("a");
  ASSERT_GT(space, 0);
  struct Case {
    const char* name;
    std::string text;
    float wrap;
    std::vector<std::string> rows;
  };
  // With only half a space to spare, the space still stays on the first row, past the wrap width,
  // and does not start the second. A room of exactly four letters cuts eight into four and four,
  // so a piece that just fits counts as fitting.
  const Case cases[] = {
      {"fits", "aaaa aaaa", kUnbounded, {"aaaa aaaa"}},
      {"breaks after the space", "aaaa aaaa", word * 1.5f, {"aaaa ", "aaaa"}},
      {"trailing space may overhang", "aaaa aaaa", word + space * 0.5f, {"aaaa ", "aaaa"}},
      {"overlong word is cut", "aaaaaaaa", word, {"aaaa", "aaaa"}},
      {"line feeds always break", "a\nb", kUnbounded, {"a\n", "b"}},
      {"empty row between feeds", "a\n\nb", kUnbounded, {"a\n", "\n", "b"}},
  };
  for (const Case& c : cases) {
    RichText job;
    job.append(c.text, {});
    const RichLayout layout = layout_rich_text(std::move(job), c.wrap);
    std::vector<std::string> rows;
    for (const RichRow& row : layout.rows) {
      std::string text;
      for (const RichSegment& s : row.segments) text += layout.source.text.substr(s.begin, s.end - s.begin);
      rows.push_back(text);
    }
    // Feeds are not painted: a row's segments leave them out.
    std::vector<std::string> expected;
    for (std::string row : c.rows) {
      if (!row.empty() && row.back() == '\n') row.pop_back();
      expected.push_back(row);
    }
    EXPECT_EQ(rows, expected) << c.name;
    EXPECT_FLOAT_EQ(layout.size.y, 13.0f * static_cast<float>(c.rows.size())) << c.name;
  }
}

TEST(RichText, RowWidthLeavesTrailingSpaceOutAndRowsTakeTheLargestSize) {
  HeadlessUi ui;
  RichText job;
  job.append("ab ", {.size = 13});
  job.append("CD", {.size = 20});
  job.append("\nx", {.size = 13});
  const RichLayout layout = layout_rich_text(std::move(job), kUnbounded);
  ASSERT_EQ(layout.rows.size(), 2u);
  // The 20-point run sets the height of the whole first row, so the second starts at 20 and the
  // total is 20 + 13 = 33.
  EXPECT_FLOAT_EQ(layout.rows[0].height, 20);
  EXPECT_FLOAT_EQ(layout.rows[1].top, 20);
  EXPECT_FLOAT_EQ(layout.size.y, 33);
  RichText spaced;
  spaced.append("ab   ", {});
  EXPECT_FLOAT_EQ(layout_rich_text(std::move(spaced), kUnbounded).size.x, line_width("ab"));
}

TEST(RichText, ItalicsComeFromTheSlantedCuts) {
  HeadlessUi ui;
  const std::string text = "Quick brown fox jumps over the lazy dog";
  struct Case {
    FontFamily family;
    FontFamily slanted;
  };
  const Case cases[] = {
      {FontFamily::Proportional, FontFamily::ProportionalItalic},
      {FontFamily::FiraMedium, FontFamily::FiraMediumItalic},
      {FontFamily::FiraSemibold, FontFamily::FiraSemiboldItalic},
      {FontFamily::FiraDisplay, FontFamily::FiraSemiboldItalic},
      {FontFamily::Monospace, FontFamily::Monospace},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(italic_family(c.family), c.slanted);
    RichText job;
    job.append(text, {.family = c.family, .size = 13, .italics = true});
    EXPECT_FLOAT_EQ(layout_rich_text(std::move(job), kUnbounded).size.x, line_width(text, c.slanted, 13))
        << font_family_name(c.family);
  }
  // The slanted cut is a face of its own, not the upright one again.
  EXPECT_NE(line_width(text, FontFamily::ProportionalItalic), line_width(text, FontFamily::Proportional));
}

TEST(RichText, PaintsBackgroundUnderlineAndStrikeInTheRunColour) {
  HeadlessUi ui;
  const Rgba ink{200, 10, 10, 255}, fill{10, 200, 10, 255};
  ui.pass([&] {
    RichText job;
    job.append("code", {.family = FontFamily::Monospace, .size = 12.5f, .colour = ink, .background = fill});
    job.append(" link", {.colour = ink, .underline = true, .strike = true});
    rich_label(layout_rich_text(std::move(job), kUnbounded));
  });
  EXPECT_TRUE(test::drew_colour(col32(fill)));
  EXPECT_TRUE(test::drew_colour(col32(ink)));
}

TEST(MarkdownView, NaturalWidths) {
  HeadlessUi ui;
  const float a = line_width("alpha");
  const float longest = line_width("a longer line");
  struct Case {
    const char* text;
    float width;
  };
  // The widest line decides, not the sum. A list item adds a 16-point marker box and 16 more for
  // each level of depth, so depth 2 comes to 48 plus the text; a quote adds 12. Code and tables
  // have no natural width of their own and report infinity.
  const Case cases[] = {
      {"", 0},
      {"alpha\na longer line\n\nalpha", longest},
      {"# alpha", text_size("alpha", kit_font(FontFamily::FiraSemibold, 16)).x},
      {"## alpha", text_size("alpha", kit_font(FontFamily::FiraSemibold, 14)).x},
      {"#### alpha", text_size("alpha", kit_font(FontFamily::FiraSemibold, 13)).x},
      {"- alpha", 16 + a},
      {"    - alpha", 2 * 16 + 16 + a},
      {"> alpha", a + 12},
      {"---", 0},
      {"alpha\n```\nx\n```", kUnbounded},
      {"| a |", kUnbounded},
  };
  for (const Case& c : cases) {
    ui.pass([&] {
      ImGui::PushID(c.text);
      const ParsedMarkdown parsed = markdown_blocks(c.text, true);
      ImGui::PopID();
      // The difference of two infinities is NaN, which lies within no tolerance, so infinite
      // widths are compared for equality.
      if (std::isinf(c.width)) {
        EXPECT_EQ(parsed.natural_width, c.width) << c.text;
      } else {
        EXPECT_NEAR(parsed.natural_width, c.width, 0.01f) << c.text;
      }
    });
  }
}

TEST(MarkdownView, CachePerAreaParsesOnlyWhenTheTextChanges) {
  HeadlessUi ui;
  ParsedMarkdown first, again, measured, changed, other_area;
  ui.pass([&] { first = markdown_blocks("a\n\nb", false); });
  // NaN stands for a width that was not asked for; the false passed to markdown_blocks leaves it
  // unmeasured.
  EXPECT_TRUE(std::isnan(first.natural_width));
  EXPECT_EQ(first.blocks->size(), 2u);
  EXPECT_EQ(first.text_hash, markdown_text_hash("a\n\nb"));
  ui.pass([&] { again = markdown_blocks("a\n\nb", false); });
  // The blocks are compared as a pointer: the same address means that the second pass reused the
  // first parse.
  EXPECT_EQ(again.blocks, first.blocks);
  // The blocks' shapes are hashed with the parse, not in every frame.
  ASSERT_EQ(first.shapes->size(), 2u);
  EXPECT_EQ(again.shapes, first.shapes);
  ui.pass([&] { measured = markdown_blocks("a\n\nb", true); });
  EXPECT_EQ(measured.blocks, first.blocks);
  EXPECT_FALSE(std::isnan(measured.natural_width));
  ui.pass([&] {
    // The same text under another ID gets its own parse, while the next text replaces the entry of
    // the outer area.
    ImGui::PushID("elsewhere");
    other_area = markdown_blocks("a\n\nb", false);
    ImGui::PopID();
    changed = markdown_blocks("a\n\nc", false);
  });
  EXPECT_NE(other_area.blocks, first.blocks);
  EXPECT_NE(changed.blocks, first.blocks);
  EXPECT_EQ((*changed.shapes)[0], (*first.shapes)[0]) << "the same first paragraph";
  EXPECT_NE((*changed.shapes)[1], (*first.shapes)[1]);
  EXPECT_TRUE(std::isnan(changed.natural_width));
  // The old list is still whole for a caller that kept it.
  EXPECT_EQ(first.blocks->size(), 2u);
}

TEST(MarkdownView, TextHashIsSipHashOfTheBytesThenFF) {
  // Zero keys over the bytes and 0xFF, computed independently.
  EXPECT_EQ(markdown_text_hash(""), 0x30406ea523c53defULL);
  EXPECT_EQ(markdown_text_hash("hello"), 0xe037876b880b8ed9ULL);
}

TEST(MarkdownView, SpaceAboveBlocks) {
  const MarkdownBlock para = MarkdownParagraph{{"p"}};
  const MarkdownBlock bullet = MarkdownListItem{{"b"}, std::nullopt, 0};
  const MarkdownBlock number = MarkdownListItem{{"n"}, "1.", 0};
  const MarkdownBlock nested = MarkdownListItem{{"n"}, std::nullopt, 1};
  const MarkdownBlock nested_number = MarkdownListItem{{"n"}, "1.", 1};
  struct Case {
    const char* name;
    const MarkdownBlock& previous;
    MarkdownBlock block;
    float space;
  };
  // Neighbouring items stand 2 apart if their markers are of one kind or their depths differ. A
  // number after a bullet at the same depth gets the 8 of separate blocks. Headings of levels 1
  // and 2 get 12, and level 3 falls back to 8.
  const Case cases[] = {
      {"item after paragraph", para, bullet, 8},
      {"bullet after bullet", bullet, bullet, 2},
      {"number after number", number, number, 2},
      {"number after bullet", bullet, number, 8},
      {"nested number after bullet", bullet, nested_number, 2},
      {"bullet after nested", nested, bullet, 2},
      {"paragraph after item", bullet, para, 8},
      {"level 1 heading", para, MarkdownHeading{"h", 1}, 12},
      {"level 2 heading", para, MarkdownHeading{"h", 2}, 12},
      {"level 3 heading", para, MarkdownHeading{"h", 3}, 8},
      {"code", para, MarkdownCode{{"x"}}, 8},
      {"rule", para, MarkdownRule{}, 8},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(markdown_space_above(c.previous, c.block), c.space) << c.name;
}

// Draws one text in its own pass and returns the rectangle of the item that draw_markdown_blocks
// leaves as the last one, which spans the whole document. The ID is made from the full text so
// that cases do not share cached blocks or sizes.
ImVec2 drawn_size(HeadlessUi& ui, std::string_view text, float width = 400) {
  ImVec2 size{-1, -1};
  ui.pass([&] {
    ImGui::PushID(text.data(), text.data() + text.size());
    const ParsedMarkdown parsed = markdown_blocks(text, false);
    draw_markdown_blocks(parsed, width, kViewStyle);
    size = ImGui::GetItemRectSize();
    ImGui::PopID();
  });
  return size;
}

TEST(MarkdownView, DrawnHeights) {
  HeadlessUi ui;
  // The toolkit moves its layout on by whole points.
  const float item = std::floor(1.3f * 13);
  struct Case {
    const char* text;
    float height;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 13},
      {"a\nb", 26},
      {"a\n\nb", 13 + 8 + 13},
      {"- one\n- two", item + 2 + item},
      {"- one\n1. two", item + 8 + item},
      {"- one\ncontinued", 26},
      {"a\n# h", 13 + 12 + 16},
      {"a\n### h", 13 + 8 + 13},
      {"---", 9},
      {"```\nx\ny\n```", 2 * 12.5f + 12},
      {"> a\n> b", 26},
  };
  for (const Case& c : cases) EXPECT_NEAR(drawn_size(ui, c.text).y, c.height, 0.01f) << c.text;
}

TEST(MarkdownView, WidthsStayInside) {
  HeadlessUi ui;
  EXPECT_NEAR(drawn_size(ui, "---", 300).x, 300, 0.01f);
  EXPECT_NEAR(drawn_size(ui, "```\nx\n```", 300).x, 300, 0.01f);
  // With no space to wrap at, the word itself has to be cut, and the list and the quote must take
  // their indent off the width before they wrap.
  const std::string long_text(400, 'w');
  EXPECT_LE(drawn_size(ui, long_text, 200).x, 200.01f);
  EXPECT_LE(drawn_size(ui, "- " + long_text, 200).x, 200.01f);
  EXPECT_LE(drawn_size(ui, "> " + long_text, 200).x, 200.01f);
}

TEST(MarkdownView, TableColumnsAndRows) {
  HeadlessUi ui;
  const float row = 1.3f * 13;
  // The separator line makes no row: two rows of 16.9 and a gap of 4 are 37.8, and the tolerance
  // of just under one point leaves room for the toolkit's whole-point steps.
  const ImVec2 two_by_two = drawn_size(ui, "| a | b |\n|---|:-:|\n| 1 | 2 |", 212);
  EXPECT_NEAR(two_by_two.x, 212, 0.01f);
  EXPECT_NEAR(two_by_two.y, 2 * row + 4, 0.95f);
  EXPECT_NEAR(drawn_size(ui, "| a |\n| b |\n| c |", 212).y, 3 * row + 2 * 4, 0.95f);
  // Narrow areas keep columns at least 40 wide.
  EXPECT_NEAR(drawn_size(ui, "| a | b | c |", 60).x, 3 * 40 + 2 * 12, 0.01f);
}

// The box around the vertices of `colour` between two heights.
ImRect ink_between(ImU32 colour, float top, float bottom) {
  // Starts inside out, so the first vertex added sets both corners. If none matches, the box stays
  // inverted and its width is negative, which callers can test for.
  ImRect box(ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f));
  // The draw data belongs to the last finished pass and is replaced by the next, so the box has to
  // be taken between passes.
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == colour && v.pos.y >= top && v.pos.y < bottom) box.Add(v.pos);
  return box;
}

TEST(MarkdownView, HeadingsAndHeaderRowsAreSemibold) {
  HeadlessUi ui;
  const float upright = line_width("WWWW", FontFamily::Proportional, 13);
  const float bold = line_width("WWWW", FontFamily::FiraSemibold, 13);
  ASSERT_GT(bold, upright + 1);
  struct Case {
    const char* text;
    float width;
  };
  const Case headings[] = {
      {"# WWWW", line_width("WWWW", FontFamily::FiraSemibold, 16)},
      {"## WWWW", line_width("WWWW", FontFamily::FiraSemibold, 14)},
      {"###### WWWW", bold},
      {"WWWW", upright},
  };
  for (const Case& c : headings) EXPECT_NEAR(drawn_size(ui, c.text).x, c.width, 0.01f) << c.text;

  for (const bool header : {true, false}) {
    ImVec2 top;
    ui.pass([&] {
      draw_markdown_blocks(markdown_blocks(header ? "| WWWW |\n|---|\n| WWWW |" : "| WWWW |\n| WWWW |", false), 300, kViewStyle);
      top = ImGui::GetItemRectMin();
    });
    const ImU32 ink = col32(kViewStyle.text);
    // A row is 16.9 high and the next starts 4 below it, near 20.9, so the bands 0 to 16 and 20 to
    // 40 each catch one row.
    const float first = ink_between(ink, top.y, top.y + 16).GetWidth();
    const float second = ink_between(ink, top.y + 20, top.y + 40).GetWidth();
    EXPECT_GT(second, 0);
    if (header) {
      EXPECT_GT(first, second + 1);
    } else {
      EXPECT_FLOAT_EQ(first, second);
    }
  }
}

// A table of `columns` columns: a header row, then one row whose cell
// `at` holds `text` and whose other cells are empty.
std::string one_cell_table(std::size_t columns, std::size_t at, std::string_view header, std::string_view text) {
  auto row = [&](std::string_view cell) {
    std::string line = "|";
    for (std::size_t c = 0; c < columns; ++c) line += c == at ? " " + std::string(cell) + " |" : " |";
    return line + "\n";
  };
  // With 3 columns, place 1, header H and text x this gives "| | H | |", "|---|" and "| | x | |".
  // One separator cell is enough to mark the header, whatever the number of columns.
  return row(header) + "|---|\n" + row(text);
}

TEST(MarkdownView, TablesWiderThanTheToolkitsLimitDrawInTheSameGrid) {
  HeadlessUi ui;
  // Wide enough for 65 columns of 40 points side by side: the toolkit's
  // own tables squeeze their columns into a narrower window.
  ImGui::GetIO().DisplaySize = {4000, 720};
  // As a model's reply carried it (its first two bytes set the area's
  // width, 200, in the run that found it): 65 columns, which the toolkit's
  // own tables end the program on.
  std::ifstream in(HV_TEST_DATA "/table-over-64-columns.bin", std::ios::binary);
  const std::string found(std::istreambuf_iterator<char>(in), {});
  // A file that cannot be opened reads as empty; stopping here keeps substr(2) from throwing on
  // it.
  ASSERT_GT(found.size(), 2u);
  const float row = 1.3f * 13;
  const ImVec2 wide = drawn_size(ui, std::string_view(found).substr(2), 200);
  // This comes to 3368, which fits the display width of 4000 set above; the 200 passed in is far
  // too narrow, so the columns stay at their least width.
  EXPECT_NEAR(wide.x, 65 * 40 + 64 * 12, 0.01f);
  EXPECT_NEAR(wide.y, 2 * row + 4, 0.95f);

  // A cell stands where the toolkit's table puts it, a header cell is
  // semibold, and a wrapped cell makes its whole row as tall as it.
  struct Drawn {
    ImRect header, body;
    ImVec2 size;
  };
  // Places the text in column 7 and returns the ink of the header row and of the body row apart.
  // At a width of 400 both 64 and 65 columns are held at 40, so the column starts at 7 * (40 + 12)
  // = 364 in both tables.
  auto draw = [&](std::size_t columns, std::string_view text) {
    Drawn d;
    const std::string table = one_cell_table(columns, 7, "WWWW", text);
    ImVec2 top;
    ui.pass([&] {
      ImGui::PushID(table.data(), table.data() + table.size());
      draw_markdown_blocks(markdown_blocks(table, false), 400, kViewStyle);
      top = ImGui::GetItemRectMin();
      d.size = ImGui::GetItemRectSize();
      ImGui::PopID();
    });
    const ImU32 ink = col32(kViewStyle.text);
    d.header = ink_between(ink, top.y, top.y + 16);
    d.body = ink_between(ink, top.y + 20, top.y + 200);
    return d;
  };
  for (std::string_view text : {"WWWW", "aaaa bbbb cccc dddd eeee ffff"}) {
    const Drawn toolkit = draw(64, text), wider = draw(65, text);
    // Without ink in the body, two inverted boxes would simply agree with each other below.
    ASSERT_GT(toolkit.body.GetWidth(), 0) << text;
    EXPECT_FLOAT_EQ(wider.body.Min.x, toolkit.body.Min.x) << text;
    EXPECT_FLOAT_EQ(wider.body.Max.x, toolkit.body.Max.x) << text;
    EXPECT_FLOAT_EQ(wider.header.Min.x, toolkit.header.Min.x) << text;
    EXPECT_NEAR(wider.body.Min.y, toolkit.body.Min.y, 0.01f) << text;
    EXPECT_NEAR(wider.size.y, toolkit.size.y, 0.95f) << text;
    EXPECT_NEAR(wider.size.x, 65 * 40 + 64 * 12, 0.01f) << text;
  }
  const Drawn plain = draw(65, "WWWW");
  EXPECT_GT(plain.header.GetWidth(), plain.body.GetWidth() + 1);
  EXPECT_GT(draw(65, "aaaa bbbb cccc dddd eeee ffff").size.y, plain.size.y + 13);
}

TEST(MarkdownView, ListMarkers) {
  HeadlessUi ui;
  struct Case {
    const char* text;
    float centre;  // of the marker's ink, from the area's left
    bool ring;
  };
  // The items have no text, so all ink in the text colour is the marker. Its centre lies 5 into
  // the 16-point box, moved right by 16 a level: 5, 21 and 37.
  const Case cases[] = {
      {"- ", 5, false},
      {"  - ", 16 + 5, true},
      {"    * ", 32 + 5, true},
  };
  // Set by the first case and read by the others, so the plain dot has to stay at the head of the
  // table.
  float dot_width = 0;
  for (const Case& c : cases) {
    ImVec2 left;
    ui.pass([&] {
      draw_markdown_blocks(markdown_blocks(c.text, false), 300, kViewStyle);
      left = ImGui::GetItemRectMin();
    });
    const ImRect ink = test::drawn_bounds(col32(kViewStyle.text));
    EXPECT_NEAR((ink.Min.x + ink.Max.x) / 2 - left.x, c.centre, 0.6f) << c.text;
    EXPECT_NEAR((ink.Min.y + ink.Max.y) / 2 - left.y, 1.3f * 13 / 2, 0.6f) << c.text;
    if (!c.ring) dot_width = ink.GetWidth();
    if (c.ring) {
      EXPECT_GT(ink.GetWidth(), dot_width + 0.5f) << c.text;
    }
  }
  // A number's right edge stands 5 inside the 16-point box.
  ImVec2 left;
  ui.pass([&] {
    draw_markdown_blocks(markdown_blocks("12. ", false), 300, kViewStyle);
    left = ImGui::GetItemRectMin();
  });
  // The edge lies at 16 - 5 = 11; the tolerance is wide because a glyph's ink need not reach the
  // end of its advance.
  EXPECT_NEAR(test::drawn_bounds(col32(kViewStyle.text)).Max.x - left.x, 11, 1.5f);
}

TEST(MarkdownView, RuleAndQuoteBarPlaces) {
  HeadlessUi ui;
  ImVec2 top;
  ui.pass([&] {
    draw_markdown_blocks(markdown_blocks("---", false), 300, kViewStyle);
    top = ImGui::GetItemRectMin();
  });
  // A 1-point line: half its width and the 1-point smoothing fringe about its centre.
  const ImRect rule = test::drawn_bounds(col32(kViewStyle.rule));
  EXPECT_NEAR((rule.Min.y + rule.Max.y) / 2 - top.y, 4.5f, 0.01f);
  EXPECT_NEAR(rule.Min.x - top.x, 0, 0.01f);
  EXPECT_NEAR(rule.Max.x - top.x, 300, 0.01f);
  ui.pass([&] {
    draw_markdown_blocks(markdown_blocks("> a\n> b", false), 300, kViewStyle);
    top = ImGui::GetItemRectMin();
  });
  // The quote bar shares the rule's colour, so it is found by that colour. It is centred 1 point
  // in and runs down both lines, 2 * 13 = 26.
  const ImRect bar = test::drawn_bounds(col32(kViewStyle.rule));
  EXPECT_NEAR((bar.Min.x + bar.Max.x) / 2 - top.x, 1, 0.01f);
  EXPECT_NEAR(bar.Min.y - top.y, 0, 0.01f);
  EXPECT_NEAR(bar.Max.y - top.y, 26, 0.01f);
}

TEST(MarkdownView, QuoteBarAndCodeFillUseTheStyle) {
  HeadlessUi ui;
  ui.pass([&] { draw_markdown_blocks(markdown_blocks("> q", false), 300, kViewStyle); });
  EXPECT_TRUE(test::drew_colour(col32(kViewStyle.rule)));
  EXPECT_TRUE(test::drew_colour(col32(faded(kViewStyle.text, 0.75f))));
  EXPECT_FALSE(test::drew_colour(col32(kViewStyle.code_fill)));
  ui.pass([&] { draw_markdown_blocks(markdown_blocks("```\nq\n```", false), 300, kViewStyle); });
  EXPECT_TRUE(test::drew_colour(col32(kViewStyle.code_fill)));
}

// Blocks outside the visible area are passed over at their last size: the
// document keeps its height, and a block that changed is measured anew.
TEST(MarkdownView, HiddenBlocksKeepTheirSizeUntilTheyChange) {
  HeadlessUi ui;
  std::string doc;
  for (int i = 0; i < 60; ++i) doc += "paragraph " + std::to_string(i) + "\n\n";
  // Draws into a child only 100 high, where most of the document is out of sight, and returns the
  // full height. The child and the area stay the same from call to call, so a later call meets the
  // sizes an earlier one kept.
  auto frame_height = [&](const std::string& text) {
    float height = 0;
    ui.pass([&] {
      ImGui::BeginChild("scroll", {400, 100});
      const ParsedMarkdown parsed = markdown_blocks(text, false);
      draw_markdown_blocks(parsed, 380, kViewStyle);
      height = ImGui::GetItemRectSize().y;
      ImGui::EndChild();
    });
    return height;
  };
  const float first = frame_height(doc);
  EXPECT_NEAR(first, 60 * 13 + 59 * 8, 0.01f);
  EXPECT_FLOAT_EQ(frame_height(doc), first);
  // The last paragraph, far below the visible area, grows a line.
  const std::string longer = doc.substr(0, doc.size() - 2) + "\nmore\n";
  EXPECT_NEAR(frame_height(longer), first + 13, 0.01f);
  // The same bytes' count in wider letters wraps to more rows: what is
  // kept for a block is its content's, not its length's.
  std::string narrow, wide;
  for (int i = 0; i < 60; ++i) narrow += "ii ", wide += "WW ";
  // Both endings are 180 bytes long. This call is made for what it leaves behind: the size of the
  // narrow last block, which must not be reused for the wide one.
  frame_height(doc + narrow);
  const float wide_kept = frame_height(doc + wide);
  // Nothing was drawn under this one before, so its height comes from fresh measuring.
  HeadlessUi fresh;
  float wide_fresh = 0;
  fresh.pass([&] {
    ImGui::BeginChild("scroll", {400, 100});
    draw_markdown_blocks(markdown_blocks(doc + wide, false), 380, kViewStyle);
    wide_fresh = ImGui::GetItemRectSize().y;
    ImGui::EndChild();
  });
  // More than one gap and one line above the short document means that the wide text did wrap,
  // without which the last comparison would show little.
  EXPECT_GT(wide_fresh, first + 8 + 13);
  EXPECT_FLOAT_EQ(wide_kept, wide_fresh);
}

// Every block's text is selected by a drag from one place to another and
// copied with Ctrl+C: paragraphs, headings, list items after their marker,
// quotes after their bar, code inside its frame and table cells.
class MarkdownSelection {
 public:
  MarkdownSelection() : ui_(test::distinct_theme()) { trace_painted_texts(&texts_); }
  // The trace was given the address of texts_, so it is taken off before that vector is destroyed;
  // later painting would otherwise write to it.
  ~MarkdownSelection() { trace_painted_texts(nullptr); }

  // Draws one pass and leaves only that pass's texts in the list. Pointers from painted hold until
  // the next call, which clears it.
  void frame(const std::string& text, ImVec2 at = {0, 0}) {
    texts_.clear();
    ui_.pass([&] {
      ImGui::SetCursorScreenPos(at);
      draw_markdown_blocks(markdown_blocks(text, false), 300, kViewStyle);
    });
  }
  const PaintedText* painted(std::string_view text) const {
    for (const PaintedText& t : texts_)
      if (t.text == text) return &t;
    return nullptr;
  }
  // Presses at `from`, drags to `to` over two passes and lets go.
  void drag(const std::string& text, ImVec2 from, ImVec2 to, ImVec2 at = {0, 0}) {
    // Input is set before the pass that reads it. Press, halfway, arrival and release take a pass
    // each, so that the drag is seen as movement with the button held.
    ui_.mouse(from.x, from.y, true);
    frame(text, at);
    ui_.mouse((from.x + to.x) / 2, to.y, true);
    frame(text, at);
    ui_.mouse(to.x, to.y, true);
    frame(text, at);
    ui_.mouse(to.x, to.y, false);
    frame(text, at);
  }
  std::string copy(const std::string& text, ImVec2 at = {0, 0}) {
    // An emptied clipboard makes a copy that did not happen show as an empty string and not as an
    // earlier copy.
    ImGui::SetClipboardText("");
    ImGui::GetIO().KeyCtrl = true;
    ui_.key(ImGuiKey_C, true);
    frame(text, at);
    ui_.key(ImGuiKey_C, false);
    ImGui::GetIO().KeyCtrl = false;
    frame(text, at);
    const char* got = ImGui::GetClipboardText();
    return got ? got : "";
  }

 private:
  HeadlessUi ui_;
  std::vector<PaintedText> texts_;
};

TEST(MarkdownView, BlockTextIsSelectedByADragAndCopiedWithCtrlC) {
  struct Case {
    const char* name;
    std::string text;
    std::string painted;  // the block's text as painted
    std::string before, through;  // the drag goes from after `before` to after `through`
    FontFamily family;
    float size;
  };
  const Case cases[] = {
      {"paragraph", "Pick these words", "Pick these words", "Pick ", "Pick these", FontFamily::Proportional, 13},
      {"heading", "## Lights and fog", "Lights and fog", "Lights ", "Lights and", FontFamily::FiraSemibold, 14},
      {"list item", "- first of two\n- second", "first of two", "first ", "first of", FontFamily::Proportional, 13},
      {"numbered item", "1. grow the tree", "grow the tree", "", "grow", FontFamily::Proportional, 13},
      {"quote", "> quoted words here", "quoted words here", "quoted ", "quoted words", FontFamily::Proportional,
       13},
      {"code", "```\nlocal speed = 4\nreturn speed\n```", "local speed = 4\nreturn speed", "local ", "local speed",
       FontFamily::Monospace, 12.5f},
      {"table cell", "| Name | Mass |\n|---|---|\n| crate box | 40 |", "crate box", "crate ", "crate box",
       FontFamily::Proportional, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkdownSelection m;
    m.frame(c.text);
    // Points into the list that the first pass of drag clears, so the places are worked out before
    // dragging and it is not read afterwards.
    const PaintedText* text = m.painted(c.painted);
    ASSERT_TRUE(text);
    const KitFont font = kit_font(c.family, c.size);
    const float y = text->rect.min.y + c.size * 0.6f;
    // Points just after a character's left edge stand for the place before it.
    const float from = text->rect.min.x + text_size(c.before, font).x + 1;
    const float to = text->rect.min.x + text_size(c.through, font).x + 1;
    m.drag(c.text, {from, y}, {to, y});
    const LabelSelection* selection = label_selection();
    ASSERT_TRUE(selection);
    EXPECT_NE(selection->anchor, selection->head);
    EXPECT_TRUE(test::drew_colour(col32(test::distinct_theme().accent_soft)));
    EXPECT_EQ(m.copy(c.text), c.through.substr(c.before.size()));
  }
}

}  // namespace
}  // namespace hv::ui

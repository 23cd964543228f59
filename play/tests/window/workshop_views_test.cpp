// The Workshop's side bar views and the plan beside it, as a user meets
// them: a search typed into the Search view lists hits of two files and a
// click on a hit opens its file there; the Notes view shows a note whose
// code is gone; a five-step plan sent with the `plan` command shows at the
// right, its splitter stops at its widest and its close button hides it.

#include "code/text/positions.h"
#include "code/view/side_bar_views.h"
#include "ui/kit/kit.h"
#include "ui/widgets/text_layout.h"
#include "json/text/reader.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"

namespace hv::play::testing {
namespace {

int count_if(const asset::PngRgba& p, int x0, int y0, int x1, int y1, const std::function<bool(const Rgba&)>& is) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += is(pixel_of(p, x, y));
  return n;
}
int exact(const asset::PngRgba& p, ui::Rgba colour, int x0, int y0, int x1, int y1) {
  return count_if(p, x0, y0, x1, y1, [&](const Rgba& c) { return c == rgb(colour); });
}
// Smoothed text is told by its brightness over the dark fill, coloured
// glyphs by their hue.
int drawn(const asset::PngRgba& p, ui::Rgba fill, int x0, int y0, int x1, int y1) {
  return count_if(p, x0, y0, x1, y1, [&](const Rgba& c) {
    return std::abs(c[0] - fill.r) + std::abs(c[1] - fill.g) + std::abs(c[2] - fill.b) > 40;
  });
}
int bright(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  return count_if(p, x0, y0, x1, y1, [](const Rgba& c) { return c[0] > 160 && c[1] > 160 && c[2] > 160; });
}
int yellowish(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  return count_if(p, x0, y0, x1, y1, [](const Rgba& c) { return c[0] > 120 && c[1] > 90 && c[2] + 50 < c[1]; });
}
int greenish(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  return count_if(p, x0, y0, x1, y1, [](const Rgba& c) { return c[1] > c[0] + 30 && c[1] > c[2] + 20; });
}

constexpr float kMargin = 8;
// The side bar's rows: header 26 + 4, query row 26 + 8, status 18 + 4.
constexpr float kHitsTop = kTitle + kMargin + 30 + 34 + 22;

class WorkshopViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() / ("hv-workshop-views-" + std::to_string(::getpid())));
    ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "alpha.luau",
                                  "-- alpha\nlocal wombat = 1\n        return spawn_wombat(wombat)\n"));
    ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "beta.luau", "-- beta\n\nprint(\"wombat\")\n"));
    // One extension of the project with two commands, and one that does not load.
    ASSERT_TRUE(write_file_atomic(w_.game() / "extensions" / "dice" / "extension.json",
                                  R"({"id": "dice", "name": "Dice", "version": "1.0", "description": "Rolls dice.",
                                      "commands": [{"name": "roll", "script": "roll.luau"},
                                                   {"name": "reset", "script": "reset.luau", "about": "Puts them back"}]})"));
    for (const char* script : {"roll.luau", "reset.luau"})
      ASSERT_TRUE(write_file_atomic(w_.game() / "extensions" / "dice" / script, "return 1\n"));
    ASSERT_TRUE(write_file_atomic(w_.game() / "extensions" / "broken" / "extension.json", "{"));
    // A note whose snippet is no longer in its file: detached.
    ASSERT_TRUE(write_file_atomic(w_.game() / "notes.json",
                                  R"({"notes": [{"id": 1, "path": "scripts/alpha.luau", "line": 2, "snippet": "local boss = 2",
                                      "text": "Check the boss fight", "author": "ana"}]})"));
  }
  void TearDown() override {
    set_x_auto_repeat(true);
    w_.keep_pictures_and_remove();
  }

  editor::EditorState& s() { return w_.state(); }
  code::CodeWorkspace& ws() { return *w_.state().code; }

  std::vector<Step> opened() {
    return {wait_for([this] { return s().editing && s().view == editor::EditorView::Workshop && !ws().files.empty(); }),
            passes(5)};
  }
  std::vector<Step> keys(std::vector<std::string> chord) {
    return w_.chord(std::move(chord));
  }
  std::vector<Step> type(std::string_view text) {
    std::vector<Step> out;
    for (char c : text) {
      if (std::isupper(static_cast<unsigned char>(c)))
        for (Step& st : keys({"Shift_L", std::string(1, char(std::tolower(c)))})) out.push_back(std::move(st));
      else
        out.push_back(once([this, c] { w_.x().tap(std::string(1, c)); }));
      out.push_back(passes(2));
    }
    return out;
  }
  // The right button's press and release at a point.
  std::vector<Step> right_click(std::function<std::pair<float, float>()> where) {
    return {once([this, where] {
              const auto [x, y] = where();
              w_.move_to(x, y);
            }),
            passes(3), once([this] { w_.x().button(true, 3); }), passes(2), once([this] { w_.x().button(false, 3); }),
            passes(3)};
  }
  // A left click at a point asked for when it comes.
  std::vector<Step> click(std::function<std::pair<float, float>()> where) {
    return {once([this, where] {
              const auto [x, y] = where();
              w_.move_to(x, y);
            }),
            passes(3), once([this] { w_.x().button(true); }), passes(2), once([this] { w_.x().button(false); }), passes(3)};
  }
  static bool menu_open() { return !ImGui::GetCurrentContext()->OpenPopupStack.empty(); }
  // The tooltip shown this pass, if it reads `text`: its content is as wide
  // as the text ("On" and "Off" differ by a point).
  static bool tooltip_reads(std::string_view text) {
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    if (!tip || !tip->Active) return false;
    // The toolkit measures a line of text in whole points, rounded up.
    const float width = std::ceil(ui::text_size(text, ui::text_style_font(ui::TextStyle::Body)).x);
    return std::abs(tip->ContentSize.x - width) < 0.01f;
  }
  // A press and release at a point, or a drag from it to another.
  std::vector<Step> drag(std::pair<float, float> from, std::optional<std::pair<float, float>> to = {}) {
    std::vector<Step> out{once([this, from] { w_.move_to(from.first, from.second); }), passes(3),
                          once([this] { w_.x().button(true); }), passes(2)};
    if (to) {
      // In pieces, as a hand moves.
      for (int i = 1; i <= 8; ++i) {
        const float t = float(i) / 8;
        out.push_back(once([this, from, to, t] {
          w_.move_to(from.first + (to->first - from.first) * t, from.second + (to->second - from.second) * t);
        }));
        out.push_back(passes(1));
      }
    }
    out.push_back(once([this] { w_.x().button(false); }));
    out.push_back(passes(2));
    return out;
  }
  void command(std::string_view name, std::string_view args) {
    auto [request, reply] = engine::CommandRequest::make(std::string(name), *json::parse(args));
    s().to_sim->send(engine::app::Command{std::move(request)});
    replies_.push_back(std::move(reply));
  }

  EditorWindow w_;
  std::vector<engine::OneShotReceiver<json::Value>> replies_;
};

TEST_F(WorkshopViewsTest, SearchHitsInTwoFilesOpenWhereTheyAreAndTheNotesViewShowsADetachedNote) {
  std::vector<Step> script = opened();
  // Ctrl+Shift+F shows Search with the field focused; Enter searches.
  for (Step& st : keys({"Control_L", "Shift_L", "f"})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().side_bar_tab == code::SideBarTab::Search; }));
  script.push_back(passes(3));
  for (Step& st : type("wombat")) script.push_back(std::move(st));
  script.push_back(once([&] { EXPECT_FALSE(ws().search_query_sent) << "typing alone does not search"; }));
  for (Step& st : keys({"Return"})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().search_query_sent.has_value(); }));
  script.push_back(passes(4));
  script.push_back(once([&] {
    EXPECT_EQ(ws().search_query, "wombat");
    EXPECT_EQ(ws().search_files, 2u);
    ASSERT_EQ(ws().search_hits.size(), 3u);
    w_.picture("shots/search.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // The second hit row of alpha.luau: group row, hit, hit.
  for (Step& st : drag({kStrip + 120, kHitsTop + 22 + 22 + 11})) script.push_back(std::move(st));
  script.push_back(wait_for([&] {
    const code::CodeDocument* d = ws().current_document();
    return d && d->path == "scripts/alpha.luau";
  }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    const code::CodeDocument* d = ws().current_document();
    ASSERT_TRUE(d);
    const code::SearchHit& hit = ws().search_hits[1];
    EXPECT_EQ(hit.line, 3u);
    // The caret at the hit's line and column.
    EXPECT_EQ(d->head, code::line_column_to_char(d->text, hit.line, hit.column));
  }));
  // The Notes tab, third in the strip.
  for (Step& st : drag({kStrip / 2, kTitle + 4 + 2 * 40 + 18})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().side_bar_tab == code::SideBarTab::Notes && !ws().notes.empty(); }));
  script.push_back(passes(4));
  script.push_back(once([&] {
    EXPECT_TRUE(ws().notes[0].detached);
    w_.picture("shots/notes.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // The Extensions tab, fourth: its row opens the manifest.
  for (Step& st : drag({kStrip / 2, kTitle + 4 + 3 * 40 + 18})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().side_bar_tab == code::SideBarTab::Extensions && !ws().extensions.empty(); }));
  // The pointer out of the way, so that no tooltip lies over the rows.
  script.push_back(once([&] { w_.move_to(600, 400); }));
  script.push_back(passes(4));
  script.push_back(once([&] {
    ASSERT_EQ(ws().extensions.size(), 1u);
    EXPECT_EQ(ws().extension_problems.size(), 1u);
    w_.picture("shots/extensions.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // Header 30, one problem line 18, then the row of 44.
  for (Step& st : drag({kStrip + 120, kTitle + kMargin + 30 + 18 + 22})) script.push_back(std::move(st));
  script.push_back(wait_for([&] {
    const code::CodeDocument* d = ws().current_document();
    return d && d->path == "extensions/dice/extension.json";
  }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());

  const ui::Theme theme = ui::dark_theme();
  const std::optional<asset::PngRgba> search = read_picture(w_.game() / "shots" / "search.png");
  ASSERT_TRUE(search);
  const int x0 = int(kStrip), x1 = int(kStrip + kSideBar);
  const int hits = int(kHitsTop);
  // The count in secondary text above the list; two group rows in text,
  // each above its hits; the matches on the find-match colour.
  EXPECT_GT(drawn(*search, theme.base, x0 + 12, hits - 22, x0 + 150, hits - 4), 30) << "the count";
  EXPECT_EQ(bright(*search, x0 + 12, hits - 22, x0 + 150, hits - 4), 0) << "the count is in secondary text";
  EXPECT_GT(drawn(*search, theme.base, x0 + 20, hits, x1, hits + 22), 30) << "alpha's group row";
  EXPECT_GT(exact(*search, theme.code_16, x0 + 28, hits + 22, x1, hits + 44), 60) << "alpha's first match";
  EXPECT_GT(exact(*search, theme.code_16, x0 + 28, hits + 44, x1, hits + 66), 60) << "alpha's second match";
  EXPECT_GT(drawn(*search, theme.base, x0 + 20, hits + 66, x1, hits + 88), 30) << "beta's group row";
  EXPECT_GT(exact(*search, theme.code_16, x0 + 28, hits + 88, x1, hits + 110), 60) << "beta's match";
  EXPECT_EQ(exact(*search, theme.code_16, x0, hits + 110, x1, hits + 200), 0) << "nothing below the last hit";
  // Line numbers in faint text at the right end of each hit row.
  EXPECT_GT(drawn(*search, theme.base, x1 - 30, hits + 22, x1 - 8, hits + 44), 5) << "a line number";
  EXPECT_EQ(bright(*search, x1 - 30, hits + 22, x1 - 8, hits + 44), 0) << "line numbers are faint";

  const std::optional<asset::PngRgba> notes = read_picture(w_.game() / "shots" / "notes.png");
  ASSERT_TRUE(notes);
  // Header 26 + 4, the group row 22, then the note row of 40: its text in
  // text colour and "Detached: its code is gone" with its glyph in warning.
  const int row = int(kTitle + kMargin + 30 + 22);
  EXPECT_GT(bright(*notes, x0 + 28, row + 2, x1, row + 20), 20) << "the note's text";
  EXPECT_EQ(yellowish(*notes, x0, row + 2, x1, row + 20), 0);
  EXPECT_GT(yellowish(*notes, x0 + 8, row + 20, x0 + 26, row + 38), 10) << "the detached glyph";
  EXPECT_GT(yellowish(*notes, x0 + 28, row + 20, x1, row + 38), 40) << "the detached line";
  EXPECT_EQ(yellowish(*notes, x0, row + 44, x1, row + 200), 0);

  const std::optional<asset::PngRgba> extensions = read_picture(w_.game() / "shots" / "extensions.png");
  ASSERT_TRUE(extensions);
  // The problem in the error colour, the row's name bright, its two command
  // rows under it, and nothing below them.
  const int problem = int(kTitle + kMargin + 30), ext_row = problem + 18;
  EXPECT_GT(count_if(*extensions, x0 + 12, problem, x1, problem + 18, [](const Rgba& c) { return c[0] > 120 && c[0] > c[1] + 50; }), 20)
      << "the broken extension's problem";
  EXPECT_GT(bright(*extensions, x0 + 36, ext_row + 4, x1, ext_row + 20), 15) << "Dice";
  EXPECT_GT(drawn(*extensions, theme.base, x0 + 36, ext_row + 24, x1, ext_row + 40), 20) << "its description";
  EXPECT_GT(drawn(*extensions, theme.base, x0 + 30, ext_row + 44, x1, ext_row + 66), 20) << "roll";
  EXPECT_GT(drawn(*extensions, theme.base, x0 + 30, ext_row + 66, x1, ext_row + 88), 20) << "reset";
  EXPECT_EQ(drawn(*extensions, theme.base, x0 + 12, ext_row + 92, x1 - 10, ext_row + 200), 0);
}

TEST_F(WorkshopViewsTest, ANoteShowsBesideItsCodeAndItsTagOpensItUnderItsLine) {
  // Pinned to line 5 when it was written; lines have gone from above since,
  // and its code now stands on lines 2 and 3.
  ASSERT_TRUE(write_file_atomic(w_.game() / "notes.json",
                                R"json({"notes": [{"id": 7, "path": "scripts/alpha.luau", "line": 5,
                                    "snippet": "local wombat = 1\n        return spawn_wombat(wombat)",
                                    "text": "Wombats first\nthen the rest", "author": "ana"}]})json"));
  constexpr float kRow = 17, kTextTop = kTitle + 30 + 24;
  // The code font's width, read while the window runs; alpha.luau has 4 lines.
  auto char_width = std::make_shared<float>(7);
  const auto text_left = [char_width] { return kStrip + kSideBar + code::gutter_width(4, *char_width); };
  // The tag's text starts three columns past the end of "local wombat = 1".
  const auto tag_x = [char_width, text_left] { return text_left() + 19 * *char_width; };
  std::vector<Step> script = opened();
  script.push_back(once([&] {
    const ui::KitFont f = ui::kit_font(ui::FontFamily::Monospace, 13);
    if (f.font) *char_width = f.font->CalcTextSizeA(f.size, 1e9f, 0, "0").x;
    ws().requests.push_back(code::request::OpenFile{"scripts/alpha.luau", 1});
  }));
  script.push_back(wait_for([&] {
    const code::CodeDocument* d = ws().current_document();
    return d && d->path == "scripts/alpha.luau" && ws().notes.size() == 1;
  }));
  script.push_back(once([&] { w_.move_to(600, 600); }));
  script.push_back(passes(4));
  script.push_back(once([&] { w_.picture("shots/noted.png"); }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // Two lines typed above it, not saved: the note goes down with its code,
  // to lines 4 and 5 (the file now has 6).
  for (Step& st : click([&] { return std::pair{text_left() + 2, kTextTop + kRow / 2}; })) script.push_back(std::move(st));
  for (Step& st : keys({"Home"})) script.push_back(std::move(st));
  script.push_back(passes(2));
  for (int i = 0; i < 2; ++i) {
    for (Step& st : keys({"Return"})) script.push_back(std::move(st));
    script.push_back(passes(2));
  }
  script.push_back(wait_for([&] { return ws().current_document()->text.lines() == 6; }));
  // A click on the tag opens the note, its window just under the noted line.
  for (Step& st : click([&] { return std::pair{tag_x() + 30, kTextTop + 3 * kRow + kRow / 2}; })) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().note_editor.has_value(); }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    EXPECT_EQ(ws().note_editor->editing, std::optional<uint64_t>(7));
    EXPECT_EQ(ws().note_editor->text, "Wombats first\nthen the rest");
    EXPECT_EQ(ws().note_editor->line, 4u) << "where its code is in the open text";
    const ImGuiWindow* window = ImGui::FindWindowByName("##halvern-code-note");
    ASSERT_TRUE(window && window->Active);
    EXPECT_NEAR(window->Pos.x, tag_x(), 1);
    EXPECT_NEAR(window->Pos.y, kTextTop + 4 * kRow + 4, 1);
    const code::CodeDocument& d = *ws().current_document();
    EXPECT_EQ(d.anchor, d.head) << "the click chose no text";
  }));
  // The draft is not dropped by a click on the tag while it is written.
  for (Step& st : type("x")) script.push_back(std::move(st));
  for (Step& st : click([&] { return std::pair{tag_x() + 30, kTextTop + 3 * kRow + kRow / 2}; })) script.push_back(std::move(st));
  script.push_back(passes(3));
  script.push_back(once([&] {
    ASSERT_TRUE(ws().note_editor);
    EXPECT_NE(ws().note_editor->text, "Wombats first\nthen the rest") << "the draft was dropped";
  }));
  for (Step& st : keys({"Escape"})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return !ws().note_editor; }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());

  const ui::Theme theme = ui::dark_theme();
  const std::optional<asset::PngRgba> noted = read_picture(w_.game() / "shots" / "noted.png");
  ASSERT_TRUE(noted);
  const auto row_y = [&](int line) { return int(kTextTop + kRow * float(line - 1)); };
  // The noted lines' band, right of the text, and no band below them.
  const int right = kWorkshopWidth - 30;
  EXPECT_EQ(exact(*noted, theme.surface, right, row_y(2), right + 20, row_y(4)), 20 * int(2 * kRow)) << "the note's band";
  EXPECT_EQ(exact(*noted, theme.surface, right, row_y(4) + 1, right + 20, row_y(5)), 0) << "below the note";
  // "// Wombats first ..." in faint text at the end of line 2, and nothing there on line 1.
  const int x0 = int(tag_x()), x1 = int(tag_x() + 20 * *char_width);
  EXPECT_GT(drawn(*noted, theme.surface, x0, row_y(2), x1, row_y(3)), 60) << "the tag";
  EXPECT_EQ(bright(*noted, x0, row_y(2), x1, row_y(3)), 0) << "the tag is faint";
  EXPECT_EQ(drawn(*noted, theme.surface, x0, row_y(1), x1, row_y(2)), 0);
  // The note's glyph in the gutter, on its first line only.
  const int gutter = int(kStrip + kSideBar);
  EXPECT_GT(drawn(*noted, theme.bg, gutter + 15, row_y(2), gutter + 28, row_y(3)), 8) << "the note's glyph";
  EXPECT_EQ(drawn(*noted, theme.bg, gutter + 15, row_y(3), gutter + 28, row_y(4)), 0);
}

TEST_F(WorkshopViewsTest, APlanSentWithThePlanCommandShowsBesideTheWorkshop) {
  std::vector<Step> script = opened();
  script.push_back(once([&] {
    EXPECT_FALSE(s().plan_panel_shown);
    command("plan", R"({"title": "Coins for the level", "steps": ["Place the coins", "Write the pickup script",
                        "Add a sound", "Count the coins in the HUD", "Play it through"]})");
    command("plan", R"({"done": 1})");
    command("plan", R"({"done": 2})");
    command("plan", R"({"step": 3, "status": "skipped", "note": "The starter has one already"})");
  }));
  script.push_back(wait_for([&] {
    return s().plan_panel_shown && s().plan.steps.size() == 5 && s().plan.steps[2].status == editor::PlanStatus::Skipped;
  }));
  script.push_back(passes(4));
  script.push_back(once([&] {
    w_.picture("shots/plan.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // The splitter dragged far to the left stops at 560.
  for (Step& st : drag({kWorkshopWidth - 300.0f + 2, 300}, std::pair{60.0f, 300.0f})) script.push_back(std::move(st));
  script.push_back(passes(3));
  script.push_back(once([&] { EXPECT_EQ(s().plan_panel_width, std::optional<float>(560)); }));
  // The close button at the header's right end.
  for (Step& st : drag({kWorkshopWidth - 8 - 8.0f, kTitle + kMargin + 8})) script.push_back(std::move(st));
  script.push_back(passes(3));
  script.push_back(once([&] {
    EXPECT_FALSE(s().plan_panel_shown);
    EXPECT_EQ(s().plan_panel_width, std::optional<float>(560)) << "the width stays for the next time";
    w_.picture("shots/plan-closed.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());

  const ui::Theme theme = ui::dark_theme();
  const std::optional<asset::PngRgba> plan = read_picture(w_.game() / "shots" / "plan.png");
  ASSERT_TRUE(plan);
  const int left = kWorkshopWidth - 300;
  // The panel in the side fill down its height, left of it the editor area.
  EXPECT_EQ(pixel_of(*plan, kWorkshopWidth - 10, kWorkshopHeight - 40), rgb(theme.base));
  EXPECT_EQ(pixel_of(*plan, left - 20, kWorkshopHeight - 60), rgb(theme.bg));
  // The header: "Plan" and the progress text in secondary text; the game's
  // HUD, which reaches under the panel's top left, stays behind it.
  const int head = int(kTitle + kMargin);
  EXPECT_EQ(pixel_of(*plan, left + 4, head), rgb(theme.base));
  EXPECT_EQ(pixel_of(*plan, left + 38, head + 20), rgb(theme.base));
  EXPECT_GT(drawn(*plan, theme.base, kWorkshopWidth - 130, head, kWorkshopWidth - 30, head + 16), 20) << "3 of 5, 1 skipped";
  EXPECT_EQ(bright(*plan, kWorkshopWidth - 130, head, kWorkshopWidth - 30, head + 16), 0) << "in secondary text";
  // Rows below the title (two lines at most): done icons in the success
  // colour, a skipped one faint with its text struck through, the active
  // step in text colour.
  // Rows: the title, then steps 26 apart, the skipped one's note adding a line.
  const int step1 = head + 41;
  EXPECT_GT(greenish(*plan, left + 14, step1, left + 32, step1 + 18), 10) << "a done icon";
  EXPECT_GT(greenish(*plan, left + 14, step1 + 26, left + 32, step1 + 26 + 18), 10) << "a done icon";
  EXPECT_EQ(greenish(*plan, left + 14, step1 + 52, left + 32, step1 + 52 + 18), 0) << "the skipped icon is faint";
  EXPECT_GT(drawn(*plan, theme.base, left + 40, step1, left + 200, step1 + 18), 30) << "a step's text";
  // A struck line: a row of faint pixels at least 40 wide.
  bool struck = false, others_struck = false;
  for (int y = step1 + 52; y < step1 + 52 + 18 && !struck; ++y) struck = exact(*plan, theme.faint, left + 40, y, left + 90, y + 1) >= 40;
  EXPECT_TRUE(struck) << "the skipped step is struck through";
  for (int y = step1; y < step1 + 44 && !others_struck; ++y)
    others_struck = drawn(*plan, theme.base, left + 40, y, left + 90, y + 1) >= 45;
  EXPECT_FALSE(others_struck) << "done steps are not struck through";

  const std::optional<asset::PngRgba> closed = read_picture(w_.game() / "shots" / "plan-closed.png");
  ASSERT_TRUE(closed);
  EXPECT_EQ(pixel_of(*closed, kWorkshopWidth - 10, kWorkshopHeight - 60), rgb(theme.bg)) << "the editor area reaches the right edge again";
}


TEST_F(WorkshopViewsTest, TheMatchCaseButtonsHoverAndTheNoteAndExtensionMenusAsAUserUsesThem) {
  // An extension of the user's own, beside the game's.
  const fs::path user = w_.root() / "config" / "Halvern Engine" / "extensions" / "coins";
  ASSERT_TRUE(write_file_atomic(user / "extension.json", R"({"id": "coins", "name": "Coins", "version": "0.2",
      "description": "Counts coins.", "commands": [{"name": "count", "script": "count.luau"}]})"));
  ASSERT_TRUE(write_file_atomic(user / "count.luau", "return 1\n"));
  // "Aa" sits right of the query field, which leaves it 44 of the bar.
  const std::pair<float, float> aa{kStrip + kSideBar - 22, kTitle + kMargin + 30 + 11};
  std::vector<Step> script = opened();
  for (Step& st : keys({"Control_L", "Shift_L", "f"})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().side_bar_tab == code::SideBarTab::Search; }));
  script.push_back(passes(3));
  for (Step& st : type("Wombat")) script.push_back(std::move(st));
  for (Step& st : keys({"Return"})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().search_query_sent == std::optional<std::string>("Wombat") && ws().search_hits.size() == 3; }));
  // Resting on "Aa" says the case is not matched; a click re-runs the search
  // matching it, which finds nothing, and the hover says so.
  script.push_back(once([&] { w_.move_to(aa.first, aa.second); }));
  script.push_back(wait_for([] { return tooltip_reads("Match Case: Off"); }));
  script.push_back(once([] {
    const ui::KitFont body = ui::text_style_font(ui::TextStyle::Body);
    ASSERT_NE(std::ceil(ui::text_size("Match Case: Off", body).x), std::ceil(ui::text_size("Match Case: On", body).x))
        << "the two hovers are told apart by their widths";
  }));
  for (Step& st : click([&] { return aa; })) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().search_match_case && ws().search_hits.empty() && ws().search_query_sent; }));
  script.push_back(once([&] {
    const std::optional<code::SearchStatus> status = code::search_status(ws());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "No results for Wombat");
  }));
  script.push_back(wait_for([] { return tooltip_reads("Match Case: On"); }));
  for (Step& st : click([&] { return aa; })) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return !ws().search_match_case && ws().search_hits.size() == 3; }));
  script.push_back(wait_for([] { return tooltip_reads("Match Case: Off"); }));

  // The Notes tab: the note row's menu edits the note, then deletes it.
  const auto note_row = [] { return std::pair{kStrip + 120, kTitle + kMargin + 30 + 22 + 20}; };
  for (Step& st : drag({kStrip / 2, kTitle + 4 + 2 * 40 + 18})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().side_bar_tab == code::SideBarTab::Notes && ws().notes.size() == 1; }));
  script.push_back(passes(3));
  for (Step& st : right_click(note_row)) script.push_back(std::move(st));
  script.push_back(wait_for(menu_open));
  script.push_back(passes(3));
  for (Step& st : click([] { return popup_row(0, 2); })) script.push_back(std::move(st));
  script.push_back(wait_for([&] {
    const code::CodeDocument* d = ws().current_document();
    return ws().note_editor && d && d->path == "scripts/alpha.luau";
  }));
  script.push_back(once([&] {
    EXPECT_EQ(ws().note_editor->editing, std::optional<uint64_t>(1));
    EXPECT_EQ(ws().note_editor->text, "Check the boss fight");
  }));
  for (Step& st : right_click(note_row)) script.push_back(std::move(st));
  script.push_back(wait_for(menu_open));
  script.push_back(passes(3));
  for (Step& st : click([] { return popup_row(1, 2); })) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().notes.empty(); }));

  // The Extensions tab: the game's row offers only "Open Manifest", the
  // user's "Add to Game" too, which copies it into the game.
  auto menu_heights = std::make_shared<std::vector<float>>();
  const auto extension_row = [this](std::string_view id) {
    float y = kTitle + kMargin + 30 + 18 * float(ws().extension_problems.size());
    for (const code::ExtensionInfo& e : ws().extensions) {
      if (e.id == id) return std::pair{kStrip + 120, y + 22};
      y += 44 + 22 * float(e.commands.size());
    }
    ADD_FAILURE() << "no extension " << id;
    return std::pair{0.0f, 0.0f};
  };
  const auto remember_height = [menu_heights] {
    return once([menu_heights] { menu_heights->push_back(ImGui::GetCurrentContext()->OpenPopupStack.back().Window->Size.y); });
  };
  for (Step& st : drag({kStrip / 2, kTitle + 4 + 3 * 40 + 18})) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return ws().side_bar_tab == code::SideBarTab::Extensions && ws().extensions.size() == 2; }));
  script.push_back(passes(3));
  for (Step& st : right_click([=] { return extension_row("dice"); })) script.push_back(std::move(st));
  script.push_back(wait_for(menu_open));
  script.push_back(passes(3));
  script.push_back(remember_height());
  for (Step& st : click([] { return popup_row(0, 1); })) script.push_back(std::move(st));
  script.push_back(wait_for([&] {
    const code::CodeDocument* d = ws().current_document();
    return d && d->path == "extensions/dice/extension.json";
  }));
  for (Step& st : right_click([=] { return extension_row("coins"); })) script.push_back(std::move(st));
  script.push_back(wait_for(menu_open));
  script.push_back(passes(3));
  script.push_back(remember_height());
  for (Step& st : click([] { return popup_row(1, 2); })) script.push_back(std::move(st));
  script.push_back(wait_for([&] { return fs::exists(w_.game() / "extensions" / "coins" / "extension.json"); }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());

  ASSERT_EQ(menu_heights->size(), 2u);
  EXPECT_GT((*menu_heights)[1], (*menu_heights)[0] + 12) << "the user's extension has a second row";
  EXPECT_EQ(read_file(w_.game() / "notes.json").value_or("").find("boss"), std::string::npos) << "the note is gone from the file";
  EXPECT_TRUE(fs::exists(w_.game() / "extensions" / "coins" / "count.luau"));
}

}  // namespace
}  // namespace hv::play::testing

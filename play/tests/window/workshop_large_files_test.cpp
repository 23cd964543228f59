// Large files in the Workshop as a user meets them, opened from the
// Explorer and typed into through the X server: a file over the 2 MB limit
// says so where the editor would be; the outside check's line of 5,117
// characters (which aborted the engine on the toolkit's vertex limit) and a
// line of 1.9 million draw, also scrolled to their ends; and in a file of
// 100,000 lines Page Down moves a view's rows and every row in view shows
// its text after a key typed at the bottom.

#include "code/view/text_edit.h"
#include "code/view/workshop_view.h"
#include "code/workspace/workspace.h"
#include "editor/drive/agent_drive.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"
#include "ui/kit/kit.h"

namespace hv::play::testing {
namespace large_files {

constexpr float kTabs = 30, kCrumbs = 24, kRow = 17;

// Pixels of a box brighter than the editor's dark fill: text.
int text_pixels(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  return bright_in(p, editor::ScreenRect{float(x0), float(y0), float(x1), float(y1)});
}

// About 11 bytes a line, as the outside check's file of 100,000 lines.
std::string lines_of_code(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "v" + std::to_string(i) + " = " + std::to_string(i % 10) + "\n";
  return text;
}

class WorkshopLargeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() / ("hv-workshop-large-" + std::to_string(::getpid())));
    const fs::path scripts = w_.game() / "scripts";
    // The outside check's file: one line of 5,117 characters, no line feed.
    ASSERT_TRUE(write_file_atomic(scripts / "long.luau", std::string(5117, 'a')));
    ASSERT_TRUE(write_file_atomic(scripts / "longest.luau", std::string(1'900'000, 'a') + "\nlocal tail = 1\n"));
    ASSERT_TRUE(write_file_atomic(scripts / "big.luau", lines_of_code(100'000)));
    // 2.4 MB: over what the game reads for the editor.
    ASSERT_TRUE(write_file_atomic(scripts / "huge.luau", lines_of_code(100'000) + "--" + std::string(1'300'000, '-')));
  }
  void TearDown() override {
    set_x_auto_repeat(true);
    w_.keep_pictures_and_remove();
  }

  editor::EditorState& s() { return w_.state(); }
  code::CodeWorkspace& ws() { return *w_.state().code; }
  const code::CodeDocument* current() { return ws().current_document(); }
  float text_top() const { return kTitle + kTabs + kCrumbs; }
  // Where a document's text begins, right of its gutter; the code font's
  // width is read while the window runs.
  float text_left(uint64_t lines) const { return kStrip + kSideBar + code::gutter_width(lines, char_width_); }
  void read_char_width() {
    const ui::KitFont f = ui::kit_font(ui::FontFamily::Monospace, 13);
    if (f.font) char_width_ = f.font->CalcTextSizeA(f.size, 1e9f, 0, "0").x;
  }
  float char_width_ = 7;

  std::vector<Step> keys(std::vector<std::string> chord) { return w_.chord(std::move(chord)); }
  std::vector<Step> click_at(std::function<std::pair<float, float>()> where) { return w_.click_at(std::move(where)); }
  // The Explorer's row of a path, from the rows the Explorer builds.
  std::vector<Step> open_from_explorer(std::string path) {
    return click_at([this, path] {
      const auto rows = code::build_explorer_rows(ws().files, ws().collapsed_folders);
      std::size_t index = 0;
      while (index < rows.size() && rows[index].path != path) ++index;
      EXPECT_LT(index, rows.size()) << path;
      return std::pair{kStrip + 70, kTitle + 8 + 26 + 4 + 22 * float(index) + 11};
    });
  }
  std::vector<Step> picture(std::string path) {
    return {passes(3), once([this, path] { w_.picture(path); }), wait_for([this] { return w_.picture_done(); })};
  }
  std::vector<Step> opened(std::string path) {
    std::vector<Step> out = open_from_explorer(path);
    out.push_back(wait_for([this, path] { return current() && current()->path == path; }));
    // The text gets the keyboard.
    append(out, click_at([this] { return std::pair{kStrip + kSideBar + 200.0f, text_top() + 4}; }));
    return out;
  }

  EditorWindow w_;
};

TEST_F(WorkshopLargeFilesTest, AFileOverTheLimitSaysSoAndLongLinesAndLongFilesDrawAsTheyAreTyped) {
  std::vector<Step> script = {wait_for([this] {
                                return s().editing && s().view == editor::EditorView::Workshop &&
                                       std::any_of(ws().files.begin(), ws().files.end(), [](const code::ProjectFile& f) {
                                         return f.path == "scripts/huge.luau";
                                       });
                              }),
                              passes(5)};
  // Over the limit: the reason where the editor would be, and in the answer
  // of the editor command.
  append(script, open_from_explorer("scripts/huge.luau"));
  script.push_back(wait_for([this] { return ws().open_failure.has_value(); }));
  script.push_back(once([this] {
    EXPECT_EQ(*ws().open_failure, "scripts/huge.luau: larger than 2 MB");
    const json::Value answer = editor::editor_state_answer(s());
    EXPECT_EQ(json::string_member(answer, "file_error"), "scripts/huge.luau: larger than 2 MB");
    EXPECT_TRUE(answer.find("file")->is_null());
  }));
  append(script, picture("shots/huge.png"));

  // The outside check's line: it draws, and draws again at its end after a
  // key there.
  append(script, opened("scripts/long.luau"));
  append(script, picture("shots/long.png"));
  append(script, keys({"End"}));
  append(script, keys({"b"}));
  script.push_back(wait_for([this] { return current()->text.chars() == 5118; }));
  append(script, picture("shots/long-end.png"));

  // A line of 1.9 million characters, scrolled to its end and typed into.
  append(script, opened("scripts/longest.luau"));
  append(script, keys({"End"}));
  append(script, keys({"z"}));
  script.push_back(wait_for([this] { return current()->text.line_chars(0) == 1'900'001; }));
  append(script, picture("shots/longest-end.png"));

  // 100,000 lines: Page Down twice moves the caret a view's rows less one
  // each time; a key typed on the last line, and every row in view drawn.
  append(script, opened("scripts/big.luau"));
  append(script, keys({"Control_L", "Home"}));
  append(script, keys({"Next"}));
  append(script, keys({"Next"}));
  script.push_back(once([this] {
    const int page = int((kWorkshopHeight - 24 - text_top()) / kRow) - 1;
    const auto [row, column] = code::row_column(current()->text, current()->head);
    EXPECT_NEAR(double(row), 2.0 * page, 2.0) << "a Page Down of " << page << " rows";
  }));
  append(script, keys({"Control_L", "End"}));
  append(script, keys({"q"}));
  script.push_back(wait_for([this] { return current()->text.str().ends_with("\nq"); }));
  append(script, picture("shots/big-end.png"));
  script.push_back(once([this] {
    EXPECT_TRUE(ws().server_failures.empty());
    read_char_width();
  }));

  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)},
                   std::move(script)),
            0);
  ASSERT_FALSE(w_.failed());

  const int area_left = int(kStrip + kSideBar), area_mid = (area_left + kWorkshopWidth) / 2;
  const int mid_y = int(kTitle + (kWorkshopHeight - 24 - kTitle) / 2);
  const std::optional<asset::PngRgba> huge = read_picture(w_.game() / "shots" / "huge.png");
  ASSERT_TRUE(huge);
  EXPECT_GT(reddish(*huge, area_mid - 150, mid_y - 10, area_mid + 150, mid_y + 10), 60)
      << "the reason, in the error colour, where the text would be";

  const int row0 = int(text_top()), left = int(text_left(1)) + 2;
  for (const char* shot : {"long.png", "long-end.png", "longest-end.png"}) {
    const std::optional<asset::PngRgba> p = read_picture(w_.game() / "shots" / shot);
    ASSERT_TRUE(p) << shot;
    // The line's letters across the text area (the caret alone is two points wide).
    EXPECT_GT(text_pixels(*p, left, row0 + 2, kWorkshopWidth - 80, row0 + int(kRow) - 2), 800) << shot;
  }
  const std::optional<asset::PngRgba> big = read_picture(w_.game() / "shots" / "big-end.png");
  ASSERT_TRUE(big);
  // Every full row above the last one shows its text; the last holds the "q".
  const int rows = int((kWorkshopHeight - 24 - text_top()) / kRow) - 1;
  const int big_left = int(text_left(100'000)) + 2;
  int drawn = 0;
  for (int r = 0; r < rows - 2; ++r) {
    const int y = row0 + r * int(kRow);
    drawn += text_pixels(*big, big_left, y + 3, big_left + 100, y + int(kRow) - 3) > 40;
  }
  EXPECT_EQ(drawn, rows - 2) << "a row in view without its text";
}

TEST_F(WorkshopLargeFilesTest, ScrollBarsTheTabStripADoubleClickAndEnterInReplaceAsAUserUsesThem) {
  ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "words.luau", "a = one\nb = one\nc = one\n"));
  const std::vector<std::string> more = {"scripts/long.luau", "scripts/game.luau", "scripts/spin.luau", "game.json",
                                         "input.json",        "scenes/main.json",  "scripts/words.luau"};
  const float bar = 14;  // the toolkit's scroll bar
  auto scroll = [this](const std::string& path) { return s().workshop->edits[path]; };
  std::vector<Step> script = {wait_for([this] { return s().editing && s().view == editor::EditorView::Workshop && !ws().files.empty(); }),
                              passes(5)};
  append(script, opened("scripts/big.luau"));
  auto head = std::make_shared<uint64_t>();
  script.push_back(once([this, head] {
    read_char_width();
    *head = current()->head;
  }));
  // The vertical bar's grab, dragged from the top to halfway down the
  // bar: the view goes halfway down the file, and the caret stays.
  const float track_top = text_top(), track_bottom = float(kWorkshopHeight) - 24 - bar;
  append(script, w_.drag([=] { return std::pair{float(kWorkshopWidth) - bar / 2, track_top + 3}; },
                         [=] { return std::pair{float(kWorkshopWidth) - bar / 2, track_top + 3 + (track_bottom - track_top) / 2}; }));
  script.push_back(passes(3));
  script.push_back(once([&, head] {
    const float y = scroll("scripts/big.luau").scroll_y, most = 100'002 * kRow - (track_bottom + bar - track_top);
    EXPECT_GT(y, most * 0.4f);
    EXPECT_LT(y, most * 0.6f);
    EXPECT_EQ(current()->head, *head) << "the drag on the bar moved the caret";
  }));
  // A double click on the word of a row in view selects that word.
  auto row = std::make_shared<uint64_t>();
  append(script, w_.double_click_at([&, row] {
    const float y = text_top() + 5 * kRow + kRow / 2;
    *row = uint64_t((y - text_top() + scroll("scripts/big.luau").scroll_y) / kRow);
    return std::pair{text_left(100'000) + 1.5f * char_width_, y};
  }));
  script.push_back(once([&, row] {
    const code::CodeDocument& d = *current();
    const std::string word = "v" + std::to_string(*row);
    EXPECT_EQ(code::selected_text(d.text, d.anchor, d.head), word);
  }));
  // A drag that goes on past the view's bottom edge: the view follows, and
  // the selection with it.
  auto before = std::make_shared<float>();
  script.push_back(once([&, before] {
    *before = scroll("scripts/big.luau").scroll_y;
    w_.move_to(kStrip + kSideBar + 200, text_top() + 3 * kRow);
    w_.x().button(true);
  }));
  script.push_back(passes(2));
  script.push_back(once([this] { w_.move_to(kStrip + kSideBar + 200, float(kWorkshopHeight) - 6); }));
  script.push_back(wait_for([&, before] { return scroll("scripts/big.luau").scroll_y > *before + 5 * kRow; }));
  script.push_back(once([this] { w_.x().button(false); }));
  script.push_back(passes(2));
  script.push_back(once([&, before] {
    const code::CodeDocument& d = *current();
    const uint64_t last_row_before = uint64_t((*before + float(kWorkshopHeight) - 24 - text_top()) / kRow);
    EXPECT_GT(d.text.line_of_char(d.head), last_row_before) << "the selection went below what was in view";
    EXPECT_LT(d.text.line_of_char(d.anchor), d.text.line_of_char(d.head));
  }));
  // Files enough that their tabs outrun the strip: the current one is shown
  // at its right end, and the wheel over the strip brings the first back.
  script.push_back(once([&] {
    for (const std::string& path : more) ws().requests.push_back(code::request::OpenFile{path, std::nullopt});
  }));
  script.push_back(wait_for([&] { return current() && current()->path == more.back(); }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    EXPECT_GT(s().workshop->tabs_scroll, 0) << "the tabs fit: the test shows nothing";
    w_.picture("shots/tabs.png");
  }));
  script.push_back(wait_for([this] { return w_.picture_done(); }));
  for (int i = 0; i < 12; ++i) {
    script.push_back(once([this] {
      w_.move_to(kStrip + kSideBar + 200, kTitle + kTabs / 2);
      w_.x().tap_button(4);
    }));
    script.push_back(passes(1));
  }
  script.push_back(wait_for([this] { return s().workshop->tabs_scroll == 0; }));
  append(script, click_at([] { return std::pair{kStrip + kSideBar + 40.0f, kTitle + kTabs / 2}; }));
  script.push_back(wait_for([this] { return current() && current()->path == "scripts/big.luau"; }));
  // Find "one", replace with "two": Enter in the replacement field keeps
  // the field, and goes to the next match, then replaces it and goes on.
  script.push_back(once([&] { ws().requests.push_back(code::request::OpenFile{"scripts/words.luau", std::nullopt}); }));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/words.luau"; }));
  append(script, click_at([this] { return std::pair{kStrip + kSideBar + 200.0f, text_top() + 4}; }));
  append(script, keys({"Control_L", "h"}));
  script.push_back(wait_for([this] { return ws().find.bar_open && ws().find.replace_mode; }));
  append(script, w_.type("one"));
  script.push_back(wait_for([this] { return ws().find.query == "one" && ws().find.matches.size() == 3; }));
  // The replacement field, the second row of the bar.
  append(script, click_at([] { return std::pair{kStrip + kSideBar + 60.0f, kTitle + kTabs + kCrumbs + 48}; }));
  append(script, w_.type("two"));
  script.push_back(wait_for([this] { return ws().find.replacement == "two"; }));
  for (int i = 0; i < 3; ++i) {
    append(script, keys({"Return"}));
    script.push_back(passes(3));
  }
  // The caret stood after the first "one": the second is the next match.
  script.push_back(wait_for([this] { return current()->text.str() == "a = one\nb = two\nc = two\n"; }));
  script.push_back(once([this] { EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the field kept the keyboard"; }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)},
                   std::move(script)),
            0);
  ASSERT_FALSE(w_.failed());

  // The current tab's accent bar along the strip's top, at its right end.
  const std::optional<asset::PngRgba> tabs = read_picture(w_.game() / "shots" / "tabs.png");
  ASSERT_TRUE(tabs);
  EXPECT_EQ(pixel_of(*tabs, kWorkshopWidth - 20, int(kTitle)), rgb(ui::dark_theme().accent)) << "the current tab is shown";
}

}  // namespace large_files
}  // namespace hv::play::testing

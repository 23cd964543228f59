// The Workshop as a user meets it: `--code` opens the editor on it, a file
// is opened from the Explorer, typed into and saved with Ctrl+S, the keys
// of the editor widget and the Workshop's chords act through the X server,
// the status bar, tabs, seams, palette, prompts and banners answer clicks
// and keys, and the pictures show the Explorer, an open script with its
// find bar and a script stopped at a breakpoint with the debugger and the
// problems.

#include <imgui_internal.h>

#include "code/text/positions.h"
#include "code/view/workshop_rules.h"
#include "code/workspace/problems.h"
#include "editor/drive/agent_drive.h"
#include "platform/os/program_search.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"
#include "ui/kit/kit.h"
#include "ui/widgets/text_layout.h"

namespace hv::play::testing {
namespace {

using editor::EditorState;

// Text is smoothed: its pixels are counted near a colour, or bright.
int near(const asset::PngRgba& p, ui::Rgba colour, int x0, int y0, int x1, int y1, int tolerance = 24) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgba c = pixel_of(p, x, y);
      n += std::abs(c[0] - colour.r) + std::abs(c[1] - colour.g) + std::abs(c[2] - colour.b) < tolerance;
    }
  return n;
}
// Pixels that differ from a fill: what is drawn on it.
int off_fill(const asset::PngRgba& p, ui::Rgba fill, int x0, int y0, int x1, int y1) {
  return (x1 - x0) * (y1 - y0) - near(p, fill, x0, y0, x1, y1);
}
int red_bright(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += pixel_of(p, x, y)[0] > 150;
  return n;
}

constexpr float kTabs = 30, kCrumbs = 24, kFindBar = 38, kLine = 17, kCompletionWidth = 320;

class WorkshopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    // Frames on a busy machine can outlast the server's repeat delay, and a
    // key held over two of them would type itself again.
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() / ("hv-workshop-window-" + std::to_string(::getpid())));
    // A script that does not compile, so that the game has an error to report.
    ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "spin.luau", "local = 1\n"));
  }
  void TearDown() override {
    set_x_auto_repeat(true);
    w_.keep_pictures_and_remove();
  }

  EditorState& s() { return w_.state(); }
  code::CodeWorkspace& ws() { return *w_.state().code; }

  // notes.txt opened from the Explorer, its first line clicked: its text has
  // the keys, at the start.
  std::vector<Step> notes_typed_into_from_its_start() {
    std::vector<Step> script = opened();
    append(script, click_explorer("notes.txt"));
    script.push_back(wait_for([this] { return current() && current()->path == "notes.txt"; }));
    append(script, click_at([this] { return std::pair{kStrip + kSideBar + 60.0f, text_top() + 4}; }));
    script.push_back(wait_for([this] { return s().workshop->editor_focused && current()->head == 0; }));
    return script;
  }
  std::vector<Step> opened() {
    return {wait_for([this] {
              return s().editing && s().view == editor::EditorView::Workshop && !ws().files.empty() &&
                     !ws().game_problems.empty();
            }),
            passes(5)};
  }
  // Keys held until the frame has acted on them, then let go at once: on a
  // busy machine a frame outlasts the toolkit's repeat delay.
  std::vector<Step> keys_until(std::vector<std::string> chord, std::function<bool()> done) {
    return {once([this, chord] {
              for (const std::string& k : chord) w_.x().key(k, true);
            }),
            // One step a pass: the keys go up in the pass that saw the effect.
            [this, chord, done = std::move(done)] {
              if (!done()) return false;
              for (auto k = chord.rbegin(); k != chord.rend(); ++k) w_.x().key(*k, false);
              return true;
            },
            passes(2)};
  }
  std::vector<Step> keys(std::vector<std::string> chord) {
    return w_.chord(std::move(chord));
  }
  // Text arrives as the window layer's text events, one tap a character.
  std::vector<Step> type(std::string_view text) {
    std::vector<Step> out;
    for (char c : text) {
      const std::string name = c == ' '   ? "space"
                               : c == '-' ? "minus"
                               : c == '.' ? "period"
                               : c == '/' ? "slash"
                                          : std::string(1, c);
      if (c == '_') append(out, keys({"Shift_L", "minus"}));
      else if (c == '+') append(out, keys({"Shift_L", "equal"}));
      else if (std::isupper(static_cast<unsigned char>(c))) append(out, keys({"Shift_L", std::string(1, char(std::tolower(c)))}));
      else out.push_back(once([this, name] { w_.x().tap(name); }));
      out.push_back(passes(2));
    }
    return out;
  }
  std::vector<Step> click_at(std::function<std::pair<float, float>()> where, int button_passes = 2) {
    return {once([this, where] {
              const auto [x, y] = where();
              w_.move_to(x, y);
            }),
            passes(3), once([this] { w_.x().button(true); }), passes(button_passes),
            once([this] { w_.x().button(false); }), passes(2)};
  }
  // The middle button's press and release over a point.
  std::vector<Step> middle_click_at(std::pair<float, float> at) {
    return {once([this, at] { w_.move_to(at.first, at.second); }), passes(3), once([this] { w_.x().button(true, 2); }),
            passes(2), once([this] { w_.x().button(false, 2); }), passes(2)};
  }
  // A press, a move in five steps and a release: a drag by `dx`.
  std::vector<Step> drag(std::function<std::pair<float, float>()> where, float dx) {
    auto from = std::make_shared<std::pair<float, float>>();
    std::vector<Step> out = {once([this, where, from] {
                               *from = where();
                               w_.move_to(from->first, from->second);
                             }),
                             passes(3), once([this] { w_.x().button(true); }), passes(2)};
    for (int i = 1; i <= 5; ++i) {
      out.push_back(once([this, from, dx, i] { w_.move_to(from->first + dx * float(i) / 5, from->second); }));
      out.push_back(passes(2));
    }
    out.push_back(once([this] { w_.x().button(false); }));
    out.push_back(passes(3));
    return out;
  }
  // The centre of a banner's button, the first named being the rightmost,
  // on the banner `index` (0 the first) below the breadcrumb.
  std::pair<float, float> banner_button(std::vector<std::string> labels, std::size_t which, int index = 0) {
    const ui::KitFont f = ui::ui_font(12, ui::FontWeight::Medium);
    float right = float(kWorkshopWidth) - 16;
    for (std::size_t i = 0; i < which; ++i) right -= ui::text_size(labels[i], f).x + 24 + 8;
    const float width = ui::text_size(labels[which], f).x + 24;
    return {right - width / 2, kTitle + kTabs + kCrumbs + 34 * float(index) + 17};
  }
  // The Explorer's row of a path, from the rows the Explorer builds.
  std::vector<Step> click_explorer(std::string path, unsigned button = 1) {
    if (button != 1) {
      std::vector<Step> out = click_explorer(path);
      out[2] = once([this, button] { w_.x().button(true, button); });
      out[4] = once([this, button] { w_.x().button(false, button); });
      return out;
    }
    return click_at([this, path] {
      const auto rows = code::build_explorer_rows(ws().files, ws().collapsed_folders);
      std::size_t index = 0;
      while (index < rows.size() && rows[index].path != path) ++index;
      EXPECT_LT(index, rows.size()) << path;
      return std::pair{kStrip + 70, explorer_row_y(index)};
    });
  }
  // The middle of the Explorer's row `index`, from the top of the window.
  static float explorer_row_y(std::size_t index) { return kTitle + 8 + 26 + 4 + 22 * float(index) + 11; }
  // The agent's `editor` command shows a file, as it may while the user's
  // hand is on the mouse; the steps end once the Workshop shows it.
  std::vector<Step> agent_shows(std::string path) {
    return {once([this, path] {
              json::Value args = json::Value::object();
              args.set("file", path);
              const Result<json::Value> answer = editor::run_editor_command(s(), args);
              EXPECT_TRUE(answer.has_value()) << path;
            }),
            wait_for([this, path] { return current() && current()->path == path; }), passes(2)};
  }
  // The text area's top, below the tabs, the breadcrumb and an open find bar.
  float text_top() { return kTitle + kTabs + kCrumbs + (ws().find.bar_open ? kFindBar : 0); }
  const code::CodeDocument* current() { return ws().current_document(); }

  EditorWindow w_;
};

TEST_F(WorkshopWindowTest, AFileOpenedFromTheExplorerIsTypedIntoAndSavedAndTheKeysActAsTheirTablesSay) {
  const fs::path game_script = w_.game() / "scripts" / "game.luau";
  const std::string original = read_file(game_script).value_or("");
  ASSERT_FALSE(original.empty());
  // A line that ends near the window's right edge, for a completion typed there.
  ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "wide.luau", "-- " + std::string(66, 'x') + " \n"));
  std::vector<Step> script = opened();
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  // A click into the text gives it the keyboard at the first line's start.
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 60.0f, text_top() + 4}; }));
  script.push_back(once([&] { ASSERT_EQ(current()->head, 0u); }));
  // A comment typed at the top; two letters open the local completion and
  // Tab takes its first item rather than indenting.
  append(script, type("--qq ui"));
  script.push_back(wait_for([&] { return ws().completions.has_value(); }));
  auto accepted = std::make_shared<std::string>();
  script.push_back(once([&, accepted] { *accepted = ws().completions->items[0].label; }));
  append(script, keys_until({"Tab"}, [&] { return !ws().completions; }));
  append(script, keys_until({"Return"}, [&] { return current()->text.str().find('\n') < current()->text.str().find("-- The"); }));
  script.push_back(once([&, accepted] {
    EXPECT_TRUE(accepted->starts_with("ui"));
    EXPECT_TRUE(current()->dirty);
    EXPECT_TRUE(current()->text.str().starts_with("--qq " + *accepted + "\n-- The game script")) << current()->text.str().substr(0, 40);
  }));
  append(script, keys_until({"Control_L", "s"}, [&] { return current()->saving || !current()->dirty; }));
  script.push_back(wait_for([&] {
    return (!current()->dirty && !current()->saving) || (ws().notice && ws().notice->kind == code::NoticeKind::Error);
  }));
  script.push_back(once([&, accepted] {
    EXPECT_FALSE(ws().notice && ws().notice->kind == code::NoticeKind::Error) << ws().notice->text;
    EXPECT_TRUE(read_file(game_script).value_or("").starts_with("--qq " + *accepted + "\n-- The game script"));
  }));
  // Alt+Shift+Down duplicates the caret's line, although Alt+Down alone would move it.
  append(script, keys_until({"Alt_L", "Shift_L", "Down"}, [&] {
    return current()->text.lines() - 1 > uint64_t(std::count(original.begin(), original.end(), '\n')) + 1;
  }));
  script.push_back(once([&, accepted] {
    const std::string line = "-- The game script: start() runs once, update(dt) every frame.\n";
    EXPECT_TRUE(current()->text.str().starts_with("--qq " + *accepted + "\n" + line + line)) << current()->text.str().substr(0, 80);
  }));

  // Ctrl+Shift+S saves every dirty file: another one is opened and typed into too.
  append(script, click_explorer("input.json"));
  script.push_back(wait_for([&] { return current() && current()->path == "input.json"; }));
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 60.0f, text_top() + 4}; }));
  append(script, keys({"space"}));
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(once([&] {
    ASSERT_EQ(current()->path, "scripts/game.luau");
    ASSERT_EQ(std::count_if(ws().documents.begin(), ws().documents.end(),
                            [](const code::CodeDocument& d) { return d.dirty; }),
              2);
  }));
  append(script, keys_until({"Control_L", "Shift_L", "s"}, [&] {
    return std::any_of(ws().documents.begin(), ws().documents.end(), [](const code::CodeDocument& d) { return d.saving; });
  }));
  script.push_back(wait_for([&] {
    return std::none_of(ws().documents.begin(), ws().documents.end(),
                        [](const code::CodeDocument& d) { return d.dirty || d.saving; });
  }));
  script.push_back(once([&, accepted] {
    const std::string line = "-- The game script: start() runs once, update(dt) every frame.\n";
    EXPECT_TRUE(read_file(game_script).value_or("").starts_with("--qq " + *accepted + "\n" + line + line));
    EXPECT_TRUE(read_file(w_.game() / "input.json").value_or("").starts_with(" {"));
  }));

  // Ctrl+F opens the find bar with its field focused; typing finds; Escape closes it.
  append(script, keys_until({"Control_L", "f"}, [&] { return ws().find.bar_open; }));
  script.push_back(wait_for([&] { return ws().find.bar_open; }));
  script.push_back(passes(3));
  append(script, type("ui_set"));
  script.push_back(wait_for([&] { return ws().find.query == "ui_set" && ws().find.matches.size() >= 3; }));
  append(script, keys_until({"Return"}, [&] { return ws().find.current_match.has_value(); }));
  auto caret_row = std::make_shared<int>(0);
  script.push_back(once([&, caret_row] {
    const std::string whole = current()->text.str();
    const std::string_view t = whole;
    *caret_row = int(std::count(t.begin(), t.begin() + int(code::byte_of_char(t, current()->head)), '\n'));
    w_.picture("shots/open-file.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  append(script, keys_until({"Escape"}, [&] { return !ws().find.bar_open; }));
  script.push_back(wait_for([&] { return s().workshop->editor_focused; }));
  // The palette's chord wins over Ctrl+S pressed with it: it opens, nothing is saved.
  append(script, type("z"));
  append(script, keys_until({"Control_L", "Shift_L", "p"}, [&] { return ws().palette_query.has_value(); }));
  script.push_back(once([&] {
    EXPECT_EQ(ws().palette_mode, code::PaletteMode::Commands);
    EXPECT_TRUE(current()->dirty);
  }));
  append(script, keys_until({"Escape"}, [&] { return !ws().palette_query; }));
  // The editor's own keys move its caret alone: the Explorer, clicked last,
  // moves no highlight through its rows with them.
  append(script, click_explorer("input.json"));
  script.push_back(wait_for([&] { return current()->path == "input.json" && s().workshop->editor_focused; }));
  auto head = std::make_shared<uint64_t>(0);
  append(script, keys_until({"Control_L", "End"}, [&] {
    return current()->head > 0 && current()->head + 1 >= current()->text.chars();
  }));
  for (int i = 0; i < 2; ++i) {
    script.push_back(once([&, head] { *head = current()->head; }));
    append(script, keys_until({"Up"}, [&, head] { return current()->head < *head; }));
  }
  auto others = std::make_shared<std::vector<std::pair<std::string, int>>>();
  script.push_back(once([&, others] {
    const auto rows = code::build_explorer_rows(ws().files, ws().collapsed_folders);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].path != current()->path) others->emplace_back(rows[i].path, int(explorer_row_y(i)));
    w_.picture("shots/keys.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // A completion typed at the end of a line near the window's right edge:
  // the list moves left to stay whole inside the window.
  append(script, click_explorer("scripts/wide.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/wide.luau"; }));
  append(script, click_at([&] { return std::pair{float(kWorkshopWidth) - 30, text_top() + 8}; }));
  append(script, type("ui"));
  script.push_back(wait_for([&] { return ws().completions && s().workshop->completion_anchor; }));
  script.push_back(once([&] { w_.move_to(kStrip + kSideBar + 100, float(kWorkshopHeight) - 100); }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    ASSERT_TRUE(s().workshop->completion_anchor);
    EXPECT_GT(s().workshop->completion_anchor->x + kCompletionWidth, float(kWorkshopWidth)) << "the word is not near the edge";
    EXPECT_GE(ws().completions->items.size(), 3u);
    w_.picture("shots/edge-completion.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());

  // The list's second and third rows, unselected, in its fill from just
  // inside its left edge, a popup's width left of the window's right edge;
  // the editor's background left of it; the details drawn just after their
  // short labels ("ui_get", "ui_set"), and nothing at the list's right end.
  const std::optional<asset::PngRgba> edge = read_picture(w_.game() / "shots" / "edge-completion.png");
  ASSERT_TRUE(edge);
  {
    const ui::Theme theme = ui::dark_theme();
    const int left = kWorkshopWidth - int(kCompletionWidth);
    const int rows = int(kTitle + kTabs + kCrumbs + kLine) + 2 + 4 + 22;
    EXPECT_EQ(near(*edge, theme.surface, left + 3, rows + 2, left + 9, rows + 42, 4), 6 * 40) << "the list's fill at its left";
    EXPECT_EQ(near(*edge, theme.surface, left - 12, rows + 2, left - 3, rows + 42, 4), 0) << "the editor left of the list";
    EXPECT_GT(off_fill(*edge, theme.surface, left + 80, rows + 2, left + 140, rows + 42), 30)
        << "the details after their labels";
    EXPECT_EQ(off_fill(*edge, theme.surface, kWorkshopWidth - 90, rows + 2, kWorkshopWidth - 10, rows + 42), 0)
        << "nothing at the list's right end";
  }

  const std::optional<asset::PngRgba> keyed = read_picture(w_.game() / "shots" / "keys.png");
  ASSERT_TRUE(keyed);
  ASSERT_GT(others->size(), 10u);
  for (const auto& [path, y] : *others)
    EXPECT_EQ(pixel_of(*keyed, int(kStrip + kSideBar) - 20, y), rgb(ui::dark_theme().base)) << path;

  const std::optional<asset::PngRgba> picture = read_picture(w_.game() / "shots" / "open-file.png");
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, unsigned(kWorkshopWidth));
  const ui::Theme theme = ui::dark_theme();
  const int area = int(kStrip + kSideBar);
  // The current tab's accent bar along its top, over the tab strip.
  EXPECT_EQ(pixel_of(*picture, area + 20, int(kTitle)), rgb(theme.accent));
  EXPECT_EQ(pixel_of(*picture, area + 20, int(kTitle) + 6), rgb(theme.bg)) << "the current tab's fill";
  // Rows below the find bar: the gutter's background at its left edge, the
  // current-line band right of the text on the caret's row (line 2).
  const int text = int(kTitle + kTabs + kCrumbs + kFindBar);
  EXPECT_EQ(pixel_of(*picture, area + 2, text + int(kLine) * 5 + 8), rgb(theme.bg));
  EXPECT_EQ(pixel_of(*picture, kWorkshopWidth - 20, text + int(kLine) * *caret_row + 8), rgb(theme.code_15));
  auto count = [&](ui::Rgba colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pixel_of(*picture, x, y) == rgb(colour);
    return n;
  };
  EXPECT_GT(count(theme.code_16, area, text, kWorkshopWidth, kWorkshopHeight - 24) + count(theme.code_17, area, text, kWorkshopWidth, kWorkshopHeight - 24),
            100)
      << "the find matches";
  EXPECT_GT(count(theme.code_17, area, text, kWorkshopWidth, kWorkshopHeight - 24), 20) << "the current match";
  EXPECT_GT(near(*picture, theme.code_5, area, text, kWorkshopWidth, kWorkshopHeight - 24), 20) << "comments in their colour";
  EXPECT_GT(near(*picture, theme.code_1, area, text, kWorkshopWidth, kWorkshopHeight - 24, 60), 10) << "keywords in theirs";
  // The breadcrumb's "scripts" and "game.luau".
  EXPECT_GT(red_bright(*picture, area + 16, int(kTitle + kTabs), area + 200, int(kTitle + kTabs + kCrumbs)), 5);
}

TEST_F(WorkshopWindowTest, StatusBarTabsGutterEscapeAndTheSplitterAsAUserUsesThem) {
  const float first_tab_x = kStrip + kSideBar + 20, tab_y = kTitle + kTabs / 2;
  std::vector<Step> script = opened();
  // "Errors: {}" at the status bar's left shows the problems panel and hides it again.
  append(script, click_at([] { return std::pair{30.0f, float(kWorkshopHeight) - 12}; }));
  script.push_back(wait_for([&] { return ws().problems_shown; }));
  append(script, click_at([] { return std::pair{30.0f, float(kWorkshopHeight) - 12}; }));
  script.push_back(wait_for([&] { return !ws().problems_shown; }));
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  append(script, click_explorer("input.json"));
  script.push_back(wait_for([&] { return current() && current()->path == "input.json"; }));
  // The gutter of a JSON file sets no breakpoint; the click only gives the editor the keyboard.
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 10.0f, text_top() + 8}; }));
  script.push_back(passes(5));
  script.push_back(once([&] {
    EXPECT_TRUE(s().workshop->breakpoints.empty());
    if (s().workshop->debug_shared) { EXPECT_TRUE(s().workshop->debug_shared->breakpoints_snapshot().empty()); }
    EXPECT_TRUE(s().workshop->editor_focused);
  }));
  // With the find bar open, the caret's place at the status bar's right
  // opens Go to Line; Escape closes the palette first, then the find bar.
  append(script, keys_until({"Control_L", "f"}, [&] { return ws().find.bar_open; }));
  script.push_back(passes(3));
  append(script, click_at([&] {
    // Right to left: the file's state, language, line ends, indent, then the caret's place.
    float right = float(kWorkshopWidth) - 8;
    for (const char* item : {current()->dirty ? "Unsaved" : "Saved", "JSON", "LF", "Spaces: 4"})
      right -= ui::text_size(item, ui::text_style_font(ui::TextStyle::Small)).x + 16;
    return std::pair{right - 20, float(kWorkshopHeight) - 12};
  }));
  script.push_back(wait_for([&] { return ws().palette_query.has_value(); }));
  script.push_back(once([&] { EXPECT_EQ(ws().palette_mode, code::PaletteMode::GoToLine); }));
  append(script, keys_until({"Escape"}, [&] { return !ws().palette_query; }));
  script.push_back(passes(4));
  script.push_back(once([&] { EXPECT_TRUE(ws().find.bar_open) << "the palette took that Escape"; }));
  append(script, keys_until({"Escape"}, [&] { return !ws().find.bar_open; }));
  // A middle click closes a clean tab at once.
  append(script, middle_click_at({first_tab_x, tab_y}));
  script.push_back(wait_for([&] { return ws().documents.size() == 1; }));
  script.push_back(once([&] { EXPECT_EQ(ws().documents[0].path, "input.json"); }));
  // On a file with unsaved edits it asks first; Escape leaves the file open with its edits.
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 60.0f, text_top() + 4}; }));
  append(script, keys({"space"}));  // the JSON stays valid, so that it can be saved
  script.push_back(wait_for([&] { return current() && current()->dirty; }));
  append(script, middle_click_at({first_tab_x, tab_y}));
  script.push_back(wait_for([&] { return ws().close_prompt.has_value(); }));
  script.push_back(once([&] { EXPECT_EQ(*ws().close_prompt, "input.json"); }));
  append(script, keys_until({"Escape"}, [&] { return !ws().close_prompt; }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    ASSERT_EQ(ws().documents.size(), 1u);
    EXPECT_TRUE(ws().documents[0].dirty);
  }));
  // Asked again, "Save" (the dialog's first button) saves the file and closes it.
  append(script, middle_click_at({first_tab_x, tab_y}));
  script.push_back(wait_for([&] { return ws().close_prompt.has_value(); }));
  script.push_back(passes(3));
  append(script, click_at([] {
    const ImGuiWindow* dialog = ImGui::FindWindowByName("##halvern-code-close-prompt");
    EXPECT_TRUE(dialog);
    if (!dialog) return std::pair{0.0f, 0.0f};
    return std::pair{dialog->Pos.x + 16 + 8, dialog->Pos.y + dialog->Size.y - 16 - 13};
  }));
  script.push_back(wait_for([&] { return ws().documents.empty(); }));
  script.push_back(once([&] {
    EXPECT_TRUE(read_file(w_.game() / "input.json").value_or("").starts_with(" {")) << "saved as it closed";
  }));
  // The Explorer's seam: a drag widens it and a long one stops at 520, each
  // kept in the preferences once the button is up. The press lands beside
  // the Explorer's rows, which must not take it.
  const auto seam = [this] { return std::pair{kStrip + ws().side_bar_width.value_or(kSideBar) - 2, 120.0f}; };
  append(script, drag(seam, 100));
  script.push_back(wait_for([&] { return ws().side_bar_width.has_value(); }));
  auto widened = std::make_shared<float>(0);
  script.push_back(once([&, widened] {
    *widened = *ws().side_bar_width;
    EXPECT_GT(*widened, 300);
    EXPECT_LE(*widened, 340);
  }));
  script.push_back(wait_for([&, widened] { return s().prefs.panels.code_explorer == std::optional<float>(*widened); }));
  append(script, drag(seam, 400));
  script.push_back(wait_for([&] { return ws().side_bar_width == std::optional<float>(520); }));
  script.push_back(wait_for([&] { return s().prefs.panels.code_explorer == std::optional<float>(520); }));
  // (The double click that forgets the size is timed by the toolkit in
  // frames, which the CPU device makes too slowly for one; the seams' own
  // test makes it.)
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  const fs::path prefs = w_.root() / "config" / "Halvern Engine" / "config" / "editor.json";
  EXPECT_NE(read_file(prefs).value_or("").find("\"code_explorer\": 520.0"), std::string::npos) << read_file(prefs).value_or("");
}

TEST_F(WorkshopWindowTest, ThePaletteGoToLineAndTheNamePromptAsAUserTypesThem) {
  std::vector<Step> script = opened();
  // Go to File: the rows are the best matches first; Down and Enter open the second.
  auto second = std::make_shared<std::string>();
  append(script, keys_until({"Control_L", "p"}, [&] { return ws().palette_query.has_value(); }));
  script.push_back(passes(3));
  append(script, type("json"));
  script.push_back(wait_for([&] { return ws().palette_query == "json"; }));
  script.push_back(once([&, second] {
    EXPECT_EQ(ws().palette_mode, code::PaletteMode::GoToFile);
    std::vector<std::string> paths;
    for (const code::ProjectFile& f : ws().files) paths.push_back(f.path);
    const auto matches = code::palette_matches("json", paths);
    ASSERT_GE(matches.size(), 2u);
    *second = paths[matches[1].index];
  }));
  append(script, keys_until({"Down"}, [&] { return ws().palette_selected == 1; }));
  append(script, keys_until({"Return"}, [&] { return !ws().palette_query; }));
  script.push_back(wait_for([&, second] { return current() && current()->path == *second; }));
  // Go to Line: "+12" goes to line 12; "3a" closes the palette and goes nowhere.
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  append(script, keys_until({"Control_L", "g"}, [&] { return ws().palette_query.has_value(); }));
  script.push_back(passes(3));
  append(script, type("+12"));
  script.push_back(wait_for([&] { return ws().palette_query == "+12"; }));
  append(script, keys_until({"Return"}, [&] { return !ws().palette_query; }));
  script.push_back(wait_for([&] { return code::line_of_char(current()->text, current()->head) == 12; }));
  auto head = std::make_shared<uint64_t>(0);
  script.push_back(once([&, head] { *head = current()->head; }));
  append(script, keys_until({"Control_L", "g"}, [&] { return ws().palette_query.has_value(); }));
  script.push_back(passes(3));
  append(script, type("3a"));
  script.push_back(wait_for([&] { return ws().palette_query == "3a"; }));
  append(script, keys_until({"Return"}, [&] { return !ws().palette_query; }));
  script.push_back(passes(4));
  script.push_back(once([&, head] { EXPECT_EQ(current()->head, *head) << "\"3a\" is no line"; }));
  // Return with no command matching keeps the palette and its query, and
  // the field keeps the keyboard: what is typed next goes on after it.
  append(script, keys_until({"Control_L", "Shift_L", "p"}, [&] { return ws().palette_query.has_value(); }));
  script.push_back(passes(3));
  append(script, type("zzz"));
  script.push_back(wait_for([&] { return ws().palette_query == "zzz"; }));
  append(script, keys({"Return"}));
  script.push_back(passes(3));
  append(script, type("q"));
  script.push_back(passes(4));
  script.push_back(once([&] { EXPECT_EQ(ws().palette_query, std::optional<std::string>("zzzq")) << "the q was lost"; }));
  append(script, keys_until({"Escape"}, [&] { return !ws().palette_query; }));
  // The command palette's "File: New File..." asks for a name under
  // "scripts/"; the name typed goes after it, and Enter makes the file in
  // the game's folder.
  append(script, keys_until({"Control_L", "Shift_L", "p"}, [&] { return ws().palette_query.has_value(); }));
  script.push_back(passes(3));
  append(script, type("new file"));
  script.push_back(wait_for([&] { return ws().palette_query == "new file"; }));
  append(script, keys_until({"Return"}, [&] { return ws().file_prompt.has_value(); }));
  script.push_back(once([&] {
    const auto* prompt = std::get_if<code::prompt::NewFile>(&*ws().file_prompt);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->name, "scripts/");
  }));
  script.push_back(passes(3));
  append(script, type("todo.luau"));
  script.push_back(wait_for([&] {
    const auto* prompt = ws().file_prompt ? std::get_if<code::prompt::NewFile>(&*ws().file_prompt) : nullptr;
    return prompt && prompt->name == "scripts/todo.luau";
  }));
  append(script, keys_until({"Return"}, [&] { return !ws().file_prompt; }));
  script.push_back(wait_for([&] { return fs::exists(w_.game() / "scripts" / "todo.luau"); }));
  // Escape's order: with the find bar open, an Explorer row's menu takes
  // the first Escape, the name prompt the next and makes nothing, and the
  // find bar the last.
  append(script, keys_until({"Control_L", "f"}, [&] { return ws().find.bar_open; }));
  script.push_back(passes(3));
  append(script, click_explorer("scripts/game.luau", 3));
  script.push_back(wait_for([] { return !ImGui::GetCurrentContext()->OpenPopupStack.empty(); }));
  script.push_back(passes(3));
  append(script, keys_until({"Escape"}, [] { return ImGui::GetCurrentContext()->OpenPopupStack.empty(); }));
  script.push_back(passes(4));
  script.push_back(once([&] { EXPECT_TRUE(ws().find.bar_open) << "the menu's Escape closed the find bar too"; }));
  append(script, keys_until({"Control_L", "Shift_L", "p"}, [&] { return ws().palette_query.has_value(); }));
  script.push_back(passes(3));
  append(script, type("new file"));
  script.push_back(wait_for([&] { return ws().palette_query == "new file"; }));
  append(script, keys_until({"Return"}, [&] { return ws().file_prompt.has_value(); }));
  script.push_back(passes(3));
  append(script, keys_until({"Escape"}, [&] { return !ws().file_prompt; }));
  script.push_back(passes(4));
  script.push_back(once([&] { EXPECT_TRUE(ws().find.bar_open) << "the prompt took that Escape"; }));
  append(script, keys_until({"Escape"}, [&] { return !ws().find.bar_open; }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_EQ(read_file(w_.game() / "scripts" / "todo.luau").value_or("x"), "");
}

TEST_F(WorkshopWindowTest, TheChangedOnDiskAndTrustBannersAsAUserAnswersThem) {
  const fs::path game_script = w_.game() / "scripts" / "game.luau";
  ASSERT_TRUE(write_file_atomic(w_.game() / "native" / "lib.rs", "fn main() {}\n"));
  const std::vector<std::string> disk_buttons = {"Keep Mine", "Reload"};
  std::vector<Step> script = opened();
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 60.0f, text_top() + 4}; }));
  append(script, type("zz"));
  script.push_back(wait_for([&] { return current()->dirty && current()->text.str().starts_with("zz"); }));
  // Another writer changes the file: the banner asks; "Keep Mine" keeps the edits.
  script.push_back(once([&] { ASSERT_TRUE(write_file_atomic(game_script, "-- from outside\n")); }));
  script.push_back(wait_for([&] { return current()->changed_on_disk; }));
  script.push_back(passes(3));
  append(script, click_at([&] { return banner_button(disk_buttons, 0); }));
  script.push_back(wait_for([&] { return !current()->changed_on_disk; }));
  script.push_back(once([&] {
    EXPECT_TRUE(current()->dirty);
    EXPECT_TRUE(current()->text.str().starts_with("zz")) << "the edits stay";
    EXPECT_EQ(read_file(game_script).value_or(""), "-- from outside\n") << "and the disk's text too, until a save";
  }));
  // The keys go back to the text the banner was about.
  append(script, type("k"));
  script.push_back(wait_for([&] { return current()->text.str().starts_with("zzk"); }));
  // Again, and "Reload" takes the disk's text.
  script.push_back(passes(10));
  script.push_back(once([&] { ASSERT_TRUE(write_file_atomic(game_script, "-- once more\nlocal n = 2\n")); }));
  script.push_back(wait_for([&] { return current()->changed_on_disk; }));
  script.push_back(passes(3));
  append(script, click_at([&] { return banner_button(disk_buttons, 1); }));
  script.push_back(wait_for([&] { return !current()->dirty && current()->text == "-- once more\nlocal n = 2\n"; }));
  // A Rust file in a folder not trusted yet: "Trust Folder" keeps the folder in editor.json.
  auto root = std::make_shared<std::string>();
  append(script, click_explorer("native/lib.rs"));
  script.push_back(wait_for([&] { return current() && current()->path == "native/lib.rs"; }));
  script.push_back(passes(3));
  script.push_back(once([&, root] {
    ASSERT_TRUE(ws().root);
    *root = *ws().root;
    EXPECT_FALSE(ws().root_is_trusted());
  }));
  append(script, click_at([&] { return banner_button({"Not Now", "Trust Folder"}, 1); }));
  script.push_back(wait_for([&] { return ws().root_is_trusted(); }));
  append(script, type("q"));
  script.push_back(wait_for([&] { return current()->text.str().starts_with("q"); }));
  script.push_back(wait_for([&, root] {
    return std::find(s().prefs.trusted_code_folders.begin(), s().prefs.trusted_code_folders.end(), *root) !=
           s().prefs.trusted_code_folders.end();
  }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  const std::string prefs = read_file(w_.root() / "config" / "Halvern Engine" / "config" / "editor.json").value_or("");
  EXPECT_NE(prefs.find(json::to_text(json::Value(*root))), std::string::npos) << prefs;
}

// Another program turns the open file into one the game cannot read (bytes
// that are not UTF-8): the banner asks at once, a comment typed and saved
// with Ctrl+S leaves the file as the other program wrote it, and after Keep
// Mine the save writes the editor's text.
TEST_F(WorkshopWindowTest, AChangeOnDiskTheEditorCannotReadWaitsForKeepMineBeforeASaveWritesOverIt) {
  const fs::path game_script = w_.game() / "scripts" / "game.luau";
  const std::string original = read_file(game_script).value_or("");
  ASSERT_FALSE(original.empty());
  const std::string outside = original + "-- from outside \xff\xfe\n";
  std::vector<Step> script = opened();
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  script.push_back(passes(3));
  script.push_back(once([&] { ASSERT_TRUE(write_file_atomic(game_script, outside)); }));
  script.push_back(wait_for([&] { return current()->changed_on_disk; }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    EXPECT_FALSE(current()->dirty);
    EXPECT_NE(ws().notice ? ws().notice->text.find("valid UTF-8") : std::string::npos, std::string::npos);
    w_.picture("shots/unreadable-change.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // The text starts below the banner.
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 60.0f, text_top() + 34 + 4}; }));
  script.push_back(once([&] { ASSERT_EQ(current()->head, 0u); }));
  append(script, type("--K"));
  script.push_back(wait_for([&] { return current()->dirty && current()->text.str().starts_with("--K"); }));
  append(script, keys_until({"Control_L", "s"}, [&] {
    return ws().notice && ws().notice->text.starts_with("Not saved: scripts/game.luau changed on disk");
  }));
  script.push_back(passes(5));
  script.push_back(once([&] {
    EXPECT_EQ(read_file(game_script).value_or(""), outside) << "the save went over the outside change";
    EXPECT_TRUE(current()->dirty && current()->changed_on_disk);
  }));
  // Keep Mine is the person's choice: the next save writes the editor's text.
  append(script, click_at([&] { return banner_button({"Keep Mine", "Reload"}, 0); }));
  script.push_back(wait_for([&] { return !current()->changed_on_disk; }));
  append(script, keys_until({"Control_L", "s"}, [&] { return current()->saving || !current()->dirty; }));
  script.push_back(wait_for([&] { return !current()->saving && !current()->dirty; }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_EQ(read_file(game_script).value_or(""), "--K" + original);
  const std::optional<asset::PngRgba> picture = read_picture(w_.game() / "shots" / "unreadable-change.png");
  ASSERT_TRUE(picture);
  // The banner's warning background across the row below the breadcrumb.
  const int banner_y = int(kTitle + kTabs + kCrumbs + 17);
  EXPECT_GT(near(*picture, ui::ui_theme().warning_soft, int(kStrip + kSideBar + 8), banner_y - 4,
                 int(kWorkshopWidth) - 200, banner_y + 4),
            1000)
      << "no changed-on-disk banner";
}

// The editor's vertical scroll bar lies along the window's right edge, over
// the window's resize zone there: a press anywhere across the bar's width
// takes the bar, and the drag scrolls the text and leaves the window's size.
TEST_F(WorkshopWindowTest, TheScrollBarAlongTheWindowsEdgeIsDraggedAcrossItsWholeWidth) {
  std::string long_text;
  for (int i = 1; i <= 400; ++i) long_text += "-- line " + std::to_string(i) + "\n";
  ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "long.luau", long_text));
  constexpr int bar = 10;  // the style's scroll bar width
  auto scrolls = std::make_shared<std::vector<float>>();
  auto sizes = std::make_shared<std::vector<std::pair<int, int>>>();
  auto selections = std::make_shared<std::vector<uint64_t>>();
  std::vector<Step> script = opened();
  append(script, click_explorer("scripts/long.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/long.luau"; }));
  script.push_back(passes(5));
  const auto state = [this] { return &s().workshop->edits["scripts/long.luau"]; };
  for (int x = kWorkshopWidth - bar; x < kWorkshopWidth; ++x) {
    // The thumb, at the top of the bar while the text stands at its start.
    auto y = std::make_shared<float>();
    script.push_back(once([this, x, y] {
      *y = text_top() + 12;
      w_.move_to(float(x), *y);
    }));
    script.push_back(passes(3));
    script.push_back(once([this] { w_.x().button(true); }));
    script.push_back(passes(2));
    for (int step = 1; step <= 5; ++step) {
      script.push_back(once([this, x, y, step] { w_.move_to(float(x), *y + 20.0f * float(step)); }));
      script.push_back(passes(2));
    }
    script.push_back(once([this] { w_.x().button(false); }));
    script.push_back(passes(3));
    script.push_back(once([this, state, scrolls, sizes, selections] {
      scrolls->push_back(state()->scroll_y);
      int w = 0, h = 0;
      SDL_GetWindowSize(w_.sdl_window(), &w, &h);
      sizes->push_back({w, h});
      selections->push_back(current()->anchor > current()->head ? current()->anchor - current()->head
                                                                 : current()->head - current()->anchor);
      if (scrolls->size() == 5) w_.picture("shots/scroll-bar.png");
    }));
    script.push_back(wait_for([this, scrolls] { return scrolls->size() != 5 || w_.picture_done(); }));
    // Back to the start for the next press.
    script.push_back(once([state] { state()->scroll_y = 0; }));
    script.push_back(passes(3));
  }
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  ASSERT_EQ(scrolls->size(), std::size_t(bar));
  for (std::size_t i = 0; i < scrolls->size(); ++i) {
    const int x = kWorkshopWidth - bar + int(i);
    EXPECT_GT((*scrolls)[i], 500.0f) << "x " << x << ": the drag did not scroll the text";
    EXPECT_EQ((*sizes)[i], (std::pair<int, int>{kWorkshopWidth, kWorkshopHeight})) << "x " << x << ": the window resized";
    EXPECT_EQ((*selections)[i], 0u) << "x " << x << ": the press selected text";
  }
}

// Find goes to a match far along a line wider than the view: the view
// scrolls sideways to it, and back to the line's start for a match there.
TEST_F(WorkshopWindowTest, FindScrollsSidewaysToAMatchAlongALongLine) {
  const std::string line = "local s = \"" + std::string(3000, 'a') + "XYZ" + std::string(200, 'b') + "\"\n";
  ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "long.luau", line + "local near = 1\n"));
  const auto state = [this] { return &s().workshop->edits["scripts/long.luau"]; };
  auto scrolled = std::make_shared<std::vector<double>>();
  std::vector<Step> script = opened();
  append(script, click_explorer("scripts/long.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/long.luau"; }));
  script.push_back(passes(3));
  for (const char* query : {"XYZ", "near"}) {
    append(script, keys_until({"Control_L", "f"}, [&] { return ws().find.bar_open; }));
    script.push_back(passes(3));
    append(script, keys({"Control_L", "a"}));
    append(script, type(query));
    script.push_back(wait_for([&, query] { return ws().find.query == query && ws().find.matches.size() == 1; }));
    append(script, keys_until({"Return"}, [&] { return ws().find.current_match.has_value(); }));
    script.push_back(passes(3));
    script.push_back(once([&, state, scrolled] {
      const double column = double(code::row_column(current()->text, current()->head).second);
      scrolled->push_back(state()->scroll_x);
      // The caret at the match's end lies in the view.
      const ui::KitFont f = ui::kit_font(ui::FontFamily::Monospace, 13);
      const double width = f.font ? f.font->CalcTextSizeA(f.size, 1e9f, 0, "0").x : 7;
      const double x = column * width - state()->scroll_x;
      EXPECT_GE(x, 0.0);
      EXPECT_LT(x, double(kWorkshopWidth) - kStrip - kSideBar - 60);
    }));
    append(script, keys_until({"Escape"}, [&] { return !ws().find.bar_open; }));
  }
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  ASSERT_EQ(scrolled->size(), 2u);
  EXPECT_GT((*scrolled)[0], 1000.0) << "the view stayed at the line's start";
  EXPECT_EQ((*scrolled)[1], 0.0) << "a match near the start shows from the line's start";
}

// Digits typed with a Left after each, all at once as a script sends them,
// into a window slowed to four frames a second: the text comes out in the
// order typed, and a digit and the Left after it share a frame, so the
// burst lands in about a frame a pair rather than a frame an event.
TEST_F(WorkshopWindowTest, DigitsAndLeftsTypedByTurnsLandAPairAFrameAtSlowFrames) {
  ASSERT_TRUE(write_file_atomic(w_.game() / "notes.txt", "\n"));
  ScopedEnv slow("HALVERN_TEST_FRAME_MS", "250");
  w_.set_step_limit(std::chrono::seconds(120));
  std::vector<Step> script = notes_typed_into_from_its_start();
  script.push_back(once([&] {
    for (int i = 0; i < 8; ++i) {
      w_.x().tap(std::to_string(i));
      w_.x().tap("Left");
    }
  }));
  auto frames = std::make_shared<int>(0);
  script.push_back(wait_for([&, frames] {
    ++*frames;
    return current()->text.str() == "76543210\n";
  }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_LE(*frames, 11) << "frames until the burst of 16 taps had landed";
}

// Typing mixed with Backspace, Down and End, all at once as a script sends
// it, into a window slowed to four frames a second, and Ctrl+S after it:
// the whole run lands within a few frames, in the order typed, and the
// save writes the text as the run left it.
TEST_F(WorkshopWindowTest, TypingMixedWithEditingKeysLandsInAFewFramesAtSlowFrames) {
  ASSERT_TRUE(write_file_atomic(w_.game() / "notes.txt", "l0\nl1\nl2\nl3\nl4\nl5\n"));
  ScopedEnv slow("HALVERN_TEST_FRAME_MS", "250");
  w_.set_step_limit(std::chrono::seconds(120));
  std::vector<Step> script = notes_typed_into_from_its_start();
  script.push_back(once([&] {
    for (int i = 0; i < 5; ++i)
      for (const char* k : {"a", "b", "c", "BackSpace", "d"}) w_.x().tap(k);
    for (int i = 0; i < 5; ++i)
      for (const char* k : {"Down", "End", "space", "x"}) w_.x().tap(k);
    w_.x().tap_chord({"Control_L", "s"});
  }));
  const std::string typed = "abdabdabdabdabdl0\nl1 x\nl2 x\nl3 x\nl4 x\nl5 x\n";
  auto frames = std::make_shared<int>(0);
  script.push_back(wait_for([&, frames] {
    ++*frames;
    return current()->text.str() == typed || *frames > 60;
  }));
  script.push_back(wait_for([&] { return !current()->dirty && !current()->saving; }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_LE(*frames, 4) << "frames until the run of 45 taps had landed";
  EXPECT_EQ(read_file(w_.game() / "notes.txt").value_or(""), typed) << "what Ctrl+S saved";
}

TEST_F(WorkshopWindowTest, AnExplorerRowsMenuRenamesAndDeletesThroughItsPrompts) {
  const fs::path spin = w_.game() / "scripts" / "spin.luau", turn = w_.game() / "scripts" / "turn.luau";
  std::vector<Step> script = opened();
  // The row's menu: New File, Rename, Delete; Rename asks with the path
  // filled in, and the name typed replaces the file's name in its folder.
  append(script, click_explorer("scripts/spin.luau", 3));
  script.push_back(wait_for([] { return !ImGui::GetCurrentContext()->OpenPopupStack.empty(); }));
  script.push_back(passes(3));
  append(script, click_at([] { return popup_row(1, 3); }));
  script.push_back(wait_for([&] { return ws().file_prompt.has_value(); }));
  script.push_back(once([&] {
    const auto* rename = std::get_if<code::prompt::Rename>(&*ws().file_prompt);
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->name, "scripts/spin.luau");
  }));
  script.push_back(passes(3));
  append(script, type("turn.luau"));
  script.push_back(wait_for([&] {
    const auto* rename = ws().file_prompt ? std::get_if<code::prompt::Rename>(&*ws().file_prompt) : nullptr;
    return rename && rename->name == "scripts/turn.luau";
  }));
  append(script, keys_until({"Return"}, [&] { return !ws().file_prompt; }));
  script.push_back(wait_for([&] { return fs::exists(turn) && !fs::exists(spin); }));
  // Delete asks, naming the file, and its "Delete" removes it.
  script.push_back(wait_for([&] {
    return std::any_of(ws().files.begin(), ws().files.end(), [](const code::ProjectFile& f) { return f.path == "scripts/turn.luau"; });
  }));
  append(script, click_explorer("scripts/turn.luau", 3));
  script.push_back(wait_for([] { return !ImGui::GetCurrentContext()->OpenPopupStack.empty(); }));
  script.push_back(passes(3));
  append(script, click_at([] { return popup_row(2, 3); }));
  script.push_back(wait_for([&] { return ws().file_prompt.has_value(); }));
  script.push_back(once([&] {
    const auto* del = std::get_if<code::prompt::DeleteFile>(&*ws().file_prompt);
    ASSERT_TRUE(del);
    EXPECT_EQ(del->path, "scripts/turn.luau");
  }));
  script.push_back(passes(3));
  append(script, click_at([] {
    const ImGuiWindow* dialog = ImGui::FindWindowByName("##halvern-code-name-prompt");
    EXPECT_TRUE(dialog);
    if (!dialog) return std::pair{0.0f, 0.0f};
    return std::pair{dialog->Pos.x + 16 + 8, dialog->Pos.y + dialog->Size.y - 16 - 13};
  }));
  script.push_back(wait_for([&] { return !fs::exists(turn); }));
  // A prompt that goes gives the open document the keyboard back: a
  // Delete asked for another file, Escape, and a letter typed at once.
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  append(script, click_explorer("input.json", 3));
  script.push_back(wait_for([] { return !ImGui::GetCurrentContext()->OpenPopupStack.empty(); }));
  script.push_back(passes(3));
  append(script, click_at([] { return popup_row(2, 3); }));
  script.push_back(wait_for([&] { return ws().file_prompt.has_value(); }));
  script.push_back(passes(3));
  script.push_back(once([&] {
    w_.x().tap("Escape");
    w_.x().tap("q");
  }));
  script.push_back(wait_for([&] { return !ws().file_prompt && current()->dirty; }));
  script.push_back(once([&] { EXPECT_EQ(current()->text.str().substr(0, 1), "q"); }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_TRUE(fs::exists(w_.game() / "input.json")) << "the Escape deleted nothing";
}

TEST_F(WorkshopWindowTest, TheExplorerPictureAndAScriptStoppedAtABreakpoint) {
  // A script that fails as it runs: its error holds the stack, line by line.
  ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "spin.luau", "local broken = nil\nprint(broken.field)\n"));
  std::thread parked;
  auto action = std::make_shared<std::atomic<int>>(-1);
  std::vector<Step> script = opened();
  script.push_back(once([&] {
    // The error goes to the script's line, as the runtime names it.
    const std::vector<code::ProblemEntry> rows = code::collect_problems(ws());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].message.find("stack traceback"), std::string::npos) << rows[0].message;
    EXPECT_EQ(rows[0].file, "scripts/spin.luau");
    EXPECT_EQ(rows[0].line, 2u);
  }));
  script.push_back(once([&] {
    // Folders first, the whole tree open.
    const auto rows = code::build_explorer_rows(ws().files, ws().collapsed_folders);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front().is_folder);
    EXPECT_EQ(rows.back().path, "input.json");
    EXPECT_EQ(rows.size(), ws().files.size() + 7);
    w_.picture("shots/explorer.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  // A drag that begins in the gutter of line 12 sets none; a click there does.
  script.push_back(once([&] { w_.move_to(kStrip + kSideBar + 10.0f, text_top() + 11 * kLine + 8); }));
  script.push_back(passes(2));
  script.push_back(once([&] { w_.x().button(true, 1); }));
  script.push_back(passes(2));
  script.push_back(once([&] { w_.move_to(kStrip + kSideBar + 200.0f, text_top() + 11 * kLine + 8); }));
  script.push_back(passes(2));
  script.push_back(once([&] { w_.x().button(false, 1); }));
  script.push_back(passes(4));
  script.push_back(once([&] { EXPECT_TRUE(s().workshop->breakpoints.empty()) << "a drag from the gutter"; }));
  // A press belongs to the file it was made in. Pressed in this file's
  // gutter on line 2 and let go while the agent shows another file, it sets
  // no breakpoint there, nor here when this file comes back under the
  // pointer resting on that line.
  // Pressed at x on a line, held while the agent shows another file, let go.
  const auto pressed_over_another_file = [&](float x, int line) {
    script.push_back(once([&, x, line] { w_.move_to(kStrip + kSideBar + x, text_top() + (line - 1) * kLine + 8); }));
    script.push_back(passes(2));
    script.push_back(once([&] { w_.x().button(true, 1); }));
    script.push_back(passes(2));
    append(script, agent_shows("scripts/spin.luau"));
    script.push_back(once([&] { w_.x().button(false, 1); }));
    script.push_back(passes(3));
  };
  pressed_over_another_file(10.0f, 2);
  append(script, agent_shows("scripts/game.luau"));
  script.push_back(passes(3));
  script.push_back(once([&] { EXPECT_TRUE(s().workshop->breakpoints.empty()) << "a press let go over another file"; }));
  // So does a drag in the text: let go over the other file, it selects
  // nothing here when a click on this file's tab brings it back.
  pressed_over_another_file(200.0f, 3);
  append(script, click_at([] { return std::pair{kStrip + kSideBar + 20, kTitle + kTabs / 2}; }, 4));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  script.push_back(once([&] {
    EXPECT_EQ(code::line_of_char(current()->text, current()->head), 3u);
    EXPECT_EQ(current()->anchor, current()->head) << "a drag let go over another file";
  }));
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 10.0f, text_top() + 11 * kLine + 8}; }));
  script.push_back(wait_for([&] { return !s().workshop->breakpoints.empty(); }));
  script.push_back(once([&] {
    ASSERT_TRUE(s().workshop->debug_shared);
    EXPECT_EQ(s().workshop->debug_shared->breakpoints_snapshot(),
              (std::vector<engine::Breakpoint>{{"scripts/game.luau", 12}}));
    // A script stops there: the gate parks this thread as it parks the game's.
    engine::DebugStop stop;
    stop.file = "scripts/game.luau";
    stop.line = 12;
    stop.reason = "breakpoint";
    stop.frames = {{"update", "scripts/game.luau", 12}, {"tick", "scripts/game.luau", 3}};
    // More locals than the panel holds, the first with a long value.
    stop.locals.push_back({"story", "string", std::string(300, 'w')});
    for (int i = 0; i < 40; ++i) stop.locals.push_back({"n" + std::to_string(i), "number", std::to_string(i)});
    parked = std::thread([gate = s().workshop->debug_shared, stop, action] { *action = gate->take_debug_pause(stop); });
  }));
  script.push_back(wait_for([&] { return s().workshop->debug_pause.has_value(); }));
  append(script, keys_until({"Control_L", "Shift_L", "m"}, [&] { return ws().problems_shown; }));
  script.push_back(passes(3));
  script.push_back(once([&] { w_.picture("shots/paused.png"); }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // The wheel over the stack and locals scrolls them.
  const auto debug_list = [] {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(window->Name).find("##halvern-code-debug-list") != std::string_view::npos) return window;
    return static_cast<ImGuiWindow*>(nullptr);
  };
  auto list_top = std::make_shared<int>(0);
  script.push_back(once([&, list_top] {
    ASSERT_TRUE(debug_list());
    EXPECT_GT(debug_list()->ScrollMax.y, 0) << "the locals fit: the test shows nothing";
    *list_top = int(debug_list()->Pos.y);
    w_.move_to(float(kWorkshopWidth) - 150, kTitle + 200);
  }));
  script.push_back(passes(2));
  for (int i = 0; i < 3; ++i) {
    script.push_back(once([&] { w_.x().tap_button(5); }));
    script.push_back(passes(2));
  }
  script.push_back(wait_for([&] { return debug_list() && debug_list()->Scroll.y > 0; }));
  // "Continue" is the strip's first button: it hands the stop action 0.
  append(script, click_at([&] { return std::pair{float(kWorkshopWidth) - 300 + 16 + 30, kTitle + 8 + 22 + 20 + 11}; }));
  script.push_back(wait_for([&] { return *action >= 0; }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  if (parked.joinable()) {
    w_.state();  // the host is gone with the window; the gate was released at the run's end
    parked.join();
  }
  ASSERT_FALSE(w_.failed());
  EXPECT_EQ(*action, int(engine::kResumeContinue));

  const ui::Theme theme = ui::dark_theme();
  const std::optional<asset::PngRgba> explorer = read_picture(w_.game() / "shots" / "explorer.png");
  ASSERT_TRUE(explorer);
  auto count = [](const asset::PngRgba& p, ui::Rgba colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pixel_of(p, x, y) == rgb(colour);
    return n;
  };
  // The tab strip and the side bar in their fill, the Explorer's rows in
  // text down the bar, "No File Open" in faint text in the middle of the
  // editor area, and "Errors: 1" in the error colour at the bottom left.
  EXPECT_EQ(pixel_of(*explorer, 20, kWorkshopHeight - 60), rgb(theme.base));
  EXPECT_EQ(pixel_of(*explorer, int(kStrip + kSideBar) - 20, kWorkshopHeight - 60), rgb(theme.base));
  EXPECT_GT(red_bright(*explorer, int(kStrip) + 40, 72, int(kStrip + kSideBar), 72 + 22 * 20), 150) << "the rows";
  const int mid_x = int(kStrip + kSideBar + (kWorkshopWidth - kStrip - kSideBar) / 2), mid_y = int(kTitle + (kWorkshopHeight - 24 - kTitle) / 2);
  EXPECT_GT(off_fill(*explorer, theme.bg, mid_x - 60, mid_y - 10, mid_x + 60, mid_y + 10), 40) << "No File Open";
  EXPECT_EQ(off_fill(*explorer, theme.bg, mid_x - 60, mid_y - 80, mid_x + 60, mid_y - 40), 0);
  EXPECT_GT(reddish(*explorer, 0, kWorkshopHeight - 24, 120, kWorkshopHeight), 5) << "the game's errors counted";

  const std::optional<asset::PngRgba> paused = read_picture(w_.game() / "shots" / "paused.png");
  ASSERT_TRUE(paused);
  // The debugger panel on the right in the side background; the paused
  // line's band and arrow; the breakpoint's dot; the problems panel below.
  EXPECT_EQ(pixel_of(*paused, kWorkshopWidth - 295, int(kTitle) + 200), rgb(theme.base));
  const int text = int(kTitle + kTabs + kCrumbs);
  const int row12 = text + 11 * int(kLine);
  EXPECT_EQ(pixel_of(*paused, kWorkshopWidth - 320, row12 + 8), rgb(theme.active)) << "the paused line's band";
  EXPECT_GT(count(*paused, theme.text, int(kStrip + kSideBar) + 17, row12 + 3, int(kStrip + kSideBar) + 25, row12 + 14), 4)
      << "the paused arrow";
  EXPECT_GT(count(*paused, theme.danger, int(kStrip + kSideBar) + 5, row12 + 3, int(kStrip + kSideBar) + 16, row12 + 14), 20)
      << "the breakpoint's dot";
  // The long value is cut at its row's middle: nothing of it left of there,
  // where the name and type stand whole. In the list: a header of 12, the
  // two frames' rows of 24, 8, the locals' header, then the first local.
  const int panel_x = kWorkshopWidth - 300, story = *list_top + 12 + 2 * 24 + 8 + 12, mid = panel_x + 150;
  EXPECT_GT(off_fill(*paused, theme.surface, mid + 4, story + 4, kWorkshopWidth - 24, story + 20), 40) << "the value";
  // (The list's scroll bar takes 14 of the row's width, so its middle is 7 left of the panel's.)
  EXPECT_EQ(off_fill(*paused, theme.surface, panel_x + 120, story + 4, mid - 10, story + 20), 0) << "cut at the middle";
  EXPECT_GT(off_fill(*paused, theme.surface, panel_x + 18, story + 4, panel_x + 18 + 12 * 8, story + 20), 40)
      << "the name and type";
  // The problems list spans the window; its rows' icons stand 22 in.
  EXPECT_GT(reddish(*paused, 10, kWorkshopHeight - 24 - 150 + 30, 34, kWorkshopHeight - 24), 10)
      << "the game error's icon in the problems list";
  EXPECT_EQ(reddish(*paused, int(kStrip), kWorkshopHeight - 24 - 150 + 30, int(kStrip) + 200, kWorkshopHeight - 24), 0)
      << "the game's own error box does not show over the Workshop";
  // The error's row shows its first line alone: the list's header above it
  // and the space below hold none of its stack.
  const int rows_top = kWorkshopHeight - 24 - 150 + 30;
  EXPECT_GT(red_bright(*paused, 38, rows_top, 600, rows_top + 24), 40) << "the error's first line";
  EXPECT_EQ(red_bright(*paused, 38, rows_top + 26, 600, kWorkshopHeight - 26), 0) << "below the row";
  EXPECT_EQ(red_bright(*paused, 150, rows_top - 8, 600, rows_top - 1), 0) << "above the row";
}

// A prompt, bar or palette over the open document dismissed without a
// choice gives the document its keyboard back as it was, caret and all:
// Ctrl+Z straight after undoes the letter typed before, and Ctrl+S then
// writes nothing the person meant to take back. At the window's frames as
// they come and slowed to half a second.
enum class Dismissed { ClosePromptEscape, ClosePromptCancel, FindBarEscape, GoToLineEscape, NoteEscape };
struct DismissCase {
  Dismissed how;
  bool slowed;
};

std::string dismiss_case_name(const DismissCase& c) {
  const char* how = c.how == Dismissed::ClosePromptEscape   ? "ClosePromptEscape"
                    : c.how == Dismissed::ClosePromptCancel ? "ClosePromptCancel"
                    : c.how == Dismissed::FindBarEscape     ? "FindBarEscape"
                    : c.how == Dismissed::GoToLineEscape    ? "GoToLineEscape"
                                                            : "NoteEscape";
  return std::string(how) + (c.slowed ? "Slowed" : "AsTheyCome");
}

class WorkshopDismissWindowTest : public WorkshopWindowTest, public ::testing::WithParamInterface<DismissCase> {
 protected:
  void SetUp() override {
    WorkshopWindowTest::SetUp();
    if (GetParam().slowed) slow_.set("HALVERN_TEST_FRAME_MS", "500");
    ui::trace_painted_texts(&painting_);
    w_.every_pass([this] { painted_ = std::exchange(painting_, {}); });
  }
  void TearDown() override {
    ui::trace_painted_texts(nullptr);
    WorkshopWindowTest::TearDown();
  }
  const ui::PaintedText* painted(std::string_view text) const {
    for (const ui::PaintedText& t : painted_)
      if (t.text == text) return &t;
    return nullptr;
  }
  // Steps that open what the case dismisses, and dismiss it.
  std::vector<Step> open_and_dismiss() {
    std::vector<Step> out;
    switch (GetParam().how) {
      case Dismissed::ClosePromptEscape:
      case Dismissed::ClosePromptCancel:
        // The close box at the current tab's right end.
        append(out, click_at([this] {
          const float tab = ui::text_size("game.luau", ui::ui_font(13, ui::FontWeight::Medium)).x + 68;
          return std::pair{kStrip + kSideBar + tab - 17, kTitle + kTabs / 2};
        }));
        out.push_back(wait_for([this] { return ws().close_prompt.has_value() && painted("Cancel"); }));
        out.push_back(passes(2));
        if (GetParam().how == Dismissed::ClosePromptEscape) {
          append(out, keys_until({"Escape"}, [this] { return !ws().close_prompt; }));
        } else {
          // A quick click, as a hand or xdotool makes it.
          append(out, w_.click_at([this] {
            const ui::PaintedText* cancel = painted("Cancel");
            EXPECT_TRUE(cancel);
            return cancel ? std::pair{cancel->rect.centre().x, cancel->rect.centre().y} : std::pair{0.0f, 0.0f};
          }));
          out.push_back(wait_for([this] { return !ws().close_prompt; }));
        }
        break;
      case Dismissed::FindBarEscape:
        append(out, keys_until({"Control_L", "f"}, [this] { return ws().find.bar_open; }));
        out.push_back(passes(3));
        append(out, keys_until({"Escape"}, [this] { return !ws().find.bar_open; }));
        break;
      case Dismissed::GoToLineEscape:
        append(out, keys_until({"Control_L", "g"}, [this] { return ws().palette_query.has_value(); }));
        out.push_back(passes(3));
        append(out, keys_until({"Escape"}, [this] { return !ws().palette_query; }));
        break;
      case Dismissed::NoteEscape:
        append(out, keys_until({"Control_L", "Alt_L", "n"}, [this] { return ws().note_editor.has_value(); }));
        out.push_back(passes(3));
        append(out, keys_until({"Escape"}, [this] { return !ws().note_editor; }));
        break;
    }
    return out;
  }

  ScopedEnv slow_;
  std::vector<ui::PaintedText> painting_, painted_;
};

TEST_P(WorkshopDismissWindowTest, TheDocumentHasTheKeyboardBackAndCtrlZUndoes) {
  const fs::path game_script = w_.game() / "scripts" / "game.luau";
  const std::string original = read_file(game_script).value_or("");
  ASSERT_FALSE(original.empty());
  std::vector<Step> script = opened();
  append(script, click_explorer("scripts/game.luau"));
  script.push_back(wait_for([&] { return current() && current()->path == "scripts/game.luau"; }));
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 60.0f, text_top() + 4}; }));
  append(script, type("q"));
  script.push_back(wait_for([&] { return current()->dirty && current()->text.str() == "q" + original; }));
  append(script, open_and_dismiss());
  script.push_back(once([&] {
    ASSERT_EQ(ws().documents.size(), 1u) << "the document closed";
    EXPECT_TRUE(current()->dirty);
  }));
  // As a person goes on at once: Ctrl+Z, then Ctrl+S.
  append(script, keys({"Control_L", "z"}));
  script.push_back([&, n = std::make_shared<int>(0)] { return current()->text.str() == original || ++*n > 20; });
  script.push_back(once([&] {
    EXPECT_TRUE(s().workshop->editor_focused) << "the document has not the keyboard: no caret shows";
    EXPECT_EQ(current()->text.str().substr(0, 20), original.substr(0, 20)) << "Ctrl+Z undid nothing";
  }));
  append(script, keys({"Control_L", "s"}));
  script.push_back([&, n = std::make_shared<int>(0)] { return (!current()->dirty && !current()->saving) || ++*n > 20; });
  script.push_back(once([&] {
    EXPECT_EQ(read_file(game_script).value_or("").substr(0, 20), original.substr(0, 20))
        << "the letter meant to be undone was saved";
  }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)},
                   std::move(script)),
            0);
  EXPECT_FALSE(w_.failed());
}

INSTANTIATE_TEST_SUITE_P(
    Dismissals, WorkshopDismissWindowTest,
    ::testing::Values(DismissCase{Dismissed::ClosePromptEscape, false}, DismissCase{Dismissed::ClosePromptEscape, true},
                      DismissCase{Dismissed::ClosePromptCancel, false}, DismissCase{Dismissed::ClosePromptCancel, true},
                      DismissCase{Dismissed::FindBarEscape, false}, DismissCase{Dismissed::GoToLineEscape, false},
                      DismissCase{Dismissed::NoteEscape, false}),
    [](const ::testing::TestParamInfo<DismissCase>& info) { return dismiss_case_name(info.param); });


// The real gopls in the window: a Go file of the game's own module, once its
// folder is trusted, shows its unused variable underlined and in the
// problems panel, and `fmt.Pr` typed after it lists the prints. gopls reads
// the standard library before it answers, which takes seconds on a busy
// machine: every step waits on the state, with a long limit. The module
// fetches nothing; its caches live in the test's folder.
class WorkshopGoplsWindowTest : public WorkshopWindowTest {
 protected:
  void SetUp() override {
    if (!find_program("gopls") || !find_program("go")) {
      if (std::getenv("CI")) FAIL() << "gopls and go must be installed (scripts/bootstrap installs them)";
      GTEST_SKIP() << "gopls or go is not installed; scripts/bootstrap installs them";
    }
    WorkshopWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* folder : {"home", "gopath", "cache", "tmp"}) fs::create_directories(w_.root() / "go" / folder);
    go_env_.set("HOME", (w_.root() / "go" / "home").string());
    go_env_.set("GOPATH", (w_.root() / "go" / "gopath").string());
    go_env_.set("GOCACHE", (w_.root() / "go" / "cache").string());
    go_env_.set("GOTMPDIR", (w_.root() / "go" / "tmp").string());
    go_env_.set("GOPROXY", "off");
    go_env_.set("GOFLAGS", "-mod=mod");
    go_env_.set("GO111MODULE", "on");
    ASSERT_TRUE(write_file_atomic(w_.game() / "go.mod", "module example.com/game\n\ngo 1.19\n"));
    ASSERT_TRUE(write_file_atomic(w_.game() / "main.go", kMain));
    w_.set_step_limit(std::chrono::seconds(240));
  }
  void TearDown() override {
    // gopls's module cache is written read-only.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(w_.root() / "go", ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    WorkshopWindowTest::TearDown();
  }
  static constexpr const char* kMain = "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tx := 1\n\tfmt.Println()\n\n}\n";

  ScopedEnv go_env_;
};

TEST_F(WorkshopGoplsWindowTest, AnUnusedVariableIsUnderlinedAndListedAndFmtPrOffersThePrints) {
  std::vector<Step> script = {wait_for([this] { return s().editing && s().view == editor::EditorView::Workshop && !ws().files.empty(); }),
                              passes(5)};
  append(script, click_explorer("main.go"));
  script.push_back(wait_for([&] { return current() && current()->path == "main.go"; }));
  script.push_back(passes(3));
  script.push_back(once([&] { EXPECT_FALSE(ws().root_is_trusted()); }));
  append(script, click_at([&] { return banner_button({"Not Now", "Trust Folder"}, 1); }));
  script.push_back(wait_for([&] { return ws().root_is_trusted(); }));
  // gopls's first answer: the unused variable, or a failure for good.
  script.push_back(wait_for([&] { return !current()->problems.empty() || !ws().server_failures.empty(); }));
  script.push_back(once([&] {
    ASSERT_TRUE(ws().server_failures.empty()) << ws().server_failures.begin()->second;
    const std::vector<code::ProblemEntry> rows = code::collect_problems(ws());
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows[0].message.find("x declared but not used"), std::string::npos) << rows[0].message;
    EXPECT_EQ(rows[0].file, std::optional<std::string>("main.go"));
    EXPECT_EQ(rows[0].line, 6u);
    EXPECT_EQ(rows[0].column, 5u) << "the tab is four columns";
    EXPECT_FALSE(rows[0].is_warning);
  }));
  append(script, keys_until({"Control_L", "Shift_L", "m"}, [&] { return ws().problems_shown; }));
  // The empty line 8, then `fmt.Pr` typed on it.
  append(script, click_at([&] { return std::pair{kStrip + kSideBar + 300.0f, text_top() + 7 * kLine + 8}; }));
  script.push_back(wait_for([&] { return code::line_of_char(current()->text, current()->head) == 8; }));
  append(script, type("fmt.Pr"));
  auto typed_line = std::make_shared<std::string>();
  script.push_back(wait_for([&, typed_line] {
    // Line 8 as it now reads, whatever indent the editor gave it.
    const std::string t = current()->text.str();
    std::size_t at = 0;
    for (int line = 1; line < 8 && at != std::string::npos; ++line) at = t.find('\n', at) + 1;
    *typed_line = t.substr(at, t.find('\n', at) - at);
    return typed_line->ends_with("fmt.Pr");
  }));
  // The pointer away from the popup, so that no row shows hovered.
  script.push_back(once([&] { w_.move_to(kStrip + kSideBar + 600, text_top() + 2 * kLine); }));
  auto labels = std::make_shared<std::vector<std::string>>();
  auto char_width = std::make_shared<float>(0);
  script.push_back(wait_for([&, labels, typed_line] {
    if (!ws().completions) return false;
    labels->clear();
    for (const code::CompletionItem& i : ws().completions->items) labels->push_back(i.label);
    const auto has = [&](const char* l) { return std::find(labels->begin(), labels->end(), l) != labels->end(); };
    return has("Print") && has("Printf") && has("Println") && !current()->problems.empty() &&
           current()->problems[0].line == 6;
  }));
  script.push_back(passes(3));
  script.push_back(once([&, char_width, typed_line] {
    const ui::KitFont mono = ui::kit_font(ui::FontFamily::Monospace, 13);
    *char_width = mono.font->CalcTextSizeA(mono.size, 1e9f, 0, "0").x;
    EXPECT_EQ(ws().completions->start, code::line_column_to_char(current()->text, 8, typed_line->size() - 1))
        << "the popup replaces \"Pr\"";
    w_.picture("shots/gopls.png");
  }));
  script.push_back(wait_for([&] { return w_.picture_done(); }));
  // Typed on to the whole word, whatever list shows now (the one for "Pr",
  // or the answer for "Println"): Return takes nothing that would change
  // the word, and then makes a new line.
  const auto line_text = [this](int line) {
    const std::string t = current()->text.str();
    std::size_t at = 0;
    for (int l = 1; l < line && at != std::string::npos; ++l) at = t.find('\n', at) + 1;
    return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
  };
  append(script, type("intln"));
  script.push_back(wait_for([&, line_text] { return line_text(8).ends_with("fmt.Println"); }));
  // With a list still open the first Return only takes its item, as a
  // person sees and presses again: taps, a few frames apart, until the new
  // line comes.
  script.push_back([&, pass = 0]() mutable {
    if (code::line_of_char(current()->text, current()->head) == 9) return true;
    if (pass++ % 8 == 0) w_.x().tap("Return");
    return false;
  });
  script.push_back(passes(8));
  script.push_back(once([&, line_text] {
    EXPECT_TRUE(line_text(8).ends_with("fmt.Println")) << line_text(8);
    EXPECT_EQ(code::line_of_char(current()->text, current()->head), 9u) << "one new line";
  }));
  // An item taken with Tab is no typing: no list opens again after it.
  append(script, type("fmt.Pr"));
  script.push_back(wait_for([&] { return ws().completions && !ws().completions->items.empty(); }));
  append(script, keys_until({"Tab"}, [&] { return !ws().completions; }));
  script.push_back(passes(40));
  script.push_back(once([&, line_text] {
    EXPECT_FALSE(ws().completions) << "a list opened after the item was taken";
    EXPECT_TRUE(line_text(9).find("fmt.Print") != std::string::npos) << line_text(9);
  }));
  EXPECT_EQ(w_.run({"--code", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());

  const std::optional<asset::PngRgba> picture = read_picture(w_.game() / "shots" / "gopls.png");
  ASSERT_TRUE(picture);
  const ui::Theme theme = ui::dark_theme();
  const int area = int(kStrip + kSideBar), text = int(kTitle + kTabs + kCrumbs);
  const float cw = *char_width;
  const int text_x = area + int(std::lround(3 * cw + 40));
  auto row_top = [&](int line) { return text + (line - 1) * int(kLine); };
  // The wavy underline below `x` (columns 5 to 6 of line 6) in the error
  // colour; none below `fmt` on line 7, which stands in the same columns.
  const int x0 = text_x + int(4 * cw) - 1, x1 = text_x + int(5 * cw) + 2;
  EXPECT_GT(near(*picture, theme.danger, x0, row_top(6) + int(kLine) - 6, x1, row_top(6) + int(kLine), 60), 4)
      << "the underline under x";
  EXPECT_EQ(reddish(*picture, text_x, row_top(6) + int(kLine) - 6, x0 - 2, row_top(6) + int(kLine)), 0)
      << "nothing underlined before x";
  EXPECT_EQ(near(*picture, theme.danger, x0, row_top(7) + int(kLine) - 6, x1, row_top(7) + int(kLine), 60), 0) << "nor under fmt";
  // The gutter's dot on line 6.
  EXPECT_GT(near(*picture, theme.danger, area + 5, row_top(6) + 4, area + 16, row_top(6) + 13, 60), 10) << "the gutter's dot";
  EXPECT_EQ(reddish(*picture, area + 5, row_top(5) + 4, area + 16, row_top(5) + 13), 0);
  // The problems panel along the bottom: its first row is gopls's, with the
  // error icon 22 in and the message in text after it.
  const int first_row = kWorkshopHeight - 24 - 150 + 24;
  EXPECT_GT(reddish(*picture, 12, first_row + 2, 34, first_row + 22), 10) << "the first row's error icon";
  EXPECT_GT(red_bright(*picture, 40, first_row + 2, 220, first_row + 22), 40) << "x declared but not used";
  // The popup under `Pr`: its rows on the surface colour, the first
  // selected; each print's label drawn in its row.
  const int popup_x = text_x + int(std::lround(float(typed_line->size() - 2) * cw)), popup_y = row_top(8) + int(kLine) + 2 + 4;
  EXPECT_EQ(pixel_of(*picture, popup_x + 4, popup_y + 22 + 11), rgb(theme.surface)) << "an unselected row";
  EXPECT_EQ(pixel_of(*picture, popup_x + 4, popup_y + 11), rgb(theme.accent_soft)) << "the selected row";
  for (const char* label : {"Print", "Printf", "Println"}) {
    const int index = int(std::find(labels->begin(), labels->end(), label) - labels->begin());
    const ui::Rgba fill = index == 0 ? theme.accent_soft : theme.surface;
    EXPECT_GT(off_fill(*picture, fill, popup_x + 10, popup_y + 22 * index + 3, popup_x + 10 + int(7 * cw), popup_y + 22 * index + 19), 20)
        << label << " in row " << index;
  }
  const int below = popup_y + 22 * int(labels->size()) + 10;
  EXPECT_EQ(off_fill(*picture, theme.bg, popup_x + 10, below, popup_x + 200, std::min(below + 30, first_row - 30)), 0)
      << "nothing below the popup's last row";
}

}  // namespace
}  // namespace hv::play::testing

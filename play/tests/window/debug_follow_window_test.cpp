// A script stopped at a breakpoint brings the Workshop up wherever the
// person is: in the Scene view while the game plays in it, in the Docs view,
// and with the editor hidden by F2 (the editor comes back with the game left
// live under the debugger). Each time the Workshop shows the stopped file at
// its line with the paused arrow; a stop already followed is not followed
// again. One run of the editor on the 3d starter, whose spinner's script
// runs every tick; input through the X server.

#include "asset/load/png_write.h"
#include "code/view/workshop_rules.h"
#include "code/view/workshop_view.h"
#include "code/workspace/workspace.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"
#include "ui/kit/kit.h"

namespace hv::play::testing {
namespace {

using editor::EditorState;
using editor::EditorView;
using Point = std::pair<float, float>;

// The Workshop's tab strip, breadcrumb and rows; the stopped line of the
// spinner's script (`local speed = ...`).
constexpr float kFollowTabs = 30, kFollowCrumbs = 24, kFollowLine = 17;
constexpr uint32_t kStoppedLine = 5;
const std::string kStoppedScript = "scripts/spin.luau";

template <class Base>
class DebugWindow : public Base {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    w_.make_game(fs::temp_directory_path() / ("hv-debug-follow-" + std::to_string(::getpid())));
  }
  void TearDown() override {
    w_.keep_pictures_and_remove();
  }

  EditorState& s() { return w_.state(); }
  code::CodeWorkspace& ws() { return *s().code; }
  engine::DebugGate& gate() { return *s().workshop->debug_shared; }
  void add(std::vector<Step> more) { append(script_, std::move(more)); }
  void add(Step st) { script_.push_back(std::move(st)); }

  Point spot(const std::string& name) {
    const editor::ScreenRect& r = s().control_spots.at(name);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }
  void click(std::function<Point()> where) { add(w_.click_at(std::move(where))); }
  void click_tab(const std::string& tab, EditorView view) {
    click([this, tab] { return spot(tab); });
    add(wait_for([this, view] { return s().view == view; }));
  }
  // A line's row of the Workshop's text, `x` points into the text.
  static Point line_at(uint32_t line, float x) {
    return Point{kStrip + kSideBar + x, kTitle + kFollowTabs + kFollowCrumbs + float(line - 1) * kFollowLine + 8};
  }
  // The gutter of a line (the stopped one unless told): a click sets or
  // clears its breakpoint.
  void click_gutter(uint32_t line = kStoppedLine) {
    click([line] { return line_at(line, 10); });
  }
  // A script opened from the Workshop's explorer.
  void open_script(const std::string& path) {
    add(wait_for([this] { return !ws().files.empty(); }));
    click([this, path] {
      const auto rows = code::build_explorer_rows(ws().files, ws().collapsed_folders);
      std::size_t index = 0;
      while (index < rows.size() && rows[index].path != path) ++index;
      EXPECT_LT(index, rows.size());
      return Point{kStrip + 70, kTitle + 8 + 26 + 4 + 22 * float(index) + 11};
    });
    add(wait_for([this, path] { return ws().current_document() && ws().current_document()->path == path; }));
  }
  // The debugger strip's first button, "Continue", at its default width.
  void click_continue() {
    click([] { return Point{float(kWorkshopWidth) - 300 + 16 + 30, kTitle + 8 + 22 + 20 + 11}; });
  }
  // The breakpoint as the agent's `debug` command stores it.
  void arm() {
    add(once([this] { ASSERT_TRUE(gate().store_breakpoints({{kStoppedScript, kStoppedLine}})); }));
  }

  // The stop was followed: the Workshop shows the stopped file at its line,
  // its debugger strip and arrow; `shot` keeps the picture.
  void followed(const std::string& shot) {
    add(wait_for([this] {
      const code::CodeDocument* d = ws().current_document();
      return s().editing && s().view == EditorView::Workshop && s().workshop->debug_pause && d &&
             d->path == kStoppedScript;
    }));
    add(once([this] {
      EXPECT_EQ(s().workshop->debug_pause->line, kStoppedLine);
      EXPECT_TRUE(s().playing) << "the game stays live under the debugger";
      stops_.push_back(s().last_pause);
    }));
    // The game's screenshots wait for its stopped tick: the picture is the
    // X server's, as the person sees it.
    add(passes(4));
    add(once([this, shot] {
      shell::testing::XInput::Pixels seen = w_.x().window_pixels();
      ASSERT_GT(seen.width, 0u);
      fs::create_directories(w_.game() / "shots");
      (void)asset::save_png(w_.game() / "shots" / shot,
                            std::string_view(reinterpret_cast<const char*>(seen.rgba.data()), seen.rgba.size()),
                            seen.width, seen.height);
      shots_.push_back({shot, asset::PngRgba{seen.width, seen.height, std::move(seen.rgba)}});
    }));
  }
  // The breakpoint cleared by its gutter, the game on with Continue.
  void go_on() {
    click_gutter();
    add(wait_for([this] { return gate().breakpoints_snapshot().empty(); }));
    click_continue();
    add(wait_for([this] { return !gate().current_stop(); }));
  }

  EditorWindow w_;
  std::vector<Step> script_;
  std::vector<uint64_t> stops_;
  std::vector<std::pair<std::string, asset::PngRgba>> shots_;
};

using DebugFollowWindow = DebugWindow<::testing::Test>;

TEST_F(DebugFollowWindow, AStopIsFollowedIntoTheWorkshopFromTheSceneTheDocsAndPlay) {
  add(wait_for([this] { return s().editing && s().view_camera && s().project.root && !s().control_spots.empty(); }));
  add(passes(3));
  // The person opens the spinner's script and sets a breakpoint in its gutter.
  click_tab("Workshop", EditorView::Workshop);
  open_script(kStoppedScript);
  click_gutter();
  add(wait_for([this] {
    return gate().breakpoints_snapshot() == std::vector<engine::Breakpoint>{{kStoppedScript, kStoppedLine}};
  }));

  // From the Scene view: Play in the title bar, and the spinner's next tick stops.
  click_tab("Scene", EditorView::Scene);
  add(passes(3));
  add(once([this] { EXPECT_FALSE(gate().current_stop()) << "paused in the editor, no script runs"; }));
  click([] { return Point{float(kWorkshopWidth) / 2 - 14, kTitle / 2}; });
  followed("from-scene.png");
  // Back to the Scene view while the script still waits: that stop is not followed again.
  click_tab("Scene", EditorView::Scene);
  add(passes(8));
  add(once([this] {
    EXPECT_EQ(s().view, EditorView::Scene);
    EXPECT_TRUE(gate().current_stop());
  }));
  click_tab("Workshop", EditorView::Workshop);
  go_on();

  // From the Docs view, the game playing on.
  click_tab("Docs", EditorView::Docs);
  add(passes(3));
  arm();
  followed("from-docs.png");
  go_on();

  // From play: F2 hides the editor and the game runs without it.
  add(w_.chord({"F2"}));
  add(wait_for([this] { return !s().editing; }));
  add(passes(3));
  arm();
  followed("from-play.png");
  go_on();
  add(passes(5));
  add(once([this] {
    EXPECT_TRUE(s().editing && s().playing) << "the game plays on under the editor";
    EXPECT_FALSE(gate().current_stop());
  }));

  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)},
                   std::move(script_)),
            0);
  ASSERT_FALSE(w_.failed());
  ASSERT_EQ(stops_.size(), 3u);
  EXPECT_LT(stops_[0], stops_[1]);
  EXPECT_LT(stops_[1], stops_[2]);

  // Each picture: the stopped line's band and arrow in the text, the
  // debugger strip on the right, the title bar of the shown editor.
  const ui::Theme theme = ui::dark_theme();
  const int row = int(kTitle + kFollowTabs + kFollowCrumbs) + int(kStoppedLine - 1) * int(kFollowLine);
  const int text_left = int(kStrip + kSideBar);
  ASSERT_EQ(shots_.size(), 3u);
  for (const auto& [shot, picture] : shots_) {
    SCOPED_TRACE(shot);
    const asset::PngRgba* p = &picture;
    ASSERT_EQ(p->width, unsigned(kWorkshopWidth));
    EXPECT_EQ(pixel_of(*p, kWorkshopWidth - 320, row + 8), rgb(theme.active)) << "the stopped line's band";
    EXPECT_GT(count_near(*p, text_left + 17, row + 3, text_left + 25, row + 14, rgb(theme.text), 0), 4)
        << "the paused arrow";
    EXPECT_EQ(pixel_of(*p, kWorkshopWidth - 8, int(kTitle) + 200), rgb(theme.base)) << "the debugger strip";
    int ink = 0;
    for (int y = row + 2; y < row + int(kFollowLine) - 2; ++y)
      for (int x = text_left + 40; x < text_left + 240; ++x) ink += pixel_of(*p, x, y) != rgb(theme.active);
    EXPECT_GT(ink, 40) << "the stopped line's text on its band";
  }
}

// A key the game heard while the person played in the editor, whose script
// stopped at a breakpoint on it: the Workshop comes up where the person's
// caret waits in that script, and the key types nothing there. Neither a
// tap made as the pointer comes onto the view (its text comes a frame after
// its press) nor a key held on (its repeats go on after the switch). At the
// window's own frames and at slowed ones.
class DebugStopKeysWindow : public DebugWindow<::testing::TestWithParam<bool>> {
 protected:
  void SetUp() override {
    if (GetParam()) env_.set("HALVERN_TEST_FRAME_MS", "250");
    DebugWindow::SetUp();
    w_.set_step_limit(std::chrono::seconds(GetParam() ? 120 : 60));
  }
  ScopedEnv env_;
};

TEST_P(DebugStopKeysWindow, TheKeyThatStoppedTheGameTypesNothingInTheWorkshop) {
  const std::string script = "scripts/game.luau";
  // The starter's game script: an empty line, and the line Space runs.
  static constexpr uint32_t kCaretLine = 10, kJumpLine = 21;
  add(wait_for([this] { return s().editing && s().view_camera && s().project.root && !s().control_spots.empty(); }));
  add(passes(3));
  // The person's caret waits at the end of a line of the script, whose jump
  // line has a breakpoint from its gutter.
  click_tab("Workshop", EditorView::Workshop);
  open_script(script);
  click([] { return line_at(kCaretLine, 300); });
  click_gutter(kJumpLine);
  add(wait_for([this, script] {
    return gate().breakpoints_snapshot() == std::vector<engine::Breakpoint>{{script, kJumpLine}};
  }));
  click_tab("Scene", EditorView::Scene);
  click([] { return Point{float(kWorkshopWidth) / 2 - 14, kTitle / 2}; });
  add(wait_for([this] { return s().playing; }));

  struct Gesture {
    const char* name;
    bool held;
  };
  for (const Gesture g : {Gesture{"a tap as the pointer comes onto the view", false}, Gesture{"Space held on", true}}) {
    auto before = std::make_shared<uint64_t>(0);
    add(passes(4));
    add(once([this, before] {
      EXPECT_EQ(s().view, EditorView::Scene);
      EXPECT_FALSE(gate().current_stop());
      *before = s().last_pause;
    }));
    add(once([this, g] {
      if (g.held) set_x_auto_repeat(true);
      const editor::ScreenRect& view = s().window_rect;
      w_.move_to((view.x0 + view.x1) / 2, (view.y0 + view.y1) / 2);
      if (g.held)
        w_.x().key("space", true);
      else
        w_.x().tap("space");
    }));
    add(wait_for([this, before, script] {
      const code::CodeDocument* d = ws().current_document();
      return s().view == EditorView::Workshop && s().workshop->debug_pause && s().last_pause > *before && d &&
             d->path == script;
    }));
    if (g.held) {
      // Past the X server's repeat delay, the key still down in the Workshop.
      auto since = std::make_shared<std::chrono::steady_clock::time_point>();
      add(once([since] { *since = std::chrono::steady_clock::now(); }));
      add(wait_for([since] { return std::chrono::steady_clock::now() - *since > std::chrono::milliseconds(1500); }));
      add(once([this] { w_.x().key("space", false); }));
    }
    add(passes(6));
    add(once([this, g, script] {
      SCOPED_TRACE(g.name);
      const code::CodeDocument* d = ws().current_document();
      ASSERT_TRUE(d);
      EXPECT_EQ(s().workshop->debug_pause->line, kJumpLine);
      EXPECT_FALSE(d->dirty) << "the script is as it was saved";
      Result<std::string> disk = read_file(w_.game() / script);
      ASSERT_TRUE(disk);
      EXPECT_EQ(d->text.str(), *disk);
    }));
    // Continue, and back to the game in the Scene view.
    click_continue();
    add(wait_for([this] { return !gate().current_stop(); }));
    click_tab("Scene", EditorView::Scene);
  }

  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)},
                   std::move(script_)),
            0);
  ASSERT_FALSE(w_.failed());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, DebugStopKeysWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace
}  // namespace hv::play::testing

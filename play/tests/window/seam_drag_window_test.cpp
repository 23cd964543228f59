// A seam held by the hand while another panel comes into the window: the
// Scene's right dock opened by the agent during a drag of the left dock's
// seam, and in the Workshop the problems panel shown by its keys and the
// plan panel by the agent's plan during a drag of the Explorer's seam. The
// drag goes on to where the pointer stops, with the frames as they come
// and slowed to about 250 ms.

#include "code/workspace/workspace.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"

namespace hv::play::testing::seam_drag {
namespace {

using editor::EditorState;
using Point = std::pair<float, float>;

// The simple layout's left dock at its default width.
constexpr float kLeftDock = 256;
constexpr int kMoves = 8;
constexpr float kMove = 10;

class SeamDragWindow : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() /
                 ("hv-seam-drag-" + std::string(slow() ? "slow-" : "") + std::to_string(::getpid())));
    if (slow()) env_.set("HALVERN_TEST_FRAME_MS", "250");
    w_.set_step_limit(std::chrono::seconds(slow() ? 120 : 60));
  }
  void TearDown() override {
    set_x_auto_repeat(true);
    w_.keep_pictures_and_remove();
  }
  bool slow() const { return GetParam(); }
  EditorState& s() { return w_.state(); }

  EditorWindow w_;
  ScopedEnv env_;
};

// One seam dragged by kMoves moves of kMove points; half way, something
// brings another panel in, and the rest of the drag follows once it shows.
struct Case {
  const char* what;
  editor::EditorView view;
  std::function<void(EditorState&)> before;   // the other panel is not there yet
  std::function<float(EditorState&)> width;   // the seam's panel's width
  float seam_offset;                          // from the panel's edge to the press
  std::function<void(EditorWindow&)> midway;  // what brings the other panel in
  std::function<bool(EditorState&)> shown;    // and its showing
};

// What the agent asks of the editor, as it may while the user's hand is on the mouse.
void agent_asks(EditorWindow& w, const std::string& command, json::Value args) { w.command(command, std::move(args)); }

const Case kCases[] = {
    {"the right dock opened by the agent during the left dock's drag", editor::EditorView::Scene,
     [](EditorState& s) { s.right_dock_open = false; },
     [](EditorState& s) { return s.prefs.docks.left.value_or(kLeftDock); }, 2,
     [](EditorWindow& w) {
       json::Value args = json::Value::object();
       args.set("tab", "inspector");
       agent_asks(w, "editor", std::move(args));
     },
     [](EditorState& s) { return s.right_dock_open; }},
    {"the problems panel shown by its keys during the Explorer's drag", editor::EditorView::Workshop,
     [](EditorState& s) { s.code->problems_shown = false; },
     [](EditorState& s) { return kStrip + s.code->side_bar_width.value_or(kSideBar); }, -2,
     [](EditorWindow& w) { w.x().tap_chord({"Control_L", "Shift_L", "m"}); },
     [](EditorState& s) { return s.code->problems_shown; }},
    {"the plan panel shown by the agent's plan during the Explorer's drag", editor::EditorView::Workshop,
     [](EditorState& s) { s.plan_panel_shown = false; },
     [](EditorState& s) { return kStrip + s.code->side_bar_width.value_or(kSideBar); }, -2,
     [](EditorWindow& w) {
       json::Value steps = json::Value::array();
       steps.push_back("Make the level");
       steps.push_back("Light it");
       json::Value args = json::Value::object();
       args.set("steps", std::move(steps));
       agent_asks(w, "plan", std::move(args));
     },
     [](EditorState& s) { return s.plan_panel_shown; }},
};

TEST_P(SeamDragWindow, APanelThatComesInDuringADragLeavesTheDragToThePointer) {
  std::vector<Step> script{wait_for([this] {
                             return s().editing && s().view_camera && s().scene_rect && s().pending_requests.empty() &&
                                    s().entity_list_received;
                           }),
                           passes(3)};
  auto widths = std::make_shared<std::vector<std::pair<float, float>>>();  // before and after each drag
  for (const Case& c : kCases) {
    auto from = std::make_shared<Point>();
    script.push_back(once([this, &c, from, widths] {
      s().view = c.view;
      c.before(s());
      const float edge = c.width(s());
      *from = {edge + c.seam_offset, 300};
      widths->push_back({edge, 0});
    }));
    script.push_back(passes(4));
    script.push_back(once([this, from] { w_.move_to(from->first, from->second); }));
    script.push_back(passes(3));
    script.push_back(once([this] { w_.x().button(true); }));
    script.push_back(passes(2));
    for (int i = 1; i <= kMoves; ++i) {
      script.push_back(once([this, from, i] { w_.move_to(from->first + kMove * float(i), from->second); }));
      script.push_back(passes(2));
      if (i == kMoves / 2) {
        script.push_back(once([this, &c] { c.midway(w_); }));
        script.push_back(wait_for([this, &c] { return c.shown(s()); }));
        script.push_back(passes(2));
      }
    }
    script.push_back(once([this] { w_.x().button(false); }));
    script.push_back(passes(3));
    script.push_back(once([this, &c, widths] { widths->back().second = c.width(s()); }));
  }
  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWorkshopWidth) + "x" + std::to_string(kWorkshopHeight)}, std::move(script)), 0);
  ASSERT_FALSE(w_.failed());
  ASSERT_EQ(widths->size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto [before, after] = (*widths)[i];
    EXPECT_EQ(after, before + kMove * kMoves) << kCases[i].what;
  }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, SeamDragWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace
}  // namespace hv::play::testing::seam_drag

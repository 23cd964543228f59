// The inspector's number fields typed into as a quick hand does, through the
// X server, with the window's frames as they come and slowed to about
// 250 ms: a click on each of a position's three fields, its number and
// Return, all made at once (or the fields gone through by Tab). Every value
// lands in its own field, in order, and the last of them within a few
// frames of the burst, as the first did: none is left showing its old
// number in a field that still has the caret, to turn up with the next
// burst. A field open as text moves no row below it.

#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
// Named: the window tests compile in batches, whose files share one unnamed namespace.
namespace inspector_fields {

constexpr int kWidth = 1000, kHeight = 640;
using Point = std::pair<float, float>;

// The starter's ground and a cube whose position has three decimals.
constexpr const char* kScene = R"({
  "camera": {"position": [0, 4, 10], "look_at": [0, 1, 0]},
  "lighting": {"sun_direction": [0.4, 0.8, 0.3], "gi": 0, "bloom": 0, "shadows": false},
  "entities": [
    {"name": "ground", "mesh": "plane", "scale": 40, "body": "static"},
    {"name": "cube", "mesh": "cube", "position": [2.117, 0.5, 4.253]}
  ]
})";

class InspectorFieldsWindow : public SceneScriptWindow {
 protected:
  void SetUp() override { make_game("hv-inspector-fields", kScene); }

  // The position of the selected entity as the game holds it.
  std::optional<std::array<double, 3>> position() {
    const std::optional<json::Value>& e = s().selected_json;
    if (!e || !e->find("position")) return std::nullopt;
    const json::Value& p = *e->find("position");
    return std::array<double, 3>{p[0].as_double(), p[1].as_double(), p[2].as_double()};
  }
  // The middle of a row's field (0 to 2: x, y, z); the row's spot is its
  // last field, z, and the others lie a field and a gap before it.
  Point field(const std::string& row, int axis) {
    const editor::ScreenRect& z = s().control_spots.at(row);
    const float step = z.x1 - z.x0 + ImGui::GetStyle().ItemSpacing.x;
    return {(z.x0 + z.x1) / 2 - step * float(2 - axis), (z.y0 + z.y1) / 2};
  }
  bool no_field_typing() { return !ImGui::GetIO().WantTextInput; }

  // The burst: each field clicked (or reached by Tab from the one before),
  // its number typed and Return (or Tab), keys let go 6 ms after their
  // press, as xdotool types; then the passes until the game holds all
  // three values and no field has the caret, counted into `took`.
  void burst(std::array<std::string, 3> typed, bool by_tab, std::shared_ptr<int> took) {
    add(once([this, typed, by_tab, took] {
      *took = 0;
      for (int axis = 0; axis < 3; ++axis) {
        if (axis == 0 || !by_tab) {
          const auto [x, y] = field("Position", axis);
          w_.move_to(x, y);
          w_.x().tap_button(1);
        }
        for (char c : typed[size_t(axis)]) w_.x().tap(std::string(1, c));
        w_.x().tap(by_tab && axis < 2 ? "Tab" : "Return");
      }
    }));
    add(wait_for([this, typed, took] {
      ++*took;
      const auto p = position();
      return p && no_field_typing() && (*p)[0] == std::stod(typed[0]) && (*p)[1] == std::stod(typed[1]) &&
             (*p)[2] == std::stod(typed[2]);
    }));
  }
};

TEST_P(InspectorFieldsWindow, EveryNumberOfAQuickBurstLandsInItsFieldWithinAFewFrames) {
  struct Case {
    const char* what;
    std::array<std::string, 3> typed;
    bool by_tab;
    // Passes until the last value is the game's: three a field at most (its
    // press, the release that opens its text, the text with its Return), and
    // up to three for the game's answer.
    int most_passes;
  };
  const std::vector<Case> cases = {
      {"clicked field by field", {"11", "22", "33"}, false, 12},
      {"clicked again, the next values", {"12", "23", "34"}, false, 12},
      {"from field to field by Tab", {"41", "52", "63"}, true, 12},
  };
  std::vector<std::shared_ptr<int>> took;
  add(wait_for([this] { return s().view_camera && s().entity_list_received && w_.id_named("cube"); }));
  add(once([this] {
    // The cube's row in the outliner, the second entity.
    w_.move_to(100, kTitle + 30 + 32 + 8 + 30 * 1 + 15);
    w_.x().tap_button(1);
  }));
  add(wait_for([this] { return position() && s().control_spots.contains("Position") && s().control_spots.contains("Rotation"); }));
  passes(3);
  add(once([this] { ASSERT_NEAR((*position())[2], 4.253, 1e-4) << "the cube is not the one selected"; }));
  for (const Case& c : cases) {
    took.push_back(std::make_shared<int>(0));
    burst(c.typed, c.by_tab, took.back());
    passes(3);
    // Far enough from the last click not to make a double click with it.
    add(wait_for([] {
      const ImGuiIO& io = ImGui::GetIO();
      return ImGui::GetTime() - io.MouseClickedTime[0] > 2 * io.MouseDoubleClickTime;
    }));
  }
  // A field open as text moves no row below it: the Rotation row stays.
  auto rotation_closed = std::make_shared<float>(), rotation_open = std::make_shared<float>();
  add(once([this, rotation_closed] {
    *rotation_closed = s().control_spots.at("Rotation").y0;
    const auto [x, y] = field("Position", 0);
    w_.move_to(x, y);
    w_.x().tap_button(1);
  }));
  add(wait_for([] { return ImGui::GetIO().WantTextInput; }));
  passes(2);
  add(once([this, rotation_open] {
    *rotation_open = s().control_spots.at("Rotation").y0;
    w_.x().tap("Escape");
  }));
  add(wait_for([this] { return no_field_typing(); }));
  passes(2);

  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_LE(*took[i], cases[i].most_passes) << cases[i].what << ": passes until the last value landed";
  EXPECT_EQ(*rotation_open, *rotation_closed) << "the row below moved while a field was open";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, InspectorFieldsWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace inspector_fields
}  // namespace hv::play::testing

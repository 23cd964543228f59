// The game played inside the shown editor, through the X server, with the
// window's frames as they come and slowed to about 250 ms: after Play the
// game's keys are the game's (W walks and E does not turn the gizmo), and
// Escape is the game's own (its pause screen opens) while the editor stays.
// A game whose camera holds the mouse gets it by a click in its view, which
// picks nothing; the mouse then turns its camera, and Escape gives the mouse
// back while the game plays on.

#include <SDL.h>

#include <cmath>

#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
// Named: the window tests compile in batches, whose files share one unnamed namespace.
namespace play_in_editor {

using Answer = std::shared_ptr<std::optional<json::Value>>;

constexpr int kWidth = 1000, kHeight = 640;

// The starter's ground alone, nothing moving.
constexpr const char* kScene = R"({
  "camera": {"position": [0, 4, 10], "look_at": [0, 1, 0]},
  "lighting": {"sun_direction": [0.4, 0.8, 0.3], "gi": 0, "bloom": 0, "shadows": false},
  "entities": [{"name": "ground", "mesh": "plane", "scale": 40, "material": "ground", "body": "static"}]
})";

// The value of one of the game's axes in an `input` answer.
std::optional<double> axis_value(const std::optional<json::Value>& answer, std::string_view name) {
  const json::Value* result = answer ? answer->find("result") : nullptr;
  const json::Value* axes = result ? result->find("axes") : nullptr;
  const json::Value* axis = axes ? axes->find(name) : nullptr;
  const json::Value* v = axis ? axis->find("value") : nullptr;
  return v && v->is_number() ? std::optional(v->as_double()) : std::nullopt;
}

class PlayInEditorWindow : public SceneScriptWindow {
 protected:
  void SetUp() override { make_game("hv-play-in-editor", kScene); }

  std::pair<float, float> centre_of(const editor::ScreenRect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
  // The middle of the world's part of the window, where the pause screen shows.
  editor::ScreenRect middle() {
    const auto [x, y] = centre_of(*s().scene_rect);
    return {x - 100, y - 40, x + 100, y + 40};
  }
  // Once the editor is ready, Play clicked and the game playing.
  void play() {
    add(wait_for([this] {
      return s().editing && s().view_camera && s().scene_rect && s().control_spots.contains("Play") &&
             s().entity_list_received && s().pending_requests.empty();
    }));
    add(w_.click_at([this] { return centre_of(s().control_spots.at("Play")); }));
    add(wait_for([this] { return s().playing; }));
    passes(3);
  }
  void read_input(Answer into) {
    add(once([this, into] {
      into->reset();
      w_.command("input", json::Value::object(), into);
    }));
    add(wait_for([into] { return into->has_value(); }));
  }
};

TEST_P(PlayInEditorWindow, TheGamesKeysAndEscapeAreItsWhileItPlays) {
  const Answer walking = std::make_shared<std::optional<json::Value>>();
  auto pause_shown = std::make_shared<bool>(false);

  play();

  // E is the game's while it plays: the gizmo keeps its mode.
  add(once([this] { w_.x().tap("e"); }));
  passes(4);
  add(once([this] { EXPECT_EQ(s().gizmo_mode, editor::GizmoMode::Move) << "E turned the gizmo while the game played"; }));

  // W held walks: the game's forward axis reads it.
  add(once([this] { w_.x().key("w", true); }));
  passes(4);
  read_input(walking);
  add(once([this] { w_.x().key("w", false); }));
  passes(4);
  picture("playing");

  // Escape is the game's: its pause screen opens over the world.
  add(once([this] { w_.x().tap("Escape"); }));
  passes(2);
  add(once([this] { w_.picture("shots/paused.png"); }));
  add(wait_for([this, pause_shown] {
    if (!w_.picture_done()) return false;
    const std::optional<asset::PngRgba> before = shot("playing"), after = shot("paused");
    if (before && after && mean_difference(*before, *after, middle()) > 8) return *pause_shown = true;
    w_.picture("shots/paused.png");  // not yet: the next frame's
    return false;
  }));
  passes(3);

  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_EQ(axis_value(*walking, "move_y"), 1.0) << (walking->has_value() ? json::to_text(**walking) : "no answer");
  EXPECT_TRUE(*pause_shown);
}

// The same ground under a camera that holds the mouse while the game plays.
constexpr const char* kHeldMouseScene = R"({
  "camera": {"position": [0, 4, 10], "look_at": [0, 1, 0], "mouse_lock": true},
  "lighting": {"sun_direction": [0.4, 0.8, 0.3], "gi": 0, "bloom": 0, "shadows": false},
  "entities": [{"name": "ground", "mesh": "plane", "scale": 40, "material": "ground", "body": "static"}]
})";

class HeldMouseInEditorWindow : public PlayInEditorWindow {
 protected:
  void SetUp() override { make_game("hv-held-mouse-in-editor", kHeldMouseScene); }

  // The game camera's yaw in degrees, as the game answers it.
  void read_yaw(std::shared_ptr<double> into) {
    const Answer answer = std::make_shared<std::optional<json::Value>>();
    add(once([this, answer] { w_.command("camera", json::Value::object(), answer); }));
    add(wait_for([answer, into] {
      if (!answer->has_value()) return false;
      const json::Value* result = (*answer)->find("result");
      const json::Value* yaw = result ? result->find("yaw") : nullptr;
      *into = yaw && yaw->is_number() ? yaw->as_double() : NAN;
      return true;
    }));
  }

  // The yaw once the game has turned away from `from`: on a loaded machine
  // the game's ticks may take a few frames more to take the motion in.
  void read_yaw_once_turned(std::shared_ptr<double> into, std::shared_ptr<const double> from) {
    const Answer answer = std::make_shared<std::optional<json::Value>>();
    const auto asked = std::make_shared<bool>(false);
    add(wait_for([this, answer, asked, into, from] {
      if (!*asked) {
        w_.command("camera", json::Value::object(), answer);
        *asked = true;
        return false;
      }
      if (!answer->has_value()) return false;
      const json::Value* result = (*answer)->find("result");
      const json::Value* yaw = result ? result->find("yaw") : nullptr;
      *into = yaw && yaw->is_number() ? yaw->as_double() : NAN;
      if (std::abs(*into - *from) >= 1) return true;
      answer->reset();
      *asked = false;
      return false;
    }));
  }
};

TEST_P(HeldMouseInEditorWindow, AClickGivesTheGameTheMouseAndEscapeTakesItBack) {
  const auto yaw0 = std::make_shared<double>(NAN), yaw1 = std::make_shared<double>(NAN),
             yaw2 = std::make_shared<double>(NAN);
  play();
  add(once([] { EXPECT_FALSE(SDL_GetRelativeMouseMode()) << "the editor keeps the mouse until the view is clicked"; }));
  read_yaw(yaw0);

  // A click on the ground in the game's view: the game holds the mouse, and
  // nothing was picked.
  add(w_.click_at([this] { return centre_of(*s().scene_rect); }));
  add(wait_for([] { return SDL_GetRelativeMouseMode() == SDL_TRUE; }));
  passes(3);
  add(once([this] { EXPECT_FALSE(s().has_selection) << "the click that gave the game the mouse picked the ground"; }));

  // The mouse turns the game's camera: 0.0025 radians a count.
  add(once([this] { w_.x().move_by(80, 0); }));
  passes(4);
  read_yaw_once_turned(yaw1, yaw0);

  // Escape gives the mouse back, and the game plays on; the mouse turns
  // nothing then.
  add(once([this] { w_.x().tap("Escape"); }));
  add(wait_for([] { return SDL_GetRelativeMouseMode() == SDL_FALSE; }));
  add(once([this] { w_.x().move_by(80, 0); }));
  passes(4);
  read_yaw(yaw2);
  add(once([this] { EXPECT_TRUE(s().playing) << "the first Escape only gives the mouse back"; }));

  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_NEAR(std::abs(*yaw1 - *yaw0), 80 * 0.0025 * 180 / M_PI, 0.5) << *yaw0 << " then " << *yaw1;
  EXPECT_NEAR(*yaw2, *yaw1, 0.01);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, PlayInEditorWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });
INSTANTIATE_TEST_SUITE_P(FrameRates, HeldMouseInEditorWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace play_in_editor
}  // namespace hv::play::testing

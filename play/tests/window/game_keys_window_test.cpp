// The game as played, with no editor shown, through the X server, with the
// window's frames as they come and slowed to about 250 ms: quick taps of
// Space, faster than the frames come, each reach the game as a press, and
// with the frame they came by rather than ever later.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
// Named: the window tests compile in batches, whose files share one unnamed namespace.
namespace game_keys {

using Answer = std::shared_ptr<std::optional<json::Value>>;
using Clock = std::chrono::steady_clock;

constexpr const char* kScene = R"({
  "camera": {"position": [0, 4, 10], "look_at": [0, 1, 0]},
  "lighting": {"sun_direction": [0.4, 0.8, 0.3], "gi": 0, "bloom": 0, "shadows": false},
  "entities": [{"name": "ground", "mesh": "plane", "scale": 40, "material": "ground", "body": "static"}]
})";

// Says when it started and each press of its jump action (Space).
constexpr const char* kGameScript = R"(
function start()
  print("ready")
end

function update(dt)
  if action_pressed("jump") then
    print("jump")
  end
end
)";

// The texts of the game's print events in an `events` answer.
std::vector<std::string> printed(const std::optional<json::Value>& answer) {
  std::vector<std::string> out;
  const json::Value* result = answer ? answer->find("result") : nullptr;
  const json::Value* events = result ? result->find("events") : nullptr;
  if (!events || !events->is_array()) return out;
  for (const json::Value& e : events->items())
    if (const json::Value* text = e.find("text"); text && text->is_string()) out.emplace_back(text->as_string());
  return out;
}

class GameKeysWindow : public SceneScriptWindow {
 protected:
  void SetUp() override {
    make_game("hv-game-keys", kScene);
    ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "game.luau", kGameScript));
  }
  // Asks the game for its prints so far, into `into`.
  void ask_prints(const Answer& into) {
    into->reset();
    json::Value args = json::Value::object();
    args.set("kinds", json::Value(std::string("print")));
    w_.command("events", std::move(args), into);
  }
};

TEST_P(GameKeysWindow, QuickTapsEachReachTheGameWithTheFrameTheyCameBy) {
  const Answer prints = std::make_shared<std::optional<json::Value>>();
  // The game has started.
  add(once([this, prints] { ask_prints(prints); }));
  add(wait_for([this, prints] {
    if (!prints->has_value()) return false;
    if (!printed(*prints).empty()) return true;
    ask_prints(prints);
    return false;
  }));
  passes(2);
  // Eight taps, 60 ms apart, as a quick thumb makes them: at 250 ms a frame
  // two or three come within one frame.
  auto tapped = std::make_shared<Clock::time_point>();
  add(once([this, tapped] {
    for (int i = 0; i < 8; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
      w_.x().tap("space");
    }
    *tapped = Clock::now();
  }));
  // Two slowed frames after the last tap, every tap has reached the game:
  // the frames took them as they came.
  add(wait_for([tapped] { return Clock::now() - *tapped >= std::chrono::milliseconds(500); }));
  add(once([this, prints] { ask_prints(prints); }));
  add(wait_for([prints] { return prints->has_value(); }));
  add(once([prints] {
    const std::vector<std::string> seen = printed(*prints);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "jump"), 8) << "taps were lost or came late";
  }));
  add(once([this] { w_.x().request_close(); }));
  add(wait_for([] { return false; }));
  EXPECT_EQ(w_.run({"--size", "640x400"}, std::move(script_)), 0);
  EXPECT_FALSE(w_.failed());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, GameKeysWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace game_keys
}  // namespace hv::play::testing

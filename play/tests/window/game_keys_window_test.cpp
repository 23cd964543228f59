// The game as played, with no editor shown, through the X server, with the
// window's frames as they come and slowed to about 250 ms: quick taps of
// Space, faster than the frames come, each reach the game as a press, and
// with the frame they came by rather than ever later; so do quick clicks on
// a button of the game's screens, and a tap right after them. Under the
// editor, F2 and F5 are the editor's keys and never reach the game.

#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json/text/reader.h"
#include "play/tests/window/editor_window.h"
#include "ui/kit/kit.h"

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
  if mouse_pressed("left") then
    print("click")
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
  // Until the game has started.
  void started(const Answer& prints) {
    add(once([this, prints] { ask_prints(prints); }));
    add(wait_for([this, prints] {
      if (!prints->has_value()) return false;
      if (!printed(*prints).empty()) return true;
      ask_prints(prints);
      return false;
    }));
    passes(2);
  }
  // A screen of one button, in a panel at the window's middle.
  void write_screen(const std::string& name, const std::string& id, const std::string& label) {
    ASSERT_TRUE(write_file_atomic(w_.game() / "ui" / (name + ".json"),
                                  R"({"panels": [{"type": "panel", "anchor": "center", "width": 240, "children": [)"
                                  R"({"type": "button", "id": ")" + id + R"(", "label": ")" + label + R"("}]}]})"));
  }
  // The game's script, which opens `screen` as it starts, runs `each_tick`
  // every tick and `on_event` for each click on its screens (`event`).
  void write_screen_script(const std::string& screen, const std::string& on_event, const std::string& each_tick = "") {
    ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "game.luau", std::string(kGameScript) + R"(
function start()
  ui_open(")" + screen + R"(")
  print("ready")
end
local counted = update
function update(dt)
  counted(dt)
  )" + each_tick + R"(
  for _, event in ipairs(ui_events()) do
    )" + on_event + R"(
  end
end
)"));
  }
  // Where the button of `screen` stands, once its panel has taken its place:
  // 26 points high at the panel's top left, inside its 12 points of margin.
  std::shared_ptr<ui::ClickArea> screen_button(const std::string& screen) {
    auto button = std::make_shared<ui::ClickArea>();
    passes(3);
    add(wait_for([button, screen] {
      const ImGuiWindow* panel = ImGui::FindWindowByName(("##game-ui/" + screen + "/0").c_str());
      if (!panel || !panel->WasActive) return false;
      *button = ui::ClickArea{panel->Pos.x + 12, panel->Pos.y + 12, panel->Pos.x + 60, panel->Pos.y + 38};
      return true;
    }));
    return button;
  }
  // Two slowed frames after the input was made (or `within`), all of it has
  // reached the game: the frames took it as it came.
  void expect_prints(const Answer& prints, std::shared_ptr<Clock::time_point> made,
                     std::vector<std::pair<std::string, long>> counts,
                     std::chrono::milliseconds within = std::chrono::milliseconds(500)) {
    add(wait_for([made, within] { return Clock::now() - *made >= within; }));
    add(once([this, prints] { ask_prints(prints); }));
    add(wait_for([prints] { return prints->has_value(); }));
    add(once([prints, counts] {
      const std::vector<std::string> seen = printed(*prints);
      for (const auto& [text, n] : counts)
        EXPECT_EQ(std::count(seen.begin(), seen.end(), text), n) << text << ": lost or late";
    }));
    add(once([this] { w_.x().request_close(); }));
    add(wait_for([] { return false; }));
  }
  // The screens "first", with its button "next", and "second", with its
  // "done" at the same place; once the game started (its prints asked for
  // in the answer given), the pointer over the left of "next".
  Answer over_next() {
    write_screen("first", "next", "Next");
    write_screen("second", "done", "Done");
    const Answer prints = std::make_shared<std::optional<json::Value>>();
    started(prints);
    const auto button = screen_button("first");
    add(once([this, button] { w_.move_to(button->x0 + 12, (button->y0 + button->y1) / 2); }));
    passes(2);
    return prints;
  }
  // Three clicks `gap_ms` apart at the left of the first screen's button:
  // its "Next" opens the second screen over the spot, whose "Done" closes
  // it, so that the third is the world's. With `frames_between` the frames
  // go on between the clicks, else all three come before the next frame.
  void next_done_then_world(int gap_ms, bool frames_between) {
    write_screen_script("first", R"(print(event.id)
    if event.id == "next" then ui_close("first"); ui_open("second") end
    if event.id == "done" then ui_close("second") end)");
    const Answer prints = over_next();
    auto made = std::make_shared<Clock::time_point>();
    const auto gap = std::chrono::milliseconds(gap_ms);
    for (int i = 0; i < 3; ++i) {
      if (i > 0 && frames_between) add(wait_for([made, gap] { return Clock::now() - *made >= gap; }));
      add(once([this, made, gap, i, frames_between] {
        if (i > 0 && !frames_between) std::this_thread::sleep_for(gap);
        w_.x().tap_button(1);
        *made = Clock::now();
      }));
    }
    expect_prints(prints, made, {{"next", 1}, {"done", 1}, {"click", 1}}, std::chrono::milliseconds(2500));
    EXPECT_EQ(w_.run({"--size", "640x400"}, std::move(script_)), 0);
    EXPECT_FALSE(w_.failed());
  }
  // Eight taps of Space `gap_ms` apart, each the X server's quick tap or
  // held `hold_ms`: the game counts eight jumps.
  void eight_taps_reach_the_game(int gap_ms, std::optional<int> hold_ms) {
    const Answer prints = std::make_shared<std::optional<json::Value>>();
    started(prints);
    auto tapped = std::make_shared<Clock::time_point>();
    add(once([this, tapped, gap_ms, hold_ms] {
      for (int i = 0; i < 8; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
        if (!hold_ms) {
          w_.x().tap("space");
          continue;
        }
        w_.x().key("space", true);
        std::this_thread::sleep_for(std::chrono::milliseconds(*hold_ms));
        w_.x().key("space", false);
      }
      *tapped = Clock::now();
    }));
    expect_prints(prints, tapped, {{"jump", 8}});
    EXPECT_EQ(w_.run({"--size", "640x400"}, std::move(script_)), 0);
    EXPECT_FALSE(w_.failed());
  }
};

TEST_P(GameKeysWindow, QuickTapsEachReachTheGameWithTheFrameTheyCameBy) {
  // Eight taps, 60 ms apart, as a quick thumb makes them: at 250 ms a frame
  // two or three come within one frame.
  eight_taps_reach_the_game(60, std::nullopt);
}

// Taps held a little while (40 ms, 30 ms apart), three or four to a slowed
// frame: each is held as long as it was, and each is a press, none lost
// behind the one before.
TEST_P(GameKeysWindow, TapsHeldAWhileEachReachTheGame) { eight_taps_reach_the_game(30, 40); }

// A second of play with the mouse moving all along, as a player aims:
// eight taps of Space and four clicks, each reaching the game with the frame
// it came by, neither the motion nor the clicks holding the taps back.
TEST_P(GameKeysWindow, TapsAndClicksWhileTheMouseMovesReachTheGameWithTheirFrame) {
  const Answer prints = std::make_shared<std::optional<json::Value>>();
  started(prints);
  auto made = std::make_shared<Clock::time_point>();
  add(once([this, made] {
    for (int step = 0; step < 50; ++step) {
      if (step > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      w_.move_to(step % 2 ? 323 : 320, 200);
      if (step % 6 == 0 && step < 48) w_.x().tap("space");
      if (step % 12 == 3) w_.x().button(true);
      if (step % 12 == 4) w_.x().button(false);
    }
    *made = Clock::now();
  }));
  expect_prints(prints, made, {{"jump", 8}, {"click", 4}});
  EXPECT_EQ(w_.run({"--size", "640x400"}, std::move(script_)), 0);
  EXPECT_FALSE(w_.failed());
}

// Ten quick clicks on a button of the game's screen, 100 ms apart as a
// quick hand makes them, then a tap of Space: all ten reach the game,
// and the tap with them, not seconds later behind a click every two frames.
// The first two take their frames (the first's answer shows that the
// button leaves the screens as they were), the rest land in one.
TEST_P(GameKeysWindow, QuickClicksOnAScreensButtonAndATapAfterThemReachTheGame) {
  write_screen("counter", "inc", "Increment");
  write_screen_script("counter", R"(if event.id == "inc" then print("inc") end)");
  const Answer prints = std::make_shared<std::optional<json::Value>>();
  started(prints);
  const auto button = screen_button("counter");
  add(once([this, button] { w_.move_to((button->x0 + button->x1) / 2, (button->y0 + button->y1) / 2); }));
  passes(2);
  auto made = std::make_shared<Clock::time_point>();
  add(once([this, made] {
    for (int i = 0; i < 10; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      w_.x().tap_button(1);
    }
    w_.x().tap("space");
    *made = Clock::now();
  }));
  expect_prints(prints, made, {{"inc", 10}, {"jump", 1}}, std::chrono::milliseconds(1750));
  EXPECT_EQ(w_.run({"--size", "640x400"}, std::move(script_)), 0);
  EXPECT_FALSE(w_.failed());
}

// A click that opens a screen over the spot, then one on that screen's
// button at the same place, then one after that button closed its screen:
// each lands on what the click before it left there, the game answering a
// click a tick later, however slow the frames. At 250 ms a frame the
// second click came before the opened screen was drawn and went nowhere.
// More than a slowed frame apart, less than two, the frames going on
// between: each click comes before the frame that could show what the one
// before it did.
TEST_P(GameKeysWindow, ClicksLandOnTheScreensTheClicksBeforeThemOpenedAndClosed) {
  next_done_then_world(300, true);
}

// The same three as quick as a double click, in one frame: the second is
// not counted with the first on a button that is gone.
TEST_P(GameKeysWindow, AQuickPairOfClicksOnAButtonThatOpensAScreenLandsOnBoth) { next_done_then_world(40, false); }

// A key that opens a screen over the spot, then a click there at once: the
// click lands on the screen the key opened, not on the one beneath, which
// the frame before showed alone.
TEST_P(GameKeysWindow, AClickRightAfterAKeyThatOpensAScreenLandsOnIt) {
  write_screen_script("first", "print(event.id)", R"(if key_pressed("return") then ui_open("second") end)");
  const Answer prints = over_next();
  auto made = std::make_shared<Clock::time_point>();
  add(once([this, made] {
    w_.x().tap("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    w_.x().tap_button(1);
    *made = Clock::now();
  }));
  expect_prints(prints, made, {{"done", 1}, {"next", 0}}, std::chrono::milliseconds(2500));
  EXPECT_EQ(w_.run({"--size", "640x400"}, std::move(script_)), 0);
  EXPECT_FALSE(w_.failed());
}

// Counts the ticks each key and the left button are held from each press,
// and says after each hold how many it took.
constexpr const char* kHoldsScript = R"(
function start()
  print("ready")
end

local held = {}
local function watch(name, down, pressed)
  -- A press again at once, in the tick of the release before it, is a
  -- hold of its own.
  if held[name] and (pressed or not down) then
    print(name .. " " .. tostring(held[name]))
    held[name] = nil
  end
  if down then held[name] = (held[name] or 0) + 1 end
end

function update(dt)
  for _, k in ipairs({"w", "up", "return"}) do watch(k, key(k), key_pressed(k)) end
  watch("left", mouse("left"), mouse_pressed("left"))
end
)";

// The holds the game counted, by what was held, in order.
using Holds = std::map<std::string, std::vector<int>>;

// Says each tick's changes, numbered by the tick: a key's or the left
// button's press and release (a press again at once a release and a press),
// a step of the wheel, the mouse's motion.
constexpr const char* kChangesScript = R"(
function start()
  print("ready")
end

local tick = 0
local held = {}
local function watch(name, down, pressed)
  if held[name] and (pressed or not down) then
    print(name .. " up " .. tostring(tick))
    held[name] = nil
  end
  if down and not held[name] then
    print(name .. " down " .. tostring(tick))
    held[name] = true
  end
end

function update(dt)
  tick += 1
  for _, k in ipairs({"w", "e", "q"}) do watch(k, key(k), key_pressed(k)) end
  watch("left", mouse("left"), mouse_pressed("left"))
  if scroll() ~= 0 then print("wheel step " .. tostring(tick)) end
  local m = mouse_motion()
  if m.x ~= 0 or m.y ~= 0 then print("motion moved " .. tostring(tick)) end
end
)";

// One change the game saw: what changed ("w", "left", "wheel", "motion"),
// how ("down", "up", "step", "moved") and in which tick.
struct Change {
  std::string what, how;
  int tick = 0;
};
using Changes = std::vector<Change>;

// The ticks of the changes of `what` that went `how`, in order.
std::vector<int> ticks_of(const Changes& changes, const std::string& what, const std::string& how) {
  std::vector<int> ticks;
  for (const Change& c : changes)
    if (c.what == what && c.how == how) ticks.push_back(c.tick);
  return ticks;
}

class GameHoldsWindow : public GameKeysWindow {
 protected:
  // The game counts holds; `hand` makes the input from a thread of its own,
  // as a player makes it in their own time while the frames go on at
  // theirs, each reading what came since the one before (a tap's press in
  // one and its release in the next where a frame falls between them).
  // Once it is done and the game has had the time to take it all,
  // `check` reads the holds.
  void holds_of(std::function<void()> hand, std::function<void(const Holds&)> check) {
    prints_of(kHoldsScript, std::move(hand), [check](const std::vector<std::string>& lines) {
      Holds holds;
      for (const std::string& line : lines) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) holds[line.substr(0, space)].push_back(std::stoi(line.substr(space + 1)));
      }
      check(holds);
    });
  }
  // The same for the game's script `script`: `check` reads what it printed.
  void prints_of(const char* script, std::function<void()> hand,
                 std::function<void(const std::vector<std::string>&)> check) {
    ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "game.luau", script));
    const Answer prints = std::make_shared<std::optional<json::Value>>();
    started(prints);
    add(once([this] { w_.move_to(320, 200); }));
    passes(2);
    by_hand(std::move(hand));
    auto made = std::make_shared<Clock::time_point>();
    add(once([made] { *made = Clock::now(); }));
    add(wait_for([made] { return Clock::now() - *made >= std::chrono::milliseconds(750); }));
    add(once([this, prints] { ask_prints(prints); }));
    add(wait_for([prints] { return prints->has_value(); }));
    add(once([prints, check] { check(printed(*prints)); }));
    add(once([this] { w_.x().request_close(); }));
    add(wait_for([] { return false; }));
    EXPECT_EQ(w_.run({"--size", "640x400"}, std::move(script_)), 0);
    EXPECT_FALSE(w_.failed());
  }
  // Each of the gestures in `hands` in turn, from a thread of its own as in
  // holds_of(), each after a tap of Q and well apart from the next: `check`
  // gets the changes the game saw from each one's Q on, once the game has
  // seen the last Q's release.
  void changes_of(std::vector<std::function<void()>> hands, std::function<void(const std::vector<Changes>&)> check) {
    ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "game.luau", kChangesScript));
    const Answer prints = std::make_shared<std::optional<json::Value>>();
    started(prints);
    add(once([this] { w_.move_to(320, 200); }));
    passes(2);
    by_hand([this, hands] {
      for (const std::function<void()>& hand : hands) {
        tap("q", 10);
        sleep(300);
        hand();
        sleep(400);
      }
      tap("q", 10);
    });
    // Until the game has seen the last Q let go: all that came before it is in.
    const std::size_t marks = hands.size() + 1;
    add(once([this, prints] { ask_prints(prints); }));
    add(wait_for([this, prints, marks] {
      if (!prints->has_value()) return false;
      const std::vector<std::string> seen = printed(*prints);
      const auto released = [](const std::string& line) { return line.starts_with("q up"); };
      if (std::size_t(std::count_if(seen.begin(), seen.end(), released)) >= marks) return true;
      ask_prints(prints);
      return false;
    }));
    add(once([prints, check, marks] {
      std::vector<Changes> each;
      for (const std::string& line : printed(*prints)) {
        const std::size_t a = line.find(' '), b = line.rfind(' ');
        if (a == std::string::npos || b == a) continue;
        Change c{line.substr(0, a), line.substr(a + 1, b - a - 1), std::stoi(line.substr(b + 1))};
        if (c.what == "q" && c.how == "down") each.emplace_back();
        if (!each.empty() && c.what != "q") each.back().push_back(c);
      }
      ASSERT_EQ(each.size(), marks);
      each.pop_back();
      check(each);
    }));
    add(once([this] { w_.x().request_close(); }));
    add(wait_for([] { return false; }));
    EXPECT_EQ(w_.run({"--size", "640x400"}, std::move(script_)), 0);
    EXPECT_FALSE(w_.failed());
  }
  // The steps that run `hand` on a thread of its own, until it is done.
  void by_hand(std::function<void()> hand) {
    // Joined however the run ends.
    const auto thread = std::shared_ptr<std::thread>(new std::thread, [](std::thread* t) {
      if (t->joinable()) t->join();
      delete t;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    add(once([thread, done, hand] {
      *thread = std::thread([done, hand] {
        hand();
        done->store(true);
      });
    }));
    add(wait_for([thread, done] {
      if (!done->load()) return false;
      thread->join();
      return true;
    }));
  }
  static void sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void tap(const char* key, int down_ms) {
    w_.x().key(key, true);
    sleep(down_ms);
    w_.x().key(key, false);
  }
  void click(int down_ms) {
    w_.x().button(true);
    sleep(down_ms);
    w_.x().button(false);
  }
};

// Ten quick taps of Up, three runs of three quick taps of W, then W held
// with a tap of Enter within the hold. Each tap is a press held for a tick
// or so (not until the frame that read its release, nor a frame each for
// Up and Enter), and the hold lasts as long as it was held, its release
// not waiting behind the Enter.
TEST_P(GameHoldsWindow, TapsAndHoldsOfTheGamesKeysLastAsLongAsTheyWere) {
  holds_of(
      [this] {
        for (int i = 0; i < 10; ++i) {
          tap("Up", 10);
          sleep(30);
        }
        for (int run = 0; run < 3; ++run) {
          sleep(330);
          for (int i = 0; i < 3; ++i) {
            tap("w", 10);
            sleep(40);
          }
        }
        sleep(300);
        w_.x().key("w", true);
        sleep(300);
        tap("Return", 10);
        sleep(100);
        w_.x().key("w", false);
      },
      [](const Holds& holds) {
        const std::vector<int> none;
        const auto of = [&](const char* name) -> const std::vector<int>& {
          const auto found = holds.find(name);
          return found == holds.end() ? none : found->second;
        };
        const std::vector<int>& up = of("up");
        const std::vector<int>& w = of("w");
        const std::vector<int>& enter = of("return");
        ASSERT_EQ(up.size(), 10u) << "each tap of Up is a press";
        for (int ticks : up) EXPECT_LE(ticks, 4) << "a quick tap of Up held for a frame";
        ASSERT_EQ(w.size(), 10u) << "each tap of W is a press, and the hold";
        for (std::size_t i = 0; i < 9; ++i) EXPECT_LE(w[i], 4) << "quick tap " << i << " of W held for a frame";
        EXPECT_NEAR(w[9], 25, 3) << "W held 410 ms, its release not behind Enter's tap";
        ASSERT_EQ(enter.size(), 1u);
        EXPECT_LE(enter[0], 4);
      });
}

// A quick click of the left button on the world, a hold of 1.3 s, then
// three quick clicks: the game reads each click held for a tick or so
// (a quick one was never seen held at slowed frames), and the hold for as
// long as it was held, not a frame more or less.
TEST_P(GameHoldsWindow, ClicksAndAHoldOfTheLeftButtonLastAsLongAsTheyWere) {
  holds_of(
      [this] {
        click(10);
        sleep(300);
        click(1300);
        for (int i = 0; i < 3; ++i) {
          sleep(40);
          click(10);
        }
      },
      [](const Holds& holds) {
        const auto found = holds.find("left");
        ASSERT_NE(found, holds.end()) << "no click was seen held";
        const std::vector<int>& left = found->second;
        ASSERT_EQ(left.size(), 5u) << "each click is seen held";
        for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_LE(left[i], 4) << "quick click " << i << " held for a frame";
        EXPECT_NEAR(left[1], 78, 3) << "the button held 1.3 s";
      });
}

// Says where the pointer is in each tick that sees the mouse's motion and
// in each that sees a press of the left button.
constexpr const char* kPointerScript = R"(
function start()
  print("ready")
end

local function place()
  local p = mouse_position()
  if not p then return "none" end
  return string.format("%.3f %.3f", p.x, p.y)
end

function update(dt)
  local m = mouse_motion()
  if m.x ~= 0 or m.y ~= 0 then print("moved " .. place()) end
  if mouse_pressed("left") then print("click " .. place()) end
end
)";

// The pointer moved about the window, each time clicked a little after it
// came to rest: the tick that sees the press sees the pointer where the
// press was made, and the tick that sees the motion where it went. The
// window told the game the pointer once a frame, after that frame's input,
// so a click soon after a move read the place before it.
TEST_P(GameHoldsWindow, AClickAndTheMotionSeeThePointerWhereTheyWereMade) {
  struct Point {
    int x, y, rest_ms;
  };
  const std::vector<Point> points = {{100, 80, 20},  {540, 320, 20}, {540, 80, 100}, {100, 320, 20},
                                     {250, 150, 100}, {400, 260, 20}, {60, 360, 5},   {600, 40, 20}};
  // In the game's terms, at 640 by 400.
  const auto place = [](const Point& p) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f %.3f", p.x / 320.0 - 1, 1 - p.y / 200.0);
    return std::string(text);
  };
  prints_of(
      kPointerScript,
      [this, points] {
        for (const Point& p : points) {
          w_.move_to(p.x, p.y);
          sleep(p.rest_ms);
          click(10);
          sleep(300);
        }
      },
      [points, place](const std::vector<std::string>& lines) {
        std::vector<std::string> moved;  // since the last click
        std::size_t clicks = 0;
        for (const std::string& line : lines) {
          if (line.starts_with("moved ")) moved.push_back(line.substr(6));
          if (!line.starts_with("click ") || clicks >= points.size()) continue;
          const std::string want = place(points[clicks]);
          EXPECT_EQ(line.substr(6), want) << "click " << clicks << " read the pointer elsewhere";
          // Before the first, the pointer's way to the window's middle.
          if (clicks == 0 && !moved.empty()) moved.erase(moved.begin(), moved.end() - 1);
          for (const std::string& at : moved) EXPECT_EQ(at, want) << "the motion before click " << clicks;
          EXPECT_FALSE(moved.empty()) << "no motion seen before click " << clicks;
          moved.clear();
          ++clicks;
        }
        EXPECT_EQ(clicks, points.size()) << "each click is seen";
      });
}

// W held a second, then Alt pressed and the focus gone to another
// program, as Alt+Tab does, three times, each a third of a slowed frame
// later in its frame than the one before: each hold lasts in the game as
// long as it was held. The window told the game of the focus lost at once,
// while Alt, made just before it, was still held back for its frame, and
// the game let W go up to a frame early.
TEST_P(GameHoldsWindow, AKeyHeldUntilTheFocusGoesIsHeldAsLongInTheGame) {
  holds_of(
      [this] {
        for (int i = 0; i < 3; ++i) {
          sleep(83);
          w_.x().key("w", true);
          sleep(1000);
          w_.x().key("Alt_L", true);
          w_.x().take_focus_away();
          sleep(30);
          w_.x().key("Alt_L", false);
          w_.x().key("w", false);
          sleep(600);
          w_.x().give_focus_back();
          sleep(370);
        }
      },
      [](const Holds& holds) {
        const auto found = holds.find("w");
        ASSERT_NE(found, holds.end()) << "W was never seen held";
        ASSERT_EQ(found->second.size(), 3u);
        // A loaded machine's game may fall a few ticks behind in a second;
        // the fault let W go by up to a slowed frame (15 ticks) early.
        for (int ticks : found->second) EXPECT_NEAR(ticks, 60, 8) << "W held a second";
      });
}

// Keys, clicks, the wheel and the mouse's motion made in one frame, or a
// frame apart: the game sees them in the order they were made, each a tick
// or more after the one before it as the hand made them, and each click as
// a click of its own. The window sent a frame's keys before its buttons,
// and a button change could then wait for a key made after it; the wheel
// and the motion were not held back as the keys and buttons were, and went
// ahead of them.
TEST_P(GameHoldsWindow, TheInputReachesTheGameInTheOrderItWasMade) {
  struct Case {
    const char* name;
    std::function<void()> hand;
    std::function<void(const Changes&)> check;
    int times = 1;  // made so many times, where the frames may fall either way
  };
  const auto once_each = [](const Changes& seen, const std::string& what) {
    const std::vector<int> down = ticks_of(seen, what, "down"), up = ticks_of(seen, what, "up");
    EXPECT_EQ(down.size(), 1u) << what << " pressed";
    EXPECT_EQ(up.size(), 1u) << what << " let go";
    return std::pair{down.empty() ? -1 : down[0], up.empty() ? -1 : up[0]};
  };
  const auto click_within_w = [once_each](const Changes& seen) {
    const auto [w_down, w_up] = once_each(seen, "w");
    const auto [left_down, left_up] = once_each(seen, "left");
    EXPECT_LT(w_down, left_down) << "the click came before W, pressed 100 ms before it";
    EXPECT_LT(left_up, w_up) << "the click came with W's release or after it, made 100 ms before it";
  };
  const Case cases[] = {
      {"a click 100 ms into a hold of W",
       [this] {
         w_.x().key("w", true);
         sleep(100);
         click(10);
         sleep(100);
         w_.x().key("w", false);
       },
       click_within_w, 3},
      {"three clicks 50 ms apart in a hold of W",
       [this] {
         w_.x().key("w", true);
         sleep(30);
         for (int i = 0; i < 3; ++i) {
           if (i > 0) sleep(40);
           click(10);
         }
         sleep(50);
         w_.x().key("w", false);
       },
       [once_each](const Changes& seen) {
         const auto [w_down, w_up] = once_each(seen, "w");
         const std::vector<int> down = ticks_of(seen, "left", "down"), up = ticks_of(seen, "left", "up");
         ASSERT_EQ(down.size(), 3u) << "each click is a click of its own";
         ASSERT_EQ(up.size(), 3u);
         for (std::size_t i = 0; i < 3; ++i) {
           EXPECT_LT(w_down, down[i]) << "click " << i;
           EXPECT_LT(up[i], w_up) << "click " << i << " came with W's release or after it";
           EXPECT_LE(up[i] - down[i], 2) << "click " << i << " held for more than its tick";
         }
       },
       2},
      {"a click, then E 40 ms later",
       [this] {
         click(10);
         sleep(40);
         tap("e", 10);
       },
       [once_each](const Changes& seen) {
         const auto [left_down, left_up] = once_each(seen, "left");
         const auto [e_down, e_up] = once_each(seen, "e");
         EXPECT_LT(left_down, e_down) << "E came first, or with the click";
         EXPECT_LE(left_up, e_down) << "the click was held until E or after it";
       },
       2},
      {"the left button held 200 ms, then E 40 ms after its release",
       [this] {
         click(200);
         sleep(40);
         tap("e", 10);
       },
       [once_each](const Changes& seen) {
         const auto [left_down, left_up] = once_each(seen, "left");
         const auto [e_down, e_up] = once_each(seen, "e");
         EXPECT_NEAR(left_up - left_down, 12, 2) << "the button held 200 ms";
         EXPECT_LT(left_up, e_down) << "E came before the button's release";
       }},
      {"a click, then a step of the wheel 50 ms later",
       [this] {
         click(10);
         sleep(40);
         w_.x().tap_button(4);
       },
       [once_each](const Changes& seen) {
         const auto [left_down, left_up] = once_each(seen, "left");
         const std::vector<int> steps = ticks_of(seen, "wheel", "step");
         ASSERT_EQ(steps.size(), 1u);
         EXPECT_LT(left_down, steps[0]) << "the scroll came first, or with the click";
       },
       2},
      {"a tap of E, then the mouse moved 50 ms later",
       [this] {
         tap("e", 10);
         sleep(40);
         w_.x().move_by(10, 0);
       },
       [once_each](const Changes& seen) {
         const auto [e_down, e_up] = once_each(seen, "e");
         const std::vector<int> moves = ticks_of(seen, "motion", "moved");
         ASSERT_FALSE(moves.empty());
         EXPECT_LT(e_down, moves[0]) << "the motion came first, or with the tap";
       },
       2},
  };
  std::vector<std::function<void()>> hands;
  std::vector<const Case*> made;
  for (const Case& c : cases)
    for (int i = 0; i < c.times; ++i) {
      hands.push_back(c.hand);
      made.push_back(&c);
    }
  changes_of(std::move(hands), [made](const std::vector<Changes>& each) {
    for (std::size_t i = 0; i < each.size(); ++i) {
      SCOPED_TRACE(made[i]->name);
      made[i]->check(each[i]);
    }
  });
}

// Says each press, hold and release of F2 and F5 it hears, and W's
// release.
constexpr const char* kOwnKeysScript = R"(
function start()
  print("ready")
end

function update(dt)
  for _, k in ipairs({"f2", "f5"}) do
    if key_pressed(k) then print(k .. " pressed") end
    if key(k) then print(k .. " held") end
    if action_released("k_" .. k) then print(k .. " released") end
  end
  if action_released("k_w") then print("w released") end
end
)";

// In the editor, F2 plays and stops and F5 reloads: the keys are the
// editor's, and the game hears neither their presses, nor their holds, nor
// their releases. The F2 that started play reached the game as a press in
// its first tick and a release many ticks later, and the game F5 reloaded
// heard F5 let go. W, held by the game through the reload, still goes up
// in the game it loaded.
TEST_P(GameHoldsWindow, TheEditorsF2AndTheReloadsF5NeverReachTheGame) {
  ASSERT_TRUE(write_file_atomic(w_.game() / "scripts" / "game.luau", kOwnKeysScript));
  ASSERT_TRUE(write_file_atomic(w_.game() / "input.json", R"({
  "actions": {"jump": ["space"], "pause": ["escape"], "k_f2": ["f2"], "k_f5": ["f5"], "k_w": ["w"]},
  "axes": {"move_x": {"negative": ["a"], "positive": ["d"]}, "move_y": {"negative": ["s"], "positive": ["w"]}}
})"));
  add(wait_for([this] { return s().editing; }));
  add(once([this] { w_.move_to(320, 200); }));
  passes(2);
  by_hand([this] { tap("F2", 10); });
  add(wait_for([this] { return !s().editing; }));
  const Answer prints = std::make_shared<std::optional<json::Value>>();
  started(prints);
  by_hand([this] {
    sleep(1000);
    w_.x().key("w", true);
    sleep(200);
    tap("F5", 10);
    sleep(300);
    w_.x().key("w", false);
    sleep(1000);
    tap("F2", 10);
  });
  add(wait_for([this] { return s().editing; }));
  by_hand([this] {
    sleep(500);
    tap("F2", 10);
  });
  add(wait_for([this] { return !s().editing; }));
  auto made = std::make_shared<Clock::time_point>();
  add(once([made] { *made = Clock::now(); }));
  add(wait_for([made] { return Clock::now() - *made >= std::chrono::milliseconds(1500); }));
  add(once([this, prints] { ask_prints(prints); }));
  add(wait_for([prints] { return prints->has_value(); }));
  add(once([prints] {
    const std::vector<std::string> seen = printed(*prints);
    for (const std::string& line : seen)
      EXPECT_FALSE(line.starts_with("f2") || line.starts_with("f5")) << "the game heard " << line;
    EXPECT_GE(std::count(seen.begin(), seen.end(), "ready"), 2) << "F5 reloaded the game";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "w released"), 1);
  }));
  add(once([this] { w_.x().request_close(); }));
  add(wait_for([] { return false; }));
  EXPECT_EQ(run_edit(640, 400), 0);
  EXPECT_FALSE(w_.failed());
}

// A crate added high up, then F2 plays (the crate falls) and F2 stops with
// Ctrl+S 20 ms after it, within one slowed frame: the save writes the edited
// scene, the crate where it was added, and nothing is left unsaved.
TEST_P(GameHoldsWindow, CtrlSRightAfterTheF2ThatStopsPlaySavesTheEditedScene) {
  add(wait_for([this] { return s().editing && s().entity_list_received && s().project.scene; }));
  add(once([this] {
    Result<json::Value> crate =
        json::parse(R"({"name": "Crate", "mesh": "cube", "position": [2, 20, 0], "body": "dynamic"})");
    ASSERT_TRUE(crate);
    w_.host().actions().push_back(editor::action::AddEntity{*crate, "Add Cube"});
  }));
  add(wait_for([this] { return s().scene_unsaved() && s().pending_requests.empty(); }));
  add(once([this] { w_.move_to(320, 200); }));
  passes(2);
  by_hand([this] { tap("F2", 10); });
  add(wait_for([this] { return !s().editing; }));
  by_hand([this] {
    sleep(2000);
    tap("F2", 10);
    sleep(20);
    w_.x().key("Control_L", true);
    tap("s", 6);
    w_.x().key("Control_L", false);
  });
  auto made = std::make_shared<Clock::time_point>();
  add(once([made] { *made = Clock::now(); }));
  add(wait_for([this, made] {
    return (s().editing && !s().scene_unsaved()) || Clock::now() - *made >= std::chrono::seconds(8);
  }));
  add(once([this] {
    EXPECT_TRUE(s().editing);
    EXPECT_FALSE(s().scene_unsaved()) << "the Ctrl+S was lost; notice: " << (s().notice ? s().notice->text : "none");
    const std::string file = read_file(w_.game() / "scenes" / "main.json").value_or("");
    const json::Value scene = json::parse(file).value_or(json::Value());
    const json::Value* entities = scene.find("entities");
    ASSERT_TRUE(entities && entities->is_array()) << file;
    std::optional<double> height;
    for (const json::Value& e : entities->items())
      if (const json::Value* at = e.find("position"); json::string_member(e, "name") == "Crate" && at)
        height = (*at)[1].as_double();
    EXPECT_EQ(height, 20.0) << "the crate where it was added, not where it fell:\n" << file;
  }));
  add(once([this] { w_.x().request_close(); }));
  add(wait_for([] { return false; }));
  EXPECT_EQ(run_edit(640, 400), 0);
  EXPECT_FALSE(w_.failed());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, GameHoldsWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

INSTANTIATE_TEST_SUITE_P(FrameRates, GameKeysWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace game_keys
}  // namespace hv::play::testing

// The simulation's start pass and tick without the thread, as a play-test
// runs them: the same steps the thread takes, on the caller's clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>
#include <variant>

#include "engine/net/net_session.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "net/client/relay_client.h"
#include "net/wire/address_class.h"
#include "net/wire/relay_line.h"

namespace hv::engine {
namespace {

struct Counting : SimHooks {
  int loads = 0;
  int game_ticks = 0;
  void load_game(Engine&, MainExchange&) override { ++loads; }
  void game_tick(Engine&, MainExchange&) override { ++game_ticks; }
};

struct Headless {
  SimState sim;
  Counting* hooks = nullptr;
  Headless() {
    auto h = std::make_unique<Counting>();
    hooks = h.get();
    sim.hooks = std::move(h);
    sim.app = std::make_shared<Channel<AppMessage>>();
    sim.sim = std::make_shared<Channel<SimMessage>>();
    sim.mailbox = std::make_shared<FrameMailbox>();
    set_tick_rate(sim, 60);
  }
};

TEST(SimTick, TheStartPassLoadsTheGameOnceAndLeavesAFirstFrame) {
  Headless h;
  run_start_pass(h.sim);
  EXPECT_EQ(h.hooks->loads, 1);
  EXPECT_EQ(h.hooks->game_ticks, 0) << "no tick before the first";
  EXPECT_TRUE(h.sim.engine.world_stepped);
  std::unique_ptr<RenderFrame> frame = h.sim.mailbox->take_latest();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->tick, 0u);
}

TEST(SimTick, PlayingTicksRunTheGameAndTheWorldPausedTicksOnlyCount) {
  Headless h;
  Engine& e = h.sim.engine;
  EXPECT_FLOAT_EQ(e.seconds_per_tick, 1.0f / 60.0f);
  run_start_pass(h.sim);
  EntityRecord box;
  box.body = BodyKind::Dynamic;
  box.position = {0, 10, 0};
  const EntityId id = e.entities.insert("box", box);

  for (uint64_t t = 1; t <= 30; ++t) run_tick(h.sim, t);
  EXPECT_EQ(e.tick, 30u);
  EXPECT_FLOAT_EQ(e.time, 0.5f) << "time is the tick times the step";
  EXPECT_EQ(h.hooks->game_ticks, 30);
  const float fallen = e.entities.get(id)->position.y;
  EXPECT_LT(fallen, 10.0f) << "the world stepped";

  h.sim.paused = true;
  run_tick(h.sim, 31);
  EXPECT_EQ(e.tick, 31u);
  EXPECT_EQ(h.hooks->game_ticks, 30) << "no game while paused";
  EXPECT_EQ(e.entities.get(id)->position.y, fallen) << "no world step while paused";
  EXPECT_TRUE(h.sim.stats.paused);
}

// Three taps of Space in the time of one tick, then W held: each tick takes
// a tap, as each would be lost in the one before (a tick marks a key
// pressed once), and W, which came after them, is held from the third on.
TEST(SimTick, TapsFasterThanTheTicksEachCountAsAPress) {
  struct Presses : SimHooks {
    KeyCode space = *key_code_from_name("space"), w = *key_code_from_name("w");
    std::vector<std::pair<bool, bool>> seen;  // per tick: space pressed, w held
    void game_tick(Engine& e, MainExchange&) override {
      seen.emplace_back(e.input.keys_pressed.test(space), e.input.keys_held.test(w));
    }
  };
  Headless h;
  auto hooks = std::make_unique<Presses>();
  Presses& p = *hooks;
  h.sim.hooks = std::move(hooks);
  run_start_pass(h.sim);
  for (int i = 0; i < 3; ++i) {
    handle_app_message(h.sim, app::Key{true, p.space});
    handle_app_message(h.sim, app::Key{false, p.space});
  }
  handle_app_message(h.sim, app::Key{true, p.w});
  for (uint64_t t = 1; t <= 4; ++t) run_tick(h.sim, t);
  EXPECT_EQ(p.seen, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}, {true, true}, {false, true}}));
  EXPECT_TRUE(h.sim.held_input.empty());
}

// Shift held, then B tapped, or the left button clicked, and Shift let go
// right after the press, before or after the tap's release, all within one
// tick, as a quick Shift+B comes: the tick that sees B (or the click)
// pressed sees Shift held, as it was when the press was made, and the next
// sees both let go.
TEST(SimTick, AReleaseAfterAPressInOneTickWaitsForTheTicksEnd) {
  struct Chords : SimHooks {
    KeyCode shift = *key_code_from_name("shift"), b = *key_code_from_name("b");
    // Per tick: B or the left button pressed, held, released; Shift held, released.
    std::vector<std::tuple<bool, bool, bool, bool, bool>> seen;
    bool button = false;
    void game_tick(Engine& e, MainExchange&) override {
      const InputState& in = e.input;
      if (button)
        seen.emplace_back(in.mouse_pressed.contains(kMouseLeft), in.mouse_held.contains(kMouseLeft),
                          in.mouse_released.contains(kMouseLeft), in.keys_held.test(shift),
                          in.keys_released.test(shift));
      else
        seen.emplace_back(in.keys_pressed.test(b), in.keys_held.test(b), in.keys_released.test(b),
                          in.keys_held.test(shift), in.keys_released.test(shift));
    }
  };
  using S = std::tuple<bool, bool, bool, bool, bool>;
  for (const bool button : {false, true})
    for (const bool shift_first : {false, true}) {
      SCOPED_TRACE(std::string(button ? "Shift and a click" : "Shift+B") +
                   (shift_first ? ", Shift let go first" : ", Shift let go last"));
      Headless h;
      auto hooks = std::make_unique<Chords>();
      Chords& c = *hooks;
      c.button = button;
      h.sim.hooks = std::move(hooks);
      run_start_pass(h.sim);
      handle_app_message(h.sim, app::Key{true, c.shift, 10.0});
      run_tick(h.sim, 1);
      const auto other = [&](bool down, double at) {
        if (button)
          handle_app_message(h.sim, app::MouseButton{0, 0, down, at});
        else
          handle_app_message(h.sim, app::Key{down, c.b, at});
      };
      other(true, 10.003);
      if (shift_first) handle_app_message(h.sim, app::Key{false, c.shift, 10.004});
      other(false, 10.006);
      if (!shift_first) handle_app_message(h.sim, app::Key{false, c.shift, 10.009});
      for (uint64_t t = 2; t <= 4; ++t) run_tick(h.sim, t);
      EXPECT_EQ(c.seen, (std::vector<S>{{false, false, false, true, false},
                                        {true, true, false, true, false},
                                        {false, false, true, false, true},
                                        {false, false, false, false, false}}));
      EXPECT_TRUE(h.sim.held_input.empty());
    }
}

// A simulation whose game notes, each tick, whether W is pressed, held and
// released.
struct WatchesW : SimHooks {
  KeyCode w = *key_code_from_name("w");
  std::vector<std::tuple<bool, bool, bool>> seen;
  // The same for the left mouse button.
  std::vector<std::tuple<bool, bool, bool>> left;
  void game_tick(Engine& e, MainExchange&) override {
    seen.emplace_back(e.input.keys_pressed.test(w), e.input.keys_held.test(w), e.input.keys_released.test(w));
    left.emplace_back(e.input.mouse_pressed.contains(kMouseLeft), e.input.mouse_held.contains(kMouseLeft),
                      e.input.mouse_released.contains(kMouseLeft));
  }
};
struct WatchedW {
  Headless h;
  WatchesW& p;
  WatchedW() : p(install()) { run_start_pass(h.sim); }
  WatchesW& install() {
    auto hooks = std::make_unique<WatchesW>();
    WatchesW& made = *hooks;
    h.sim.hooks = std::move(hooks);
    return made;
  }
};

// A tap quicker than the window's frame comes as a press and its release
// together: the key is held through the tick that takes them (the free
// camera moves by one tick, a script reading the key held sees it), and
// released at the next; a press after it in the same message run waits
// for that, and then is pressed again.
TEST(SimTick, ATapWithinOneTickIsHeldForItAndReleasedAfter) {
  WatchedW watched;
  Headless& h = watched.h;
  WatchesW& p = watched.p;
  handle_app_message(h.sim, app::Key{true, p.w});
  handle_app_message(h.sim, app::Key{false, p.w});
  run_tick(h.sim, 1);
  run_tick(h.sim, 2);
  // Two taps in one run of messages.
  for (int i = 0; i < 2; ++i) {
    handle_app_message(h.sim, app::Key{true, p.w});
    handle_app_message(h.sim, app::Key{false, p.w});
  }
  for (uint64_t t = 3; t <= 5; ++t) run_tick(h.sim, t);
  using S = std::tuple<bool, bool, bool>;
  EXPECT_EQ(p.seen, (std::vector<S>{{true, true, false},
                                   {false, false, true},
                                   {true, true, false},
                                   {true, true, true},
                                   {false, false, true}}));
  EXPECT_TRUE(h.sim.held_input.empty());
}

// The left button as the keys: a click quicker than the window's frame is
// held through the tick that takes it (a script reading mouse("left") sees
// it) and let go at the next, a second click in the same run of messages
// waiting for that; a hold read within one slow frame, with the window's
// times of its press and release, lasts as many ticks as they say, and a
// click after it waits for it.
TEST(SimTick, AClickIsHeldForItsTickAndAHoldReadInOneFrameAsLongAsItWas) {
  using S = std::tuple<bool, bool, bool>;
  const S pressed{true, true, false}, held{false, true, false}, released{false, false, true}, up{false, false, false};
  const auto click = [](SimState& sim, bool down, double at = 0) {
    handle_app_message(sim, app::MouseButton{0, 0, down, at});
  };
  {
    WatchedW watched;
    SimState& sim = watched.h.sim;
    click(sim, true);
    click(sim, false);
    run_tick(sim, 1);
    run_tick(sim, 2);
    for (int i = 0; i < 2; ++i) {
      click(sim, true);
      click(sim, false);
    }
    for (uint64_t t = 3; t <= 5; ++t) run_tick(sim, t);
    EXPECT_EQ(watched.p.left, (std::vector<S>{pressed, released, pressed, {true, true, true}, released}));
    EXPECT_TRUE(sim.held_input.empty());
  }
  {
    WatchedW watched;
    SimState& sim = watched.h.sim;
    click(sim, true, 10.0);
    click(sim, false, 10.1);
    click(sim, true, 10.15);
    click(sim, false, 10.16);
    for (uint64_t t = 1; t <= 10; ++t) run_tick(sim, t);
    EXPECT_EQ(watched.p.left, (std::vector<S>{pressed, held, held, held, held, held, released, pressed, released, up}))
        << "100 ms: six ticks, then the click";
    EXPECT_TRUE(sim.held_input.empty() && sim.timed_buttons.empty());
  }
}

// A started simulation whose free camera flies, and its yaw at the start.
struct FlyingCamera {
  Headless h;
  Camera& camera = h.sim.engine.camera;
  float yaw = 0;
  FlyingCamera() {
    run_start_pass(h.sim);
    camera.fly = true;
    yaw = camera.yaw;
  }
};

// A press and its release that came together (one slow frame read both)
// with the window's times of them: the key is held for as many ticks as
// those times say, and a second tap after it waits, then is held as long
// as it was, so a hold moves as far at two frames a second as at sixty.
TEST(SimTick, AHoldReadWithinOneFrameLastsAsLongAsTheWindowsTimesSay) {
  using S = std::tuple<bool, bool, bool>;
  const S pressed{true, true, false}, held{false, true, false}, released{false, false, true}, up{false, false, false};
  {
    WatchedW watched;
    WatchesW& p = watched.p;
    handle_app_message(watched.h.sim, app::Key{true, p.w, 10.0});
    handle_app_message(watched.h.sim, app::Key{false, p.w, 10.1});
    for (uint64_t t = 1; t <= 8; ++t) run_tick(watched.h.sim, t);
    EXPECT_EQ(p.seen, (std::vector<S>{pressed, held, held, held, held, held, released, up})) << "100 ms: six ticks";
    EXPECT_TRUE(watched.h.sim.held_input.empty());
  }
  {
    WatchedW watched;
    WatchesW& p = watched.p;
    for (double at : {20.0, 20.2}) {
      handle_app_message(watched.h.sim, app::Key{true, p.w, at});
      handle_app_message(watched.h.sim, app::Key{false, p.w, at + 0.05});
    }
    for (uint64_t t = 1; t <= 9; ++t) run_tick(watched.h.sim, t);
    EXPECT_EQ(p.seen, (std::vector<S>{pressed, held, held, released, pressed, held, held, released, up}))
        << "two taps of 50 ms: three ticks each";
  }
  {
    // Three such taps, as a quick thumb makes them within a frame of 500 ms.
    WatchedW watched;
    WatchesW& p = watched.p;
    for (double at : {20.0, 20.15, 20.3}) {
      handle_app_message(watched.h.sim, app::Key{true, p.w, at});
      handle_app_message(watched.h.sim, app::Key{false, p.w, at + 0.05});
    }
    for (uint64_t t = 1; t <= 13; ++t) run_tick(watched.h.sim, t);
    EXPECT_EQ(p.seen, (std::vector<S>{pressed, held, held, released, pressed, held, held, released, pressed, held, held,
                                      released, up}))
        << "three taps of 50 ms: each pressed, three ticks each";
    EXPECT_TRUE(watched.h.sim.held_input.empty() && watched.h.sim.timed_keys.empty());
  }
  {
    // Held input that comes to wait behind a release keeps its place before
    // what came after it: W's press and then its release, not the other
    // way round, which would leave W held.
    WatchedW watched;
    SimState& sim = watched.h.sim;
    const KeyCode a = *key_code_from_name("a"), k = *key_code_from_name("k"), w = watched.p.w;
    handle_app_message(sim, app::Key{true, a, 40.0});
    handle_app_message(sim, app::Key{false, a, 40.1});
    handle_app_message(sim, app::Key{true, k, 40.2});
    handle_app_message(sim, app::Key{false, k, 40.21});
    handle_app_message(sim, app::Key{true, k, 40.3});
    handle_app_message(sim, app::Key{true, w, 40.35});
    handle_app_message(sim, app::Key{true, a, 40.4});
    handle_app_message(sim, app::Key{false, w, 40.5});
    for (uint64_t t = 1; t <= 30; ++t) run_tick(sim, t);
    EXPECT_FALSE(sim.engine.input.keys_held.test(w)) << "W let go after its press";
    EXPECT_TRUE(std::ranges::any_of(watched.p.seen, [](const S& s) { return std::get<0>(s); })) << "W was pressed";
    EXPECT_TRUE(sim.held_input.empty() && sim.timed_keys.empty());
  }
  {
    // Clicks among them, and the focus lost while keys wait: every key ends
    // as its last message left it, and nothing is left waiting.
    WatchedW watched;
    SimState& sim = watched.h.sim;
    const KeyCode a = *key_code_from_name("a"), b = *key_code_from_name("b"), c = *key_code_from_name("c"),
                  z = *key_code_from_name("z");
    const auto key = [&](KeyCode k, bool down, double at) { handle_app_message(sim, app::Key{down, k, at}); };
    const auto click = [&](bool down) { handle_app_message(sim, app::MouseButton{0, 0, down}); };
    // Z tapped and pressed again (held for a change), then C held long and pressed again.
    const auto z_and_c = [&](double at) {
      key(z, true, at);
      key(z, false, at + 0.01);
      key(z, true, at + 0.02);
      key(c, true, at + 0.03);
      key(c, false, at + 0.6);
      key(c, true, at + 0.61);
    };
    z_and_c(50.0);
    key(a, true, 50.62);
    click(true);
    click(false);
    click(true);
    key(a, false, 50.66);
    for (uint64_t t = 1; t <= 80; ++t) run_tick(sim, t);
    const InputState& in = sim.engine.input;
    EXPECT_FALSE(in.keys_held.test(a)) << "A let go after its press";
    EXPECT_TRUE(in.keys_held.test(c) && in.keys_held.test(z));
    EXPECT_TRUE(sim.held_input.empty() && sim.timed_keys.empty());

    key(c, false, 60.0);
    key(z, false, 60.0);
    run_tick(sim, 81);
    z_and_c(61.0);
    handle_app_message(sim, app::FocusLost{});
    key(b, true, 61.7);
    key(b, false, 62.2);
    key(b, true, 62.3);
    // The focus lost waits for C's releases, made before it.
    for (uint64_t t = 82; t <= 300; ++t) run_tick(sim, t);
    EXPECT_TRUE(in.keys_held.test(b)) << "B pressed again after its hold";
    EXPECT_FALSE(in.keys_held.test(c)) << "the focus lost let C go";
    EXPECT_TRUE(sim.held_input.empty() && sim.timed_keys.empty());
  }
  {
    // The focus lost while a release waits for its hold: the release came
    // before it, so the key is held as long as it was and its release is
    // seen, and a press after the focus lost waits behind it.
    WatchedW watched;
    WatchesW& p = watched.p;
    handle_app_message(watched.h.sim, app::Key{true, p.w, 30.0});
    handle_app_message(watched.h.sim, app::Key{false, p.w, 30.5});
    run_tick(watched.h.sim, 1);
    handle_app_message(watched.h.sim, app::FocusLost{});
    handle_app_message(watched.h.sim, app::Key{true, p.w, 31.0});
    for (uint64_t t = 2; t <= 33; ++t) run_tick(watched.h.sim, t);
    std::vector<S> want{pressed};
    want.insert(want.end(), 29, held);
    want.insert(want.end(), {released, pressed, held});
    EXPECT_EQ(p.seen, want) << "500 ms: thirty ticks, then W pressed again";
    EXPECT_TRUE(watched.h.sim.held_input.empty());
  }
}

// A key pressed and the focus gone just after, the window layer letting
// the key go as the focus goes (a release it cannot time), read in one
// frame, at a slow frame's wait or at once, or after a hold the window
// timed: the key is held in the game and then released, never left
// pressed with no hold or release.
TEST(SimTick, AKeyLetGoAsTheFocusGoesIsHeldAndReleased) {
  struct Case {
    const char* name;
    std::vector<std::variant<app::Key, app::FocusLost>> sent;
    int held;  // ticks
  };
  const KeyCode w = *key_code_from_name("w");
  const Case cases[] = {
      {"a press held back by its frame", {app::Key{true, w, 10.0, 0, 0.2}, app::Key{false, w}, app::FocusLost{}}, 1},
      {"a press at once", {app::Key{true, w, 10.0}, app::Key{false, w}, app::FocusLost{}}, 1},
      {"a hold of 100 ms", {app::Key{true, w, 10.0}, app::Key{false, w, 10.1}, app::FocusLost{}}, 6},
      {"a hold of 100 ms, held back",
       {app::Key{true, w, 10.0, 0, 0.2}, app::Key{false, w, 10.1, 0, 0.3}, app::FocusLost{}},
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedW watched;
    SimState& sim = watched.h.sim;
    for (const auto& m : c.sent) std::visit([&](const auto& message) { handle_app_message(sim, message); }, m);
    for (uint64_t t = 1; t <= 40; ++t) run_tick(sim, t);
    const auto count = [&](int part) {
      return std::ranges::count_if(watched.p.seen, [part](const std::tuple<bool, bool, bool>& s) {
        return part == 0 ? std::get<0>(s) : part == 1 ? std::get<1>(s) : std::get<2>(s);
      });
    };
    EXPECT_EQ(count(0), 1) << "pressed";
    EXPECT_EQ(count(1), c.held) << "held";
    EXPECT_EQ(count(2), 1) << "released";
    EXPECT_FALSE(sim.engine.input.keys_held.test(w));
    EXPECT_TRUE(sim.held_input.empty() && sim.placed_input.empty());
  }
}

// The window as it reads W (or the left button) at `frame_ms` a frame: the
// presses and releases made (their times in seconds on the window's clock,
// from 100 on) reach the simulation when the first frame after them reads
// them, each held back by the frame less the time it waited, as the window
// tells it to once a frame that slow has been seen; the simulation ticks
// from 100 on, taking what came before each tick. The state at each tick.
std::vector<std::tuple<bool, bool, bool>> at_slow_frames(bool button, const std::vector<std::pair<bool, double>>& made,
                                                         int frame_ms, double phase, uint64_t ticks) {
  WatchedW watched;
  SimState& sim = watched.h.sim;
  const double frame = frame_ms / 1000.0;
  std::size_t next = 0;
  double read = 100 + phase;
  for (uint64_t t = 1; t <= ticks; ++t) {
    const double tick_at = 100 + double(t) / 60;
    for (; read <= tick_at; read += frame)
      for (; next < made.size() && made[next].second <= read; ++next) {
        const auto [down, at] = made[next];
        const double wait = std::max(0.0, frame - (read - at));
        if (button)
          handle_app_message(sim, app::MouseButton{0, 0, down, at, wait});
        else
          handle_app_message(sim, app::Key{down, watched.p.w, at, 0, wait});
      }
    run_tick(sim, t);
  }
  EXPECT_TRUE(sim.held_input.empty() && sim.timed_keys.empty() && sim.timed_buttons.empty() &&
              sim.placed_input.empty());
  return button ? watched.p.left : watched.p.seen;
}

// W and the left button tapped and held at 250 and 500 ms a frame (and as
// they come), the frames falling anywhere among the presses and releases:
// each tap is a press held for as many ticks as it was down (a quick one
// for one, never for none), not until the frame that read its release, and
// a long hold lasts as long as it was held.
TEST(SimTick, AKeyOrButtonIsHeldAsLongAsItWasHoweverTheFramesFell) {
  struct Case {
    const char* name;
    std::vector<std::pair<bool, double>> made;
    int presses, held;  // ticks held in all
    int within;         // ticks more or fewer
  };
  const auto taps = [](int n, double down, double apart) {
    std::vector<std::pair<bool, double>> made;
    for (int i = 0; i < n; ++i) {
      made.emplace_back(true, 100.1 + i * (down + apart));
      made.emplace_back(false, 100.1 + i * (down + apart) + down);
    }
    return made;
  };
  const Case cases[] = {
      {"a tap of 10 ms", taps(1, 0.01, 0), 1, 1, 0},
      {"three taps of 10 ms, 40 ms apart", taps(3, 0.01, 0.04), 3, 3, 0},
      {"ten taps of 10 ms, 30 ms apart", taps(10, 0.01, 0.03), 10, 10, 0},
      {"a hold of 200 ms", taps(1, 0.2, 0), 1, 12, 1},
      {"a hold of 1.3 s", taps(1, 1.3, 0), 1, 78, 1},
  };
  for (const bool button : {false, true})
    for (const Case& c : cases)
      for (const int frame_ms : {16, 250, 500})
        for (double phase = 0.003; phase < frame_ms / 1000.0; phase += 0.007) {
          SCOPED_TRACE(std::string(button ? "the left button, " : "W, ") + c.name + ", " +
                       std::to_string(frame_ms) + " ms frames, read at +" + std::to_string(phase));
          const auto seen = at_slow_frames(button, c.made, frame_ms, phase, 180);
          const int presses = int(std::ranges::count_if(seen, [](const auto& s) { return std::get<0>(s); }));
          const int held = int(std::ranges::count_if(seen, [](const auto& s) { return std::get<1>(s); }));
          EXPECT_EQ(presses, c.presses);
          EXPECT_NEAR(held, c.held, c.within);
        }
}

// A key change held back for its tick: the input after it waits behind it
// (the motion made after the key does not turn the camera before the key
// is seen), the focus lost too, which lets it go once it is in: its press
// is had in its tick (and counted as had for the game UI's numbering), and
// the key is held in none.
TEST(SimTick, AKeyChangeHeldBackKeepsItsPlaceAndTheFocusLostLetsItGo) {
  using S = std::tuple<bool, bool, bool>;
  const S pressed{true, true, false}, released{false, false, true}, up{false, false, false};
  {
    WatchedW watched;
    SimState& sim = watched.h.sim;
    handle_app_message(sim, app::Key{true, watched.p.w, 10.0, 0, 0.06});
    handle_app_message(sim, app::Key{false, watched.p.w, 10.01});
    handle_app_message(sim, app::MouseMotion{1, 4, 0});
    EXPECT_EQ(sim.engine.input.mouse_delta, (Vec2{0, 0})) << "the motion went ahead of the key";
    for (uint64_t t = 1; t <= 6; ++t) run_tick(sim, t);
    EXPECT_EQ(watched.p.seen, (std::vector<S>{up, up, up, pressed, released, up}));
  }
  {
    WatchedW watched;
    SimState& sim = watched.h.sim;
    handle_app_message(sim, app::Key{true, watched.p.w, 20.0, 7, 0.2});
    run_tick(sim, 1);
    handle_app_message(sim, app::FocusLost{});
    EXPECT_EQ(sim.last_ui_sequence, 0u) << "the press went ahead of its wait";
    for (uint64_t t = 2; t <= 20; ++t) run_tick(sim, t);
    EXPECT_EQ(std::ranges::count(watched.p.seen, S{true, false, false}), 1) << "the press";
    EXPECT_TRUE(std::ranges::none_of(watched.p.seen, [&](const S& s) { return std::get<1>(s); }));
    EXPECT_TRUE(sim.placed_input.empty());
    EXPECT_EQ(sim.last_ui_sequence, 7u);
  }
}

// Alt of an Alt+Tab pressed a second into a hold of W, held back for its
// frame, then the focus lost, the window layer letting go of Alt and W as
// it goes, and a press of W once the focus is back: the focus lost takes
// its place behind Alt, so W is held in the game until Alt reaches it, as
// long as the hand held it, and the press after it is kept.
TEST(SimTick, TheFocusLostTakesItsPlaceBehindTheInputHeldBack) {
  WatchedW watched;
  SimState& sim = watched.h.sim;
  const KeyCode w = watched.p.w, alt = *key_code_from_name("alt");
  handle_app_message(sim, app::Key{true, w, 10.0, 0, 0.3});
  for (uint64_t t = 1; t <= 60; ++t) run_tick(sim, t);
  handle_app_message(sim, app::Key{true, alt, 11.0, 0, 0.3});
  handle_app_message(sim, app::Key{false, alt});
  handle_app_message(sim, app::Key{false, w});
  handle_app_message(sim, app::FocusLost{});
  for (uint64_t t = 61; t <= 70; ++t) run_tick(sim, t);
  handle_app_message(sim, app::Key{true, w, 11.5, 0, 0.3});
  for (uint64_t t = 71; t <= 120; ++t) run_tick(sim, t);
  const auto& seen = watched.p.seen;
  const long held = std::count_if(seen.begin(), seen.begin() + 85, [](const auto& s) { return std::get<1>(s); });
  EXPECT_NEAR(held, 60, 1) << "W held in the game for the second it was held";
  EXPECT_EQ(std::ranges::count_if(seen, [](const auto& s) { return std::get<0>(s); }), 2) << "W pressed again";
  EXPECT_TRUE(sim.engine.input.keys_held.test(w));
  EXPECT_TRUE(sim.placed_input.empty());
}

// W held in the game as the editor takes over (F2 back to it): W goes up,
// and the editor's free camera does not fly on with no button held.
TEST(SimTick, TheKeysTheGameHeldGoUpAsTheEditorTakesOver) {
  FlyingCamera f;
  SimState& sim = f.h.sim;
  const KeyCode w = *key_code_from_name("w");
  handle_app_message(sim, app::Key{true, w});
  for (uint64_t t = 1; t <= 5; ++t) run_tick(sim, t);
  handle_app_message(sim, app::Paused{true});
  const Vec3 at = f.camera.position;
  for (uint64_t t = 6; t <= 15; ++t) run_tick(sim, t);
  EXPECT_FALSE(sim.engine.input.keys_held.test(w));
  EXPECT_EQ(f.camera.position, at) << "the editor's camera flew on";
  handle_app_message(sim, app::Key{false, w});
  run_tick(sim, 16);
  EXPECT_EQ(f.camera.position, at);

  // Play again, and W pressed right before the pause, still held back by its
  // frame's gap when the pause comes: it does not land in the editor.
  handle_app_message(sim, app::Paused{false});
  run_tick(sim, 17);
  handle_app_message(sim, app::Key{.pressed = true, .code = w, .wait = 0.25});
  handle_app_message(sim, app::Paused{true});
  const Vec3 paused_at = f.camera.position;
  for (uint64_t t = 18; t <= 40; ++t) run_tick(sim, t);
  EXPECT_FALSE(sim.engine.input.keys_held.test(w));
  EXPECT_EQ(f.camera.position, paused_at) << "the held-back press flew the editor's camera";
}

// What the game saw each tick: W and the left button pressed, the wheel's
// steps, the motion and the part of it that turned a captured look.
struct WatchesInput : SimHooks {
  struct Tick {
    bool w = false, left = false;
    float scroll = 0, motion = 0, look = 0;
  };
  KeyCode w = *key_code_from_name("w");
  std::vector<Tick> seen;
  void game_tick(Engine& e, MainExchange&) override {
    seen.push_back({e.input.keys_pressed.test(w), e.input.mouse_pressed.contains(kMouseLeft), e.input.scroll,
                    e.input.mouse_delta.x, e.input.look_delta.x});
  }
};

// Input a slow frame read together, as the window sends it at 500 ms a
// frame, each change held back by its frame less the time it waited: the
// wheel's steps and the motion are held back as the keys and buttons are,
// by their own times, and what has no time of its own (the mouse's
// capture, motion the window could not time) keeps its place behind what
// was held back before it. The scroll after a click, the turn after a tap
// of W, are seen after them, as long after as they were made.
TEST(SimTick, TheWheelAndTheMotionKeepTheirPlaceAmongTheKeysAndButtons) {
  using Tick = WatchesInput::Tick;
  // The first tick that saw it; -1 for none.
  const auto first = [](const std::vector<Tick>& seen, auto has) {
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (has(seen[i])) return int(i);
    return -1;
  };
  const auto pressed_w = [](const Tick& t) { return t.w; };
  const auto clicked = [](const Tick& t) { return t.left; };
  const auto scrolled = [](const Tick& t) { return t.scroll != 0; };
  const auto moved = [](const Tick& t) { return t.motion != 0; };
  struct Case {
    const char* name;
    std::function<void(SimState&, KeyCode w)> sends;
    std::function<void(const std::vector<Tick>&)> check;
  };
  const Case cases[] = {
      {"a click, then a step of the wheel 50 ms later",
       [](SimState& sim, KeyCode) {
         handle_app_message(sim, app::MouseButton{0, 0, true, 10.0, 0.3});
         handle_app_message(sim, app::MouseButton{0, 0, false, 10.01, 0.31});
         handle_app_message(sim, app::Wheel{1, 10.05, 0.35});
       },
       [&](const std::vector<Tick>& seen) {
         EXPECT_NEAR(first(seen, scrolled) - first(seen, clicked), 3, 1) << "the scroll 50 ms after the click";
       }},
      {"a tap of W, then motion 50 ms later",
       [](SimState& sim, KeyCode w) {
         handle_app_message(sim, app::Key{true, w, 10.0, 0, 0.3});
         handle_app_message(sim, app::Key{false, w, 10.01, 0, 0.31});
         handle_app_message(sim, app::MouseMotion{1, 10, 0, 0.35});
       },
       [&](const std::vector<Tick>& seen) {
         EXPECT_NEAR(first(seen, moved) - first(seen, pressed_w), 3, 1) << "the motion 50 ms after the tap";
       }},
      {"motion and a step of the wheel the window could not time, after a held-back tap",
       [](SimState& sim, KeyCode w) {
         handle_app_message(sim, app::Key{true, w, 10.0, 0, 0.3});
         handle_app_message(sim, app::Key{false, w, 10.01, 0, 0.31});
         handle_app_message(sim, app::MouseMotion{1, 10, 0});
         handle_app_message(sim, app::Wheel{1});
       },
       [&](const std::vector<Tick>& seen) {
         EXPECT_GE(first(seen, moved), first(seen, pressed_w)) << "the motion came before the tap";
         EXPECT_GE(first(seen, scrolled), first(seen, pressed_w)) << "the scroll came before the tap";
       }},
      {"a quick look of the right button, the mouse captured as it went down",
       [](SimState& sim, KeyCode) {
         handle_app_message(sim, app::MouseButton{1, 0, true, 10.0, 0.3});
         handle_app_message(sim, app::MouseCaptured{true});
         handle_app_message(sim, app::MouseMotion{1, 40, 0, 0.32});
         handle_app_message(sim, app::MouseButton{1, 0, false, 10.05, 0.35});
         handle_app_message(sim, app::MouseCaptured{false});
         handle_app_message(sim, app::MouseMotion{2, 500, 0, 0.37});
       },
       [&](const std::vector<Tick>& seen) {
         float look = 0, motion = 0;
         for (const Tick& t : seen) {
           look += t.look;
           motion += t.motion;
         }
         EXPECT_EQ(motion, 540);
         EXPECT_EQ(look, 40) << "the look turned by the motion made while the right button was held";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless h;
    auto hooks = std::make_unique<WatchesInput>();
    WatchesInput& watched = *hooks;
    h.sim.hooks = std::move(hooks);
    run_start_pass(h.sim);
    c.sends(h.sim, watched.w);
    EXPECT_EQ(h.sim.engine.input.mouse_delta, (Vec2{0, 0})) << "the motion went ahead of the input before it";
    EXPECT_EQ(h.sim.engine.input.scroll, 0) << "the scroll went ahead of the input before it";
    for (uint64_t t = 1; t <= 40; ++t) run_tick(h.sim, t);
    EXPECT_TRUE(h.sim.placed_input.empty());
    c.check(watched.seen);
  }
}

// A drag quicker than the window's frame, its press held back: the
// pointer's moves between its press and release are made with the button
// held.
TEST(SimTick, ADragQuickerThanAFrameMovesWithItsButtonHeld) {
  struct Drags : SimHooks {
    std::vector<std::pair<bool, float>> seen;  // per tick: left held, motion
    void game_tick(Engine& e, MainExchange&) override {
      seen.emplace_back(e.input.mouse_held.contains(kMouseLeft), e.input.mouse_delta.x);
    }
  };
  Headless h;
  auto hooks = std::make_unique<Drags>();
  Drags& d = *hooks;
  h.sim.hooks = std::move(hooks);
  run_start_pass(h.sim);
  handle_app_message(h.sim, app::MouseButton{0, 0, true, 10.0, 0.1});
  handle_app_message(h.sim, app::MouseMotion{0, 10, 0});
  handle_app_message(h.sim, app::MouseButton{0, 0, false, 10.05, 0.05});
  for (uint64_t t = 1; t <= 14; ++t) run_tick(h.sim, t);
  float while_held = 0, while_up = 0;
  for (const auto& [held, x] : d.seen) (held ? while_held : while_up) += x;
  EXPECT_EQ(while_held, 10.0f);
  EXPECT_EQ(while_up, 0.0f) << "the drag's motion came while the button was up";
}

// The look made in the frame of such a hold turns the camera as it came:
// the rest of the input does not wait behind the key's release.
TEST(SimTick, TheMotionOfAFrameWithAHoldInItIsNotHeldBack) {
  FlyingCamera f;
  Headless& h = f.h;
  Camera& camera = f.camera;
  const float yaw = f.yaw;
  const KeyCode w = *key_code_from_name("w");
  handle_app_message(h.sim, app::MouseButton{1, 0, true});
  handle_app_message(h.sim, app::MouseCaptured{true});
  handle_app_message(h.sim, app::Key{true, w, 40.0});
  handle_app_message(h.sim, app::Key{false, w, 40.1});
  handle_app_message(h.sim, app::MouseMotion{0, 40, 0});
  handle_app_message(h.sim, app::MouseButton{1, 0, false});
  handle_app_message(h.sim, app::MouseCaptured{false});
  for (uint64_t t = 1; t <= 8; ++t) run_tick(h.sim, t);
  EXPECT_NEAR(camera.yaw, yaw - 40 * 0.0025f, 1e-5f);
  EXPECT_FALSE(h.sim.engine.input.keys_held.test(w));
}

// A quick look whose press, motion and release came together turns the
// camera by that motion; motion after the release does not.
TEST(SimTick, AQuickLookLetGoWithinATickTurnsTheCamera) {
  FlyingCamera f;
  Headless& h = f.h;
  Camera& camera = f.camera;
  const float yaw = f.yaw;
  handle_app_message(h.sim, app::MouseButton{1, 0, true});
  handle_app_message(h.sim, app::MouseCaptured{true});
  handle_app_message(h.sim, app::MouseMotion{0, 40, 0});
  handle_app_message(h.sim, app::MouseButton{1, 0, false});
  handle_app_message(h.sim, app::MouseCaptured{false});
  handle_app_message(h.sim, app::MouseMotion{0, 500, 0});
  run_tick(h.sim, 1);
  EXPECT_NEAR(camera.yaw, yaw - 40 * 0.0025f, 1e-5f);
  handle_app_message(h.sim, app::MouseMotion{0, 500, 0});
  run_tick(h.sim, 2);
  EXPECT_NEAR(camera.yaw, yaw - 40 * 0.0025f, 1e-5f) << "the pointer's motion once let go";
}

TEST(SimTick, AQuitAskedForDuringATickIsPublishedAtItsEnd) {
  Headless h;
  run_start_pass(h.sim);
  h.sim.engine.quit_requested = true;
  run_tick(h.sim, 1);
  EXPECT_TRUE(h.sim.quit);
  bool quit_sent = false;
  while (std::optional<SimMessage> m = h.sim.sim->try_recv()) quit_sent = quit_sent || std::holds_alternative<sim::Quit>(*m);
  EXPECT_TRUE(quit_sent);
}

TEST(SimTick, PlayingTicksPollTheRelayAndReportItsErrorsPausedTicksLeaveThemQueued) {
  Headless h;
  Engine& e = h.sim.engine;
  run_start_pass(h.sim);
  // A client whose refusal of an oversized message waits for the next poll.
  e.net.client = net::RelayClient::start("127.0.0.1:9", net::AddressRule::Loopback);
  e.net.client->send_all(json::Value(std::string(net::kRelayLineLimit, 'z')));
  const std::string refusal = "Network: message is 1048601 bytes, the limit is 1048576";
  auto reported = [&] { return std::count(e.recent_errors.begin(), e.recent_errors.end(), refusal); };

  h.sim.paused = true;
  run_tick(h.sim, 1);
  EXPECT_EQ(reported(), 0);
  EXPECT_TRUE(e.net.events.empty());

  h.sim.paused = false;
  run_tick(h.sim, 2);
  EXPECT_EQ(reported(), 1);
  ASSERT_FALSE(e.net.events.empty());
  EXPECT_EQ(e.net.events[0], net::RelayEvent(net::RelayError{"message is 1048601 bytes, the limit is 1048576"}));
}

}  // namespace
}  // namespace hv::engine

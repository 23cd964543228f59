// The simulation thread run for real. Timing is checked against the sim's
// own clock (tick count, engine time, the period it computed) and against
// wall time only with wide margins, so that a loaded machine does not fail
// them.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "audio/engine/audio_engine.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/terrain_apply.h"
#include "engine/tests/record_copy.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records what the game's hooks see on the sim thread. Single values are atomic; the lists and
// strings are written under `mutex`, which a test must hold to read them while the thread runs.
// The callbacks are set before the thread starts and so need no lock.
struct Probe : SimHooks {
  std::function<void(Engine&)> on_load;  // runs where the game would load
  std::function<void(Engine&)> on_tick;  // runs inside the game's share of a playing tick
  std::shared_ptr<DebugGate> gate;       // as the game receives it
  // Shared, as the thread lets go of its hooks when it ends.
  std::shared_ptr<std::atomic<int>> game_ticks = std::make_shared<std::atomic<int>>(0);
  std::atomic<float> dt{0};
  // Milliseconds; 0 until the first game tick, and also when the engine has no cap set.
  std::atomic<float> planning_cap{0};
  std::string audio_status;
  std::string thread_name;
  std::mutex mutex;
  std::vector<float> polls;
  std::vector<std::size_t> clicks_seen;  // UI clicks the game saw, per game tick
  std::vector<std::vector<std::string>> buttons_seen;  // pressed script buttons, per game tick
  std::shared_ptr<Channel<AgentRequest>> agent_requests;
  std::function<void()> wake;
  bool serve = false;

  void open_game(const SimStart& start) override { gate = start.debug_gate; }
  void load_game(Engine& e, MainExchange&) override {
    if (on_load) on_load(e);
  }
  // Records first, counts next and calls on_tick last. A change that on_tick makes to the engine
  // therefore shows in the records of a later tick, and the tick is already counted while on_tick
  // blocks. The lock is dropped before the callback, so one that sleeps or parks does not keep the
  // test from reading the records.
  void game_tick(Engine& e, MainExchange& x) override {
    dt = e.seconds_per_tick;
    planning_cap = e.planning_cap_ms.value_or(0);
    {
      std::lock_guard lock(mutex);
      audio_status = e.audio.status;
      clicks_seen.push_back(e.ui.events.size());
      buttons_seen.push_back(x.ui.clicked_buttons);
      // Sixteen bytes hold the longest thread name Linux allows, with its terminator.
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      thread_name = name;
    }
    ++*game_ticks;
    if (on_tick) on_tick(e);
  }
  bool watches_files() const override { return true; }
  void poll_file_changes(Engine& e, MainExchange&) override {
    std::lock_guard lock(mutex);
    // World time, so that gaps between polls do not depend on how fast the machine runs.
    polls.push_back(e.time);
  }
};

// Owns the main thread's end of a running simulation. The channels, mailbox, gate and tick counter
// are shared, so a test can still look at them after the thread has ended and taken its Probe with
// it.
struct Running {
  std::shared_ptr<Channel<AppMessage>> app = std::make_shared<Channel<AppMessage>>();
  std::shared_ptr<Channel<SimMessage>> sim = std::make_shared<Channel<SimMessage>>();
  std::shared_ptr<FrameMailbox> mailbox = std::make_shared<FrameMailbox>();
  std::shared_ptr<DebugGate> gate = std::make_shared<DebugGate>();
  Probe* probe = nullptr;  // only while the thread runs
  std::shared_ptr<std::atomic<int>> game_ticks;
  std::thread thread;

  explicit Running(uint32_t tick_rate, std::function<void(Probe&)> setup = {},
                   std::optional<uint16_t> agent_port = std::nullopt) {
    auto hooks = std::make_unique<Probe>();
    // The raw pointer is taken while this side still owns the hooks; they move into the start
    // record below.
    probe = hooks.get();
    game_ticks = probe->game_ticks;
    // Runs before the thread exists, so it may set any field of the probe without the mutex.
    if (setup) setup(*probe);
    SimStart start;
    start.app = app;
    start.sim = sim;
    start.tick_rate = tick_rate;
    start.agent_port = agent_port;
    start.mailbox = mailbox;
    start.debug_gate = gate;
    start.hooks = std::move(hooks);
    start.extraction = std::make_shared<testing::RecordCopyExtraction>();
    // Replaces the real agent server with one that just keeps the request channel and the wake
    // function, so a test can play the server's part. `serve` must be set by the setup callback,
    // since it is read once here.
    if (probe->serve)
      start.agent_server = [p = probe](AgentChannelStart s) -> Status {
        p->agent_requests = std::move(s.requests);
        p->wake = std::move(s.wake);
        return {};
      };
    thread = start_sim_thread(std::move(start));
  }
  ~Running() { stop(); }

  // May be called again, or after a test has joined the thread itself, as a joined thread is no
  // longer joinable. The gate is released before Quit is sent, because a thread parked in a debug
  // pause does not get to its messages until it is let go.
  void stop() {
    if (!thread.joinable()) return;
    gate->release();
    app->send(app::Quit{});
    thread.join();
  }

  // The newest frame that satisfies `want`, waiting up to `limit`.
  std::unique_ptr<RenderFrame> frame(const std::function<bool(const RenderFrame&)>& want,
                                     Clock::duration limit = 20s) {
    // Polls the mailbox every millisecond. A frame that does not fit goes back for reuse, while
    // one that fits leaves the mailbox for good and belongs to the caller. Null means the limit
    // passed, so callers assert on the result before they use it.
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (std::unique_ptr<RenderFrame> f = mailbox->take_latest()) {
        if (want(*f)) return f;
        mailbox->give_back(std::move(f));
      }
      std::this_thread::sleep_for(1ms);
    }
    return nullptr;
  }
  std::unique_ptr<RenderFrame> at_tick(uint64_t tick) {
    // At or past the tick, not exactly on it: frames are replaced while the poll sleeps, so the
    // wanted one may be missed. Tests take the tick from the frame they get.
    return frame([tick](const RenderFrame& f) { return f.tick >= tick; });
  }
};

TEST(SimThread, ATerrainSceneIsBuiltAndADynamicBodyComesToRestOnIt) {
  // Written on the sim thread and read on this one. They are declared before `run`, so they
  // outlive the thread that refers to them.
  std::atomic<bool> rested{false};
  std::atomic<float> rest_y{0}, ground_y{0};
  Running run(120, [&](Probe& p) {
    p.on_load = [](Engine& e) {
      TerrainDesc d;
      d.size = 64;
      d.height = 0.5f;
      d.base = 3;
      d.erosion = 0;
      d.tile = 64;
      reset_terrain_runtime(e.terrain, std::nullopt, ".");
      EXPECT_TRUE(apply_terrain_block(e.terrain, d));
      EntityRecord box;
      box.position = {0, 20, 0};
      box.body = BodyKind::Dynamic;
      e.entities.insert("box", box);
    };
    p.on_tick = [&](Engine& e) {
      if (!e.terrain.status.ready || rested) return;
      const std::optional<EntityId> id = e.entities.first_named("box");
      const EntityRecord* r = id ? e.entities.get(*id) : nullptr;
      const std::optional<float> ground = terrain_height_at(e.terrain, 0, 0);
      // The box starts at 20 with no speed, so speed alone would pass before the fall begins; the
      // height limit of 19 rules that out. `r` is tested first because it is null when there is no
      // id, which keeps `*id` from being read when empty.
      if (!r || !ground || r->position.y > 19 || length(e.physics.linear_velocity(*id)) > 0.01f) return;
      rest_y = r->position.y;
      ground_y = *ground;
      // Set last, so that whoever sees it true also sees both heights.
      rested = true;
    };
  });
  const auto until = Clock::now() + 60s;
  while (!rested && Clock::now() < until) std::this_thread::sleep_for(5ms);
  run.stop();
  ASSERT_TRUE(rested) << "the body never came to rest";
  // The position is expected half a unit above the ground, with 0.15 to spare for how the body
  // settles.
  EXPECT_NEAR(rest_y, ground_y + 0.5f, 0.15f);
}

TEST(SimThread, TheTickRateIsClampedToTenToAThousand) {
  EXPECT_EQ(clamp_tick_rate(5), 10u);
  EXPECT_EQ(clamp_tick_rate(5000), 1000u);
  EXPECT_EQ(clamp_tick_rate(60), 60u);
  struct Case {
    uint32_t given, rate;
    float dt;
    uint64_t ticks;
  };
  // At 10 a second, tick 4 cannot come before 3 periods, or 0.3 s; at 1000 a second, tick 200
  // cannot come before 0.199 s. A slow machine can only add to that, so there is no upper bound to
  // check.
  for (const Case c : {Case{5, 10, 0.1f, 4}, Case{5000, 1000, 0.001f, 200}}) {
    // Deadlines are anchored to the start, so however the machine stalls,
    // tick n never comes before (n - 1) periods have passed.
    const auto begin = Clock::now();
    Running run(c.given);
    auto f = run.at_tick(c.ticks);
    const auto elapsed = Clock::now() - begin;
    ASSERT_TRUE(f) << c.given;
    EXPECT_EQ(f->stats.tick_rate, c.rate);
    EXPECT_EQ(run.probe->dt.load(), c.dt);
    EXPECT_GE(std::chrono::duration<double>(elapsed).count(), (c.ticks - 1) / double(c.rate) - 1e-3)
        << "no faster than " << c.rate << " a second";
    // Declared after `run`, so it is released before the destructor of `run` joins the thread. The
    // other way round, a game tick waiting for this mutex would keep the join from ending.
    std::lock_guard lock(run.probe->mutex);
    EXPECT_EQ(run.probe->thread_name, "halvern-sim");
  }
}

TEST(SimThread, TimeScaleTwoAtSixtyRunsAHundredAndTwentyTicksAWallSecond) {
  Running run(60, [](Probe& p) { p.on_tick = [](Engine& e) { e.time_scale = 2; }; });
  // The first tick is what sets the scale, so measuring starts a few ticks later, when the doubled
  // pace holds.
  auto start = run.at_tick(5);
  ASSERT_TRUE(start);
  const auto begin = Clock::now();
  auto end = run.frame([&](const RenderFrame& f) { return Clock::now() - begin >= 600ms && f.tick > start->tick; });
  ASSERT_TRUE(end);
  // Uses the times at which the frames were made, not when the poll found them. The frame
  // condition asks for a later tick, so the span is not zero.
  const double seconds = std::chrono::duration<double>(end->made_at - start->made_at).count();
  // Ticks a wall second, counting those dropped while the machine was busy.
  const double rate = static_cast<double>(end->tick - start->tick + end->stats.dropped_ticks -
                                          start->stats.dropped_ticks) / seconds;
  EXPECT_GT(rate, 95.0);
  EXPECT_LT(rate, 130.0);
  // 60 ticks at scale 2 make 120 a second, a period of about 8.33 ms.
  EXPECT_NEAR(run.probe->planning_cap.load(), 1000.0f / 120.0f, 0.01f) << "the period halved";
  EXPECT_EQ(end->stats.time_scale, 2.0f);
  EXPECT_EQ(run.probe->dt.load(), 1.0f / 60.0f) << "each tick is still a sixtieth of world time";
}

TEST(SimThread, ScheduleCatchesUpWithinFivePeriodsAndDropsTheRest) {
  const auto d = Clock::time_point(10s);
  const Clock::duration p = 10ms;
  // The next tick is due at d + p, here 10.010 s, and now is 10.060 s: five periods of 10 ms late,
  // the most that is still caught up.
  NextTick n = schedule_next(d, p, d + p + 5 * p);
  EXPECT_EQ(n.deadline, d + p) << "exactly 5 periods late: back to back, nothing dropped";
  EXPECT_EQ(n.dropped, 0u);
  // 75 * p / 10 is 75 ms, which keeps the half period in whole units. Of the 7.5 periods, the 7
  // full ones count as dropped and the deadline moves up to now.
  n = schedule_next(d, p, d + p + 75 * p / 10);
  EXPECT_EQ(n.dropped, 7u);
  EXPECT_EQ(n.deadline, d + p + 75 * p / 10) << "7.5 periods late: the next tick runs at once";
  // Half a period early: the deadline stays one period after the last one.
  n = schedule_next(d, p, d + p / 2);
  EXPECT_EQ(n.deadline, d + p);
  // A scale of zero has no period at all, which the empty result says.
  EXPECT_FALSE(tick_period(60, 0));
  EXPECT_EQ(*tick_period(60, 2), std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 120)));
}

TEST(SimThread, ALongTickAddsDroppedTicksButNotWorldTime) {
  Running run(100, [](Probe& p) {
    p.on_tick = [](Engine& e) {
      // 300 ms is about 30 periods of 10 ms, far past the five that are caught up, so at least 10
      // drops leaves a wide margin.
      if (e.tick == 5) std::this_thread::sleep_for(300ms);
    };
  });
  auto f = run.frame([](const RenderFrame& f) { return f.tick >= 8; });
  ASSERT_TRUE(f);
  EXPECT_GE(f->stats.dropped_ticks, 10u);
  EXPECT_GE(f->stats.worst[0], 250.0f);
  // World time counts ticks that ran: five of 0.01 s give 0.05, with none of the 300 ms in it.
  EXPECT_FLOAT_EQ(f->stats.worst_at, 0.05f) << "the slowest tick was the fifth";
}

TEST(SimThread, TheBenchOptionOrbitsTheCameraAroundTheOrigin) {
  // With --bench the camera circles 30 m out and 10 m up, facing the origin,
  // and neither walks nor flies by input.
  auto app = std::make_shared<Channel<AppMessage>>();
  auto mailbox = std::make_shared<FrameMailbox>();
  // Set up without Running and without hooks, so the frames come from the engine alone.
  SimStart start;
  start.app = app;
  start.sim = std::make_shared<Channel<SimMessage>>();
  start.tick_rate = 100;
  start.mailbox = mailbox;
  start.settings.bench = 1.0f;
  std::thread thread = start_sim_thread(std::move(start));
  std::unique_ptr<RenderFrame> f;
  // Keeps the newest frame until tick 20 is reached, and gives up after 4000 polls.
  for (int i = 0; i < 4000 && !(f && f->tick >= 20); ++i) {
    if (auto latest = mailbox->take_latest()) f = std::move(latest);
    std::this_thread::sleep_for(1ms);
  }
  // The thread is joined before the assertion below, which returns on failure; destroying a
  // std::thread that is still joinable ends the program.
  app->send(app::Quit{});
  thread.join();
  ASSERT_TRUE(f && f->tick >= 20);
  // The orbit follows world time, so the expected place comes from the tick of whichever frame
  // arrived. At tick 20, t is 0.2 s and the angle 0.06 radians.
  const float t = static_cast<float>(f->tick) * 0.01f;
  EXPECT_NEAR(f->camera.position.x, 30 * std::cos(0.3f * t), 1e-3f);
  EXPECT_NEAR(f->camera.position.y, 10.0f, 1e-6f);
  EXPECT_NEAR(f->camera.position.z, 30 * std::sin(0.3f * t), 1e-3f);
  const Vec3 d = normalize(-f->camera.position);
  // Yaw 0 looks along -z: a direction of (0, 0, -1) gives atan2(0, 1), which is 0.
  EXPECT_NEAR(f->camera.yaw, std::atan2(-d.x, -d.z), 1e-5f);
  EXPECT_NEAR(f->camera.pitch, std::asin(d.y), 1e-5f);
}

TEST(SimThread, OnlyHalvernMuteOneMutes) {
  const char* before = std::getenv("HALVERN_MUTE");
  // Copied, because setenv may invalidate the text getenv returned. Further down `before` serves
  // only to tell an unset variable from an empty one.
  const std::string saved = before ? before : "";
  for (const char* value : {"1", "true", "0", ""}) {
    setenv("HALVERN_MUTE", value, 1);
    EXPECT_EQ(muted_by_environment(), std::string_view(value) == "1") << value;
  }
  setenv("HALVERN_MUTE", "1", 1);
  {
    // The block ends the thread before the environment is changed again, since setenv must not run
    // beside a reader in another thread.
    Running run(100);
    ASSERT_TRUE(run.at_tick(2));
    std::lock_guard lock(run.probe->mutex);
    EXPECT_EQ(run.probe->audio_status, "muted by HALVERN_MUTE");
  }
  setenv("HALVERN_MUTE", "true", 1);
  {
    Running run(100);
    ASSERT_TRUE(run.at_tick(2));
    std::lock_guard lock(run.probe->mutex);
    // A run without a window mixes offline; it never opens a device.
    EXPECT_EQ(run.probe->audio_status, "Playing on the offline renderer");
  }
  if (before)
    setenv("HALVERN_MUTE", saved.c_str(), 1);
  else
    unsetenv("HALVERN_MUTE");
}

TEST(SimThread, FramesCirculateWithAtMostFourSpare) {
  Running run(500);
  ASSERT_TRUE(run.at_tick(3));
  // About 25 ticks at 500 a second, whose frames nobody takes; the spares must not pile up
  // meanwhile.
  std::this_thread::sleep_for(50ms);  // the main thread draws nothing for a while
  EXPECT_LE(run.mailbox->spare_count(), kSpareFrames);
  // Now it draws: take the latest, draw it, give the previous one back.
  std::set<const RenderFrame*> frames;
  std::unique_ptr<RenderFrame> drawn;
  const auto until = Clock::now() + 300ms;
  while (Clock::now() < until) {
    if (std::unique_ptr<RenderFrame> latest = run.mailbox->take_latest()) {
      // Counts distinct addresses: a frame that is reused comes back under the same one, so the
      // set grows only when other frames come into play.
      frames.insert(latest.get());
      // On the first round nothing has been drawn yet, so this hands back null.
      run.mailbox->give_back(std::move(drawn));
      drawn = std::move(latest);
    }
    EXPECT_LE(run.mailbox->spare_count(), kSpareFrames);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_LE(frames.size(), kSpareFrames + 3) << "spares, the latest, the drawn and the one being filled";
}

TEST(SimThread, TheFirstFrameExistsBeforeTheFirstTick) {
  std::promise<void> seen;
  std::shared_future<void> go = seen.get_future().share();
  // Holds the first game tick until the promise is set, so any frame seen before then was made
  // ahead of it. The future is shared because std::function needs a copyable callback, and later
  // ticks pass the wait at once.
  Running run(100, [go](Probe& p) { p.on_tick = [go](Engine&) { go.wait(); }; });
  auto first = run.frame([](const RenderFrame&) { return true; });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->tick, 0u);
  seen.set_value();
  ASSERT_TRUE(run.at_tick(2));
}

TEST(SimThread, AParkedDebuggerIsLetGoByReleaseAndQuitEndsTheThread) {
  std::atomic<int64_t> resumed_at{0};
  Running run(100, [&](Probe& p) {
    p.on_tick = [&](Engine& e) {
      if (e.tick != 3) return;
      DebugStop stop;
      stop.file = "scripts/main.luau";
      stop.line = 4;
      // Parks the sim thread inside the tick until the gate is released; the line after it records
      // when that happened.
      p.gate->take_debug_pause(std::move(stop));
      resumed_at = Clock::now().time_since_epoch().count();
    };
  });
  // Waits for the thread to be parked, for some ten seconds at least, so that the release below
  // has a stop to end.
  for (int i = 0; i < 2000 && !run.gate->current_stop(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(run.gate->current_stop());
  const auto released = Clock::now();
  run.gate->release();
  for (int i = 0; i < 400 && resumed_at == 0; ++i) std::this_thread::sleep_for(5ms);
  // Zero stands for not yet resumed; otherwise this is a steady clock count, comparable with
  // `released`.
  ASSERT_NE(resumed_at.load(), 0);
  EXPECT_LT(Clock::duration(resumed_at.load()) - released.time_since_epoch(), 1s)
      << "woken at once; at worst one 200 ms slice";
  // Ticks past the third show that the loop goes on after the pause.
  ASSERT_TRUE(run.at_tick(6));
  const auto quit = Clock::now();
  run.app->send(app::Quit{});
  run.thread.join();
  EXPECT_LT(Clock::now() - quit, 2s);
  EXPECT_TRUE(run.sim->closed()) << "the main thread sees the channel close";
}

TEST(SimThread, MessagesDuringTheWaitApplyAtOnceAndQuitEndsItWithoutAnotherTick) {
  std::atomic<bool> saw_key{false};
  const KeyCode space = *key_code_from_name("space");
  Running run(10, [&](Probe& p) {
    p.on_tick = [&](Engine& e) {
      // 10 a second at scale 0.1 makes a period of one second, long enough to send a message
      // within the wait.
      e.time_scale = 0.1f;  // one tick a second from here on
      // Looks at tick 3 alone: the key is sent once tick 2 has been seen, during the wait that
      // follows it.
      if (e.tick == 3) saw_key = e.input.keys_pressed.test(space);
    };
  });
  ASSERT_TRUE(run.at_tick(2));
  run.app->send(app::Key{true, space});
  ASSERT_TRUE(run.at_tick(3));
  EXPECT_TRUE(saw_key) << "pressed during the wait, seen by the next tick";
  // Read right after tick 3, with the next tick about a second off. An unchanged count after the
  // join shows that Quit did not let one more tick run.
  const int ticks = run.game_ticks->load();
  const auto quit = Clock::now();
  run.app->send(app::Quit{});
  run.thread.join();
  EXPECT_LT(Clock::now() - quit, 500ms) << "not after another second-long tick";
  EXPECT_EQ(run.game_ticks->load(), ticks);
}

TEST(SimThread, ClosingTheAppChannelEndsTheThread) {
  // Every sender gone: the thread leaves its wait and ends, and the main
  // thread sees its own channel close.
  // A hundred-second tick period from the first tick on: neither another
  // tick nor the end of the wait can come by chance on a slow machine.
  Running run(10, [](Probe& p) { p.on_tick = [](Engine& e) { e.time_scale = 0.001f; }; });
  ASSERT_TRUE(run.at_tick(1));
  const int ticks = run.game_ticks->load();
  const auto closed = Clock::now();
  run.app->close();
  // Joined by the test itself, so the destructor finds nothing to join and sends no Quit into the
  // closed channel.
  run.thread.join();
  EXPECT_LT(Clock::now() - closed, 20s) << "not after the wait has run out";
  EXPECT_EQ(run.game_ticks->load(), ticks);
  EXPECT_TRUE(run.sim->closed());
}

TEST(SimThread, PausedTicksAdvanceTimeAndPollFilesButRunNoGame) {
  // A body that falls whenever the world steps.
  Running run(100, [](Probe& p) {
    p.on_tick = [](Engine& e) {
      // Adds the box once, from the first game tick; later ticks leave it alone.
      if (e.tick != 1) return;
      EntityRecord box;
      box.body = BodyKind::Dynamic;
      box.position = {0, 100, 0};
      e.entities.insert("box", box);
    };
  });
  ASSERT_TRUE(run.at_tick(3));
  run.app->send(app::Paused{true});
  auto paused = run.frame([](const RenderFrame& f) { return f.stats.paused; });
  ASSERT_TRUE(paused);
  ASSERT_EQ(testing::copied_records(*paused).size(), 1u);
  // Read after a paused frame has arrived, so no playing tick is still under way to raise it.
  const int game_ticks = run.game_ticks->load();
  // 120 ticks at 100 a second take 1.2 s, enough for a one-second window to close.
  auto later = run.at_tick(paused->tick + 120);
  ASSERT_TRUE(later);
  EXPECT_GT(later->stats.ticks_per_second, 0.0f) << "a one-second window has closed";
  // A window holds about 100 ticks. A count that was not started anew would have passed 120 by
  // now.
  EXPECT_LE(later->stats.window_ticks, 110u) << "counted within the current window only";
  EXPECT_EQ(run.game_ticks->load(), game_ticks) << "no scripts while paused";
  ASSERT_EQ(testing::copied_records(*later).size(), 1u);
  EXPECT_EQ(testing::copied_records(*later)[0].position, testing::copied_records(*paused)[0].position)
      << "no world tick while paused";
  EXPECT_GE(later->tick, paused->tick + 120) << "the tick count advances";
  {
    std::lock_guard lock(run.probe->mutex);
    ASSERT_GE(run.probe->polls.size(), 2u);
    for (size_t i = 1; i < run.probe->polls.size(); ++i) {
      const float gap = run.probe->polls[i] - run.probe->polls[i - 1];
      // Half a second is 50 ticks of 0.01 s. The lower bound allows for float rounding, the upper
      // one for a poll up to two ticks late.
      EXPECT_GE(gap, 0.5f - 1e-4f);
      EXPECT_LE(gap, 0.52f) << "every half second of world time";
    }
  }
  // Clicks while paused wait for the next playing tick, which hands them to
  // the game and then empties the list.
  run.app->send(app::ButtonClicks{{"Go"}});
  run.app->send(app::UiClicks{{{"menu", "play", std::nullopt}}});
  // Five more paused ticks give the clicks time to arrive and to be lost, if a paused tick were to
  // clear them.
  auto held = run.at_tick(later->tick + 5);
  ASSERT_TRUE(held);
  run.app->send(app::Paused{false});
  auto played = run.frame([](const RenderFrame& f) { return !f.stats.paused; });
  ASSERT_TRUE(played);
  EXPECT_GT(run.game_ticks->load(), game_ticks);
  // Two ticks past the first playing frame: the body has time to fall, and the game gets a tick
  // after the one that saw the click.
  auto fallen = run.at_tick(played->tick + 2);
  ASSERT_TRUE(fallen && testing::copied_records(*fallen).size() == 1);
  EXPECT_LT(testing::copied_records(*fallen)[0].position.y, testing::copied_records(*paused)[0].position.y)
      << "the world steps again";
  {
    // The screen click reached the game's share of exactly one tick, then
    // was gone.
    std::lock_guard lock(run.probe->mutex);
    // One entry per game tick, so a click delivered once shows as a single entry that is not zero.
    const auto& seen = run.probe->clicks_seen;
    const auto first = std::find_if(seen.begin(), seen.end(), [](std::size_t n) { return n != 0; });
    ASSERT_NE(first, seen.end());
    EXPECT_EQ(*first, 1u);
    // Without a later entry, the check that the list was emptied would pass on nothing.
    ASSERT_NE(first + 1, seen.end());
    EXPECT_TRUE(std::all_of(first + 1, seen.end(), [](std::size_t n) { return n == 0; }));
    // So did the pressed script button.
    const auto& pressed = run.probe->buttons_seen;
    EXPECT_EQ(std::count(pressed.begin(), pressed.end(), std::vector<std::string>{"Go"}), 1);
    EXPECT_EQ(std::count_if(pressed.begin(), pressed.end(), [](const auto& b) { return !b.empty(); }), 1);
  }
}

TEST(SimThread, CommandsFromTheEditorAndTheAgentChannelAreAnswered) {
  Running run(10, [](Probe& p) {
    p.serve = true;
    // Stretches the period to a second, so that an answer within 800 ms cannot be owed to the next
    // tick.
    p.on_tick = [](Engine& e) { e.time_scale = 0.1f; };
  }, uint16_t{0});
  ASSERT_TRUE(run.at_tick(1));
  ASSERT_TRUE(run.probe->agent_requests) << "the agent channel was bound and served";
  auto [request, reply] = CommandRequest::make("help", json::Value::object());
  run.app->send(app::Command{std::move(request)});
  std::optional<json::Value> answer = reply.recv_until(Clock::now() + 10s);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->find("ok")->as_bool());

  // A queued agent request runs when the server wakes the thread, not a
  // second later at the next tick.
  auto [queued, queued_reply] = CommandRequest::make("help", json::Value::object());
  // The request goes into the channel first and the thread is woken second, so it is there to be
  // found on waking.
  run.probe->agent_requests->send(std::move(queued));
  const auto sent = Clock::now();
  run.probe->wake();
  answer = queued_reply.recv_until(Clock::now() + 10s);
  ASSERT_TRUE(answer);
  EXPECT_LT(Clock::now() - sent, 800ms);
}

TEST(SimThread, APortInUseIsReportedAndTheGameRunsWithoutTheChannel) {
  // Holds a port for the length of the test. It is bound with port 0, which lets the system choose
  // a free one, and getsockname then tells which.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
  const uint16_t port = ntohs(addr.sin_port);
  ::testing::internal::CaptureStderr();
  {
    // `serve` is on, so the empty agent_requests below means that the server was not started, not
    // that the test did without it. The block joins the thread before the captured output is read.
    Running run(100, [](Probe& p) { p.serve = true; }, port);
    ASSERT_TRUE(run.at_tick(2));
    EXPECT_FALSE(run.probe->agent_requests);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  close(holder);
  EXPECT_NE(err.find("Agent channel could not open port " + std::to_string(port) + ": "), std::string::npos) << err;
}

}  // namespace
}  // namespace hv::engine

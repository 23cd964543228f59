// The frame statistics' summaries and ring, and the profile reply built
// from them: its number forms, its keys and its nulls.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sim/profile_report.h"
#include "engine/stats/frame_stats.h"
#include "engine/tests/sim_fixture.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Checks the frame statistics from the bottom up: the summary of a plain list of milliseconds,
// then the recorder that keeps recent frames and decides when to summarise, then the JSON reply
// built from such summaries. The reply is compared as text, so number forms and key order are both
// pinned. One test sends the command through the simulation fixture instead of calling the report
// function, and the last one parses literal status text before it reads the running process.
TEST(FrameStats, SummariesOfMillisecondLists) {
  struct Case {
    const char* what;
    std::vector<float> values;
    FrameSummary want;
  };
  // Expected rows read count, frames per second, mean, median, 99th percentile, maximum. For {30,
  // 10} the mean is 20 and the rate 1000 / 20 = 50, while index 1 of the sorted pair gives the
  // median 30.
  const Case cases[] = {
      {"empty", {}, {}},
      {"one value", {20}, {1, 50, 20, 20, 20, 20}},
      {"two: the median index rounds up", {30, 10}, {2, 50, 20, 30, 30, 30}},
      {"zeros give no frame rate", {0, 0, 0}, {3, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(summarize_ms(c.values), c.want);
  }
  // A full ring: the median is sorted[120], the 99th percentile sorted[237].
  std::vector<float> ring;
  // Filled in falling order, so a summary that forgot to sort would fail: unsorted, index 120
  // holds 119 and index 237 holds 2. Once sorted, each value equals its index.
  for (int i = 239; i >= 0; --i) ring.push_back(float(i));
  const FrameSummary full = summarize_ms(ring);
  EXPECT_EQ(full.p50_ms, 120);
  EXPECT_EQ(full.p99_ms, 237);
  EXPECT_EQ(full.max_ms, 239);
  EXPECT_FLOAT_EQ(full.mean_ms, 119.5f);
}

TEST(FrameStats, SummariseEveryQuarterSecondOverTheLast240Frames) {
  FrameStats stats;
  // Frames of 0 ms never summarise by themselves.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(stats.record(FrameSample{}, DrawStats{}));
  // Ten frames were recorded, but their time adds up to 0, so the summary still has its default
  // values.
  EXPECT_EQ(stats.summary(), FrameSummary{});
  // A 250 ms frame summarises on that very frame.
  FrameSample slow;
  slow.frame_ms = 250;
  slow.ui = 11;
  EXPECT_TRUE(stats.record(slow, DrawStats{7, 2, 3}));
  // The summary covers the ten earlier frames of 0 ms as well as the slow one, so the averages
  // below divide by 11.
  EXPECT_EQ(stats.summary().count, 11u);
  EXPECT_EQ(stats.summary().max_ms, 250);
  // Averages go by position: 0 is the frame time and 3 the ui time, the two fields set on the slow
  // frame.
  EXPECT_FLOAT_EQ(stats.averages()[0], 250.0f / 11);
  EXPECT_FLOAT_EQ(stats.averages()[3], 11.0f / 11);
  EXPECT_EQ(stats.last_draw(), (DrawStats{7, 2, 3}));

  // The 241st sample drops the first; sixteen 16 ms frames reach 256 ms.
  FrameStats ring;
  for (int i = 0; i < 241; ++i) {
    FrameSample s;
    // The first sample alone is 0 ms, so a front of 1 shows that the oldest one made room.
    s.frame_ms = i == 0 ? 0.0f : 1.0f;
    ring.record(s, {});
  }
  EXPECT_EQ(ring.samples().size(), 240u);
  EXPECT_EQ(ring.samples().front().frame_ms, 1);
  FrameStats steady;
  FrameSample sixteen;
  sixteen.frame_ms = 16;
  int summaries = 0;
  // record's bool counts as 0 or 1. Fifteen frames reach 240 ms, still short of a quarter second,
  // so the sixteenth gives the single summary.
  for (int i = 0; i < 16; ++i) summaries += steady.record(sixteen, {});
  EXPECT_EQ(summaries, 1);
  EXPECT_FLOAT_EQ(steady.summary().fps, 62.5f);
}

TEST(Profile, NumbersKeysAndNulls) {
  EXPECT_EQ(json::to_text(two_decimals(16.6666f)), "16.67");
  // Widened first: 0.005f is a little below 0.005.
  EXPECT_EQ(json::to_text(two_decimals(0.005f)), "0.0");
  // 0.125 is exact in binary, so this is a true tie between 0.12 and 0.13; ties go away from zero
  // on both sides.
  EXPECT_EQ(json::to_text(two_decimals(0.125f)), "0.13");
  EXPECT_EQ(json::to_text(two_decimals(-0.125f)), "-0.13");
  // JSON has no form for infinity or NaN, so both turn into null.
  EXPECT_EQ(json::to_text(two_decimals(std::numeric_limits<float>::infinity())), "null");
  EXPECT_EQ(json::to_text(two_decimals(std::nanf(""))), "null");

  Engine engine;
  FrameInfo status;
  status.gpu = "llvmpipe";
  status.window_width = 1280;
  status.window_height = 720;
  // The rate is rounded to a whole number, 59.6 to 60.0, while the times keep two decimals, 20.125
  // becoming 20.13.
  status.frame_summary = FrameSummary{240, 59.6f, 16.6666f, 16.5f, 20.125f, 31.0f};
  // In the recorder's order: frame, blend, scene, ui, record, submit, gpu_wait, events, receive.
  // The values all differ, so two swapped stages would show in the text.
  status.frame_averages = {16.6666f, 0.25f, 1.5f, 2, 0.5f, 0.125f, 3, 4, 0.01f};
  SimStats ticks;
  ticks.time_scale = 0.5f;
  ticks.tick_rate = 60;
  ticks.dropped_ticks = 3;
  ticks.worst = {9.999f, 1, 2, 3, 4, 5, 6, 7};
  // Widened to double, 12.345f lies a little above 12.345, so at_s rounds up to 12.35.
  ticks.worst_at = 12.345f;
  // Physical memory comes first, then virtual. The extra 600000 bytes are about 0.57 MB, so 300.57
  // rounds to 301.
  const json::Value reply = profile_report(engine, status, ticks, ProcessMemory{300 * 1048576ull + 600000, 2 * 1073741824ull});
  // Keys in byte order, whatever order they were filled in.
  std::vector<std::string> keys;
  for (const json::Member& m : reply.members()) keys.emplace_back(m.name());
  EXPECT_EQ(keys, (std::vector<std::string>{"hardware", "memory_mb", "network", "render", "simulation", "threads",
                                             "world"}));
  // No GPU published to the status: hardware is null, the rest is there.
  EXPECT_TRUE(reply.find("hardware")->is_null());
  EXPECT_EQ(json::to_text(*reply.find("render")),
            R"({"cpu_ms":{"blend":0.25,"events":4.0,"gpu_wait":3.0,"receive":0.01,"record":0.5,"scene":1.5,"submit":0.13,)"
            R"("ui":2.0},"fps":60.0,"frame_ms":16.67,"gpu":"llvmpipe","max_ms":31.0,"p50_ms":16.5,"p99_ms":20.13,)"
            R"("window":[1280,720]})");
  const json::Value& sim = *reply.find("simulation");
  EXPECT_EQ(json::to_text(*sim.find("time_scale")), "0.5");
  EXPECT_EQ(json::to_text(*sim.find("worst_tick")),
            R"({"ai_ms":4.0,"animation_ms":6.0,"at_s":12.35,"audio_ms":7.0,"commands_ms":1.0,"ms":10.0,"nav_ms":5.0,)"
            R"("physics_ms":3.0,"update_ms":2.0})");
  EXPECT_EQ(json::to_text(*sim.find("dropped_ticks")), "3");
  EXPECT_EQ(json::to_text(*reply.find("memory_mb")), R"({"physical":301.0,"virtual":2048.0})");
  // Without a memory reading both keys stay in the reply and hold null.
  EXPECT_EQ(json::to_text(*profile_report(engine, status, ticks, std::nullopt).find("memory_mb")),
            R"({"physical":null,"virtual":null})");
  EXPECT_EQ(json::to_text(*reply.find("world")), R"({"bodies":0,"entities":0,"meshes":)" +
                                                      std::to_string(engine.mesh_shapes.size()) +
                                                      R"(,"sounds_playing":0})");
  const json::Value& threads = *reply.find("threads");
  // Pool sizes are checked against a lower bound, so the test does not depend on an exact thread
  // count.
  EXPECT_GE(threads.find("worker_pool")->number().u, 2u);
  EXPECT_GE(threads.find("background_pool")->number().u, 1u);
}

TEST(Profile, TheRouterAnswersItBeforeAnyTable) {
  testing::SimFixture f;
  // The NaN marks the path: it shows up as a null fps only if the reply takes its frame summary
  // from the simulation's render_stats.
  f.sim.render_stats.frame_summary.fps = std::numeric_limits<float>::quiet_NaN();
  const std::optional<json::Value> reply = f.ask(R"({"cmd": "profile"})");
  ASSERT_TRUE(reply);
  ASSERT_TRUE(reply->find("result")) << json::to_text(*reply);
  EXPECT_TRUE(reply->find("result")->find("render")->find("fps")->is_null());
}

TEST(ProcessMemory, ReadsTheStatusLines) {
  // The result puts VmRSS first although VmSize comes first in the text, and kB counts as 1024
  // bytes.
  EXPECT_EQ(process_memory_from_status("Name:\tx\nVmSize:\t  2048 kB\nVmRSS:\t 1024 kB\n"),
            (ProcessMemory{1024 * 1024, 2048 * 1024}));
  // With one of the two lines absent there is no result at all, rather than a half-filled one.
  EXPECT_EQ(process_memory_from_status("VmSize:\t2048 kB\n"), std::nullopt);
  EXPECT_TRUE(process_memory().has_value());
}

}  // namespace
}  // namespace hv::engine

/*
 * Checks how command-line words, saved settings, the manifest's window size and the player-mode
 * switch combine into one set of options. The tests go through build(), which wraps
 * build_engine_options and returns the options together with the warnings it raised. The cases pin
 * down which source wins, what an unusable value falls back to, and which flags swallow the word
 * after them. That last point decides whether a following flag still takes effect, so word order
 * in the lists matters.
 */
#include "play/entry/engine_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hv::play {
namespace {

struct Run {
  EngineOptions options;
  std::vector<std::string> warnings;
};

Run build(std::vector<std::string> flags, SettingsStart settings = {},
          std::optional<Size2> manifest = std::nullopt, bool player = false) {
  Run r;
  StartInputs in;
  in.manifest_window = manifest;
  r.options = build_engine_options(in, settings, flags, player,
                                   [&](std::string_view w) { r.warnings.emplace_back(w); });
  return r;
}

TEST(EngineOptions, DefaultsWithNoFlagsAndNoSettings) {
  auto r = build({});
  EXPECT_EQ(r.options.tick_hz, 60u);
  EXPECT_TRUE(r.options.vsync);
  EXPECT_TRUE(r.options.smaa);
  EXPECT_TRUE(r.options.splash);
  EXPECT_FALSE(r.options.fullscreen);
  EXPECT_FALSE(r.options.quality);
  EXPECT_EQ(r.options.size, (Size2{1600, 900}));
  EXPECT_FALSE(r.options.agent);
  EXPECT_FALSE(r.options.bench);
}

// Numbers outside 10 to 1000 are pulled to the nearer end: 5 gives 10 and 5000 gives 1000. Text
// that is refused leaves the default 60, and that covers a negative number and 99999999999, which
// does not fit in 32 bits, so neither is clamped.
TEST(EngineOptions, TickIsClampedAndBadValuesIgnored) {
  struct Case {
    std::vector<std::string> flags;
    std::uint32_t tick;
  } cases[] = {
      {{"--tick", "5"}, 10},   {{"--tick", "5000"}, 1000}, {{"--tick", "fast"}, 60},
      {{"--tick", "+120"}, 120}, {{"--tick"}, 60},           {{"--tick", ""}, 60},
      {{"--tick", "-20"}, 60},   {{"--tick", "99999999999"}, 60},
  };
  for (const auto& c : cases) EXPECT_EQ(build(c.flags).options.tick_hz, c.tick) << c.flags.back();
}

TEST(EngineOptions, SizeFlag) {
  EXPECT_EQ(build({"--size", "1280x720"}).options.size, (Size2{1280, 720}));
  // One malformed half rejects the whole value, so width and height both return to the default.
  // The separator must be a lower-case x.
  for (std::string bad : {"1280", "x720", "1280x720x2", "1280X720", ""})
    EXPECT_EQ(build({"--size", bad}).options.size, (Size2{1600, 900})) << bad;
}

TEST(EngineOptions, BenchTurnsOffVsyncAndSplash) {
  SettingsStart s;
  s.vsync = true;
  auto r = build({"--bench", "--fullscreen"}, s);  // --fullscreen is taken as the value
  ASSERT_TRUE(r.options.bench);
  EXPECT_FLOAT_EQ(*r.options.bench, 10.0f);
  EXPECT_FALSE(r.options.vsync);
  EXPECT_FALSE(r.options.splash);
  EXPECT_FALSE(r.options.fullscreen);

  EXPECT_FLOAT_EQ(*build({"--bench"}).options.bench, 10.0f);
  EXPECT_FLOAT_EQ(*build({"--bench", "2.5"}).options.bench, 2.5f);
  // --bench takes the next word even when it is a flag: --vr is used up as a value that is not a
  // number, so bench falls back to 10 and vr stays off.
  auto vr = build({"--bench", "--vr"});
  EXPECT_FLOAT_EQ(*vr.options.bench, 10.0f);
  EXPECT_FALSE(vr.options.vr);
}

// Unlike --bench, --agent takes the next word only when it is a usable port, so --edit after it
// still counts. 70000 is above the 16-bit limit of 65535 and gives the default 7700, while 0 is a
// real value, distinct from no agent.
TEST(EngineOptions, AgentPortIsOptional) {
  auto a = build({"--agent", "--edit"});
  EXPECT_EQ(a.options.agent, 7700);
  EXPECT_TRUE(a.options.edit);
  auto b = build({"--agent", "7800", "--edit"});
  EXPECT_EQ(b.options.agent, 7800);
  EXPECT_TRUE(b.options.edit);
  EXPECT_EQ(build({"--agent", "0"}).options.agent, 0);
  EXPECT_EQ(build({"--agent", "70000"}).options.agent, 7700);  // stays in the list as a word
  EXPECT_EQ(build({"--agent", "1", "--agent", "2"}).options.agent, 2);
  EXPECT_EQ(build({"--agent"}).options.agent, 7700);
}

TEST(EngineOptions, QualityNamesAndWarning) {
  SettingsStart s;
  s.quality = render::QualityTier::High;
  auto ok = build({"--quality", "ultra"}, s);
  EXPECT_EQ(ok.options.quality, render::QualityTier::Ultra);
  EXPECT_TRUE(ok.warnings.empty());

  // Names are case sensitive. A refused name leaves the tier from the settings, High here, and
  // raises one warning.
  auto bad = build({"--quality", "Ultra"}, s);
  EXPECT_EQ(bad.options.quality, render::QualityTier::High);
  ASSERT_EQ(bad.warnings.size(), 1u);
  EXPECT_EQ(bad.warnings[0],
            "--quality takes low, medium, high or ultra, not \"Ultra\"; using the detected tier");

  auto missing = build({"--quality"});
  ASSERT_EQ(missing.warnings.size(), 1u);
  EXPECT_EQ(missing.warnings[0],
            "--quality takes low, medium, high or ultra, not \"\"; using the detected tier");
  auto escaped = build({"--quality", "a\"b"});
  EXPECT_EQ(escaped.warnings.at(0),
            "--quality takes low, medium, high or ultra, not \"a\\\"b\"; using the detected tier");
}

TEST(EngineOptions, WindowSizeSources) {
  SettingsStart s;
  s.window = Size2{1920, 1080};
  EXPECT_EQ(build({}, s, Size2{800, 600}).options.size, (Size2{1920, 1080}));
  EXPECT_EQ(build({}, {}, Size2{800, 600}).options.size, (Size2{800, 600}));
  // Each side is clamped on its own, without keeping the shape: 100x100 becomes 320x240, and
  // 10000x5000 becomes 7680x4320. Saved settings come before the manifest size, and --size before
  // the settings.
  EXPECT_EQ(build({}, {}, Size2{100, 100}).options.size, (Size2{320, 240}));
  EXPECT_EQ(build({}, {}, Size2{10000, 5000}).options.size, (Size2{7680, 4320}));
  EXPECT_EQ(build({"--size", "640x480"}, s).options.size, (Size2{640, 480}));
}

TEST(EngineOptions, LaterFlagWinsAndPlayerModeOverrides) {
  EXPECT_TRUE(build({"--windowed", "--fullscreen"}).options.fullscreen);
  EXPECT_FALSE(build({"--fullscreen", "--windowed"}).options.fullscreen);

  // Player mode switches off the editing and agent options even with a port given, but leaves --vr
  // and --fullscreen alone.
  auto p = build({"--code", "--agent", "9000", "--vr", "--fullscreen"}, {}, std::nullopt, true);
  EXPECT_FALSE(p.options.edit);
  EXPECT_FALSE(p.options.code);
  EXPECT_FALSE(p.options.agent);
  EXPECT_TRUE(p.options.player);
  EXPECT_TRUE(p.options.vr);
  EXPECT_TRUE(p.options.fullscreen);

  auto code = build({"--code"});
  EXPECT_TRUE(code.options.code);
  EXPECT_TRUE(code.options.edit);
}

TEST(EngineOptions, OtherFlagsAndUnknownWords) {
  auto r = build({"folder", "--saves", "--edit", "--vr", "--msaa", "4", "--no-smaa", "--no-splash",
                  "--no-vsync", "--VR", "--game-id", "--code", "--player", "--no-join", "--shot", "out.png"});
  // The values of --saves and --game-id belong to the run, even when they look like flags.
  EXPECT_FALSE(r.options.edit);
  EXPECT_FALSE(r.options.code);
  EXPECT_FALSE(r.options.player);  // player mode comes from the run, not from this word
  EXPECT_TRUE(r.options.vr);
  EXPECT_EQ(r.options.msaa, 4u);
  EXPECT_FALSE(r.options.smaa);
  EXPECT_FALSE(r.options.splash);
  EXPECT_FALSE(r.options.vsync);
  ASSERT_TRUE(r.options.shot);
  EXPECT_TRUE(r.options.shot->is_absolute());
  EXPECT_EQ(r.options.shot->filename(), "out.png");
}

}  // namespace
}  // namespace hv::play

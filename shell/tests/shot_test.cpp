// The program end to end in a window: --shot of the 3d starter saves the
// picture 1.5 s after the first world frame, says "Saved <path>" and quits.
// Runs under xvfb-run with lavapipe; without a display or a Vulkan device
// it skips, saying why.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "asset/load/png_rgba.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"

namespace hv::shell {
namespace {

namespace fs = std::filesystem;

struct ShotRun : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("hv-shell-shot-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

// Why the run could not draw at all on this machine, when that is what it says.
std::optional<std::string> no_window_here(const CapturedRun& run) {
  for (const char* reason : {"The game could not start.", "Vulkan loader not found", "No usable GPU",
                             "Could not create a Vulkan instance"})
    if (run.err.find(reason) != std::string::npos && run.status != 0) return run.err;
  return std::nullopt;
}

TEST_F(ShotRun, TheThreeDStarterIsSavedAndTheProgramQuits) {
  const fs::path game = dir / "game";
  Result<CapturedRun> made = run_captured({HV_PLAY_PROGRAM, {"new", game.string(), "Shot Test"}});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->status, 0) << made->err;

  const fs::path picture = dir / "out" / "shot.png";
  ProcessSpec spec{HV_PLAY_PROGRAM, {game.string(), "--size", "320x240", "--shot", picture.string()}};
  spec.env = {{"HALVERN_MUTE", "1"}};
  Result<CapturedRun> run = run_captured(spec);
  ASSERT_TRUE(run) << run.error().message;
  if (auto why = no_window_here(*run)) {
    if (std::getenv("CI")) FAIL() << "no window for the shot test: " << *why;
    GTEST_SKIP() << "no display or Vulkan device (run under xvfb-run), skipping: " << *why;
  }
  EXPECT_EQ(run->status, 0) << run->err;
  EXPECT_EQ(run->out, "Saved " + picture.string() + "\n") << run->err;

  Result<std::string> bytes = read_file(picture);
  ASSERT_TRUE(bytes) << bytes.error().message;
  auto image = asset::decode_png_rgba8(*bytes, 64u << 20);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 320u);
  EXPECT_EQ(image->height, 240u);
  // What is drawn now: the sky's horizon colour over the whole window, opaque.
  const uint8_t* first = image->pixels.data();
  EXPECT_EQ(first[3], 255);
  size_t differing = 0;
  for (size_t i = 0; i < image->pixels.size(); i += 4)
    if (!std::equal(first, first + 4, image->pixels.data() + i)) ++differing;
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace hv::shell

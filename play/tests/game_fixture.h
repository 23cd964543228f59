#pragma once
// A project folder of the test's own, a world and the exchange a game runs
// against, and small PNG files made in code.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/sim/sim_exchange.h"
#include "platform/fs/files.h"
#include "platform/tests/scoped_env.h"

namespace hv::play::testing {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards; user folders point inside it
// so settings never reach the real home.
class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("hv_game_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    project = root_ / "game";
    fs::create_directories(project);
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "data");
    env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
    env_.set("XDG_DATA_HOME", (root_ / "data").string());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void write(std::string_view relative, std::string_view text) {
    const fs::path path = project / std::string(relative);
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(write_file_atomic(path, text)) << relative;
  }
  // The file as it is on disk now, or "<missing>".
  std::string on_disk(std::string_view relative) const {
    Result<std::string> bytes = read_file(project / std::string(relative));
    return bytes ? *bytes : "<missing>";
  }
  // Gives a file a last-write time of its own, so a poll sees a change even
  // when two writes fall in one clock tick.
  void retime(std::string_view relative, long seconds_from_now) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds_from_now;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, (project / std::string(relative)).c_str(), times, 0), 0) << relative;
  }

  fs::path root_;
  fs::path project;

 private:
  ScopedEnv env_;
};

// The world and the simulation thread's exchange, as a game sees them.
struct World {
  engine::Engine engine;
  engine::MainExchange exchange;
};

// A PNG of `width` x `height` pixels of one colour, in the given colour type
// and bit depth (8 or 16).
inline std::string make_png(uint32_t width, uint32_t height, int color_type = PNG_COLOR_TYPE_RGBA, int depth = 8,
                            uint8_t value = 200) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out, [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  int channels = 4;
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_PALETTE) channels = 1;
  if (color_type == PNG_COLOR_TYPE_GRAY_ALPHA) channels = 2;
  if (color_type == PNG_COLOR_TYPE_RGB) channels = 3;
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{10, 20, 30}, {40, 50, 60}};
    png_set_PLTE(png, info, palette, 2);
    png_byte alpha[2] = {0, 128};
    png_set_tRNS(png, info, alpha, 2, nullptr);
  }
  png_write_info(png, info);
  const std::size_t row_bytes = (static_cast<std::size_t>(width) * channels * depth + 7) / 8;
  std::vector<png_byte> row(row_bytes, color_type == PNG_COLOR_TYPE_PALETTE ? 0x01 : value);
  if (depth == 1) std::fill(row.begin(), row.end(), 0xFF);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace hv::play::testing

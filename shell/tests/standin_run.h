#pragma once
// A window run against the stand-in OpenXR runtime (tests/xr_standin): the
// loader finds it through XR_RUNTIME_JSON, the test scripts it through its
// folder and reads back what it logged and the eye pictures it kept. The
// Vulkan validation layer is on for the program and writes what it says to
// a file of the folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "shell/tests/window_game.h"

namespace hv::shell::testing {

// One eye picture as the stand-in kept it, in RGBA.
struct EyePicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Rgba at(uint32_t x, uint32_t y) const {
    const uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

class StandinRun {
 public:
  explicit StandinRun(const fs::path& dir) : dir_(dir) { fs::create_directories(dir_); }

  const fs::path& dir() const { return dir_; }

  // Forgets what an earlier run left: its log, pictures and messages.
  void fresh() const {
    for (const char* name : {"calls.log", "validation.log", "stderr.txt", "eye0.rgba", "eye1.rgba"})
      fs::remove(dir_ / name);
  }

  // The runtime's script, read again by it whenever it changes.
  void script(const std::string& json) {
    ASSERT_TRUE(write_file_atomic(dir_ / "script.json", json + "\n"));
  }

  // What a run against the runtime needs, with `flags` after the folder.
  WindowGameExtras extras(std::vector<std::string> flags = {"--vr"}) const {
    const std::string settings = "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                 "khronos_validation.report_flags = error,warn,perf\n"
                                 "khronos_validation.log_filename = " +
                                 (dir_ / "validation.log").string() + "\n";
    EXPECT_TRUE(write_file_atomic(dir_ / "vk_layer_settings.txt", settings));
    WindowGameExtras e;
    e.flags = std::move(flags);
    e.env = {{"XR_RUNTIME_JSON", HV_XR_STANDIN_MANIFEST},
             {"HV_XR_STANDIN", dir_.string()},
             {"VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation"},
             {"VK_LAYER_SETTINGS_PATH", (dir_ / "vk_layer_settings.txt").string()}};
    e.stderr_file = dir_ / "stderr.txt";
    return e;
  }

  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir_ / "calls.log").value_or(""));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Waits (a minute at most) until the runtime has logged `line`.
  bool logged(const std::string& line) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
      const std::vector<std::string> lines = log();
      if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string standard_error() const { return read_file(dir_ / "stderr.txt").value_or(""); }
  // What the validation layer said; nothing at all in a sound run. The
  // layer makes its file as it starts, so a run it never saw says so.
  std::string validation() const {
    return read_file(dir_ / "validation.log").value_or("the validation layer never ran");
  }

  Result<EyePicture> eye(size_t i) const {
    Result<std::string> bytes = read_file(dir_ / ("eye" + std::to_string(i) + ".rgba"));
    if (!bytes) return std::unexpected(bytes.error());
    const auto u32 = [&](size_t at) {
      uint32_t v = 0;
      for (int k = 0; k < 4; ++k) v |= uint32_t(uint8_t((*bytes)[at + k])) << (8 * k);
      return v;
    };
    if (bytes->size() < 12) return fail("eye picture too short");
    EyePicture p{u32(0), u32(4), {}};
    const uint32_t format = u32(8);
    if (bytes->size() != 12 + size_t(p.width) * p.height * 4) return fail("eye picture of the wrong size");
    p.rgba.assign(bytes->begin() + 12, bytes->end());
    // B8G8R8A8 as the window's swapchain has it.
    if (format == 44 || format == 50)
      for (size_t k = 0; k < p.rgba.size(); k += 4) std::swap(p.rgba[k], p.rgba[k + 2]);
    return p;
  }

 private:
  fs::path dir_;
};

}  // namespace hv::shell::testing

// `info` in a window run reports the renderer's cluster level of detail
// (meshes whose clusters arrived, builds under way) and global
// illumination (voxels, lit probes, pass time, passes, threads), as the
// window sends them to the simulation. Under xvfb-run with lavapipe.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/fs/files.h"
#include "shell/tests/window_game.h"

namespace hv::shell {
namespace {

namespace fs = std::filesystem;
using testing::WindowGame;

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A flat grid of side x side quads, 2 side² triangles, as one GLB model.
std::string grid_glb(uint32_t side) {
  std::string bin;
  const uint32_t n = side + 1;
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x) {
      const float p[3] = {float(x) / float(side) * 4 - 2, 0, float(z) / float(side) * 4 - 2};
      bin.append(reinterpret_cast<const char*>(p), sizeof p);
    }
  const size_t positions = bin.size();
  for (uint32_t z = 0; z < side; ++z)
    for (uint32_t x = 0; x < side; ++x) {
      const uint16_t a = uint16_t(z * n + x), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
      for (uint16_t i : {a, c, b, b, c, d}) bin.append(reinterpret_cast<const char*>(&i), sizeof i);
    }
  const size_t indices = bin.size() - positions;
  while (bin.size() % 4) bin.push_back('\0');
  std::string json = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" + std::to_string(bin.size()) +
                     R"(}], "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
                     std::to_string(positions) + R"(}, {"buffer": 0, "byteOffset": )" + std::to_string(positions) +
                     R"(, "byteLength": )" + std::to_string(indices) +
                     R"(}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" +
                     std::to_string(n * n) + R"(, "type": "VEC3", "min": [-2, 0, -2], "max": [2, 0, 2]},
        {"bufferView": 1, "componentType": 5123, "count": )" +
                     std::to_string(side * side * 6) + R"(, "type": "SCALAR"}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "mode": 4}]}],
      "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})";
  while (json.size() % 4) json.push_back(' ');
  std::string out = "glTF";
  put_u32(out, 2);
  put_u32(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put_u32(out, static_cast<uint32_t>(json.size()));
  out += "JSON" + json;
  put_u32(out, static_cast<uint32_t>(bin.size()));
  out.append("BIN\0", 4);
  return out + bin;
}

struct WindowInfoRun : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("hv-shell-info-" + std::to_string(::getpid()));
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

// A number inside one object of the `info` reply; -1 when absent.
double member(const std::string& reply, const std::string& object, const std::string& name) {
  std::smatch m;
  const std::regex inside("\"" + object + "\":\\{[^}]*\"" + name + "\":([0-9.eE+-]+)");
  return std::regex_search(reply, m, inside) ? std::stod(m[1]) : -1;
}

TEST_F(WindowInfoRun, InfoReportsTheRenderersClusterAndLightingCounts) {
  // 46 x 46 quads: 4,232 triangles, past the 4,096 that get cluster levels.
  ASSERT_TRUE(write_file_atomic(dir / "models/grid.glb", grid_glb(46)));
  ASSERT_TRUE(write_file_atomic(dir / "game.json", R"({"scene": "scenes/main.json"})"));
  ASSERT_TRUE(write_file_atomic(dir / "scenes/main.json", R"({"camera": {"position": [0, 3, 6], "look_at": [0, 0, 0]},
      "entities": [{"name": "ground", "mesh": "grid"}, {"name": "box", "mesh": "cube", "position": [0, 0.5, 0]}]})"));
  WindowGame run;
  HV_START_WINDOW_GAME(run, dir);
  // The clusters are built on a worker and the lighting on its own
  // thread; the window reports both every quarter second. On two busy
  // cores the first lighting pass can take over a minute.
  std::string reply;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(4);
       std::chrono::steady_clock::now() < until;) {
    reply = run.send(R"({"cmd": "info"})");
    if (member(reply, "cluster_lod", "meshes") >= 1 && member(reply, "gi", "passes") >= 1) break;
    run.send(R"({"cmd": "wait", "ticks": 6})");
  }
  EXPECT_EQ(member(reply, "cluster_lod", "meshes"), 1) << reply;
  EXPECT_EQ(member(reply, "cluster_lod", "building"), 0) << reply;
  EXPECT_GE(member(reply, "gi", "passes"), 1) << reply;
  EXPECT_GT(member(reply, "gi", "probes"), 0) << reply;
  EXPECT_GT(member(reply, "gi", "voxels"), 0) << reply;
  EXPECT_GE(member(reply, "gi", "threads"), 1) << reply;
  EXPECT_GT(member(reply, "gi", "update_ms"), 0) << reply;
  EXPECT_EQ(run.quit(), 0);
}

}  // namespace
}  // namespace hv::shell

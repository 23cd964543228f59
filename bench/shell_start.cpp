// The window's start: the real program run on the 3d starter with the
// loading screen off and --shot. The time is the program's own record of
// its first presented frame that showed the world, in seconds from the
// process's start (the spawn here), read from `info` over the agent channel
// while the run waits for its picture. The run must then save the picture
// and quit, and the picture must show the starter's world (sky and ground),
// so a run that never drew the world cannot report a time. Goal: under 1 s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "asset/load/png_rgba.h"
#include "bench/bench_size.h"
#include "bench/own_display.h"
#include "json/text/reader.h"
#include "net/tests/free_ports.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/mcp/game_channel.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls `info` until it carries the first world frame's time, the program
// ends or a minute passes.
std::optional<double> first_world_frame(hv::Process& run, uint16_t port) {
  const hv::json::Value info = hv::json::parse(R"({"cmd":"info"})").value();
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until && !run.try_wait()) {
    auto reply = hv::play::send_game_command(port, info, std::chrono::seconds(5));
    if (reply) {
      const hv::json::Value* result = reply->is_object() ? reply->find("result") : nullptr;
      const hv::json::Value* at = result && result->is_object() ? result->find("first_world_frame_s") : nullptr;
      if (at && at->is_number()) return at->as_double();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// The starter's world as the shot test knows it: bluish sky at the top,
// green ground at the bottom, opaque.
std::optional<std::string> not_the_world(const fs::path& picture) {
  auto bytes = hv::read_file(picture);
  if (!bytes) return bytes.error().message;
  auto image = hv::asset::decode_png_rgba8(*bytes, 64u << 20);
  if (!image) return picture.string() + " does not decode";
  const auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = image->pixels.data() + (size_t(y) * image->width + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const auto sky = pixel(image->width / 2, image->height / 24);
  const auto ground = pixel(image->width / 2, image->height - image->height / 12);
  const bool world = sky[3] == 255 && sky[2] > sky[0] && ground[1] > ground[2] && ground[1] > ground[0];
  if (!world) return "the picture does not show the starter's world";
  return std::nullopt;
}

void BM_ShellStart(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("hv-bench-shell-start-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto made = hv::run_captured({HV_PLAY_PROGRAM, {"new", (dir / "game").string(), "Start"}});
  if (!made || made->status != 0) {
    state.SkipWithError("could not write the 3d starter");
    return;
  }
  for (auto _ : state) {
    const uint16_t port = hv::net::testing::free_port();
    if (port == 0) {
      state.SkipWithError("no free loopback port");
      break;
    }
    const fs::path picture = dir / "shot.png";
    fs::remove(picture);
    hv::ProcessSpec spec{HV_PLAY_PROGRAM,
                         {(dir / "game").string(), "--no-splash", "--agent", std::to_string(port), "--shot",
                          picture.string()}};
    spec.env = {{"HALVERN_MUTE", "1"}};
    // Its output is not read, so none of it may fill a pipe and stop it.
    spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
    spec.null_streams = true;
    const auto spawned = Clock::now();
    auto run = hv::Process::spawn(spec);
    if (!run) {
      state.SkipWithError(run.error().message.c_str());
      break;
    }
    const std::optional<double> at = first_world_frame(*run, port);
    const double since_spawn = std::chrono::duration<double>(Clock::now() - spawned).count();
    if (!at) run->end_group();  // a run that never drew the world is not waited for
    const int status = run->wait();
    if (!at || status != 0) {
      state.SkipWithError(at ? "the run failed" : "the run never reported its first world frame");
      break;
    }
    // The program counts from its own fork, a moment after the spawn began,
    // to the kernel's clock tick (10 ms), which may round its start down.
    if (*at > since_spawn + 0.01) {
      const std::string why = "the reported time (" + std::to_string(*at) + " s) is longer than the run had lasted (" +
                              std::to_string(since_spawn) + " s)";
      state.SkipWithError(why.c_str());
      break;
    }
    if (auto why = not_the_world(picture)) {
      state.SkipWithError(why->c_str());
      break;
    }
    state.SetIterationTime(*at);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ShellStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

}  // namespace

// Its window needs an X server: one of its own where there is none.
int main(int argc, char** argv) { return hv::bench::main_on_a_display(argc, argv, "-screen 0 1600x1200x24"); }

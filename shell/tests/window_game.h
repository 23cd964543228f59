#pragma once
// The real program in a window, driven through its agent channel: the
// tests start a game, send commands and read the pictures it saves. Under
// xvfb-run with lavapipe; without a window the run says so and the test
// skips (or fails under CI).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "asset/load/png_rgba.h"
#include "net/http/http_client.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"

namespace hv::shell::testing {

namespace fs = std::filesystem;
using Rgba = std::array<int, 4>;

inline Rgba pixel_of(const asset::PngRgba& image, int x, int y) {
  const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + size_t(x)) * 4;
  return {p[0], p[1], p[2], p[3]};
}

inline int brightness(Rgba p) { return p[0] + p[1] + p[2]; }

inline Result<asset::PngRgba> read_picture(const fs::path& path) {
  Result<std::string> bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = asset::decode_png_rgba8(*bytes, 64u << 20);
  if (!image) return fail(path.string() + " does not decode");
  return std::move(*image);
}

// Pixels of the picture for which `test` holds.
template <typename Test>
int count_pixels(const asset::PngRgba& image, Test test) {
  int count = 0;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) count += test(pixel_of(image, int(x), int(y))) ? 1 : 0;
  return count;
}

// Reads the child's standard output until `pattern` matches or 60 s pass.
inline std::string read_until(int fd, const std::regex& pattern) {
  std::string out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::regex_search(out, pattern) && std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// What a test adds to the run: flags after the folder, environment
// variables, and a file that takes standard error (read, say, at the end).
struct WindowGameExtras {
  std::vector<std::string> flags;
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<fs::path> stderr_file;
  // Starting returns once the agent channel listens, without waiting for
  // the window's frames (a test that acts before the first one).
  bool early = false;
};

// A game running in a 320 x 240 window with its agent channel open.
class WindowGame {
 public:
  // Starts it; false (with `why`) when this machine gives it no window.
  bool start(const fs::path& game, std::string& why, const WindowGameExtras& extras = {}) {
    ProcessSpec spec{HV_PLAY_PROGRAM, {game.string(), "--size", "320x240", "--no-splash", "--agent", "0"}};
    spec.args.insert(spec.args.end(), extras.flags.begin(), extras.flags.end());
    spec.env = {{"HALVERN_MUTE", "1"}};
    spec.env.insert(spec.env.end(), extras.env.begin(), extras.env.end());
    int err = -1;
    if (extras.stderr_file) {
      err = ::open(extras.stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      spec.pipe_stderr = false;
      spec.stderr_to = err;
    }
    Result<Process> child = Process::spawn(spec);
    if (err >= 0) ::close(err);
    if (!child) {
      why = child.error().message;
      return false;
    }
    child_.emplace(std::move(*child));
    const std::regex listening(R"(Agent channel: http://127\.0\.0\.1:(\d+) )");
    const std::string printed = read_until(child_->stdout_fd(), listening);
    printed_ = printed;
    std::smatch m;
    if (!std::regex_search(printed, m, listening) || printed.find("no display") != std::string::npos) {
      why = printed;
      return false;
    }
    url_ = "http://127.0.0.1:" + std::string(m[1]) + "/";
    if (extras.early) return true;
    // The window's first status names the GPU once its renderers exist and
    // frames run; a command that needs the window waits for them only
    // briefly, and their pipelines can take long to build on a cold cache.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < until) {
      if (std::regex_search(send(R"({"cmd": "info"})"), std::regex(R"("gpu":"[^"])"))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why = "the window never reported its GPU";
    return false;
  }

  ~WindowGame() {
    if (child_ && !child_->try_wait()) {
      child_->kill_group();
      (void)child_->wait();
    }
  }

  // The reply with its white space taken out, or why there is none.
  std::string send(const std::string& body) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = url_;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body;
    request.total = std::chrono::seconds(120);
    auto reply = net::http_call(request);
    std::string text = reply ? reply->body : "failed: " + reply.error().message;
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
  }

  static bool ok(const std::string& reply) { return reply.find(R"("ok":true)") != std::string::npos; }

  // Everything the program printed on standard output so far, read on
  // until `pattern` matches it or 60 s pass.
  const std::string& output_until(const std::regex& pattern) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::regex_search(printed_, pattern) && std::chrono::steady_clock::now() < until)
      if (!read_more(50)) break;
    return printed_;
  }
  // What it printed until now.
  const std::string& output() {
    while (read_more(0)) {
    }
    return printed_;
  }

  pid_t pid() const { return child_ ? child_->pid() : -1; }
  // The exit status once the program has ended by itself within 60 s.
  std::optional<int> ended() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (auto status = child_->try_wait()) return *status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  // Quits the game and gives its exit status.
  int quit() {
    const std::string reply = send(R"({"cmd": "quit"})");
    EXPECT_TRUE(ok(reply)) << reply;
    return child_->wait();
  }

 private:
  // False once nothing came within `wait_ms` or the output ended.
  bool read_more(int wait_ms) {
    pollfd p{child_->stdout_fd(), POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return wait_ms > 0;
    char buffer[4096];
    const ssize_t n = ::read(child_->stdout_fd(), buffer, sizeof buffer);
    if (n <= 0) return false;
    printed_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  std::optional<Process> child_;
  std::string url_;
  std::string printed_;
};

// Skips the test (fails it under CI) when the game got no window.
#define HV_START_WINDOW_GAME(runner, game, ...)                                  \
  do {                                                                           \
    std::string why_;                                                            \
    if (!(runner).start((game), why_ __VA_OPT__(, ) __VA_ARGS__)) {              \
      if (std::getenv("CI")) FAIL() << "no window for this test: " << why_;      \
      GTEST_SKIP() << "no display or Vulkan device (run under xvfb-run): " << why_; \
    }                                                                            \
  } while (false)

}  // namespace hv::shell::testing

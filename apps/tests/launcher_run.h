#pragma once
// The real launcher on a virtual display of the test's own: an Xvfb server
// started for the test, the program started on it with the user's folders
// and the platform address of the test, the screen read back from the
// server and input driven through it, and the program ended at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/process.h"
#include "player/tests/window/x_input.h"
#include "project/tests/session_fixture.h"

namespace hv::testing {

// An X server of its own; its display is ":<n>".
class VirtualDisplay {
 public:
  VirtualDisplay(int width, int height) {
    ProcessSpec spec{.program = "Xvfb",
                     .args = {"-displayfd", "1", "-screen", "0",
                              std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"}};
    spec.pipe_stdin = false;
    spec.pipe_stderr = false;
    spec.null_streams = true;
    auto server = Process::spawn(spec);
    if (!server) return;
    // The server writes its display number once it takes connections.
    std::string number;
    char c = 0;
    while (::read(server->stdout_fd(), &c, 1) == 1 && c != '\n') number += c;
    if (number.empty()) return;
    name_ = ":" + number;
    server_.emplace(std::move(*server));
  }
  ~VirtualDisplay() {
    if (server_) server_->end_group(1000);
  }
  bool ok() const { return server_.has_value(); }
  const std::string& name() const { return name_; }

 private:
  std::optional<Process> server_;
  std::string name_;
};

// halvernplay running on a display until the test ends it.
class LauncherRun {
 public:
  LauncherRun(const project::testing::UserFolders& folders, const std::string& platform, const std::string& display,
              std::vector<std::string> args = {}, std::vector<std::pair<std::string, std::string>> env = {}) {
    ProcessSpec spec{.program = HV_LAUNCHER, .args = std::move(args)};
    spec.env = {{"XDG_CONFIG_HOME", (folders.root() / "config").string()},
                {"XDG_DATA_HOME", (folders.root() / "data").string()},
                {"HALVERN_PLAY_PLATFORM", platform},
                {"DISPLAY", display},
                {"SDL_VIDEODRIVER", "x11"}};
    for (auto& e : env) spec.env.push_back(std::move(e));
    spec.pipe_stdin = false;
    spec.pipe_stdout = false;
    spec.pipe_stderr = false;
    spec.null_streams = true;
    auto started = Process::spawn(spec);
    if (started) process_.emplace(std::move(*started));
  }
  ~LauncherRun() { end(); }
  bool ok() const { return process_.has_value(); }
  // Still running.
  bool running() { return process_ && !process_->try_wait(); }
  void end() {
    if (process_) process_->end_group(2000);
    process_.reset();
  }

 private:
  std::optional<Process> process_;
};

template <class Done>
bool within(std::chrono::milliseconds limit, Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace hv::testing

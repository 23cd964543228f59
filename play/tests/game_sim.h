#pragma once
// A game's simulation thread for tests that reach a real game through its
// commands: started on a project folder with halvern-play's commands, its
// first frame waited for, and ended with the test.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "engine/agent/wait_command.h"
#include "engine/sim/debug_gate.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_start.h"
#include "json/text/reader.h"
#include "platform/threads/named.h"
#include "play/playtest/playtest_hooks.h"

namespace hv::play::testing {

class GameSim {
 public:
  // Starts the thread and waits (20 s at most) for its first frame.
  void start(const std::string& project, const std::string& saves) {
    using namespace std::chrono_literals;
    engine::SimStart start;
    start.app = app;
    start.sim = from_sim;
    start.tick_rate = 60;
    start.project_folder = project;
    start.saves_folder = saves;
    start.mailbox = std::make_shared<engine::FrameMailbox>();
    start.debug_gate = std::make_shared<engine::DebugGate>();
    start.hooks = make_play_command_hooks();
    mailbox = start.mailbox;
    thread_ = spawn_named("halvern-sim", [start = std::move(start)]() mutable { engine::sim_thread_main(std::move(start)); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto frame = mailbox->take_latest()) {
        mailbox->give_back(std::move(frame));
        return;
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  void stop() {
    if (!thread_.joinable()) return;
    app->send(engine::app::Quit{});
    thread_.join();
  }
  ~GameSim() { stop(); }

  // A command straight to the game, its reply waited for (10 s at most);
  // null when none came.
  json::Value command(std::string_view name, std::string_view args) {
    auto [request, reply] = engine::CommandRequest::make(std::string(name), *json::parse(args));
    engine::send_request_via_app_channel(*app, std::move(request));
    auto value = reply.recv_until(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    return value ? *value : json::Value();
  }

  std::shared_ptr<Channel<engine::AppMessage>> app = std::make_shared<Channel<engine::AppMessage>>();
  std::shared_ptr<Channel<engine::SimMessage>> from_sim = std::make_shared<Channel<engine::SimMessage>>();
  std::shared_ptr<engine::FrameMailbox> mailbox;

 private:
  std::thread thread_;
};

}  // namespace hv::play::testing

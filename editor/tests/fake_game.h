#pragma once
// An editor state whose commands go to a hand-driven stand-in for the
// simulation thread, on a clock the test moves.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "editor/actions/run_actions.h"
#include "editor/replies/command_replies.h"
#include "editor/state/editor_state.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::editor::testing {

inline json::Value parse(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// The arguments as compact JSON without "cmd", for comparing.
inline std::string args_text(const engine::AgentRequest& r) {
  json::Value args = r.args;
  args.erase("cmd");
  return json::to_text(args);
}

struct FakeGame {
  std::shared_ptr<Channel<engine::AppMessage>> channel = std::make_shared<Channel<engine::AppMessage>>();
  EditorClock::time_point clock{std::chrono::hours(1)};
  EditorState state;
  std::vector<engine::AppMessage> others;  // what was sent that was no command

  FakeGame() {
    state.to_sim = channel;
    state.now = [this] { return clock; };
  }

  // The commands sent since the last call, in order.
  std::vector<engine::AgentRequest> take() {
    std::vector<engine::AgentRequest> out;
    while (std::optional<engine::AppMessage> m = channel->try_recv()) {
      if (auto* c = std::get_if<engine::app::Command>(&*m))
        out.push_back(std::move(c->request));
      else
        others.push_back(std::move(*m));
    }
    return out;
  }
  // The one command sent since the last call.
  engine::AgentRequest take_one() {
    std::vector<engine::AgentRequest> sent = take();
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? engine::AgentRequest{} : std::move(sent.front());
  }
  // Names and arguments of what was sent, "name args" each.
  std::vector<std::string> sent_texts() {
    std::vector<std::string> out;
    for (engine::AgentRequest& r : take()) out.push_back(r.name + " " + args_text(r));
    return out;
  }

  void answer(engine::AgentRequest& r, std::string_view result) { std::move(r).reply_ok(parse(result)); }
  void fail(engine::AgentRequest& r, std::string text) { std::move(r).reply_error(std::move(text)); }
  void pump() { drain_command_replies(state); }

  void run(EditorAction a) {
    ActionQueue q{std::move(a)};
    run_editor_actions(state, q);
  }

  std::string notice() const { return state.notice ? state.notice->text : ""; }
};

}  // namespace hv::editor::testing

#pragma once
// Chat sessions under test: a stand-in agent program run from scripts (see
// programs/fake_agent.cpp), an agent host whose tools are the engine
// commands of their own names, a clock the test moves on, and the
// app-to-simulation channel read by the test itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/text/reader.h"
#include "platform/tests/remove_folder.h"
#include "json/text/writer.h"
#include "editor/chat/chat_session.h"
#include "play/commands/game_table.h"

namespace hv::play::testing {

using namespace hv::editor;

namespace fs = std::filesystem;

// Tools are the commands of halvern-play's rows of their names; "docs" and
// "long" answer at once; get, list, wait and record only read.
class StubAgentHost : public AgentHost {
 public:
  explicit StubAgentHost(std::optional<fs::path> logs) : logs_(std::move(logs)) {}
  std::string agent_system_prompt() const override { return "PROMPT"; }
  json::Value agent_tool_descriptions() const override {
    return *json::parse(R"([{"name":"get","description":"Reads.","input_schema":{"type":"object"}}])");
  }
  bool agent_call_is_read_only(std::string_view name, const json::Value&) const override {
    return name == "get" || name == "list" || name == "wait" || name == "record" || name == "docs" || name == "long";
  }
  CallPlan plan_agent_tool_call(std::string_view name, const json::Value& input) const override {
    if (name == "docs") return PlanDone{{"the docs", std::nullopt, false}};
    if (name == "long") return PlanDone{{std::string(70000, 'y'), std::nullopt, false}};
    return PlanSend{std::string(name), input, 0, agent_tool_row(name)};
  }
  const engine::CommandRow* agent_tool_row(std::string_view name) const override { return game_commands().find(name); }
  ChatToolResult game_reply_to_tool_result(std::string_view, const json::Value&,
                                           const json::Value& reply) const override {
    const json::Value* ok = reply.find("ok");
    if (ok && ok->as_bool()) return {json::to_text(*reply.find("result")), std::nullopt, false};
    const json::Value* e = reply.find("error");
    return {e ? std::string(e->as_string()) : "?", std::nullopt, true};
  }
  std::vector<Skill> list_skills() const override { return {}; }
  Status save_user_skill(std::string_view, std::string_view, std::string_view) const override { return {}; }
  Status delete_user_skill(std::string_view) const override { return {}; }
  std::optional<fs::path> skills_folder() const override { return std::nullopt; }
  std::optional<fs::path> agent_logs_folder() const override { return logs_; }

 private:
  std::optional<fs::path> logs_;
};

class ChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("hv-chat-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "agents");
    ::setenv("HALVERN_AGENT_HELPER", HV_FAKE_AGENT, 1);
    ::setenv("HALVERN_FAKE_AGENT_DIR", (dir_ / "agents").c_str(), 1);
    auto offset = offset_;
    clock_ = std::make_shared<ChatClock>();
    clock_->now = [offset] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(offset->load()); };
    clock_->unix_ms = [] { return std::int64_t{1740906303000}; };  // 2025-03-02 09:05:03 UTC
    host_ = std::make_shared<StubAgentHost>(dir_ / "logs");
    context_.app = std::make_shared<Channel<engine::AppMessage>>();
  }
  void TearDown() override {
    ::unsetenv("HALVERN_AGENT_HELPER");
    ::unsetenv("HALVERN_FAKE_AGENT_DIR");
    // The agent programs the sessions let go may still be starting.
    remove_folder_when_quiet(dir_);
  }

  // The script of the n-th agent program started.
  void script(int n, const std::string& text) { std::ofstream(dir_ / "agents" / (std::to_string(n) + ".script")) << text; }
  // The compact lines the n-th agent program read. A line the program is
  // still writing has no line feed yet and is left out: read half-written,
  // a long config line would count as a line that does not parse.
  std::vector<std::string> read_lines(int n) {
    std::ifstream in(dir_ / "agents" / (std::to_string(n) + ".record"), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(all.substr(start, end - start));
    return lines;
  }
  std::vector<std::string> read_types(int n) {
    std::vector<std::string> types;
    for (const auto& line : read_lines(n)) {
      auto v = json::parse(line);
      types.push_back(v && v->find("type") ? std::string(v->find("type")->as_string()) : "?");
    }
    return types;
  }

  std::unique_ptr<ChatSession> session() { return std::make_unique<ChatSession>(host_, clock_, limits_); }
  void advance(std::chrono::milliseconds by) { offset_->fetch_add(by.count()); }

  // Polls until the condition holds (30 s at most, in real time: a loaded
  // machine may take seconds to start a program).
  bool poll_until(ChatSession& s, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      s.poll_helper(context_);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // A session whose agent program said it is ready, then runs the script.
  std::unique_ptr<ChatSession> ready_session(const std::string& rest = "") {
    script(0, "out {\"type\":\"ready\",\"version\":5,\"key\":\"env\",\"cursor_key\":\"none\"}\nexpect config\n" + rest);
    auto s = session();
    s->start_agent_helper();
    EXPECT_TRUE(poll_until(*s, [&] { return s->state.kind == HelperState::Kind::Ready; }));
    return s;
  }
  // Waits until the n-th agent program has read `count` lines.
  bool wait_lines(int n, std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_lines(n).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The next command the chat sent toward the game, if any.
  std::optional<engine::AgentRequest> next_request() {
    while (auto message = context_.app->try_recv()) {
      if (auto* command = std::get_if<engine::app::Command>(&*message)) return std::move(command->request);
    }
    return std::nullopt;
  }
  static void answer(engine::AgentRequest& r, std::string_view result_json) {
    std::move(r).reply_ok(*json::parse(result_json));
  }

  fs::path dir_;
  std::shared_ptr<std::atomic<std::int64_t>> offset_ = std::make_shared<std::atomic<std::int64_t>>(0);
  std::shared_ptr<ChatClock> clock_;
  std::shared_ptr<StubAgentHost> host_;
  ChatLimits limits_;
  ChatContext context_;
};

inline json::Value parse_json(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

}  // namespace hv::play::testing

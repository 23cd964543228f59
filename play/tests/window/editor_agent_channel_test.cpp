// The agent drives the editor of a real `halvern-play <game> --edit --agent
// 0` through its agent channel: the editor, plan, viewport and agent_chat
// commands reach the main thread and answer there, after the channel's own
// argument check; the editor row takes "code" and agent_chat has a row.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/process.h"
#include "play/mcp/game_channel.h"
#include "play/templates/new_game.h"
#include "shell/tests/x_input.h"
#include "platform/tests/remove_folder.h"

namespace hv::play::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_until(int fd, const std::regex& pattern, std::chrono::milliseconds limit) {
  std::string out;
  const auto until = std::chrono::steady_clock::now() + limit;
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

class EditorAgentChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::testing::XInput x;
    if (!x.open()) {
      if (std::getenv("CI")) FAIL() << "no X display for this test";
      GTEST_SKIP() << "no X display (run under xvfb-run)";
    }
    dir_ = fs::temp_directory_path() / ("hv-editor-channel-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    ASSERT_TRUE(create_new_game(dir_ / "game", "Channel Game", "3d"));
  }
  void TearDown() override { remove_folder_when_quiet(dir_); }

  // The run's port once its channel listens.
  std::optional<uint16_t> start(std::vector<std::pair<std::string, std::string>> env) {
    ProcessSpec spec{HV_PLAY_PROGRAM, {(dir_ / "game").string(), "--edit", "--agent", "0", "--no-splash", "--size",
                                       "1000x600"}};
    spec.env = {{"XDG_CONFIG_HOME", (dir_ / "config").string()}, {"XDG_DATA_HOME", (dir_ / "data").string()},
                {"HALVERN_MUTE", "1"}};
    for (auto& e : env) spec.env.push_back(std::move(e));
    spec.pipe_stderr = false;
    spec.pipe_stdin = false;
    Result<Process> child = Process::spawn(spec);
    EXPECT_TRUE(child) << (child ? "" : child.error().message);
    if (!child) return std::nullopt;
    child_ = std::move(*child);
    const std::regex listening(R"(Agent channel: http://127\.0\.0\.1:(\d+))");
    const std::string printed = read_until(child_->stdout_fd(), listening, 60s);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(printed, m, listening)) << printed;
    if (m.empty()) return std::nullopt;
    return static_cast<uint16_t>(std::stoi(m[1]));
  }

  // The command's answer as compact text without "api".
  std::string send(std::string_view command) {
    auto reply = send_game_command(*port_, *json::parse(command), 30s);
    EXPECT_TRUE(reply) << command << ": " << (reply ? "" : reply.error().message);
    if (!reply) return {};
    reply->erase("api");
    return json::to_text(*reply);
  }
  json::Value result(std::string_view command) {
    const std::string text = send(command);
    Result<json::Value> v = json::parse(text);
    EXPECT_TRUE(v && v->find("ok") && v->find("ok")->as_bool()) << command << ": " << text;
    return v && v->find("result") ? *v->find("result") : json::Value();
  }

  fs::path dir_;
  std::optional<Process> child_;
  std::optional<uint16_t> port_;
};

TEST_F(EditorAgentChannel, TheFourCommandsAnswerFromTheEditor) {
  port_ = start({});
  ASSERT_TRUE(port_);
  // The view draws within a few frames; until then viewport says so.
  json::Value view;
  for (int tries = 0; tries < 200; ++tries) {
    const std::string text = send(R"({"cmd": "viewport"})");
    if (text.find(R"("ok":true)") != std::string::npos) {
      view = *json::parse(text)->find("result");
      break;
    }
    EXPECT_EQ(text, R"({"error":"the view has not drawn yet; try again after a frame","ok":false})");
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(view.is_object());
  EXPECT_EQ(json::to_text(*view.find("window")), "[1000.0,600.0]");
  EXPECT_TRUE(view.find("cursor")->is_null());

  // editor: a bare one reads, "code" is the Workshop, a mistyped tab meets the channel's check first.
  const json::Value state = result(R"({"cmd": "editor"})");
  EXPECT_TRUE(state.find("open")->as_bool()) << "--edit opened it";
  EXPECT_EQ(result(R"({"cmd": "editor", "view": "code"})").find("view")->as_string(), "workshop");
  const std::string tab = send(R"({"cmd": "editor", "tab": "Agent"})");
  EXPECT_NE(tab.find(R"("ok":false)"), std::string::npos) << tab;
  EXPECT_NE(tab.find("tab"), std::string::npos) << tab;
  // file: the Workshop opens it; the answer names the current document,
  // which the file becomes once the game has read it.
  EXPECT_EQ(result(R"({"cmd": "editor", "file": "scripts/game.luau"})").find("view")->as_string(), "workshop");
  std::string current;
  for (int tries = 0; tries < 200 && current.empty(); ++tries) {
    const json::Value now = result(R"({"cmd": "editor"})");
    if (now.find("file") && now.find("file")->is_string()) current = now.find("file")->as_string();
    else std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(current, "scripts/game.luau");
  const std::string missing = send(R"({"cmd": "editor", "file": "scripts/none.luau"})");
  EXPECT_NE(missing.find(R"("file":"scripts/game.luau")"), std::string::npos) << "the current one stays: " << missing;
  const json::Value docs = result(R"({"cmd": "editor", "page": "Your first game"})");
  EXPECT_EQ(docs.find("page")->as_string(), "Your first game");
  EXPECT_EQ(docs.find("view")->as_string(), "docs");
  const json::Value selected = result(R"({"cmd": "editor", "select": [3, 3, 2], "gizmo": "rotate"})");
  EXPECT_EQ(json::to_text(*selected.find("selection")), "[3,2]");
  EXPECT_EQ(selected.find("view")->as_string(), "scene");
  EXPECT_EQ(selected.find("gizmo")->as_string(), "rotate");

  // plan: its editing rules and its reply.
  EXPECT_EQ(send(R"({"cmd": "plan", "steps": ["Ground", "Trees"], "title": "Forest"})"),
            R"({"ok":true,"result":{"progress":"0 of 2","steps":[{"status":"active","step":1,"text":"Ground"},{"status":"pending","step":2,"text":"Trees"}],"title":"Forest"}})");
  EXPECT_EQ(send(R"({"cmd": "plan", "done": 1})"),
            R"({"ok":true,"result":{"progress":"1 of 2","steps":[{"status":"done","step":1,"text":"Ground"},{"status":"active","step":2,"text":"Trees"}],"title":"Forest"}})");
  EXPECT_EQ(send(R"({"cmd": "plan", "done": 3})"),
            R"({"error":"done must be a step number from 1 to 2, not 3","ok":false})");

  // viewport: a cursor, a zoom, and a click that selects what it hits.
  const json::Value cursor = result(R"({"cmd": "viewport", "cursor": {"world": [1, 2, 3]}, "label": "Here"})");
  EXPECT_EQ(json::to_text(*cursor.find("cursor")), R"({"label":"Here","tool":"arrow","world":[1.0,2.0,3.0]})");
  EXPECT_EQ(send(R"({"cmd": "viewport", "zoom": 0})").find(R"("ok":false)") != std::string::npos, true);
  const json::Value click = result(R"({"cmd": "viewport", "click": [0.5, 0.95]})");
  ASSERT_TRUE(click.find("hit")) << json::to_text(click);
  const json::Value* hit_id = click.find("hit")->find("id");
  if (hit_id && hit_id->kind() == json::Kind::PosInt)
    EXPECT_EQ(json::to_text(*click.find("selection")), "[" + std::to_string(hit_id->number().u) + "]");
  else
    EXPECT_EQ(json::to_text(*click.find("selection")), "[]");
  const json::Value look = result(R"({"cmd": "viewport", "pick": [0.5, 0.05]})");
  EXPECT_TRUE(look.find("hit") && look.find("selection"));

  // agent_chat has its row now, and stays off without HALVERN_AGENT_DRIVE.
  EXPECT_EQ(send(R"({"cmd": "agent_chat"})"),
            R"({"error":"agent_chat is off; start the game with HALVERN_AGENT_DRIVE=1","ok":false})");
  EXPECT_EQ(send(R"({"cmd": "quit"})"), R"({"ok":true,"result":"bye"})");
  EXPECT_EQ(child_->wait(), 0);
}

}  // namespace
}  // namespace hv::play::testing

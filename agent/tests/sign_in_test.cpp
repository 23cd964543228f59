/*
 * Runs the agent's sign-in requests against a shell script that stands in for both command-line
 * tools, and compares the login lines the agent prints. Each test picks the script's behaviour
 * through the mode file before it sends a request, because the script reads that file when it
 * runs. The script in turn leaves its arguments and the process number of a sleeping child, by
 * which the tests see that a stopped sign-in takes its processes with it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "agent/tests/agent_harness.h"
#include "platform/fs/files.h"

namespace hv::agent {
namespace {

// A stand-in for both tools' sign-in commands: it logs its arguments and
// does what its "mode" file says.
constexpr std::string_view kFakeSignIn = R"SH(#!/bin/sh
here=$(dirname "$0")
# The session's model listing runs the Cursor CLI too.
[ "$1" = "--list-models" ] && exit 0
echo "$@" > "$here/args"
case "$(cat "$here/mode")" in
url)
  printf 'Open \033[1m"https://example.test/auth?x=1"\033[0m in a browser\n'
  echo "again https://example.test/auth?x=1" >&2
  exit 0 ;;
angle)
  echo "no address here, only http://plain.test"
  echo "Visit <https://b.test/y>'s page"
  exit 0 ;;
fail)
  for i in 1 2 3 4 5 6; do echo "line $i"; echo "   "; done
  exit 2 ;;
wait)
  echo "https://wait.test/"
  sleep 600 &
  echo $! > "$here/child.part" && mv "$here/child.part" "$here/child"
  wait ;;
esac
)SH";

// Owns the script's folder and the environment that leads to it. The tests declare it before the
// harness, so that the harness is destroyed first, while the script and the variables still exist.
struct FakeSignIn {
  std::filesystem::path dir = testing::fresh_folder("fake_sign_in");
  // Member initializers run before the constructor body points HOME at the fake folder, so this
  // holds the earlier value for the destructor to put back.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  FakeSignIn() {
    for (const char* name : {"claude", "cursor-agent"}) {
      EXPECT_TRUE(write_file_atomic(dir / name, kFakeSignIn));
      ::chmod((dir / name).c_str(), 0755);
    }
    ::setenv("CLAUDE_CODE_BIN", (dir / "claude").c_str(), 1);
    ::setenv("CURSOR_AGENT_BIN", (dir / "cursor-agent").c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);
  }
  ~FakeSignIn() {
    ::unsetenv("CLAUDE_CODE_BIN");
    ::unsetenv("CURSOR_AGENT_BIN");
    ::setenv("HOME", home.c_str(), 1);
    std::filesystem::remove_all(dir);
  }
  void mode(std::string_view m) { EXPECT_TRUE(write_file_atomic(dir / "mode", m)); }
  // Gives the arguments of the latest sign-in run; a model listing exits before it would overwrite
  // them.
  std::string args() {
    auto text = read_file(dir / "args");
    return text ? *text : "";
  }
};

std::vector<std::string> login_lines(testing::AgentHarness& agent) {
  std::vector<std::string> out;
  for (const auto& l : agent.lines())
    if (l.starts_with("{\"type\":\"login\"")) out.push_back(l);
  return out;
}

// A killed process stays in /proc as a zombie until its parent reaps it, so state Z counts as
// gone. The command name may itself hold a parenthesis, hence the search from the end: in "42
// (sleep) Z 1" the state stands two characters after the last one.
bool process_gone(pid_t pid) {
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const auto close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

// Whether the process ends (or is only a zombie) within two seconds.
bool ends_soon(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (process_gone(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SignIn, AddressOnceThenTheEnd) {
  FakeSignIn fake;
  testing::AgentHarness agent("sign_in", 0.1);
  fake.mode("url");
  agent.send(R"({"type":"login","provider":"claude-code"})");
  agent.wait_for("\"done\"");
  EXPECT_EQ(fake.args(), "auth login --claudeai\n");
  fake.mode("fail");
  agent.send(R"({"type":"login","provider":"cursor-cli"})");
  agent.wait_for("\"failed\"");
  EXPECT_EQ(fake.args(), "login\n");
  fake.mode("angle");
  // The state clears just after the last line: a quick second sign-in may still find it.
  for (int i = 0; i < 100; ++i) {
    agent.send(R"({"type":"login","provider":"cursor-cli"})");
    // Two cursor-cli lines exist already, waiting and failed, so the first try is answered by the
    // third. Each refused try adds one more, which i accounts for.
    auto lines = agent.wait_for("\"provider\":\"cursor-cli\"", 3 + i);
    if (lines.back().find("already waiting") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  agent.wait_for("\"done\"", 2);
  ASSERT_TRUE(agent.end());
  std::vector<std::string> got;
  for (const auto& l : login_lines(agent))
    if (l.find("already waiting") == std::string::npos) got.push_back(l);
  // The script prints its address twice, once between quotes and terminal codes, yet one bare url
  // line is expected. The failure message keeps the last four lines that aren't blank, and the
  // plain http address is not reported.
  EXPECT_EQ(got, (std::vector<std::string>{
      R"({"type":"login","provider":"claude-code","stage":"waiting"})",
      R"({"type":"login","provider":"claude-code","stage":"waiting","url":"https://example.test/auth?x=1"})",
      R"({"type":"login","provider":"claude-code","stage":"done"})",
      R"({"type":"login","provider":"cursor-cli","stage":"waiting"})",
      R"({"type":"login","message":"the sign-in failed: line 3 line 4 line 5 line 6","provider":"cursor-cli","stage":"failed"})",
      R"({"type":"login","provider":"cursor-cli","stage":"waiting"})",
      R"({"type":"login","provider":"cursor-cli","stage":"waiting","url":"https://b.test/y"})",
      R"({"type":"login","provider":"cursor-cli","stage":"done"})",
  }));
}

TEST(SignIn, OneAtATimeCancelAndUnknownProvider) {
  FakeSignIn fake;
  testing::AgentHarness agent("sign_in_cancel", 0.1);
  fake.mode("wait");
  agent.send(R"({"type":"login_cancel","provider":"cursor-cli"})");
  agent.send(R"({"type":"login","provider":"codex"})");
  agent.wait_for("codex");
  agent.send(R"({"type":"login","provider":"cursor-cli"})");
  agent.wait_for("\"url\"");
  agent.send(R"({"type":"login","provider":"claude-code"})");
  agent.wait_for("already waiting");
  // The script prints its address before it starts the sleeper, so the url line doesn't prove that
  // this file exists. It is moved into place whole, so once it is there the number can be read.
  for (int i = 0; i < 500 && !std::filesystem::exists(fake.dir / "child"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto child = read_file(fake.dir / "child");
  ASSERT_TRUE(child);
  // This names claude-code while cursor-cli is the one waiting, and still ends it. The earlier
  // cancel, sent with nothing running, adds no line to the list below.
  agent.send(R"({"type":"login_cancel","provider":"claude-code"})");
  agent.wait_for("cancelled");
  ASSERT_TRUE(agent.end());
  EXPECT_EQ(login_lines(agent), (std::vector<std::string>{
      R"({"type":"login","message":"login: provider must be \"claude-code\" or \"cursor-cli\"","provider":"codex","stage":"failed"})",
      R"({"type":"login","provider":"cursor-cli","stage":"waiting"})",
      R"({"type":"login","provider":"cursor-cli","stage":"waiting","url":"https://wait.test/"})",
      R"({"type":"login","message":"a sign-in for cursor-cli is already waiting","provider":"claude-code","stage":"failed"})",
      R"({"type":"login","message":"the sign-in was cancelled","provider":"cursor-cli","stage":"failed"})",
  }));
  // The whole group went, the sleeping grandchild too.
  EXPECT_TRUE(ends_soon(std::stoi(*child)));
}

TEST(SignIn, TimeLimitAndMissingTool) {
  FakeSignIn fake;
  testing::AgentHarness agent("sign_in_limit", 0.001);
  fake.mode("wait");
  agent.send(R"({"type":"login","provider":"cursor-cli"})");
  agent.wait_for("10 minutes");
  ::setenv("CLAUDE_CODE_BIN", fake.dir.c_str(), 1);
  // The variable now names a folder. The agent is already running, so the expected message shows
  // that the path is looked up at the sign-in.
  agent.send(R"({"type":"login","provider":"claude-code"})");
  agent.wait_for("not a file");
  ASSERT_TRUE(agent.end());
  auto lines = login_lines(agent);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), R"({"type":"login","message":"CLAUDE_CODE_BIN points at )" + fake.dir.string() +
                              R"(, which is not a file","provider":"claude-code","stage":"failed"})");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      R"({"type":"login","message":"the sign-in waited 10 minutes for the browser and stopped","provider":"cursor-cli","stage":"failed"})"),
            lines.end());
  auto child = read_file(fake.dir / "child");
  ASSERT_TRUE(child);
  EXPECT_TRUE(ends_soon(std::stoi(*child)));
}

}  // namespace
}  // namespace hv::agent

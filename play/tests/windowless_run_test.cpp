// The real program run windowless with --agent: it says where the channel
// listens, answers the MCP client, refuses what needs a window, and ends at
// the quit command.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/process.h"
#include "play/mcp/game_channel.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct WindowlessRun : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("hv-windowless-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "game");
    std::ofstream(dir / "game" / "game.json") << R"({"title": "Windowless"})";
  }
  void TearDown() override { fs::remove_all(dir); }
};

// Reads the child's output until `pattern` matches or `limit` passes.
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

TEST_F(WindowlessRun, TheAgentChannelDrivesTheGameUntilQuit) {
  Result<Process> child = Process::spawn({HV_PLAY_PROGRAM, {(dir / "game").string(), "--agent", "0"}});
  ASSERT_TRUE(child) << child.error().message;
  const std::regex listening(R"(Agent channel: http://127\.0\.0\.1:(\d+)   \(GET it for the command list\)\n)");
  const std::string printed = read_until(child->stdout_fd(), listening, 20s);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(printed, m, listening)) << printed;
  const uint16_t port = static_cast<uint16_t>(std::stoi(m[1]));

  auto send = [&](std::string_view command) {
    auto reply = send_game_command(port, *json::parse(command), 20s);
    EXPECT_TRUE(reply) << (reply ? "" : reply.error().message);
    return reply ? json::to_text(*reply) : std::string();
  };
  EXPECT_NE(send(R"({"cmd": "help"})").find(R"("api":2,)"), std::string::npos);
  EXPECT_EQ(send(R"({"cmd": "screenshot"})"),
            R"({"api":2,"error":"screenshot needs a window; this run has none","ok":false})");
  EXPECT_NE(send(R"({"cmd": "wait", "ticks": 2})").find(R"("ok":true)"), std::string::npos);
  EXPECT_EQ(send(R"({"cmd": "quit"})"), R"({"api":2,"ok":true,"result":"bye"})");

  std::optional<int> status;
  for (int i = 0; i < 1000 && !status; ++i) {
    status = child->try_wait();
    if (!status) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(status) << "the program ends after quit";
  EXPECT_EQ(*status, 0);
}

TEST_F(WindowlessRun, WithoutAChannelOrAProjectTheRunSaysWhy) {
  Result<CapturedRun> run = run_captured({HV_PLAY_PROGRAM, {(dir / "game").string()}});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(run->err,
            "run: a window is not available in this build yet; run the game with --agent <port> to drive it "
            "without one\n");

  run = run_captured({HV_PLAY_PROGRAM, {(dir / "none").string(), "--agent", "0"}});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(run->err.rfind((dir / "none" / "game.json").string() + ": ", 0), 0u) << run->err;
  EXPECT_NE(run->err.find("\n\nUsage:\n  halvern-play <folder>"), std::string::npos) << run->err;
}

}  // namespace
}  // namespace hv::play

// `halvern-play mcp` as an agent runs it: JSON-RPC lines on its input, the
// games it starts being the program itself. Run without a display, so that
// a started game runs without a window.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "net/tests/free_ports.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"

namespace hv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string start_line(const fs::path& folder) {
  return "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"name\":\"game_start\",\"arguments\":"
         "{\"folder\":\"" + folder.string() + "\",\"timeout\":60}}}\n";
}

// The server with pipes on its three streams, in a clean environment.
Process start_server(std::uint16_t port) {
  ProcessSpec spec{.program = HV_PLAY, .args = {"mcp", "--port", std::to_string(port)}, .clean_env = true};
  for (const char* name : {"PATH", "HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "LANG"})
    if (const char* value = std::getenv(name)) spec.env.emplace_back(name, value);
  spec.env.emplace_back("HALVERN_MUTE", "1");
  Result<Process> server = Process::spawn(spec);
  EXPECT_TRUE(server) << server.error().message;
  return std::move(*server);
}

// The server's output up to its first whole line, waiting at most `limit`.
std::string first_line(const Process& server, std::chrono::milliseconds limit) {
  std::string out;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd p{server.stdout_fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(server.stdout_fd(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// A port nobody listens on now, outside the range the system hands out.
std::uint16_t quiet_port() { return net::testing::free_port(); }

class McpProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-apps-mcp-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The program writes its usage text after the error of a game that does not
// open; the agent is told the error.
TEST_F(McpProgram, AGameThatDoesNotOpenIsReportedWithItsError) {
  ASSERT_TRUE(write_file_atomic(dir_ / "game.json", "{\"title\":5}\n"));
  Process server = start_server(quiet_port());
  ASSERT_TRUE(server.write_stdin(start_line(dir_)));
  server.close_stdin();
  const std::string reply = first_line(server, 60s);
  EXPECT_NE(reply.find("before it answered. Last lines of " + (dir_ / ".halvern" / "mcp-game.log").string() +
                       ":\\ngame.json: invalid type: integer `5`, expected a string at line 1 column 10\""),
            std::string::npos)
      << reply;
  EXPECT_EQ(reply.find("Usage:"), std::string::npos) << reply;
  EXPECT_EQ(server.wait(), 0);
}

// Told to end by a signal, with its input still open, the server stops the
// game it started (which leads a process group of its own, so a terminal's
// Ctrl-C never reaches it) and then ends by that signal.
TEST_F(McpProgram, ASignalStopsTheGameItStarted) {
  const fs::path game = dir_ / "game";
  auto made = run_captured({.program = HV_PLAY, .args = {"new", game.string()}});
  ASSERT_TRUE(made && made->status == 0) << (made ? made->err : made.error().message);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    Process server = start_server(quiet_port());
    ASSERT_TRUE(server.write_stdin(start_line(game)));
    const std::string reply = first_line(server, 90s);
    const std::size_t at = reply.find("\\\"pid\\\":");
    ASSERT_NE(at, std::string::npos) << sig << ": " << reply;
    const pid_t game_pid = std::atoi(reply.c_str() + at + 8);
    ASSERT_GT(game_pid, 0) << reply;
    ASSERT_EQ(::kill(game_pid, 0), 0) << "the game runs";

    ASSERT_EQ(::kill(server.pid(), sig), 0);
    const ExitStatus ended = server.wait_status();
    EXPECT_TRUE(ended.signaled && ended.code == sig) << sig << ": " << exit_status_text(ended);
    const bool game_runs = ::kill(game_pid, 0) == 0;
    EXPECT_FALSE(game_runs) << sig << ": the game outlived its server";
    if (game_runs) ::kill(-game_pid, SIGKILL);
  }
}


// A server killed outright (or one that crashes) runs nothing of its own:
// the game it started still ends, instead of running on where no agent can
// reach it. Its input staying open, only the game's own end can end it.
TEST_F(McpProgram, AKilledServersGameEndsToo) {
  const fs::path game = dir_ / "game";
  auto made = run_captured({.program = HV_PLAY, .args = {"new", game.string()}});
  ASSERT_TRUE(made && made->status == 0) << (made ? made->err : made.error().message);
  Process server = start_server(quiet_port());
  ASSERT_TRUE(server.write_stdin(start_line(game)));
  const std::string reply = first_line(server, 90s);
  const std::size_t at = reply.find("\\\"pid\\\":");
  ASSERT_NE(at, std::string::npos) << reply;
  const pid_t game_pid = std::atoi(reply.c_str() + at + 8);
  ASSERT_GT(game_pid, 0) << reply;
  ASSERT_EQ(::kill(game_pid, 0), 0) << "the game runs";

  ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
  server.wait();
  bool gone = false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!gone && std::chrono::steady_clock::now() < deadline) {
    // Ended but not yet reaped by whoever adopted it counts as ended.
    auto stat = read_file("/proc/" + std::to_string(game_pid) + "/stat");
    gone = ::kill(game_pid, 0) != 0 || !stat || stat->find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone) << "the game outlived its killed server";
  if (!gone) ::kill(-game_pid, SIGKILL);
}


// A second signal ends the server at once while the first still waits for a
// call the game holds.
TEST_F(McpProgram, ASecondSignalEndsItAtOnce) {
  // A game that takes the connection and never answers.
  const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(held, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(quiet_port());
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(held, 8), 0);
  Process server = start_server(ntohs(at.sin_port));
  ASSERT_TRUE(server.write_stdin(
      "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"name\":\"wait\","
      "\"arguments\":{\"seconds\":60}}}\n"));
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(server.try_wait(), std::nullopt) << "the first signal waits for the call in flight";
  ASSERT_EQ(::kill(server.pid(), SIGINT), 0);
  std::optional<int> ended;
  for (int i = 0; i < 100 && !ended; ++i) {
    std::this_thread::sleep_for(50ms);
    ended = server.try_wait();
  }
  EXPECT_EQ(ended, std::optional<int>(128 + SIGINT)) << "the second signal did not end the server";
  ::close(held);
}

}  // namespace
}  // namespace hv

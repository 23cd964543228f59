// The real program run windowless with --agent where there is no display:
// it says where the channel listens, answers the MCP client, refuses what
// needs a window, and ends at the quit command. A fatal signal on any of its threads, in this mode or in
// check and test, leaves a crash report.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/mcp/game_channel.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A display that cannot be reached, whatever this machine has: a run with
// --agent goes on without a window.
ProcessSpec no_display(std::vector<std::string> args) {
  ProcessSpec spec{HV_PLAY_PROGRAM, std::move(args)};
  spec.env = {{"DISPLAY", ":65000"}, {"SDL_VIDEODRIVER", "x11"}};
  return spec;
}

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
  Result<Process> child = Process::spawn(no_display({(dir / "game").string(), "--agent", "0"}));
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

// No OpenXR runtime here (and none the loader could find through the
// variable): --vr costs one line on standard error and `info` reads "No
// headset"; without it the status reads "Off".
TEST_F(WindowlessRun, TheHeadsetWithoutARuntime) {
  // A game that opens without a word of its own on standard error.
  fs::create_directories(dir / "game" / "scenes");
  std::ofstream(dir / "game" / "scenes" / "main.json") << "{}";
  for (const bool vr : {true, false}) {
    SCOPED_TRACE(vr ? "--vr" : "no --vr");
    std::vector<std::string> args{(dir / "game").string(), "--agent", "0"};
    if (vr) args.push_back("--vr");
    ProcessSpec spec = no_display(args);
    spec.env.emplace_back("XR_RUNTIME_JSON", (dir / "no-runtime.json").string());
    Result<Process> child = Process::spawn(spec);
    ASSERT_TRUE(child) << child.error().message;
    const std::regex listening(R"(Agent channel: http://127\.0\.0\.1:(\d+) )");
    const std::string printed = read_until(child->stdout_fd(), listening, 20s);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(printed, m, listening)) << printed;
    const uint16_t port = static_cast<uint16_t>(std::stoi(m[1]));
    auto info = send_game_command(port, *json::parse(R"({"cmd": "info"})"), 20s);
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_NE(json::to_text(*info).find(vr ? R"("vr":"No headset")" : R"("vr":"Off")"), std::string::npos)
        << json::to_text(*info);
    ASSERT_TRUE(send_game_command(port, *json::parse(R"({"cmd": "quit"})"), 20s));
    child->close_stdin();
    std::string err = read_until(child->stderr_fd(), std::regex("(?!x)x"), 10s);
    const std::string no_window = "no display: running without a window (";
    EXPECT_EQ(err.rfind(no_window, 0), 0u) << err;
    err.erase(0, err.find('\n') + 1);
    if (vr) {
      EXPECT_EQ(err.rfind("VR unavailable, using the window: no OpenXR runtime (", 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "the loader's own lines stay quiet: " << err;
      EXPECT_TRUE(err.ends_with(")\n")) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    for (int i = 0; i < 1000 && !child->try_wait(); ++i) std::this_thread::sleep_for(10ms);
  }
}

TEST_F(WindowlessRun, WithoutAProjectTheRunSaysWhy) {
  Result<CapturedRun> run = run_captured(no_display({(dir / "none").string(), "--agent", "0"}));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(run->err.rfind((dir / "none" / "game.json").string() + ": ", 0), 0u) << run->err;
  EXPECT_NE(run->err.find("\n\nUsage:\n  halvern-play <folder>"), std::string::npos) << run->err;
}

// The threads of a running process: (thread id, name), the main thread
// first.
std::vector<std::pair<pid_t, std::string>> threads_of(pid_t pid) {
  std::vector<std::pair<pid_t, std::string>> out;
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name = read_file(task.path() / "comm").value_or("");
    if (name.ends_with('\n')) name.pop_back();
    out.emplace_back(static_cast<pid_t>(std::stoi(task.path().filename().string())), name);
  }
  std::sort(out.begin(), out.end(), [pid](const auto& a, const auto& b) { return (a.first == pid) > (b.first == pid); });
  return out;
}

// Everything the child writes to `fd` until it closes it.
std::string read_to_end(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// The real program meets a fatal signal on one of its threads, as a fault
// there would raise it: it says where the crash report went, the report in
// the game's .halvern/crash names the thread and the signal, and the process
// still ends by that signal. Runs with --agent, check and test alike.
TEST_F(WindowlessRun, AFatalSignalOnAnyThreadWritesACrashReport) {
  const fs::path game = dir / "game";
  // The game says when it runs, so the signal meets a game in full swing.
  fs::create_directories(game / "scripts");
  std::ofstream(game / "scripts" / "game.luau") << "local said = false\n"
                                                  "function update(dt)\n"
                                                  "  if not said then print(\"ready\") said = true end\n"
                                                  "end\n";
  fs::create_directories(game / "scenes");
  std::ofstream(game / "scenes" / "main.json") << "{}";
  fs::create_directories(game / "tests");
  std::ofstream(game / "tests" / "long.json") << R"({"max_ticks": 100000000, "steps": [{"ticks": 100000000}]})";

  struct Case {
    std::vector<std::string> args;
    int signal;
    std::string thread;  // a name, "main", or "" for any thread but main and halvern-sim
  } cases[] = {
      {{game.string(), "--agent", "0"}, SIGSEGV, "halvern-sim"},
      {{game.string(), "--agent", "0"}, SIGBUS, ""},
      {{"check", game.string(), "--frames", "100000000"}, SIGABRT, "main"},
      {{"test", game.string()}, SIGSEGV, "main"},
  };
  for (const Case& c : cases) {
    const std::string label = c.args[0] == game.string() ? "run " + std::string(sigabbrev_np(c.signal))
                                                         : c.args[0] + " " + sigabbrev_np(c.signal);
    fs::remove_all(game / ".halvern");
    // What a killed run leaves in its temporary folder goes with this test's.
    ProcessSpec spec = no_display(c.args);
    spec.env.emplace_back("TMPDIR", dir.string());
    Result<Process> child = Process::spawn(std::move(spec));
    ASSERT_TRUE(child) << child.error().message;
    const std::string printed = read_until(child->stdout_fd(), std::regex("ready\n"), 60s);
    ASSERT_NE(printed.find("ready\n"), std::string::npos) << label << ": " << printed;

    std::optional<std::pair<pid_t, std::string>> target;
    for (const auto& [tid, name] : threads_of(child->pid())) {
      const bool main = tid == child->pid();
      if (c.thread == "main" ? main : c.thread.empty() ? !main && name != "halvern-sim" : name == c.thread) {
        target = {tid, name};
        break;
      }
    }
    ASSERT_TRUE(target) << label << ": no such thread";
    ASSERT_EQ(::syscall(SYS_tgkill, child->pid(), target->first, c.signal), 0) << label;
    const std::string err = read_to_end(child->stderr_fd());
    EXPECT_EQ(child->wait(), 128 + c.signal) << label << ": the process ends by the signal";

    // A thread the program never named still carries the program's name.
    const std::string thread = c.thread == "main" ? "main" : target->second == "halvern-play" ? "unnamed" : target->second;
    const std::string what = "panic on thread " + thread + " at signal SIG" + sigabbrev_np(c.signal) + "\n";
    std::vector<fs::path> reports;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(game / ".halvern" / "crash", ec)) reports.push_back(e.path());
    ASSERT_EQ(reports.size(), 1u) << label << ": " << err;
    EXPECT_NE(err.find("crash report: " + reports[0].string() + "\n"), std::string::npos) << label << ": " << err;
    const std::string report = read_file(reports[0]).value_or("");
    EXPECT_TRUE(report.starts_with("Halvern Engine crash report\n")) << label << ": " << report;
    EXPECT_NE(report.find("\n== what happened\n" + what), std::string::npos) << label << ": " << report;
    EXPECT_NE(report.find("\n== backtrace\n0: "), std::string::npos) << label << ": " << report;
    if (c.args[0] == game.string()) {
      EXPECT_NE(report.find("\ngame: Windowless\n"), std::string::npos) << report;
    }
  }
}

}  // namespace
}  // namespace hv::play

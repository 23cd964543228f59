// The built programs as a user runs them: exit status and the exact text on
// each stream.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/entry/usage.h"
#include "project/session/session_file.h"
#include "project/tests/session_fixture.h"
#include "apps/tests/launcher_run.h"

namespace hv {
namespace {

namespace fs = std::filesystem;

const std::string kUsageLine = std::string(play::kUsage) + "\n";

CapturedRun run(const fs::path& program, std::vector<std::string> args) {
  auto r = run_captured({.program = program, .args = std::move(args)});
  EXPECT_TRUE(r) << program << ": " << (r ? "" : r.error().message);
  return r ? *r : CapturedRun{-1, "", ""};
}

// As run on a machine without a display: a failing start then only prints
// its error, where with one it waits for the user to close its dialog.
CapturedRun run_without_display(const fs::path& program, std::vector<std::string> args) {
  ProcessSpec spec{.program = program, .args = std::move(args), .clean_env = true};
  for (const char* name : {"PATH", "HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "LANG"})
    if (const char* value = std::getenv(name)) spec.env.emplace_back(name, value);
  auto r = run_captured(std::move(spec));
  EXPECT_TRUE(r) << program << ": " << (r ? "" : r.error().message);
  return r ? *r : CapturedRun{-1, "", ""};
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "]";
  return s;
}

TEST(HalvernPlay, CommandLine) {
  const std::string port = "--port needs a number from 1 to 65535\n";
  // A folder that is there but holds no game.
  const fs::path empty = fs::temp_directory_path() / ("hv-apps-empty-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  const std::string unknown_usage = "\n\nUsage:\n  halvern-play <folder> [engine flags] [--shot <file.png>]\n"
                                    "Run halvern-play help for every command and flag.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
    bool loose = false;  // out and err need only contain the texts given
  } cases[] = {
      {{}, 0, kUsageLine, ""},
      {{"-h"}, 0, kUsageLine, ""},
      {{"help"}, 0, kUsageLine, ""},
      {{"--help"}, 0, kUsageLine, ""},
      {{"new"}, 1, "", kUsageLine},
      {{"check"}, 1, "", kUsageLine},
      {{"test"}, 1, "", kUsageLine},
      {{"export", "game"}, 1, "", kUsageLine},
      {{"skills", "export"}, 1, "", kUsageLine},
      {{"mcp", "--port", "70000"}, 1, "", port},
      {{"mcp", "--port", "0"}, 1, "", port},
      {{"mcp", "--port", "x"}, 1, "", port},
      {{"new", "game", "--template", "4d"}, 1, "", "unknown template 4d; use blank, 3d, or vr\n"},
      // A bare --port keeps the default; stdin is empty, so the server ends at once.
      {{"mcp", "--port"}, 0, "", ""},
      // An unreadable frame count leaves the default; the folder is no game.
      {{"check", "game", "--frames", "abc"}, 1, "", "game/game.json: No such file or directory\n", true},
      {{"test", "game", "a", "--json"}, 1, "", "game has no tests: add tests/<name>.json (see Playtests in docs/agents.md)\n"},
      {{"skills"}, 0, "Skills (call skill with a name to read one):\n", "", true},
      {{"export", "/nonexistent-hv-game", "out", "--zip"},
       1,
       "",
       "/nonexistent-hv-game has no game.json, so it is not a game\n"},
      {{empty.string(), "--edit"}, 1, "", empty.string() + "/game.json: No such file or directory\n\nUsage:\n", true},
      // No flag, and no folder or sub-command of that name.
      {{"--version"}, 2, "", "unknown command or flag --version" + unknown_usage},
      {{"docs"}, 2, "", "unknown command or flag docs" + unknown_usage},
      {{"nonexistent-hv-game", "--edit"}, 2, "", "unknown command or flag nonexistent-hv-game" + unknown_usage},
  };
  for (const auto& c : cases) {
    CapturedRun r = run(HV_PLAY, c.args);
    EXPECT_EQ(r.status, c.status) << joined(c.args);
    if (c.loose) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << joined(c.args) << "\n" << r.out;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << joined(c.args) << "\n" << r.err;
    } else {
      EXPECT_EQ(r.out, c.out) << joined(c.args);
      EXPECT_EQ(r.err, c.err) << joined(c.args);
    }
  }
  fs::remove_all(empty);
}

// A program copy with export.json beside it is an exported game: without
// arguments it runs that game instead of printing the usage text.
TEST(HalvernPlay, ExportedCopyReadsExportJson) {
  fs::path dir = fs::temp_directory_path() / ("hv-apps-export-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path copy = dir / "MyGame";
  fs::copy_file(HV_PLAY, copy);
  fs::path info = dir / "export.json";
  struct Case {
    std::string file;
    std::vector<std::string> args;
    int status;
    std::string out, err;
    bool prefix = false;  // err need only start with the text given
  } cases[] = {
      {R"({"game": "MyGame.data", "name": "My Game", "engine_version": "0.1.0", "exported_at": 1})", {}, 1,
       "", (dir / "MyGame.data/game.json").string() + ": No such file or directory\n", true},
      {R"({"game": "../x", "name": "n", "engine_version": "v", "exported_at": 1})", {"--fullscreen"}, 1, "",
       info.string() + ": game \"../x\" is not a folder name\n"},
      {"[1]", {}, 1, "", info.string() + ": invalid type: integer `1`, expected a string at line 1 column 2\n"},
      // Sub-commands never read it.
      {"[1]", {"help"}, 0, kUsageLine, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file_atomic(info, c.file));
    CapturedRun r = run_without_display(copy, c.args);
    EXPECT_EQ(r.status, c.status) << c.file;
    EXPECT_EQ(r.out, c.out) << c.file;
    if (c.prefix)
      EXPECT_TRUE(r.err.starts_with(c.err)) << c.file << "\n" << r.err;
    else
      EXPECT_EQ(r.err, c.err) << c.file;
  }
  fs::remove_all(dir);
}

// The launcher in folders of the test's own, so no session of the user's is
// read or renewed, on a display that is not there, so that it ends once it
// has tried to open its window.
CapturedRun run_launcher(const project::testing::UserFolders& folders, const std::string& platform) {
  ProcessSpec spec{.program = HV_LAUNCHER};
  spec.env = {{"XDG_CONFIG_HOME", (folders.root() / "config").string()},
              {"XDG_DATA_HOME", (folders.root() / "data").string()},
              {"HALVERN_PLAY_PLATFORM", platform},
              {"DISPLAY", ":65000"},
              {"SDL_VIDEODRIVER", "x11"}};
  auto r = run_captured(spec);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? *r : CapturedRun{-1, "", ""};
}

const std::string kNoWindow = "halvernplay: the launcher window cannot open: ";

TEST(OtherPrograms, TheLauncherWithoutADisplaySaysSo) {
  project::testing::UserFolders folders("launcher_no_display");
  CapturedRun launcher = run_launcher(folders, "http://127.0.0.1:1");
  EXPECT_EQ(launcher.status, 1);
  EXPECT_TRUE(launcher.err.starts_with(kNoWindow)) << launcher.err;
  EXPECT_EQ(std::count(launcher.err.begin(), launcher.err.end(), '\n'), 1) << launcher.err;
}

// With no display at all (neither variable set) the launcher says so in one
// line and ends, before any update work: a copy outside the build folder,
// which asks the platform for a newer release when it has a display, asks
// nothing here. A run that goes on is ended after a bound and fails.
TEST(OtherPrograms, TheLauncherWithNoDisplayEndsBeforeAskingForUpdates) {
  project::testing::UserFolders folders("launcher_no_display_at_all");
  const fs::path copy = folders.root() / "install" / "halvernplay";
  fs::create_directories(copy.parent_path());
  fs::copy_file(HV_LAUNCHER, copy);
  net::testing::FakeHttpServer platform;
  platform.respond_with([](const net::testing::SeenRequest&) {
    return project::testing::json_reply(404, R"({"message":"not here"})");
  });
  ProcessSpec spec{.program = copy, .clean_env = true};
  for (const char* name : {"PATH", "HOME", "LANG"})
    if (const char* value = std::getenv(name)) spec.env.emplace_back(name, value);
  spec.env.emplace_back("XDG_CONFIG_HOME", (folders.root() / "config").string());
  spec.env.emplace_back("XDG_DATA_HOME", (folders.root() / "data").string());
  spec.env.emplace_back("HALVERN_PLAY_PLATFORM", platform.url());
  spec.pipe_stdin = false;
  Result<Process> launcher = Process::spawn(spec);
  ASSERT_TRUE(launcher) << launcher.error().message;
  std::optional<int> status;
  EXPECT_TRUE(testing::within(std::chrono::seconds(20), [&] { return (status = launcher->try_wait()).has_value(); }))
      << "the launcher ran on without a display";
  launcher->end_group(1000);
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = ::read(launcher->stderr_fd(), buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, kNoWindow + "no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it in a desktop "
                             "session, or under xvfb-run for a virtual display\n");
  EXPECT_TRUE(platform.requests().empty()) << platform.requests()[0].target;
}

// At start the launcher renews the stored pair and seals the new one; a
// refused renewal removes the file, a platform that does not answer keeps it.
// Each run has its window on a display of the test's own and is ended once
// its start is done.
TEST(OtherPrograms, TheLauncherRenewsTheStoredSession) {
  project::testing::UserFolders folders("launcher_session");
  testing::VirtualDisplay display(800, 600);
  ASSERT_TRUE(display.ok());
  player::testing::XInput x(display.name().c_str());
  ASSERT_TRUE(x.ok());
  net::testing::FakeHttpServer platform;
  std::atomic<int> refreshes{0};
  platform.respond_with([&](const net::testing::SeenRequest& r) {
    if (r.target != "/v1/auth/token/refresh") return project::testing::json_reply(404, R"({"message":"not here"})");
    return ++refreshes == 1 ? project::testing::json_reply(200, project::testing::auth_json("a2", "r2"))
                            : project::testing::json_reply(401, R"({"message":"Refresh token revoked"})");
  });
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  {
    testing::LauncherRun run(folders, platform.url(), display.name());
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(testing::within(std::chrono::seconds(20), [&] {
      return project::read_session(folders.session_file()) == project::Tokens{"a2", "r2"};
    }));
    EXPECT_TRUE(run.running());
  }
  // The start asks for the client's manifest too, on its own thread, so the
  // renewal is found among the requests rather than first.
  auto seen = platform.requests();
  const auto renewal = std::find_if(seen.begin(), seen.end(),
                                    [](const net::testing::SeenRequest& r) { return r.target == "/v1/auth/token/refresh"; });
  ASSERT_NE(renewal, seen.end());
  EXPECT_EQ(renewal->body, R"({"refresh_token":"r1"})");
  EXPECT_EQ(refreshes.load(), 1) << "renewed once";

  {
    const std::string offline = "http://127.0.0.1:" + std::to_string(project::testing::closed_port());
    testing::LauncherRun run(folders, offline, display.name());
    // Its window shows, past the start, while the pair stays.
    EXPECT_TRUE(testing::within(std::chrono::seconds(20), [&] { return x.top_window() != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(run.running());
  }
  EXPECT_EQ(project::read_session(folders.session_file()), (project::Tokens{"a2", "r2"}));

  {
    testing::LauncherRun run(folders, platform.url(), display.name());
    EXPECT_TRUE(testing::within(std::chrono::seconds(20), [&] { return !fs::exists(folders.session_file()); }));
  }
  EXPECT_EQ(refreshes, 2);
}

// The launcher renews the stored pair; a player's run of the engine then
// reads that pair, renews it in turn with the refresh token the launcher
// stored, seals the new one and asks the platform with its access token.
// A player's run needs a window, so it runs under a virtual display and is
// ended once the platform has seen what it should.
TEST(OtherPrograms, APlayersRunRenewsThePairTheLauncherStored) {
  project::testing::UserFolders folders("launcher_then_player");
  net::testing::FakeHttpServer platform;
  platform.push(project::testing::json_reply(200, project::testing::auth_json("a2", "r2")));
  platform.respond_with([](const net::testing::SeenRequest& r) {
    if (r.target == "/v1/auth/token/refresh" && r.body == R"({"refresh_token":"r2"})")
      return project::testing::json_reply(200, project::testing::auth_json("a3", "r3"));
    if (r.target == "/v1/auth/token/refresh") return project::testing::json_reply(401, R"({"message":"stale"})");
    return project::testing::json_reply(404, R"({"message":"not here"})");
  });
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  {
    testing::VirtualDisplay display(800, 600);
    ASSERT_TRUE(display.ok());
    testing::LauncherRun launcher(folders, platform.url(), display.name());
    ASSERT_TRUE(testing::within(std::chrono::seconds(20), [&] {
      return project::read_session(folders.session_file()) == project::Tokens{"a2", "r2"};
    }));
  }

  const fs::path game = folders.root() / "game";
  CapturedRun made = run(HV_PLAY, {"new", game.string(), "Player Test"});
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path err = folders.root() / "player.err";
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err_fd, 0);
  ProcessSpec spec{.program = HV_XVFB_RUN,
                   .args = {"-a", "-s", "-screen 0 640x480x24", HV_PLAY, game.string(), "--player", "--size", "320x240"}};
  spec.env = {{"XDG_CONFIG_HOME", (folders.root() / "config").string()},
              {"XDG_DATA_HOME", (folders.root() / "data").string()},
              {"HALVERN_PLAY_PLATFORM", platform.url()},
              {"HALVERN_PLAY_TOKEN", ""},
              {"HALVERN_MUTE", "1"}};
  spec.pipe_stdin = false;
  spec.pipe_stdout = false;
  spec.pipe_stderr = false;
  spec.stdout_to = err_fd;
  spec.stderr_to = err_fd;
  Result<Process> player = Process::spawn(spec);
  ::close(err_fd);
  ASSERT_TRUE(player) << player.error().message;
  auto saw = [&] {
    bool renewed = false, asked = false;
    for (const auto& r : platform.requests()) {
      renewed = renewed || (r.target == "/v1/auth/token/refresh" && r.body == R"({"refresh_token":"r2"})");
      asked = asked || r.header("Authorization") == "Bearer a3";
    }
    return renewed && asked && project::read_session(folders.session_file()) == project::Tokens{"a3", "r3"};
  };
  bool seen = false;
  std::optional<int> ended;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!seen && !ended && std::chrono::steady_clock::now() < deadline) {
    seen = saw();
    ended = player->try_wait();
    if (!seen && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  seen = seen || saw();
  player->end_group(2000);
  auto said = read_file(err);
  EXPECT_TRUE(seen) << "the player's run " << (ended ? "ended with " + std::to_string(*ended) : "ran on")
                    << " without renewing the stored pair; it said:\n"
                    << (said ? *said : "");
  std::vector<std::string> refreshes;
  for (const auto& r : platform.requests())
    if (r.target == "/v1/auth/token/refresh") {
      refreshes.push_back(r.body);
      // The refresh carries no token of its own.
      EXPECT_FALSE(r.has_header("Authorization"));
    }
  EXPECT_EQ(refreshes, (std::vector<std::string>{R"({"refresh_token":"r1"})", R"({"refresh_token":"r2"})"}));
  EXPECT_EQ(project::testing::file_mode(folders.session_file()), 0600u);
}

// The agent program reads lines of up to 32 MiB with their line feed; a
// longer one ends it with exit code 1 after the error line.
TEST(HalvernAgent, ReadsLinesUpToTheirBoundAndEndsOnALongerOne) {
  const fs::path dir = fs::temp_directory_path() / ("hv_agent_program_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::size_t bound = std::size_t{32} << 20;
  const std::string head = "{\"type\":\"tool_results\",\"text\":\"";
  auto line_of = [&](std::size_t total) {
    return head + std::string(total - head.size() - 3, 'a') + "\"}\n";
  };
  struct Case {
    std::string input;
    int status;
    std::string out;
  } cases[] = {
      {"\n\r\n" + line_of(bound), 0, "{\"type\":\"ready\",\"version\":5,\"key\":\"none\",\"cursor_key\":\"none\"}\n"},
      {line_of(bound + 1), 1,
       "{\"type\":\"ready\",\"version\":5,\"key\":\"none\",\"cursor_key\":\"none\"}\n"
       "{\"type\":\"error\",\"message\":\"reading from the editor: a line is longer than 32 MiB\"}\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file_atomic(dir / "input", c.input));
    const int fd = ::open((dir / "input").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto r = run_captured({.program = HV_AGENT,
                           .env = {{"XDG_CONFIG_HOME", (dir / "config").string()},
                                   {"ANTHROPIC_API_KEY", ""},
                                   {"CURSOR_API_KEY", ""}},
                           .pipe_stdin = false,
                           .stdin_from = fd});
    ::close(fd);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->out, c.out);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hv

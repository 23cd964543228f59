// The game lifecycle tools against a stand-in for the running game: a small
// program that answers info, list and quit on the port it is given.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "play/entry/usage.h"
#include "play/mcp/game_tools.h"
#include "play/mcp/methods.h"
#include "play/tests/mcp_loopback.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;

class McpGameTools : public McpTest {
 protected:
  void SetUp() override {
    McpTest::SetUp();
    ::unsetenv("HV_STAND_IN_MODE");
    game_ = dir_ / "game";
    ASSERT_TRUE(write_file_atomic(game_ / "game.json", "{}\n"));
    server_.program = HV_STAND_IN_GAME;
    server_.port = test::free_port();
  }
  void TearDown() override {
    stop_started_game_at_exit(server_);
    server_.started.reset();
    ::unsetenv("HV_STAND_IN_MODE");
    McpTest::TearDown();
  }
  json::Value start(const std::string& extra = "") {
    return game_start(server_, parsed("{\"folder\":\"" + game_.string() + "\"" + extra + "}"));
  }
  std::string log() { return read_file(game_ / ".halvern" / "mcp-game.log").value_or(""); }

  fs::path game_;
  McpServer server_;
};

TEST_F(McpGameTools, ArgumentsThatStopAStartEarly) {
  EXPECT_EQ(result_text(game_start(server_, parsed("{}"))), "game_start needs folder, the game's folder");
  // The game's own folder with a NUL byte and more after it names another.
  EXPECT_EQ(result_text(game_start(server_, parsed("{\"folder\":\"" + game_.string() + "\\u0000x\"}"))),
            "folder holds a NUL byte, which no file name or argument may");
  const fs::path empty = dir_ / "empty";
  fs::create_directories(empty);
  json::Value r = game_start(server_, parsed("{\"folder\":\"" + empty.string() + "\"}"));
  EXPECT_TRUE(result_is_error(r));
  EXPECT_EQ(result_text(r), empty.string() +
                                " has no game.json. Make a starter project with game_new, or pass code: true to open the "
                                "folder in the code editor.");
  for (const char* port : {"0", "70000", "7700.5", "\"7700\"", "-3", "true"}) {
    r = start(std::string(",\"port\":") + port);
    EXPECT_EQ(result_text(r), "port must be a number from 1 to 65535") << port;
  }
  EXPECT_FALSE(fs::exists(game_ / ".halvern"));
  EXPECT_FALSE(server_.started);
}

TEST_F(McpGameTools, AGameAlreadyAnsweringIsRefusedBeforeAnythingStarts) {
  test::LoopbackServer other([](const std::string&) { return test::http_reply("{\"ok\":true,\"result\":{}}"); });
  const std::string p = std::to_string(other.port());
  json::Value r = start(",\"port\":" + p);
  EXPECT_EQ(result_text(r), "A game already answers on port " + p + ". Use it (game_attach " + p +
                                "), stop it with game_stop, or pass another port.");
  EXPECT_FALSE(fs::exists(game_ / ".halvern"));
  EXPECT_FALSE(server_.started);
}

TEST_F(McpGameTools, StartStatusAndStop) {
  const std::uint16_t port = server_.port;
  json::Value r = start(",\"edit\":true,\"code\":false,\"fullscreen\":true,\"size\":\"800x600\",\"timeout\":20");
  ASSERT_FALSE(result_is_error(r)) << result_text(r);
  json::Value started = parsed(result_text(r));
  ASSERT_TRUE(server_.started);
  const std::string log_path = (game_ / ".halvern" / "mcp-game.log").string();
  EXPECT_EQ(json::to_text(started),
            "{\"info\":{\"entities\":2,\"fps\":60,\"paused\":false,\"title\":\"Stand-in\",\"window\":null},\"log\":" +
                json::to_text(json::Value(log_path)) + ",\"pid\":" + std::to_string(server_.started->process.pid()) +
                ",\"port\":" + std::to_string(port) + ",\"started\":" + json::to_text(json::Value(game_.string())) + "}");
  EXPECT_NE(log().find("stand-in game: " + game_.string() + " --agent " + std::to_string(port) +
                       " --edit --fullscreen --size 800x600\n"),
            std::string::npos)
      << log();

  r = start();
  EXPECT_EQ(result_text(r), game_.string() + " is still running (pid " + std::to_string(server_.started->process.pid()) +
                                ", port " + std::to_string(port) + "). Call game_stop first.");

  json::Value status = parsed(result_text(game_status(server_)));
  EXPECT_EQ(status.find("answering")->as_bool(), true);
  EXPECT_EQ(status.find("title")->as_string(), "Stand-in");
  EXPECT_EQ(status.find("entities")->number().u, 2u);
  EXPECT_EQ(status.find("window")->is_null(), true);
  EXPECT_EQ(status.find("started_here")->find("running")->as_bool(), true);
  EXPECT_EQ(status.find("started_here")->find("port")->number().u, port);

  // Commands reach it through the port the start chose.
  std::optional<json::Value> listed = call_tool(server_, "list", json::Value::object());
  ASSERT_TRUE(listed);
  EXPECT_EQ(result_text(*listed), "[{\"id\":1,\"name\":\"ground\"},{\"id\":2,\"name\":\"player\"}]");

  const int pid = server_.started->process.pid();
  r = game_stop(server_);
  EXPECT_FALSE(result_is_error(r));
  EXPECT_EQ(result_text(r), "Asked the game on port " + std::to_string(port) + " to quit.\n" + game_.string() + " (pid " +
                                std::to_string(pid) + ") exited: exit code: 0.");
  EXPECT_FALSE(server_.started);
  EXPECT_EQ(result_text(game_stop(server_)), "No game runs on port " + std::to_string(port) + ".");
}

TEST_F(McpGameTools, AttachingElsewhereLeavesTheStartedGameAlone) {
  ASSERT_FALSE(result_is_error(start(",\"timeout\":20")));
  const std::uint16_t own = server_.port;
  const std::uint16_t other = test::free_port();
  json::Value status = parsed(result_text(game_attach(server_, parsed("{\"port\":" + std::to_string(other) + "}"))));
  EXPECT_EQ(status.find("port")->number().u, other);
  EXPECT_FALSE(status.find("answering")->as_bool());
  EXPECT_TRUE(status.find("hint")->as_string().starts_with("No game answers on 127.0.0.1:" + std::to_string(other)));
  EXPECT_EQ(status.find("started_here")->find("port")->number().u, own);
  EXPECT_EQ(result_text(game_stop(server_)), "No game runs on port " + std::to_string(other) + ".");
  EXPECT_TRUE(server_.started);
  EXPECT_EQ(result_text(game_attach(server_, parsed("{\"port\":\"x\"}"))), "port must be a number from 1 to 65535");
  EXPECT_EQ(server_.port, other);
  // The end of the server stops it.
  stop_started_game_at_exit(server_);
  EXPECT_FALSE(server_.started);
  EXPECT_NE(log().find("stand-in game: quit"), std::string::npos);
}

// Two servers starting games on one port at once: the other program takes
// the port after the first probe, so the started game cannot open it. The
// other program's answers are not taken for the started game's: the start
// fails naming the port, the started game is stopped, and the other
// program is asked nothing but info.
TEST_F(McpGameTools, AnAnswerFromAnotherProgramOnThePortIsNotTheStartedGame) {
  ::setenv("HV_STAND_IN_MODE", "silent", 1);  // runs on, never listens
  const std::uint16_t port = server_.port;
  std::optional<test::LoopbackServer> other;
  std::thread taker([&] {
    // The log is made after the probe and before the game starts.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(game_ / ".halvern" / "mcp-game.log") && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(2ms);
    other.emplace([](const std::string&) { return test::http_reply("{\"ok\":true,\"result\":{\"title\":\"Other\"}}"); },
                  port);
  });
  json::Value r = start(",\"timeout\":20");
  taker.join();
  ASSERT_TRUE(other && other->ok());
  EXPECT_TRUE(result_is_error(r));
  const std::string p = std::to_string(port);
  EXPECT_EQ(result_text(r), "Another program (pid " + std::to_string(::getpid()) + ") answers on port " + p +
                                ", not the game started here, which could not open the port and was stopped. Pass "
                                "another port, or use that program with game_attach " + p + ".");
  EXPECT_FALSE(server_.started);
  EXPECT_EQ(server_.port, port);
  for (const std::string& request : other->requests())
    EXPECT_NE(request.find("\"cmd\":\"info\""), std::string::npos) << request;
}

TEST_F(McpGameTools, AGameThatExitsBeforeAnsweringIsReportedWithItsLog) {
  ::setenv("HV_STAND_IN_MODE", "exit", 1);
  json::Value r = start();
  ASSERT_TRUE(result_is_error(r));
  const std::string log_path = (game_ / ".halvern" / "mcp-game.log").string();
  const std::string text = result_text(r);
  const std::string head = "The game exited (exit code: 3) before it answered. Last lines of " + log_path + ":\n";
  ASSERT_TRUE(text.starts_with(head)) << text;
  const std::string tail = text.substr(head.size());
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 29);
  EXPECT_TRUE(tail.starts_with("loading line 12\n"));
  EXPECT_TRUE(tail.ends_with("loading line 40\nerror: scenes/main.json: the scene does not read"));
  EXPECT_FALSE(server_.started);
}

// The program writes its usage text after the error of a project that does
// not open; the tail leaves it out, so that the error is what the agent
// reads, however long the usage is.
TEST_F(McpGameTools, AGameThatDoesNotOpenIsReportedWithItsErrorNotTheUsage) {
  ASSERT_TRUE(write_file_atomic(game_ / "game.json", "{\"title\":5}\n"));
  server_.program = HV_PLAY_PROGRAM;
  server_.program_usage = kUsage;
  json::Value r = start();
  ASSERT_TRUE(result_is_error(r));
  const std::string log_path = (game_ / ".halvern" / "mcp-game.log").string();
  EXPECT_EQ(result_text(r), "The game exited (exit code: 1) before it answered. Last lines of " + log_path +
                                ":\ngame.json: invalid type: integer `5`, expected a string at line 1 column 10");
  EXPECT_NE(log().find("\n\nUsage:\n"), std::string::npos) << "the log itself keeps all the program wrote";
  EXPECT_FALSE(server_.started);
}

// The log is the program's own file: a link planted in its place, or in
// place of .halvern, is never followed to what it names.
TEST_F(McpGameTools, TheLogNeverGoesThroughAPlantedLink) {
  ::setenv("HV_STAND_IN_MODE", "exit", 1);
  const fs::path outside = dir_ / "outside";
  ASSERT_TRUE(write_file_atomic(outside / "precious.txt", "precious"));
  fs::create_directories(game_ / ".halvern");
  fs::create_symlink(outside / "precious.txt", game_ / ".halvern" / "mcp-game.log");
  const std::string log_path = (game_ / ".halvern" / "mcp-game.log").string();
  EXPECT_TRUE(result_text(start()).starts_with("The game exited (exit code: 3) before it answered. Last lines of " +
                                               log_path + ":\n"));
  EXPECT_EQ(read_file(outside / "precious.txt").value_or(""), "precious");
  EXPECT_FALSE(fs::is_symlink(game_ / ".halvern" / "mcp-game.log"));
  EXPECT_NE(log().find("loading line 40"), std::string::npos) << "the game's output went to a log of its own";

  fs::remove_all(game_ / ".halvern");
  fs::create_directory_symlink(outside, game_ / ".halvern");
  EXPECT_EQ(result_text(start()), "cannot write " + log_path + ": \".halvern\" goes through a link, which games may not use");
  EXPECT_FALSE(fs::exists(outside / "mcp-game.log"));
  EXPECT_FALSE(server_.started);
}

TEST_F(McpGameTools, AGameThatNeverAnswersIsStoppedAtTheLimit) {
  ::setenv("HV_STAND_IN_MODE", "silent", 1);
  const auto begin = std::chrono::steady_clock::now();
  json::Value r = start(",\"timeout\":0.2");
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 5s);
  const std::string log_path = (game_ / ".halvern" / "mcp-game.log").string();
  EXPECT_EQ(result_text(r), "The game did not answer on port " + std::to_string(server_.port) +
                                " within 1 s and was stopped. Last lines of " + log_path + ":\nstand-in game: " +
                                game_.string() + " --agent " + std::to_string(server_.port));
  EXPECT_FALSE(server_.started);
}

TEST_F(McpGameTools, AGameThatIgnoresQuitIsKilledAfterTenSeconds) {
  ::setenv("HV_STAND_IN_MODE", "stubborn", 1);
  ASSERT_FALSE(result_is_error(start(",\"timeout\":20")));
  const int pid = server_.started->process.pid();
  json::Value r = game_stop(server_);
  EXPECT_EQ(result_text(r), "Asked the game on port " + std::to_string(server_.port) + " to quit.\n" + game_.string() +
                                " (pid " + std::to_string(pid) + ") did not quit in 10 s and was killed.");
  EXPECT_FALSE(server_.started);
}

// A game paused at a breakpoint refuses to quit. The result says what it
// answered, and is an error while the game runs on; a game this server
// started is ended at once (waiting out the 10 s would change nothing, and
// held a server told to stop by a signal that long).
TEST_F(McpGameTools, AGameThatRefusesToQuitIsReportedAsRefusing) {
  const std::string paused =
      "the game is paused at a breakpoint (scripts/game.luau:3); send {\"cmd\":\"debug\",\"action\":\"continue\"} first";
  struct Case {
    std::string reply;
    std::string text;  // after "... port <p>"
    bool error;
  } cases[] = {
      {"{\"error\":" + json::to_text(json::Value(paused)) + ",\"ok\":false,\"paused\":true}",
       " refused to quit: " + paused, true},
      {"{\"ok\":false}", " refused to quit: {\"ok\":false}", true},
      {"{\"ok\":true,\"result\":\"closing\"}", " to quit.", false},
  };
  for (const Case& c : cases) {
    test::LoopbackServer other([&](const std::string&) { return test::http_reply(c.reply); });
    const std::string p = std::to_string(other.port());
    ASSERT_FALSE(result_is_error(game_attach(server_, parsed("{\"port\":" + p + "}"))));
    json::Value r = game_stop(server_);
    EXPECT_EQ(result_is_error(r), c.error) << c.reply;
    EXPECT_EQ(result_text(r), (c.error ? "The game on port " : "Asked the game on port ") + p + c.text) << c.reply;
  }

  ::setenv("HV_STAND_IN_MODE", "paused", 1);
  ASSERT_FALSE(result_is_error(start(",\"port\":" + std::to_string(test::free_port()) + ",\"timeout\":20")));
  const int pid = server_.started->process.pid();
  const auto begin = std::chrono::steady_clock::now();
  json::Value r = game_stop(server_);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s) << "no wait for a game that refused";
  EXPECT_FALSE(result_is_error(r)) << "the game was ended";
  EXPECT_EQ(result_text(r), "The game on port " + std::to_string(server_.port) + " refused to quit: " + paused + "\n" +
                                game_.string() + " (pid " + std::to_string(pid) + ") was ended.");
  EXPECT_FALSE(server_.started);
  EXPECT_NE(::kill(pid, 0), 0) << "the game is gone";
}

TEST_F(McpGameTools, CodeModeOpensAnyFolderAndAMissingProgramIsReported) {
  const fs::path code = dir_ / "server-code";
  fs::create_directories(code);
  json::Value r = game_start(server_, parsed("{\"folder\":\"" + code.string() + "\",\"code\":true,\"timeout\":20}"));
  ASSERT_FALSE(result_is_error(r)) << result_text(r);
  EXPECT_NE(read_file(code / ".halvern" / "mcp-game.log").value_or("").find("--code"), std::string::npos);
  stop_started_game_at_exit(server_);

  server_.program = dir_ / "no-such-program";
  r = start();
  EXPECT_EQ(result_text(r), "cannot start " + (dir_ / "no-such-program").string() + ": No such file or directory");
}

TEST_F(McpGameTools, TheServerStopsItsGameWhenInputEnds) {
  McpOptions options;
  options.program = HV_STAND_IN_GAME;
  options.port = server_.port;
  Served s = serve("{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"game_start\",\"arguments\":{\"folder\":\"" +
                       game_.string() + "\",\"timeout\":20}}}\n",
                   options);
  ASSERT_TRUE(s.status);
  EXPECT_NE(s.output.find("\"isError\":false"), std::string::npos) << s.output;
  EXPECT_NE(log().find("stand-in game: quit"), std::string::npos) << log();
}

// Asked to stop (the program's signals make its stop descriptor readable),
// with its input still open: the server stops the game it started, as at
// the end of its input, also while a start still waits for the game's first
// answer, and returns at once.
TEST_F(McpGameTools, TheServerStopsItsGameWhenAskedToStop) {
  const std::string p = std::to_string(server_.port);
  struct Case {
    const char* mode;
    std::string reply;  // a part of the start's reply
    std::string log;    // a part of the game's log; empty: none
  } cases[] = {
      {"answer", "\"isError\":false", "stand-in game: quit"},
      {"silent", "The server is stopping, so the game was stopped before it answered on port " + p + ".", ""},
  };
  for (const Case& c : cases) {
    ::setenv("HV_STAND_IN_MODE", c.mode, 1);
    fs::remove_all(game_ / ".halvern");
    int in[2], stop[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    const fs::path out = dir_ / (std::string(c.mode) + "-out.txt");
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    McpOptions options;
    options.program = HV_STAND_IN_GAME;
    options.port = server_.port;
    options.stop_fd = stop[0];
    Status status;
    std::atomic<bool> returned{false};
    std::thread served([&] {
      status = run_mcp_server(in[0], out_fd, options);
      returned = true;
    });
    const std::string line = "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"game_start\",\"arguments\":{"
                             "\"folder\":\"" + game_.string() + "\",\"timeout\":20}}}\n";
    ASSERT_EQ(::write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // The answering game is asked to stop once it has started; the silent
    // one while the start waits for it.
    auto waited_for = [&](auto done) {
      const auto give_up = std::chrono::steady_clock::now() + 15s;
      while (!done() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
      return done();
    };
    EXPECT_TRUE(waited_for([&] {
      return std::string(c.mode) == "silent" ? log().find("stand-in game:") != std::string::npos
                                             : read_file(out).value_or("").find('\n') != std::string::npos;
    })) << c.mode;
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    EXPECT_TRUE(waited_for([&] { return returned.load(); })) << c.mode << ": the server did not stop";
    ::close(in[1]);  // ends a server that did not stop
    served.join();
    EXPECT_TRUE(status) << c.mode;
    EXPECT_NE(read_file(out).value_or("").find(c.reply), std::string::npos) << c.mode << read_file(out).value_or("");
    if (!c.log.empty()) EXPECT_NE(log().find(c.log), std::string::npos) << c.mode << log();
    for (int fd : {in[0], stop[0], stop[1], out_fd}) ::close(fd);
  }
}

TEST(McpLogTail, LastLines) {
  const fs::path dir = fs::temp_directory_path() / ("hv-mcp-tail-" + std::to_string(::getpid()));
  const fs::path file = dir / "game.log";
  ASSERT_TRUE(write_file_atomic(file, "a\r\nb\nc\n"));
  EXPECT_EQ(log_tail(dir, "game.log", 30), "a\nb\nc");
  EXPECT_EQ(log_tail(dir, "game.log", 2), "b\nc");
  ASSERT_TRUE(write_file_atomic(dir / "outside.log", "secret\n"));
  fs::create_symlink(dir / "outside.log", dir / "linked.log");
  EXPECT_EQ(log_tail(dir, "linked.log", 30), "") << "a link is not followed";
  // A trailer the log ends with is left out before the lines are counted;
  // one elsewhere, or only part of one, stays.
  ASSERT_TRUE(write_file_atomic(file, "a\nb\nerror\n\nUse:\n  x\n  y\n"));
  EXPECT_EQ(log_tail(dir, "game.log", 2, "Use:\n  x\n  y"), "b\nerror");
  EXPECT_EQ(log_tail(dir, "game.log", 2, "Use:\n  y"), "  x\n  y");
  EXPECT_EQ(log_tail(dir, "game.log", 2, "  x\n  y"), "  x\n  y");
  ASSERT_TRUE(write_file_atomic(file, "Use:\n  x\n  y\n"));
  EXPECT_EQ(log_tail(dir, "game.log", 2, "Use:\n  x\n  y"), "  x\n  y") << "no error came before it";
  ASSERT_TRUE(write_file_atomic(file, "\xff\n"));
  EXPECT_EQ(log_tail(dir, "game.log", 30), "");
  fs::remove(file);
  EXPECT_EQ(log_tail(dir, "game.log", 30), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hv::play

// The command-channel client against a loopback server written for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/commands/game_table.h"
#include "play/mcp/game_channel.h"
#include "play/tests/mcp_loopback.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;

TEST(McpChannel, TheRequestIsOnePostWithTheCommandAsBody) {
  test::LoopbackServer game([](const std::string&) { return test::http_reply("{\"ok\":true,\"result\":[]}"); });
  // The arguments carry a cmd of their own. The client must overwrite it with the tool's command,
  // or a call of list could quit the game; the body below shows list, with name passed on.
  json::Value r = run_command_tool(game.port(), game_commands(), "list", parsed("{\"cmd\":\"quit\",\"name\":\"x\"}"));
  EXPECT_FALSE(result_is_error(r));
  ASSERT_EQ(game.requests().size(), 1u);
  const std::string body = "{\"cmd\":\"list\",\"name\":\"x\"}";
  // The whole request is compared byte for byte. Content-Length counts the bytes of the body, and
  // Connection: close asks for one reply per connection.
  EXPECT_EQ(game.requests()[0], "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(game.port()) +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_EQ(game_request_bytes(7700, parsed("{\"cmd\":\"info\"}")),
            "POST / HTTP/1.1\r\nHost: 127.0.0.1:7700\r\nContent-Type: application/json\r\nContent-Length: "
            "14\r\nConnection: close\r\n\r\n{\"cmd\":\"info\"}");
}

TEST(McpChannel, ReadTimeOutsByCommand) {
  struct Case {
    const char* command;
    const char* args;
    std::chrono::milliseconds timeout;
  };
  // A wait gets its own timeout plus 40 seconds. The timeout is 10 when absent or not a number and
  // is held between 0 and 300: 500 gives 300 + 40 = 340 s, -5 gives 0 + 40, and the string "60"
  // gives 10 + 40 = 50 s. When seconds is given it takes the place of the timeout, under the same
  // upper limit, so 900 also ends at 340 s. In the drive and list cases the timeout argument
  // changes nothing.
  const std::vector<Case> cases = {
      {"wait", "{\"timeout\":500}", 340000ms},
      {"wait", "{\"timeout\":-5}", 40000ms},
      {"wait", "{}", 50000ms},
      {"wait", "{\"timeout\":\"60\"}", 50000ms},
      {"wait", "{\"timeout\":2.5}", 42500ms},
      {"wait", "{\"timeout\":300}", 340000ms},
      {"drive", "{\"timeout\":5}", 340000ms},
      {"record", "{}", 190000ms},
      {"playtest", "{}", 610000ms},
      {"list", "{\"timeout\":500}", 40000ms},
      // A wait for seconds of real time lasts those seconds, whatever its
      // timeout would have been.
      {"wait", "{\"seconds\":120}", 160000ms},
      {"wait", "{\"seconds\":0.5}", 40500ms},
      {"wait", "{\"seconds\":900}", 340000ms},
  };
  for (const Case& c : cases)
    EXPECT_EQ(command_read_timeout(game_commands(), c.command, parsed(c.args)), c.timeout) << c.command << " " << c.args;
}

TEST(McpChannel, RepliesThatAreNotAnswers) {
  struct Case {
    std::string reply;
    std::string text;
  };
  // The first reply has header lines but no empty line after them, which counts the same as no
  // reply at all. In the last one valid JSON is followed by more text, and that makes the whole
  // reply invalid.
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "reply has no HTTP header end"},
      {"", "reply has no HTTP header end"},
      {"HTTP/1.1 200 OK\r\n\r\n<html>hi</html>", "reply is not JSON: "},
      {"HTTP/1.1 200 OK\r\n\r\n{\"ok\":true} trailing", "reply is not JSON: "},
  };
  for (const Case& c : cases) {
    test::LoopbackServer game([&](const std::string&) { return c.reply; });
    json::Value r = run_command_tool(game.port(), game_commands(), "list", json::Value::object());
    EXPECT_TRUE(result_is_error(r));
    // Only the start is compared, because the JSON reader's own message follows the last two
    // texts.
    EXPECT_TRUE(result_text(r).starts_with("The game on port " + std::to_string(game.port()) + " did not answer: " + c.text))
        << result_text(r);
  }
}

TEST(McpChannel, TheStatusLineIsNotLookedAt) {
  // Success is decided by ok in the JSON body. An error body under 504 therefore shows the game's
  // own message, and the next server's 503 with ok true counts as a success.
  test::LoopbackServer busy([](const std::string&) {
    return test::http_reply("{\"error\":\"the engine is late\",\"ok\":false}", "504 Gateway Timeout");
  });
  json::Value r = run_command_tool(busy.port(), game_commands(), "list", json::Value::object());
  EXPECT_TRUE(result_is_error(r));
  EXPECT_EQ(result_text(r), "the engine is late");

  // White space after the JSON is accepted, unlike other trailing text. A result that is a string
  // is given as plain text, without its quotes.
  test::LoopbackServer odd([](const std::string&) { return test::http_reply("{\"ok\":true,\"result\":\"fine\"}  \n", "503 Busy"); });
  r = run_command_tool(odd.port(), game_commands(), "list", json::Value::object());
  EXPECT_FALSE(result_is_error(r));
  EXPECT_EQ(result_text(r), "fine");
}

TEST(McpChannel, NoGameIsReportedQuicklyWithTheWaysToStartOne) {
  const std::uint16_t port = test::free_port();
  const auto start = std::chrono::steady_clock::now();
  json::Value r = run_command_tool(port, game_commands(), "list", json::Value::object());
  // A refused connection must be reported at once and must not use up the read timeout, which is
  // 40 seconds for list.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_TRUE(result_is_error(r));
  const std::string p = std::to_string(port);
  EXPECT_EQ(result_text(r), "No game answers on 127.0.0.1:" + p +
                                " (Connection refused). Start one with game_start {\"folder\": \"<game folder>\"}, run "
                                "`halvern-play <folder> --agent " +
                                p + "` yourself, or point at another port with game_attach.");
  auto failed = send_game_command(port, parsed("{\"cmd\":\"info\"}"), 1000ms);
  ASSERT_FALSE(failed);
  // connect_failed tells "no game there" from "a game that did not answer properly". Only the
  // first calls for the advice on how to start one.
  EXPECT_TRUE(failed.error().connect_failed);
}

TEST(McpChannel, ALateReplyAndAnOversizedReplyAreFailuresAfterTheConnection) {
  test::LoopbackServer slow([](const std::string&) {
    // Six times the read timeout used below, so the client gives up well before this reply is
    // sent, even on a slow machine.
    std::this_thread::sleep_for(600ms);
    return test::http_reply("{\"ok\":true}");
  });
  auto late = send_game_command(slow.port(), parsed("{\"cmd\":\"wait\"}"), 100ms);
  ASSERT_FALSE(late);
  EXPECT_FALSE(late.error().connect_failed);
  EXPECT_EQ(late.error().message, "the read timed out");

  test::LoopbackServer big([](const std::string&) { return test::http_reply("\"" + std::string(5000, 'x') + "\""); });
  // The last argument lowers the size limit to 1000 bytes; the body of 5002 bytes passes it. The
  // long timeout makes sure that the size, not the time, ends the read.
  auto huge = send_game_command(big.port(), parsed("{\"cmd\":\"log\"}"), 5000ms, 1000);
  ASSERT_FALSE(huge);
  EXPECT_FALSE(huge.error().connect_failed);
  EXPECT_EQ(huge.error().message, "the reply is larger than 1000 bytes");
  EXPECT_EQ(game_call_failure_text(7700, huge.error()), "The game on port 7700 did not answer: the reply is larger than 1000 bytes");
}

TEST(McpChannel, PictureSizeIsTakenOutBeforeSending) {
  test::LoopbackServer game([](const std::string&) { return test::http_reply("{\"ok\":false,\"error\":\"no window\"}"); });
  // max_size is meant for the client, which scales the picture it hands back, so the game must not
  // receive it. The path goes through unchanged.
  json::Value r = run_command_tool(game.port(), game_commands(), "screenshot", parsed("{\"max_size\":800,\"path\":\"a.png\"}"));
  EXPECT_EQ(result_text(r), "no window");
  ASSERT_EQ(game.requests().size(), 1u);
  EXPECT_EQ(test::request_body(game.requests()[0]), "{\"cmd\":\"screenshot\",\"path\":\"a.png\"}");

  // The size is checked before the connection is made, so a bad value costs the game nothing: no
  // recording starts whose picture could not be returned.
  r = run_command_tool(game.port(), game_commands(), "record", parsed("{\"max_size\":2.5}"));
  EXPECT_TRUE(result_is_error(r));
  EXPECT_EQ(result_text(r), "max_size must be a whole number of pixels");
  EXPECT_EQ(game.requests().size(), 1u);  // nothing was sent
  // Other commands pass max_size on as any other argument.
  run_command_tool(game.port(), game_commands(), "list", parsed("{\"max_size\":3}"));
  EXPECT_EQ(test::request_body(game.requests().back()), "{\"cmd\":\"list\",\"max_size\":3}");
}

}  // namespace
}  // namespace hv::play

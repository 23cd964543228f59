// The agent channel's wire, against a real simulation thread on an
// ephemeral loopback port: raw requests and their answers byte for byte.

#include <gtest/gtest.h>

#include "engine/commands/command_table.h"
#include "engine/tests/agent_support.h"

// In the helpers' namespace: a using-directive would reach the files built after this one.
namespace hv::engine::testing {
namespace {

// Puts the whole response together, headers in their fixed order and Content-Length counted from
// the body, so one string comparison covers everything on the wire. A two-byte body gives
// "Content-Length: 2".
std::string exact(std::string_view status, std::string_view body) {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// A refusal's answer, the message given as it reads inside JSON quotes.
std::string refusal(std::string_view status, std::string_view message) {
  // The message is pasted in without escaping, so a caller writes a quote as \\\" in its own
  // source. Indentation and key order are part of what is compared.
  return exact(status, "{\n  \"api\": 2,\n  \"error\": \"" + std::string(message) + "\",\n  \"ok\": false\n}");
}

// A command that fails inside the game still travels as 200 with ok false. Getting this answer to
// kGet therefore shows that a request passed every check of the channel and reached the game.
const std::string kNoEntity = exact("200 OK", R"({
  "api": 2,
  "error": "no entity with id 999999",
  "ok": false
})");

// These are 28 bytes, and the "a plus sign" case below writes that length out by hand, so the two
// have to change together.
constexpr std::string_view kGet = R"({"cmd": "get", "id": 999999})";

// The head must end with the line break of its last header and leave out the blank line.
// Content-Length goes in as one more header, which matters to the cases that count headers.
std::string request(std::string_view head, std::string_view body = kGet) {
  return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Numbered names keep the fillers distinct, so a limit on their number is tested without repeating
// a header.
std::string headers(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "X-Filler-" + std::to_string(i) + ": x\r\n";
  return out;
}

struct AgentWire : ::testing::Test {
  // Static because the fixture's member initializer calls it before the test body runs.
  static AgentServerOptions options() {
    AgentServerOptions o;
    o.timing.scale = 0.01;  // the 10 s for a whole request last 100 ms
    return o;
  }
  // GoogleTest builds a new fixture for each test, so every test here has a channel of its own.
  RunningChannel run{options()};
};

TEST_F(AgentWire, SaysWhereItListens) {
  ASSERT_TRUE(run.server());
  EXPECT_EQ(run.printed, "Agent channel: http://127.0.0.1:" + std::to_string(run.port()) +
                             "   (GET it for the command list)\n");
}

TEST_F(AgentWire, AnswersRawRequestsExactly) {
  const std::string json_head = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  // The parser's own message becomes the expected text of the "bad JSON" case, which sends this
  // same input. Rewording a parser error then doesn't break the wire test.
  Result<json::Value> unclosed = json::parse("{\"cmd\": \"get\"");
  ASSERT_FALSE(unclosed);
  // The limit counts the whole line with its name and line break. "X-Long: " and the break take 10
  // bytes, which leaves 8,182 letters for a line of exactly 8,192; the next case adds one letter
  // to reach 8,193.
  const std::string long_value(8192 - std::string_view("X-Long: \r\n").size(), 'a');
  struct Case {
    std::string name, request, answer;
    // Tells round_trip that the client is done sending. An empty request with it set is answered
    // 405 at once, while the "silent client" case sends the same nothing without it and runs into
    // the time limit.
    bool finish = false;
  };
  // Most limits are tried on both sides or one step past. json_head brings two headers and request
  // adds Content-Length, so 61 fillers make 64 and 62 make 65. 8388609 is 8 MiB plus one byte,
  // refused from the header alone since no body is sent. 18446744073709551616 is 2 to the 64th,
  // one more than 64 bits hold. For Host, letter case and the port number don't matter and a
  // missing header passes, but a port that isn't a number is refused, as is ::1 without brackets.
  const std::vector<Case> cases = {
      {"origin wins over a bad host",
       request("POST / HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\nContent-Type: "
               "application/json\r\n"),
       refusal("403 Forbidden", "requests from web pages are refused")},
      {"host ::1", request("POST / HTTP/1.1\r\nHost: ::1\r\nContent-Type: application/json\r\n"),
       refusal("403 Forbidden", "the Host header must be 127.0.0.1, localhost or [::1]")},
      {"host localhost:x", request("POST / HTTP/1.1\r\nHost: localhost:x\r\nContent-Type: application/json\r\n"),
       refusal("403 Forbidden", "the Host header must be 127.0.0.1, localhost or [::1]")},
      {"another machine", request("POST / HTTP/1.1\r\nHost: 192.168.1.2:7777\r\nContent-Type: application/json\r\n"),
       refusal("403 Forbidden", "the Host header must be 127.0.0.1, localhost or [::1]")},
      {"host LOCALHOST:7777", request("POST / HTTP/1.1\r\nHost: LOCALHOST:7777\r\nContent-Type: application/json\r\n"),
       kNoEntity},
      {"host [::1]:80", request("POST / HTTP/1.1\r\nHost: [::1]:80\r\nContent-Type: application/json\r\n"), kNoEntity},
      {"no host", request("POST / HTTP/1.1\r\nContent-Type: application/json\r\n"), kNoEntity},
      {"any target", request("POST /anything HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"),
       kNoEntity},
      {"a type with parameters",
       request("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: Application/JSON; charset=utf-8\r\n"), kNoEntity},
      {"text/plain", request("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"),
       refusal("415 Unsupported Media Type", "send Content-Type: application/json")},
      {"no type", request("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n"),
       refusal("415 Unsupported Media Type", "send Content-Type: application/json")},
      {"GET /x", "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       refusal("405 Method Not Allowed", "use POST / with a JSON body")},
      {"post in lower case", request("post / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"),
       refusal("405 Method Not Allowed", "use POST / with a JSON body")},
      {"nothing at all", "", refusal("405 Method Not Allowed", "use POST / with a JSON body"), true},
      {"body too large, unread", json_head + "Content-Length: 8388609\r\n\r\n",
       refusal("400 Bad Request", "body too large")},
      {"negative length", json_head + "Content-Length: -1\r\n\r\n", refusal("400 Bad Request", "bad Content-Length")},
      {"sign alone", json_head + "Content-Length: +\r\n\r\n", refusal("400 Bad Request", "bad Content-Length")},
      {"empty length", json_head + "Content-Length:\r\n\r\n", refusal("400 Bad Request", "bad Content-Length")},
      {"letters", json_head + "Content-Length: 1x\r\n\r\n", refusal("400 Bad Request", "bad Content-Length")},
      {"past 64 bits", json_head + "Content-Length: 18446744073709551616\r\n\r\n",
       refusal("400 Bad Request", "bad Content-Length")},
      {"a plus sign", json_head + "Content-Length: +28\r\n\r\n" + std::string(kGet), kNoEntity},
      {"short body", json_head + "Content-Length: 40\r\n\r\n{\"cmd\"", refusal("400 Bad Request", "body shorter than Content-Length"),
       true},
      {"64 headers", request(json_head + headers(61)), kNoEntity},
      {"65 headers", request(json_head + headers(62)), refusal("400 Bad Request", "too many headers")},
      {"a line of 8,192 bytes", request(json_head + "X-Long: " + long_value + "\r\n"), kNoEntity},
      {"a line of 8,193 bytes", request(json_head + "X-Long: a" + long_value + "\r\n"),
       refusal("400 Bad Request", "header line too long")},
      {"not UTF-8", request(json_head + "X-Bytes: \xff\xfe\r\n"),
       refusal("400 Bad Request", "stream did not contain valid UTF-8")},
      {"silent client", "", refusal("400 Bad Request", "the request did not arrive within 10 s")},
      {"cmd not a text", request(json_head, R"({"cmd": 5})"), refusal("400 Bad Request", "missing \\\"cmd\\\"")},
      {"not an object", request(json_head, "[1]"), refusal("400 Bad Request", "missing \\\"cmd\\\"")},
      {"bad JSON", request(json_head, "{\"cmd\": \"get\""),
       refusal("400 Bad Request", "bad JSON: " + unclosed.error().message)},
  };
  // The cases share one channel, so each also shows that the refusals before it left the server
  // able to answer. EXPECT lets the remaining cases run after a mismatch, and the name tells which
  // one it was.
  for (const Case& c : cases) EXPECT_EQ(round_trip(run.port(), c.request, c.finish), c.answer) << c.name;
}

TEST_F(AgentWire, GetOfTheRootListsTheCommands) {
  // Port 7777 in Host need not be the port the server listens on.
  const std::string answer = round_trip(run.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:7777\r\n\r\n");
  // The expected list comes from the command table itself, so adding a command needs no edit here.
  EXPECT_EQ(answer, http_response_bytes("200 OK", ok_reply(command_help(channel_game_commands()))));
  // Both sides above are built by the engine's code and could lose the version together; this
  // looks for it literally.
  EXPECT_NE(answer.find("\n  \"api\": 2,\n"), std::string::npos);
}

TEST_F(AgentWire, ForwardedCommandsAreCheckedAndReachTheGame) {
  // The argument comes back with its number and text types kept, laid out by the same indented
  // printing as the refusals.
  EXPECT_EQ(round_trip(run.port(), post_bytes(R"({"cmd": "echo", "v": [1, "two"]})")), exact("200 OK", R"({
  "api": 2,
  "ok": true,
  "result": [
    1,
    "two"
  ]
})"));
  // The argument check runs because the request came from the channel.
  const json::Value checked = post(run.port(), R"({"cmd": "get", "idd": 1})");
  // The misspelt name is reported with the nearest known one, and the command does not run with
  // the argument ignored.
  EXPECT_EQ(compact(checked), R"({"api":2,"error":"unknown argument idd for get (did you mean id?); known: id, name","ok":false})");
  // A wait sent inside a batch is still the dispatcher's to refuse.
  const json::Value batch = post(run.port(), R"({"cmd": "batch", "commands": [{"cmd": "wait", "ticks": 1}]})");
  // Just the telling part of the text is looked for, so the rest of the batch's answer may change.
  // The full answer is printed on failure.
  EXPECT_NE(compact(batch).find("cannot run inside a batch"), std::string::npos) << compact(batch);
}

TEST_F(AgentWire, DebugIsAnsweredOnTheConnectionEvenWhileAScriptIsStopped) {
  auto stopped = std::make_unique<StoppedScript>(run.gate, "scripts/door.luau", 12);
  // Breakpoints are set and the stop is described while the simulation
  // thread could answer nothing.
  EXPECT_EQ(compact(post(run.port(), R"({"cmd": "debug", "break": [{"file": "scripts/door.luau", "line": 12}]})")),
            R"({"api":2,"ok":true,"result":{"breakpoints":[{"file":"scripts/door.luau","line":12}],)"
            R"("file":"scripts/door.luau","line":12,"locals":[],"paused":true,"reason":"breakpoint","stack":[]}})");
  // Written out with exact because this answer carries an extra key, paused, that refusal has no
  // place for. The status stays 200, as for other failures of a command.
  EXPECT_EQ(round_trip(run.port(), post_bytes(kGet)), exact("200 OK", R"({
  "api": 2,
  "error": "the game is paused at a breakpoint (scripts/door.luau:12); send {\"cmd\":\"debug\",\"action\":\"continue\"} first",
  "ok": false,
  "paused": true
})"));
  // The debugger's own failures are the command's answer.
  EXPECT_EQ(compact(post(run.port(), R"({"cmd": "debug", "action": "sideways"})")), 
            R"({"api":2,"error":"action must be \"continue\", \"over\", \"into\" or \"out\"","ok":false})");
  // continue lets the script go on; the game answers again.
  const json::Value resumed = post(run.port(), R"({"cmd": "debug", "action": "continue"})");
  // This reply says only that the debugger took the command; the script picks up its action on its
  // own thread, hence the polling that follows.
  EXPECT_EQ(compact(*resumed.find("ok")), "true") << compact(resumed);
  while (stopped->action.load() < 0) std::this_thread::sleep_for(1ms);
  // A negative action means no decision yet, so the loop above ends as soon as one is stored, and
  // this checks which one it was.
  EXPECT_EQ(stopped->action.load(), kResumeContinue);
  // The same request that was turned away as paused now gets the game's ordinary answer.
  EXPECT_EQ(round_trip(run.port(), post_bytes(kGet)), kNoEntity);
}

TEST(AgentStop, AStoppingEngineAnswers504ToDroppedRequestsAnd503ToNewOnes) {
  // Default timing, not the fixture's: there the unanswered command would time out after 300 ms
  // and could beat the stop.
  RunningChannel run;
  // Written by the waiting thread and read after join, which is what makes the unlocked access
  // sound.
  std::string late;
  std::thread waiting([&] { late = round_trip(run.port(), post_bytes(R"({"cmd": "later"})")); });
  while (run.server()->open_connections() == 0) std::this_thread::sleep_for(1ms);
  // The loop above shows just that a connection is open, not that its request has been read and
  // passed on.
  std::this_thread::sleep_for(50ms);  // the request is with the game, waiting for its answer
  // Stopping the simulation drops the pending request while the server goes on accepting, so the
  // old client and a new one get different answers.
  run.stop_sim();
  waiting.join();
  // No limit is named here, which tells a dropped request from one that ran out of time and reads
  // "in 30 s".
  EXPECT_EQ(late, refusal("504 Gateway Timeout", "engine did not answer"));
  EXPECT_EQ(round_trip(run.port(), post_bytes(kGet)), refusal("503 Service Unavailable", "engine is shutting down"));
}

TEST_F(AgentWire, ACommandTheGameNeverAnswersTimesOutWithItsLimit) {
  // 30 s shortened to 300 ms by the test's timing.
  const auto begin = AgentClock::now();
  // The message names the unscaled limit, although the wait itself is shortened.
  EXPECT_EQ(round_trip(run.port(), post_bytes(R"({"cmd": "later"})")),
            refusal("504 Gateway Timeout", "engine did not answer in 30 s"));
  // Just the lower bound is checked, so a slow machine can't fail the test.
  EXPECT_GE(AgentClock::now() - begin, 300ms);
}

TEST(ChannelLimit, The33rdConnectionIsAnswered503WhileTheOthersGoOn) {
  RunningChannel run;
  const auto full_round = [&] {
    // Sized before the threads start: each writes its own element, and nothing moves the strings
    // while they do.
    std::vector<std::string> answers(kMostConnections);
    std::vector<std::thread> clients;
    // The index is captured by value, since the loop changes it while the threads run. The
    // one-second wait has to outlast the start of all clients; if one finished early, the loop
    // below might never see the full count.
    for (size_t i = 0; i < kMostConnections; ++i)
      clients.emplace_back(
          [&, i] { answers[i] = round_trip(run.port(), post_bytes(R"({"cmd": "wait", "seconds": 1})")); });
    while (run.server()->open_connections() < kMostConnections) std::this_thread::sleep_for(1ms);
    // The 32 is written out in the text, so changing kMostConnections means changing this message
    // too.
    EXPECT_EQ(round_trip(run.port(), post_bytes(kGet)),
              refusal("503 Service Unavailable",
                      "too many connections (the most is 32); wait for replies before sending more"));
    // The checks above are EXPECTs because leaving the function before these joins would destroy
    // running threads and end the program.
    for (std::thread& t : clients) t.join();
    for (const std::string& a : answers) {
      EXPECT_EQ(status_line(a), "HTTP/1.1 200 OK");
      // A status of 200 is not enough, because a failed command is sent with 200 as well.
      EXPECT_TRUE(answer_body(a).find("ok")->as_bool()) << a;
    }
    while (run.server()->open_connections() > 0) std::this_thread::sleep_for(1ms);
  };
  // A round returns once the open count is back to zero, so its connections can't be mistaken for
  // those of the next round.
  full_round();
  // The answered connections no longer count against the limit: a second
  // full round is served the same way.
  full_round();
}

// A client that sends the whole of a refused request before it reads: the
// server drops the rest, so the sending succeeds and the answer arrives,
// followed by the end of input instead of a reset.
TEST(AgentRefusals, AClientSendingAllOfARefusedRequestGetsItsAnswer) {
  RunningChannel run;
  const std::string head = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  struct Case {
    std::string name, request, answer;
  };
  // Both requests are really sent in full, unlike the oversized body in the raw cases, which is
  // announced and left out.
  const std::vector<Case> cases = {
      {"a body over the limit", head + "Content-Length: 8388609\r\n\r\n" + std::string(8388609, ' '),
       refusal("400 Bad Request", "body too large")},
      {"a header line of 1 MiB", head + "X-Long: " + std::string(size_t{1} << 20, 'a') + "\r\n\r\n",
       refusal("400 Bad Request", "header line too long")},
  };
  for (const Case& c : cases) {
    // Uses a socket directly to see the result of sending and the way the connection ends, each on
    // its own.
    Result<net::Socket> s = net::connect_loopback(run.port());
    ASSERT_TRUE(s) << s.error().message;
    // Nothing is read until this returns, so the server has to keep taking in the data after it
    // has decided to refuse.
    const Status sent = net::send_all(*s, c.request);
    EXPECT_TRUE(sent) << c.name << ": " << (sent ? "" : sent.error().message);
    std::string answer;
    // Holds the good ending from the start; a failed receive, such as a reset or the 30 s limit,
    // replaces it with the error's message.
    std::string ended = "the end of input";
    char buffer[16384];
    for (;;) {
      Result<size_t> n = net::receive(*s, buffer, sizeof buffer, 30s);
      if (!n) ended = n.error().message;
      // A result of zero bytes is the orderly end. The error is tested first because the count
      // exists only on success.
      if (!n || *n == 0) break;
      answer.append(buffer, *n);
    }
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(ended, "the end of input") << c.name;
  }
}

TEST(ChannelPeers, OnlyTheUserRunningTheGameIsServed) {
  struct Case {
    // Empty stands for a connection whose owner could not be found, which is refused like a
    // stranger's.
    std::optional<uint32_t> owner;
    std::string answer;
  };
  // Adding one gives a different user in every case: the type is unsigned, so even the largest id
  // wraps to 0.
  const uint32_t me = net::current_user();
  const std::vector<Case> cases = {
      {me + 1, refusal("403 Forbidden",
                       "the connection comes from another user's program; only the user running the game may use "
                       "its agent channel")},
      {std::nullopt, refusal("403 Forbidden",
                             "the connecting program could not be identified; only the user running the game may "
                             "use its agent channel")},
      {me, kNoEntity},
  };
  for (const Case& c : cases) {
    AgentServerOptions options;
    // Declared before the channel because the callback refers to them; locals are destroyed in
    // reverse order, so they outlive the server that calls it.
    std::mutex mutex;
    net::Endpoint asked_socket, asked_peer;
    // Replaces the lookup of the socket's owner with the case's answer and notes what was asked.
    // The lock is there because the server may call it from another thread.
    options.socket_owner = [&](net::Endpoint socket, net::Endpoint peer) -> std::optional<uint32_t> {
      std::lock_guard lock(mutex);
      asked_socket = socket;
      asked_peer = peer;
      return c.owner;
    };
    RunningChannel run(options);
    EXPECT_EQ(round_trip(run.port(), post_bytes(kGet)), c.answer);
    // The socket asked about is the client's, whose peer is the server.
    std::lock_guard lock(mutex);
    EXPECT_EQ(asked_peer, run.server()->address());
    EXPECT_EQ(asked_socket.address, net::kLoopback);
    // Both ends share the loopback address, so the differing ports are what shows that the
    // server's own end wasn't passed twice.
    EXPECT_NE(asked_socket.port, asked_peer.port);
  }
}

}  // namespace
}  // namespace hv::engine::testing

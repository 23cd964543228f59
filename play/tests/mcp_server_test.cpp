// The MCP server's loop: framing, JSON-RPC replies, batches, the worker
// threads behind the gate and the drain at the end of input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "json/text/writer.h"
#include "platform/os/process.h"
#include "play/mcp/server.h"
#include "play/tests/mcp_loopback.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;

// Runs the whole server loop and compares the lines it writes. Where the input is known up front,
// serve() feeds it in and hands back the final status and the output. Tests that have to act while
// the server runs use LiveServer, which puts run_mcp_server on a thread between two pipes.
// HeldGame plays the game for them and holds its wait calls until released, so the test decides
// when a worker becomes free. A LoopbackServer records the requests, which shows what was sent to
// the game and what was not.
class McpLoop : public McpTest {};

struct FramingCase {
  const char* what;
  std::string input;
  std::string output;
};

// A message without an id is a notification and gets no answer, while an id of null is still a
// request. Messages with a result or an error but no method are a client's replies and are
// dropped, as are bare values. A batch without answers writes nothing, not even an empty array.
// Replies carry jsonrpc even where the request left it out.
TEST_F(McpLoop, FramingTable) {
  const std::string ping_reply = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n";
  const std::vector<FramingCase> cases = {
      {"blank lines and lines of spaces", "\n   \n\t \n", ""},
      {"CR LF line end", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n", ping_reply},
      {"Unicode white space around", "\xc2\xa0{\"id\":1,\"method\":\"ping\"}\xe3\x80\x80\n", ping_reply},
      {"last line without a line end", "{\"id\":1,\"method\":\"ping\"}", ping_reply},
      {"empty batch", "[]\n", ""},
      {"batch of notifications",
       "[{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"},{\"method\":\"ping\"}]\n", ""},
      {"request without method",
       "{\"jsonrpc\":\"2.0\",\"id\":7}\n",
       "{\"error\":{\"code\":-32600,\"message\":\"invalid request: no method\"},\"id\":7,\"jsonrpc\":\"2.0\"}\n"},
      {"a client's reply", "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n", ""},
      {"a client's error reply", "{\"jsonrpc\":\"2.0\",\"id\":7,\"error\":{\"code\":1,\"message\":\"x\"}}\n", ""},
      {"method that is not a string",
       "{\"id\":\"a\",\"method\":5}\n",
       "{\"error\":{\"code\":-32600,\"message\":\"invalid request: no method\"},\"id\":\"a\",\"jsonrpc\":\"2.0\"}\n"},
      {"null id is echoed", "{\"id\":null,\"method\":\"ping\"}\n", "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {"bare values", "5\n\"x\"\nnull\ntrue\n", ""},
      {"notification", "{\"method\":\"ping\"}\n", ""},
      {"unknown method",
       "{\"id\":3,\"method\":\"tools/nope\"}\n",
       "{\"error\":{\"code\":-32601,\"message\":\"method not found: tools/nope\"},\"id\":3,\"jsonrpc\":\"2.0\"}\n"},
      {"batch answers in order, without notifications",
       "[{\"id\":1,\"method\":\"ping\"},{\"method\":\"ping\"},{\"id\":2},5]\n",
       "[{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}},{\"error\":{\"code\":-32600,\"message\":\"invalid request: no "
       "method\"},\"id\":2,\"jsonrpc\":\"2.0\"}]\n"},
  };
  for (const FramingCase& c : cases) {
    Served s = serve(c.input);
    // None of these inputs may end the loop with an error, including the ones answered with one.
    EXPECT_TRUE(s.status) << c.what;
    EXPECT_EQ(s.output, c.output) << c.what;
  }
}

// A line that cannot be parsed has no id to echo, so the reply says null. The loop goes on, and
// the next line is served.
TEST_F(McpLoop, ALineThatIsNotJsonGetsAParseErrorWithANullId) {
  Served s = serve("not json\n{\"id\":1,\"method\":\"ping\"}\n");
  ASSERT_TRUE(s.status);
  auto lines = s.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The words in the middle come from the JSON parser, so the test fixes just the start, the
  // position and the end.
  EXPECT_TRUE(lines[0].starts_with("{\"error\":{\"code\":-32700,\"message\":\"parse error: ")) << lines[0];
  EXPECT_NE(lines[0].find(" at line 1 column "), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("},\"id\":null,\"jsonrpc\":\"2.0\"}"));
  EXPECT_EQ(lines[1], "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}");
}

// The limit counts the bytes of a line without its line end: 64 bytes followed by CR LF are still
// accepted.
TEST_F(McpLoop, AnOverlongLineIsRefusedAndTheNextOneServed) {
  McpOptions options;
  options.line_limit = 64;
  // The fixed parts of this line take 33 bytes, 31 before the padding and 2 after it, so 31
  // letters bring it to 64.
  const std::string exact = "{\"id\":1,\"method\":\"ping\",\"pad\":\"" + std::string(64 - 33, 'x') + "\"}";
  ASSERT_EQ(exact.size(), 64u);
  const std::string longer = "{\"id\":2,\"method\":\"ping\",\"pad\":\"" + std::string(5000, 'x') + "\"}";
  // The long line comes twice. In the middle, its remainder has to be thrown away up to the line
  // feed, or it would be taken for further lines before request 3. At the end there is no line
  // feed, and it must be refused all the same.
  Served s = serve(exact + "\r\n" + longer + "\n" + "{\"id\":3,\"method\":\"ping\"}\n" + longer, options);
  ASSERT_TRUE(s.status);
  // The id is null although the line has one, because a refused line is not parsed.
  const std::string refused =
      "{\"error\":{\"code\":-32700,\"message\":\"parse error: the line is longer than 64 bytes\"},\"id\":null,"
      "\"jsonrpc\":\"2.0\"}";
  EXPECT_EQ(s.lines(), (std::vector<std::string>{"{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}", refused,
                                                 "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{}}", refused}));
}

// Unlike bad JSON, bytes that are not UTF-8 end the loop with an error. The reply written before
// them stays, and the request after them is not served.
TEST_F(McpLoop, BytesThatAreNotUtf8EndTheServer) {
  Served s = serve("{\"id\":1,\"method\":\"ping\"}\n\xff\xfe\n{\"id\":2,\"method\":\"ping\"}\n");
  ASSERT_FALSE(s.status);
  EXPECT_EQ(s.status.error().message, "stream did not contain valid UTF-8");
  EXPECT_EQ(s.output, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// The same rule seen from outside: the error goes to stderr, the exit code is 1, and stdout holds
// nothing but replies.
TEST_F(McpLoop, TheProgramReportsBadInputAndExitsWithOne) {
  ProcessSpec spec{.program = HV_PLAY_PROGRAM, .args = {"mcp", "--port", "7799"}};
  // Puts the configuration folder inside the test's own folder, apart from that of the user who
  // runs the test.
  spec.env = {{"XDG_CONFIG_HOME", (dir_ / "config").string()}};
  auto child = Process::spawn(spec);
  ASSERT_TRUE(child);
  // 0xc3 opens a character of two bytes, and 0x28 cannot be its second byte.
  ASSERT_TRUE(child->write_stdin("{\"id\":1,\"method\":\"ping\"}\n\xc3\x28\n"));
  child->close_stdin();
  std::string out, err;
  char buf[4096];
  // Reads until the end of the file, which comes when the child has closed its side. The single
  // stderr line waits in its pipe meanwhile.
  for (ssize_t n; (n = ::read(child->stdout_fd(), buf, sizeof buf)) > 0;) out.append(buf, n);
  for (ssize_t n; (n = ::read(child->stderr_fd(), buf, sizeof buf)) > 0;) err.append(buf, n);
  EXPECT_EQ(child->wait(), 1);
  EXPECT_EQ(out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(err, "mcp: stream did not contain valid UTF-8\n");
}

// A tool call inside a batch must not be answered on a line of its own: its result belongs in the
// array at the place of its request.
TEST_F(McpLoop, CommandCallsInABatchRunInPlaceAndAnswerInTheArray) {
  test::LoopbackServer game([](const std::string&) { return test::http_reply("{\"ok\":true,\"result\":{\"id\":4}}"); });
  McpOptions options;
  options.port = game.port();
  Served s = serve(
      "[{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"spawn\",\"arguments\":{\"mesh\":\"cube\"}}}]\n",
      options);
  ASSERT_TRUE(s.status);
  // The game's result is an object, so it is sent as JSON text inside a string, which is why its
  // quotes are escaped.
  EXPECT_EQ(s.output,
            "[{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"{\\\"id\\\":4}\",\"type\":\"text\"}],"
            "\"isError\":false}}]\n");
  ASSERT_EQ(game.requests().size(), 1u);
  // The tool name becomes cmd, and the arguments stand beside it in the same object.
  EXPECT_EQ(test::request_body(game.requests()[0]), "{\"cmd\":\"spawn\",\"mesh\":\"cube\"}");
}

// A tool call without an id is a notification. It is dropped before the game hears of it, so the
// empty output alone would not be enough to check.
TEST_F(McpLoop, ACommandCallWithoutIdIsNotCarriedOut) {
  test::LoopbackServer game([](const std::string&) { return test::http_reply("{\"ok\":true,\"result\":[]}"); });
  McpOptions options;
  options.port = game.port();
  Served s = serve("{\"method\":\"tools/call\",\"params\":{\"name\":\"list\"}}\n", options);
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.output, "");
  EXPECT_TRUE(game.requests().empty());
}

TEST_F(McpLoop, WorkerCallsUseTheCommandToolAndItsArgs) {
  test::LoopbackServer game([](const std::string&) { return test::http_reply("{\"ok\":true,\"result\":\"done\"}"); });
  McpOptions options;
  options.port = game.port();
  Served s = serve(
      "{\"id\":\"a\",\"method\":\"tools/call\",\"params\":{\"name\":\"command\",\"arguments\":{\"cmd\":\"dance\","
      "\"args\":{\"speed\":2}}}}\n",
      options);
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.output,
            "{\"id\":\"a\",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"done\",\"type\":\"text\"}],"
            "\"isError\":false}}\n");
  ASSERT_EQ(game.requests().size(), 1u);
  // The command tool takes the name from cmd and spreads args beside it. Neither its own name nor
  // the word args reaches the game.
  EXPECT_EQ(test::request_body(game.requests()[0]), "{\"cmd\":\"dance\",\"speed\":2}");
}

// Every reply carries its request's id exactly as the client wrote it,
// whichever way the reply goes out: from the reading thread, from a worker,
// in a batch, as an error.
TEST_F(McpLoop, RepliesEchoTheIdAsItWasWritten) {
  test::LoopbackServer game([](const std::string&) { return test::http_reply("{\"ok\":true,\"result\":\"done\"}"); });
  McpOptions options;
  options.port = game.port();
  const std::string done = "\"result\":{\"content\":[{\"text\":\"done\",\"type\":\"text\"}],\"isError\":false}";
  struct Case {
    const char* id;    // as the request writes it
    const char* echo;  // as the reply must write it
  };
  // Several ids do not survive a trip through a number type. 18446744073709551616 is one more than
  // 64 bits hold, -9223372036854775809 one less than the signed range, the long fraction has more
  // digits than a double, and 1E2 would come back as 100.
  const Case cases[] = {
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-123456789012345678901234567890", "-123456789012345678901234567890"},
      {"18446744073709551616", "18446744073709551616"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775809", "-9223372036854775809"},
      {"0.1000000000000000000001", "0.1000000000000000000001"},
      {"1E2", "1E2"},
      {"1.5", "1.5"},
      {"7", "7"},
      {"0", "0"},
      {"-3", "-3"},
      {"\"abc\"", "\"abc\""},
      {"\"123456789012345678901234567890\"", "\"123456789012345678901234567890\""},
      {"\"\"", "\"\""},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    const std::string id = c.id, echo = c.echo;
    // The four lines cover a direct reply, an error, a batch and a worker call. The second has
    // spaces around the id, which must not end up in the reply.
    Served s = serve("{\"id\":" + id + ",\"method\":\"ping\"}\n" +
                         "{\"jsonrpc\":\"2.0\", \"id\" : " + id + " ,\"method\":\"tools/nope\"}\n" +
                         "[{\"method\":\"ping\"},{\"id\":" + id + ",\"method\":\"ping\"},{\"id\":2,\"method\":\"ping\"}]\n" +
                         "{\"id\":" + id + ",\"method\":\"tools/call\",\"params\":{\"name\":\"command\",\"arguments\":"
                         "{\"cmd\":\"dance\"}}}\n",
                     options);
    ASSERT_TRUE(s.status) << id;
    // The order can be fixed because the worker call is the last line, so no later reply can
    // overtake it.
    EXPECT_EQ(s.lines(),
              (std::vector<std::string>{
                  "{\"id\":" + echo + ",\"jsonrpc\":\"2.0\",\"result\":{}}",
                  "{\"error\":{\"code\":-32601,\"message\":\"method not found: tools/nope\"},\"id\":" + echo +
                      ",\"jsonrpc\":\"2.0\"}",
                  "[{\"id\":" + echo + ",\"jsonrpc\":\"2.0\",\"result\":{}},{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}]",
                  "{\"id\":" + echo + ",\"jsonrpc\":\"2.0\"," + done + "}",
              }))
        << id;
  }

  // Of a repeated id the last counts, and a key written with an escape is
  // the same key.
  const std::pair<const char*, const char*> repeated[] = {
      {"{\"id\":123456789012345678901234567890,\"id\":1.25,\"method\":\"ping\"}", "1.25"},
      {"{\"id\":123456789012345678901234567890,\"id\":\"x\",\"method\":\"ping\"}", "\"x\""},
      {"{\"\\u0069d\":123456789012345678901234567890,\"method\":\"ping\"}", "123456789012345678901234567890"},
  };
  for (const auto& [line, echo] : repeated) {
    Served s = serve(std::string(line) + "\n");
    EXPECT_EQ(s.output, "{\"id\":" + std::string(echo) + ",\"jsonrpc\":\"2.0\",\"result\":{}}\n") << line;
  }
}

// Input and output through pipes, so the test can watch the server while it
// runs.
class LiveServer {
 public:
  explicit LiveServer(McpOptions options) {
    // O_CLOEXEC keeps the pipe ends out of child processes. A copy held there would keep the
    // reader from seeing the end of input.
    EXPECT_EQ(::pipe2(in_, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out_, O_CLOEXEC), 0);
    // options is captured by value because the thread goes on after the constructor returns.
    done_ = std::async(std::launch::async, [this, options] {
      Status s = run_mcp_server(in_[0], out_[1], options);
      ::close(out_[1]);
      return s;
    });
  }
  // The order matters. Closing the input lets the loop end, the wait covers the workers still
  // busy, and only then are the read ends closed, which the server would otherwise lose while
  // using them. Wait calls held by a HeldGame have to be released before this, or the wait does
  // not end.
  ~LiveServer() {
    close_input();
    done_.wait();
    ::close(in_[0]);
    ::close(out_[0]);
  }
  void send(const std::string& line) { ASSERT_EQ(::write(in_[1], line.data(), line.size()), (ssize_t)line.size()); }
  void close_input() {
    // The descriptor is set to -1 after closing, so a test can end the input itself and the
    // destructor can call this again without closing a number that is in use elsewhere.
    if (in_[1] >= 0) ::close(in_[1]);
    in_[1] = -1;
  }
  // The next whole output line, or nothing within the time.
  std::optional<std::string> line(std::chrono::milliseconds within) {
    // A fixed end time, so a line that arrives in several pieces does not get the full time for
    // each piece.
    auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
      // Looked at before the pipe, because one read can bring several lines. The rest stay in
      // pending_ for the next calls.
      if (std::size_t lf = pending_.find('\n'); lf != std::string::npos) {
        std::string l = pending_.substr(0, lf);
        pending_.erase(0, lf + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_[0], POLLIN, 0};
      // A timeout gives 0 and a failure -1. Both count as no line.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buf[4096];
      ssize_t n = ::read(out_[0], buf, sizeof buf);
      // The server has closed its output. A last piece without a line feed is not reported as a
      // line.
      if (n <= 0) return std::nullopt;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }
  bool finished(std::chrono::milliseconds within) { return done_.wait_for(within) == std::future_status::ready; }

 private:
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::string pending_;
  std::future<Status> done_;
};

// A game whose wait calls answer only when the test lets them.
struct HeldGame {
  std::mutex mutex;
  std::condition_variable cv;
  // Two counters instead of a flag: each release lets exactly one wait call through, and a release
  // that comes before its call is not lost.
  int released = 0;
  int served = 0;
  // Declared last, so it is built after the mutex, the condition and the counters its handler
  // uses, and destroyed before them.
  test::LoopbackServer server{[this](const std::string& request) {
    const std::string body = test::request_body(request);
    if (body.find("\"cmd\":\"wait\"") != std::string::npos) {
      std::unique_lock lock(mutex);
      // With two calls waiting and one release, both wake up. The first to take the lock sees 1 >
      // 0 and raises served, the second sees 1 > 1 and sleeps on.
      cv.wait(lock, [&] { return released > served; });
      ++served;
      return test::http_reply("{\"ok\":true,\"result\":\"waited\"}");
    }
    return test::http_reply("{\"ok\":true,\"result\":\"listed\"}");
  }};
  void release() {
    std::lock_guard lock(mutex);
    ++released;
    cv.notify_all();
  }
  // Counts the wait calls the game has received, answered or not, so a test can tell that its
  // workers are busy.
  std::size_t waits_arrived() {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.find("\"cmd\":\"wait\"") != std::string::npos;
    return n;
  }
};

// A tool call without arguments. The tool name goes out as cmd, which is what HeldGame looks for.
std::string call(int id, const char* tool) {
  return "{\"id\":" + std::to_string(id) + ",\"method\":\"tools/call\",\"params\":{\"name\":\"" + tool + "\"}}\n";
}

TEST_F(McpLoop, AFullGateHoldsTheReadingThreadAndTheEndOfInputWaitsForWorkers) {
  HeldGame game;
  McpOptions options;
  options.port = game.server.port();
  // Two wait calls fill both places, so the third call finds the gate full.
  options.worker_limit = 2;
  LiveServer live(options);
  live.send(call(1, "wait"));
  live.send(call(2, "wait"));
  live.send(call(3, "list"));
  live.send("{\"id\":4,\"method\":\"ping\"}\n");
  // Gives the calls up to two seconds to reach the game. The checks below mean something only when
  // both workers are held.
  for (int i = 0; i < 200 && game.waits_arrived() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(game.waits_arrived(), 2u);
  // The list call waits at the gate, and the ping behind it.
  EXPECT_EQ(live.line(300ms), std::nullopt);
  // Still the two wait calls alone: the list call has not been sent.
  EXPECT_EQ(game.server.requests().size(), 2u);

  // Frees one of the two workers. Which one is not fixed, so the reply is recognized by its text
  // and not by its id.
  game.release();
  auto first = live.line(5s);
  ASSERT_TRUE(first);
  EXPECT_NE(first->find("waited"), std::string::npos) << *first;
  std::vector<std::string> next;
  for (int i = 0; i < 2; ++i)
    if (auto l = live.line(5s)) next.push_back(*l);
  ASSERT_EQ(next.size(), 2u);
  // The list reply comes from a worker and the ping reply from the reading thread, so they can
  // arrive in either order. Sorting puts id 3 before id 4.
  std::sort(next.begin(), next.end());
  EXPECT_NE(next[0].find("\"id\":3"), std::string::npos);
  EXPECT_NE(next[0].find("listed"), std::string::npos);
  EXPECT_EQ(next[1], "{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":{}}");

  // Input ends while a wait is still in flight: its reply comes first.
  live.close_input();
  // The second wait call is still held, so the server must not have returned yet.
  EXPECT_FALSE(live.finished(200ms));
  game.release();
  auto last = live.line(5s);
  ASSERT_TRUE(last);
  EXPECT_NE(last->find("waited"), std::string::npos);
  EXPECT_TRUE(live.finished(5s));
}

// Asked to stop while every worker is busy: the call waiting at the gate is
// not sent to the game, and the server returns once the busy worker does.
TEST_F(McpLoop, AStopWhileTheGateIsFullSendsNothingMore) {
  HeldGame game;
  // The server watches the read end of this pipe, and a byte written to the other end asks it to
  // stop.
  int stop[2];
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
  McpOptions options;
  options.port = game.server.port();
  options.worker_limit = 1;
  options.stop_fd = stop[0];
  {
    // The block makes the server end before the stop pipe is closed and before the final count is
    // taken. game is declared outside it, so it outlives the calls made to it.
    LiveServer live(options);
    live.send(call(1, "wait"));
    live.send(call(2, "wait"));
    for (int i = 0; i < 200 && game.waits_arrived() < 1; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(game.waits_arrived(), 1u);
    // The second call is read and waits at the gate.
    EXPECT_EQ(live.line(200ms), std::nullopt);
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    // Leaves time for the server to notice the stop while the gate is still full. If the worker
    // were freed at once, the second call could be let through first.
    std::this_thread::sleep_for(200ms);
    game.release();
    auto refused = live.line(2s);
    ASSERT_TRUE(refused) << "the held call is answered";
    // Call 2 is answered before call 1: its refusal does not wait for the busy worker.
    EXPECT_NE(refused->find("\"id\":2"), std::string::npos) << *refused;
    EXPECT_NE(refused->find("the server is stopping; the call was not sent"), std::string::npos) << *refused;
    auto first = live.line(5s);
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("\"id\":1"), std::string::npos) << *first;
    // The input is still open here, so it is the stop request that ends the server.
    EXPECT_TRUE(live.finished(5s)) << "the server did not stop";
    game.release();  // lets a second call that did go out end
    EXPECT_EQ(live.line(300ms), std::nullopt);
  }
  // Checked after the server has ended, when no worker is left that could still send something.
  EXPECT_EQ(game.waits_arrived(), 1u) << "a call was sent after the stop";
  ::close(stop[0]);
  ::close(stop[1]);
}

TEST(McpWorkers, TheLimitFollowsTheProcessorCountFromFourToEight) {
  // The value depends on the machine that runs the test, so only its range can be checked.
  const std::size_t limit = default_worker_limit();
  EXPECT_GE(limit, 4u);
  EXPECT_LE(limit, 8u);
}

}  // namespace
}  // namespace hv::play

// The relay server that starter projects carry: built with the machine's Go
// toolchain and driven over loopback, by raw lines and by the engine's
// relay client. Skipped, with a message, without Go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "json/text/reader.h"
#include "net/client/relay_client.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/templates/relay_server.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ten seconds, the default limit for one line; a line that arrives sooner is returned at once.
constexpr int kWaitMs = 10000;

// One relay client: a TCP connection read line by line with a time limit.
class LineClient {
 public:
  explicit LineClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port and address go into the structure in network byte order.
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      // Marks the client as not connected, which is what connected() tests, and keeps the
      // destructor from closing the descriptor again.
      fd_ = -1;
    }
  }
  ~LineClient() { close(); }
  // A copy would hold the same descriptor, and both destructors would close it.
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // May be called again, as the destructor does after a test has closed the client: fd_ is -1 by
  // then.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      // A send may take only part of the bytes, which matters for the lines of a megabyte, so the
      // loop goes on with the rest. MSG_NOSIGNAL turns writing to a closed connection into an
      // error; otherwise SIGPIPE could end the whole test program.
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // The next line without its line feed; "<closed>" at the end of the
  // stream, "<timeout>" when nothing came in time.
  std::string line(int wait_ms = kWaitMs) {
    // Fixed once for the whole call, so data that trickles in without a line feed does not extend
    // the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      // The buffer is searched before the socket, as one read can bring several lines: after
      // "a\nb\n" this call returns "a" and the next returns "b" without reading.
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return l;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "<timeout>";
      pollfd p{fd_, POLLIN, 0};
      // A timeout or an interrupted wait goes round again, and the deadline check above ends the
      // loop.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return "<closed>";
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string buf_;
};

// Builds the server once for the suite; each test starts its own.
class RelayServer : public ::testing::Test {
 protected:
  // A missing toolchain or a failed build is only recorded here; SetUp then skips or fails each
  // test with the recorded text.
  static void SetUpTestSuite() {
    auto version = run_captured({"go", {"env", "GOVERSION"}});
    if (!version || version->status != 0) {
      skip_ = "no Go toolchain on this machine (Debian's golang-go); the relay server source is not built";
      return;
    }
    // "go1.19.8" -> "1.19": the copy's go.mod names the installed version,
    // since the stored one asks for a newer Go than Debian ships.
    std::string v = version->out.substr(2);
    // Cuts at the second dot. Without one, as in "1.21", the search finds nothing and the whole
    // string stays, line feed included, which the next loop removes.
    v = v.substr(0, v.find('.', v.find('.') + 1));
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();

    // The process id keeps test programs that run side by side out of each other's directory;
    // whatever an earlier process with the same id left there is removed first.
    dir_ = fs::temp_directory_path() / ("hv-relay-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (!write_file_atomic(dir_ / "main.go", kRelayServerSource) ||
        !write_file_atomic(dir_ / "go.mod", "module space/server\n\ngo " + v + "\n")) {
      build_error_ = "cannot write the server's source";
      return;
    }
    // Caches and home lie inside the test's directory, so they go away with it. The proxy is off
    // and the toolchain local, so the build downloads nothing, and without cgo it needs no C
    // compiler.
    const std::vector<std::pair<std::string, std::string>> env = {
        {"GOCACHE", (dir_ / "cache").string()}, {"GOPATH", (dir_ / "gopath").string()},
        {"GOFLAGS", "-mod=mod"},                {"GOPROXY", "off"},
        {"GOTOOLCHAIN", "local"},               {"CGO_ENABLED", "0"},
        {"HOME", dir_.string()}};
    auto built = run_captured({.program = "go", .args = {"build", "-o", "relay", "."}, .cwd = dir_, .env = env});
    // An error means that the go command could not be run; a nonzero status means that it ran and
    // refused, and then its error output is the message.
    if (!built)
      build_error_ = built.error().message;
    else if (built->status != 0)
      build_error_ = built->err;
  }
  // The directory is unset when the suite was skipped, and then there is nothing to remove.
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_EQ(build_error_, "") << "go build failed";
    // Port 0 lets the system pick a free port, so tests do not collide over a fixed one. Each test
    // has a new server, which is why ids start from 1 every time.
    auto server = Process::spawn(
        {.program = dir_ / "relay", .env = {{"SERVER_ADDR", "127.0.0.1:0"}}, .pipe_stdin = false, .pipe_stdout = false});
    ASSERT_TRUE(server) << server.error().message;
    server_ = std::make_unique<Process>(std::move(*server));
    // The log names the address it listens on.
    std::string log;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (log.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{server_->stderr_fd(), POLLIN, 0};
      // Waits at most 100 ms at a time, so the deadline is looked at even when the server stays
      // silent.
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[512];
      ssize_t n = ::read(server_->stderr_fd(), chunk, sizeof chunk);
      if (n <= 0) break;
      log.append(chunk, static_cast<std::size_t>(n));
    }
    auto at = log.find("listening on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << log;
    // The text searched for is 23 characters long, so the number starts right after it; stoi stops
    // at the first character that is not a digit.
    port_ = std::stoi(log.substr(at + 23));
  }

  void TearDown() override { server_.reset(); }

  // Only connects. The welcome is still unread, and the test must take it before it looks for
  // later lines.
  std::unique_ptr<LineClient> join() {
    auto c = std::make_unique<LineClient>(port_);
    EXPECT_TRUE(c->connected());
    return c;
  }

  // The static members are set once for the suite, while the process and its port belong to a
  // single test.
  static inline fs::path dir_;
  static inline std::string skip_;
  static inline std::string build_error_;
  std::unique_ptr<Process> server_;
  int port_ = 0;
};

TEST_F(RelayServer, WelcomesRelaysAnswersAndSaysGoodbye) {
  auto a = join();
  // Reading this welcome before the second client connects makes sure that the first one has id 1.
  EXPECT_EQ(a->line(), R"({"id":1,"peers":[],"type":"welcome"})");
  auto b = join();
  EXPECT_EQ(b->line(), R"({"id":2,"peers":[1],"type":"welcome"})");
  EXPECT_EQ(a->line(), R"({"id":2,"type":"join"})");

  a->send(R"({"type":"send","data":{"hp":5,"name":"x"}})" "\n");
  EXPECT_EQ(b->line(), R"({"data":{"hp":5,"name":"x"},"from":1,"type":"msg"})");
  b->send("{\"type\":\"send\",\"to\":1,\"data\":[1,2]}\r\n");  // CR LF ends a line too
  EXPECT_EQ(a->line(), R"({"data":[1,2],"from":2,"type":"msg"})");
  // A send without data is relayed with null in its place.
  b->send(R"({"type":"send"})" "\n");
  EXPECT_EQ(a->line(), R"({"data":null,"from":2,"type":"msg"})");

  a->send("   \t\n\n");  // blank lines get no answer
  a->send(R"({"type":"ping","t":12.5})" "\n");
  EXPECT_EQ(a->line(), R"({"t":12.5,"type":"pong"})");
  a->send(R"({"type":"ping"})" "\n");
  EXPECT_EQ(a->line(), R"({"t":null,"type":"pong"})");

  a->send("{nope\n");
  std::string invalid = a->line();
  // Only the two ends of the message are compared, since the middle is the JSON decoder's own
  // description.
  EXPECT_TRUE(invalid.starts_with(R"({"message":"invalid JSON: )")) << invalid;
  EXPECT_TRUE(invalid.ends_with(R"(","type":"error"})")) << invalid;
  a->send(R"({"type":"Send"})" "\n");
  EXPECT_EQ(a->line(), R"({"message":"unknown type: Send","type":"error"})");
  // Besides an unknown id, this tries the sender's own id, the right id as a string, a negative, a
  // fraction and null. Null is not the same as leaving "to" out, which sends to everyone else.
  for (std::string to : {"99", "1", "\"2\"", "-1", "2.5", "null"}) {
    a->send(R"({"type":"send","data":0,"to":)" + to + "}\n");
    EXPECT_EQ(a->line(), R"({"message":"no such peer","type":"error"})") << to;
  }
  b->close();
  EXPECT_EQ(a->line(), R"({"id":2,"type":"leave"})");
}

TEST_F(RelayServer, HoldsSixtyFourClientsAndClosesTheNextAtOnce) {
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 1; i <= 64; ++i) {
    clients.push_back(join());
    // Waiting for each welcome keeps the joins in order, so client i gets id i.
    std::string welcome = clients.back()->line();
    EXPECT_TRUE(welcome.starts_with("{\"id\":" + std::to_string(i) + ",")) << welcome;
  }
  auto extra = join();
  EXPECT_EQ(extra->line(), "<closed>");
  // Ids are not used up by a refused client. Once the server has seen the
  // first client go, there is room again.
  clients.front()->close();
  std::string seen;
  // Client 2 still has the joins of 3 to 64 waiting, 62 lines, which are read past before the
  // leave.
  while ((seen = clients[1]->line()) != R"({"id":1,"type":"leave"})" && seen != "<timeout>") {
  }
  ASSERT_EQ(seen, R"({"id":1,"type":"leave"})");
  auto late = join();
  std::string welcome = late->line();
  // The id is 65, not 66, and the peers start at 2 because client 1 is gone.
  EXPECT_TRUE(welcome.starts_with(R"({"id":65,"peers":[2,3,)")) << welcome;
}

TEST_F(RelayServer, ALineOverOneMebibyteIsAnsweredAndClosed) {
  auto a = join();
  EXPECT_EQ(a->line(), R"({"id":1,"peers":[],"type":"welcome"})");
  // Exactly 1 MiB before the line feed is still a line.
  std::string fits = R"({"type":"ping","t":")";
  // The opening is 20 bytes and the ending 2, so 1048576 - 22 = 1048554 letters bring the line to
  // exactly 1 MiB.
  fits += std::string((1 << 20) - fits.size() - 2, 'x') + "\"}";
  ASSERT_EQ(fits.size(), 1u << 20);
  a->send(fits + "\n");
  EXPECT_EQ(a->line().substr(0, 12), R"({"t":"xxxxxx)");
  // One byte over the limit. A blank line gets no answer otherwise, so the error can only come
  // from the length.
  a->send(std::string((1 << 20) + 1, ' ') + "\n");
  EXPECT_EQ(a->line(), R"({"message":"line too long","type":"error"})");
  EXPECT_EQ(a->line(), "<closed>");
}

TEST_F(RelayServer, StopsOnAnInterrupt) {
  ::kill(server_->pid(), SIGINT);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  std::optional<int> status;
  while (!(status = server_->try_wait()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(status) << "the relay did not stop";
  // A status of 0 means that the server ended by itself in an orderly way after the signal.
  EXPECT_EQ(*status, 0);
}

// Polls `client` until `count` events came or ten seconds passed.
std::vector<net::RelayEvent> relay_events(net::RelayClient& client, std::size_t count) {
  std::vector<net::RelayEvent> out;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    for (net::RelayEvent& e : client.poll()) out.push_back(std::move(e));
    std::this_thread::sleep_for(2ms);
  }
  return out;
}

TEST_F(RelayServer, TheEnginesRelayClientPlaysThroughIt) {
  const std::string address = "127.0.0.1:" + std::to_string(port_);
  net::RelayClient a = net::RelayClient::start(address, net::AddressRule::Loopback);
  // Waiting here before the second client starts settles which of them is 1.
  EXPECT_EQ(relay_events(a, 1), (std::vector<net::RelayEvent>{net::RelayWelcome{1, {}}}));
  net::RelayClient b = net::RelayClient::start(address, net::AddressRule::Loopback);
  EXPECT_EQ(relay_events(b, 1), (std::vector<net::RelayEvent>{net::RelayWelcome{2, {1}}}));
  EXPECT_EQ(relay_events(a, 1), (std::vector<net::RelayEvent>{net::RelayJoin{2}}));
  const json::Value hp = *json::parse(R"({"hp":5,"name":"x"})");
  b.send_all(hp);
  a.send_to(json::Value(2), json::Value::array({1, 2}));
  EXPECT_EQ(relay_events(a, 1), (std::vector<net::RelayEvent>{net::RelayMessage{2, hp}}));
  // The first event for the second client is the other's message, so what it sent to all did not
  // come back to it.
  EXPECT_EQ(relay_events(b, 1), (std::vector<net::RelayEvent>{net::RelayMessage{1, json::Value::array({1, 2})}}));
  // Its pongs give the client a ping time.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!a.ping_ms() && std::chrono::steady_clock::now() < deadline) {
    // Polling has to go on for the pong to be taken in, and a pong must not appear as an event.
    EXPECT_TRUE(a.poll().empty());
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(a.ping_ms());
  b.close();
  EXPECT_EQ(relay_events(a, 1), (std::vector<net::RelayEvent>{net::RelayLeave{2}}));
  // The other client's leaving empties the peer list but does not end this connection.
  EXPECT_EQ(a.state(), net::ClientState::Connected);
  EXPECT_TRUE(a.peers().empty());
}

}  // namespace
}  // namespace hv::play

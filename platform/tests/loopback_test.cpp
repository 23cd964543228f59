// The loopback layer with real sockets, the owner lookup against the
// kernel's table (and a table text), and threads with their own stacks.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/net/loopback.h"
#include "platform/threads/detached.h"

namespace hv::net {
namespace {

using namespace std::chrono_literals;

struct Pair {
  Listener listener;
  Socket client;
  Accepted server;
};

Pair connected() {
  Pair p;
  Result<Listener> l = listen_loopback(0);
  EXPECT_TRUE(l) << l.error().message;
  p.listener = std::move(*l);
  Result<Socket> c = connect_loopback(p.listener.local.port);
  EXPECT_TRUE(c) << c.error().message;
  p.client = std::move(*c);
  auto a = accept_connection(p.listener);
  EXPECT_TRUE(a);
  p.server = std::move(*a);
  return p;
}

TEST(Loopback, ListensConnectsAndCarriesBytes) {
  Pair p = connected();
  EXPECT_EQ(p.listener.local.address, kLoopback);
  EXPECT_NE(p.listener.local.port, 0);
  EXPECT_EQ(p.server.local, p.listener.local);
  EXPECT_EQ(p.server.peer.address, kLoopback);
  EXPECT_EQ(endpoint_text({kLoopback, 7777}), "127.0.0.1:7777");

  ASSERT_TRUE(send_all(p.client, "hello"));
  char buffer[16];
  Result<size_t> n = receive(p.server.socket, buffer, sizeof buffer, 1s);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "hello");
  EXPECT_TRUE(set_no_delay(p.server.socket));

  // Nothing more arrives: a time-out; the other end closes: 0 bytes.
  const auto begin = std::chrono::steady_clock::now();
  n = receive(p.server.socket, buffer, sizeof buffer, 30ms);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, kTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 25ms);
  p.client.close();
  n = receive(p.server.socket, buffer, sizeof buffer, 1s);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  // Writing to a closed peer fails instead of raising SIGPIPE.
  Status sent;
  for (int i = 0; i < 100 && sent; ++i) sent = send_all(p.server.socket, std::string(65536, 'x'));
  EXPECT_FALSE(sent);
}

TEST(Loopback, APortInUseAndAStoppedListenerFail) {
  Result<Listener> first = listen_loopback(0);
  ASSERT_TRUE(first);
  Result<Listener> second = listen_loopback(first->local.port);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "Address already in use");

  std::atomic<bool> returned{false};
  std::thread waiting([&] {
    EXPECT_FALSE(accept_connection(*first));
    returned = true;
  });
  std::this_thread::sleep_for(20ms);
  shut_down_listener(first->socket);
  waiting.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(connect_loopback(first->local.port));
}

// What a listener passes on: a connection is taken once bytes arrived (a
// silent one not before the deferral), with coalescing off; accept gives up
// after the listener's receive time-out. Ending the sending side lets the
// peer read what was sent, then the end, while reading goes on.
TEST(Loopback, AListenerDefersSilentConnectionsAndPassesItsSettingsOn) {
  Result<Listener> listener = listen_loopback(0);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(set_no_delay(listener->socket));
  ASSERT_TRUE(set_accept_deferral(listener->socket, 5s));
  ASSERT_TRUE(set_receive_timeout(listener->socket, 100ms));
  Result<Socket> silent = connect_loopback(listener->local.port);
  ASSERT_TRUE(silent);
  std::expected<Accepted, AcceptFailure> none = accept_connection(*listener);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), AcceptFailure::TimedOut);

  Result<Socket> talking = connect_loopback(listener->local.port);
  ASSERT_TRUE(talking);
  ASSERT_TRUE(send_all(*talking, "ping"));
  std::expected<Accepted, AcceptFailure> taken = accept_connection(*listener);
  ASSERT_TRUE(taken);
  int no_delay = 0;
  socklen_t size = sizeof no_delay;
  ASSERT_EQ(::getsockopt(taken->socket.fd(), IPPROTO_TCP, TCP_NODELAY, &no_delay, &size), 0);
  EXPECT_EQ(no_delay, 1);
  char buffer[16];
  Result<size_t> n = receive(taken->socket, buffer, sizeof buffer, 1s);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "ping");

  ASSERT_TRUE(send_all(taken->socket, "pong"));
  shut_down_sending(taken->socket);
  n = receive(*talking, buffer, sizeof buffer, 1s);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "pong");
  n = receive(*talking, buffer, sizeof buffer, 1s);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  ASSERT_TRUE(send_all(*talking, "more"));
  n = receive(taken->socket, buffer, sizeof buffer, 1s);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "more");
}

TEST(Loopback, TheOwnerOfTheConnectingSocketIsThisUser) {
  Pair p = connected();
  // The client's socket: its own address is the server's peer.
  EXPECT_EQ(tcp_socket_owner(p.server.peer, p.server.local), current_user());
  EXPECT_EQ(tcp_socket_owner(p.server.local, p.server.peer), current_user()) << "the server's own socket";
  EXPECT_EQ(tcp_socket_owner({kLoopback, 1}, p.server.local), std::nullopt);
  // The thread asks again over the same netlink socket: a miss leaves no
  // stale answer behind, and another connection gets its own.
  Pair q = connected();
  EXPECT_EQ(tcp_socket_owner(q.server.peer, q.server.local), current_user());
  EXPECT_EQ(tcp_socket_owner(p.server.peer, p.server.local), current_user());
  EXPECT_EQ(tcp_socket_owner({kLoopback, 2}, q.server.local), std::nullopt);
  EXPECT_EQ(tcp_socket_owner(q.server.peer, q.server.local), current_user());
}

TEST(Loopback, AConnectThatGetsNoAnswerTimesOut) {
  // A listener whose queue holds one connection: a second one gets no
  // answer, as its handshake is dropped while the first waits unaccepted.
  Socket full(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(full.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(full.fd(), 0), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(::getsockname(full.fd(), reinterpret_cast<sockaddr*>(&a), &len), 0);
  const uint16_t port = ntohs(a.sin_port);
  std::vector<Socket> held;
  std::optional<Error> failure;
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 4 && !failure; ++i) {
    Result<Socket> c = connect_loopback(port, 100ms);
    if (c) held.push_back(std::move(*c));
    else failure = c.error();
  }
  ASSERT_TRUE(failure) << "every connect was answered";
  EXPECT_EQ(failure->message, "connection timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);

  // A connected socket's writes are not held to the connect's time-out.
  Result<Listener> l = listen_loopback(0);
  ASSERT_TRUE(l);
  Result<Socket> c = connect_loopback(l->local.port, 100ms);
  ASSERT_TRUE(c);
  timeval tv{};
  len = sizeof tv;
  ASSERT_EQ(::getsockopt(c->fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, &len), 0);
  EXPECT_EQ(tv.tv_sec, 0);
  EXPECT_EQ(tv.tv_usec, 0);
}

TEST(Loopback, AnotherUsersSocketIsSeenAsTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can connect as another user";
  Result<Listener> l = listen_loopback(0);
  ASSERT_TRUE(l);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe after fork: become nobody, connect, wait.
    close(ready[1]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(l->local.port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(3);
    char c = 0;
    (void)::read(ready[0], &c, 1);
    _exit(0);
  }
  close(ready[0]);
  auto accepted = accept_connection(*l);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(tcp_socket_owner(accepted->peer, accepted->local), 65534u);
  close(ready[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Loopback, TheOwnerIsReadFromTheTableText) {
  // 127.0.0.1:40000 -> 127.0.0.1:7777 owned by 1000, a TIME_WAIT row of the
  // same addresses before it, and the server's own row owned by 0.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:9C40 0100007F:1E61 06 00000000:00000000 03:00000A2F 00000000     0        0 0 3 0\n"
      "   1: 0100007F:1E61 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 81 1 0\n"
      "   2: 0100007F:9C40 0100007F:1E61 01 00000000:00000000 00:00000000 00000000  1000        0 80 1 0\n";
  const Endpoint client{kLoopback, 40000}, server{kLoopback, 7777};
  EXPECT_EQ(socket_owner_in_table(table, client, server), 1000u);
  EXPECT_EQ(socket_owner_in_table(table, server, client), 0u);
  EXPECT_EQ(socket_owner_in_table(table, {kLoopback, 40001}, server), std::nullopt);
  EXPECT_EQ(socket_owner_in_table("", client, server), std::nullopt);
  EXPECT_EQ(socket_owner_in_table("heading\n   0: bad row\n", client, server), std::nullopt);
}

TEST(DetachedThread, RunsWithTheStackItWasGiven) {
  // Larger than the default, so that no cached stack of an ended thread
  // (which may be larger than asked for) can serve.
  constexpr size_t kStack = size_t{64} << 20;
  std::atomic<size_t> stack{0};
  std::atomic<bool> done{false};
  ASSERT_TRUE(spawn_detached(kStack, [&] {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    stack = size;
    done = true;
  }));
  while (!done) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(stack.load(), kStack);
  EXPECT_FALSE(spawn_detached(1, [] {})) << "a stack below the system's least is refused";
}

}  // namespace
}  // namespace hv::net

// The relay's accept loop when the process is out of descriptors: a failed
// accept leaves the connection waiting and the listener ready, so the loop
// must pause rather than try again at once. The accept calls are counted
// through this program's own accept4, which the server's calls reach in
// place of the C library's and which passes each call on to it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "net/tests/relay_fixture.h"

namespace {
std::atomic<long> g_accept_calls{0};
}

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
  using Accept4 = int (*)(int, sockaddr*, socklen_t*, int);
  static const auto real = reinterpret_cast<Accept4>(::dlsym(RTLD_NEXT, "accept4"));
  g_accept_calls.fetch_add(1);
  return real(fd, address, length, flags);
}

namespace hv::net {
namespace {

using Clock = std::chrono::steady_clock;

// Waits up to 10 s for the first line on `fd`; true when it is a welcome.
bool welcomed(int fd) {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (got.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got.starts_with("{\"id\":2,") && got.ends_with("\"type\":\"welcome\"}\n");
}

// Run in a child process, as it lowers the descriptor limit: a connection
// arrives while no descriptor is left, and the loop that cannot take it
// tries a few times over a third of a second, not tens of thousands; once
// descriptors are free again, the waiting client is admitted.
int check_accept_pauses_without_descriptors() {
  RelayServer server = testing::start_test_relay();
  // A first client, welcomed while descriptors are left, shows the loop runs.
  testing::RawClient earlier(server.local().port);
  if (!earlier.line().ends_with("\"type\":\"welcome\"}")) return 7;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  rlimit normal{};
  if (client < 0 || ::getrlimit(RLIMIT_NOFILE, &normal) != 0) return 2;
  // The limit at the lowest free descriptor: the next one made fails.
  const int lowest_free = ::dup(0);
  ::close(lowest_free);
  rlimit none = normal;
  none.rlim_cur = static_cast<rlim_t>(lowest_free);
  if (::setrlimit(RLIMIT_NOFILE, &none) != 0 || ::dup(0) >= 0) return 3;

  const sockaddr_in to = [&] {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.local().port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }();
  const long before = g_accept_calls.load();
  if (::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return 4;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (g_accept_calls.load() == before && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const long first = g_accept_calls.load();
  if (first == before) {
    std::fprintf(stderr, "the server never tried to accept the connection\n");
    return 5;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long tries = g_accept_calls.load() - first;
  if (::setrlimit(RLIMIT_NOFILE, &normal) != 0) return 6;
  if (tries > 40) {
    std::fprintf(stderr, "%ld accept calls in 300 ms without a descriptor\n", tries);
    return 1;
  }
  if (!welcomed(client)) {
    std::fprintf(stderr, "the waiting client was not admitted once descriptors were free\n");
    return 1;
  }
  return 0;
}

TEST(RelayServerLimits, OutOfDescriptorsTheAcceptLoopPausesAndThenAdmits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(check_accept_pauses_without_descriptors()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hv::net

// A client's connection to a host whose door lets newcomers go: one let go
// before the host read a word is knocked on again, a few times; one the
// host answered and then ended is not.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "net/tls/tls_identity.h"
#include "net/tls/tls_link.h"
#include "platform/net/tcp.h"

namespace hv::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A host on 127.0.0.1 that ends its first `let_go` connections unread (or
// after sending a few bytes that are no TLS), then shakes hands with the
// next, on a thread of its own.
class Door {
 public:
  Door(const TlsContext& tls, int let_go, bool answer_first) {
    SocketAddress any;
    any.ip.bytes = {127, 0, 0, 1};
    auto listener = listen_address(any, 16);
    EXPECT_TRUE(listener && set_non_blocking(*listener, true));
    port_ = local_address(*listener)->port;
    thread_ = std::thread([this, &tls, let_go, answer_first, l = std::move(*listener)] {
      while (!stop_) {
        pollfd p{l.fd(), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        auto s = accept_waiting(l);
        if (!s) continue;
        if (++accepted_ <= let_go) {
          if (answer_first) (void)!::write(s->fd(), "\x15\x03\x03\x00\x02\x02\x28", 7);
          shut_down_both(*s);
          continue;
        }
        auto link = TlsLink::accept(tls, std::move(*s), 1024);
        if (!link) continue;
        while (!stop_ && link->pump_in() == TlsLink::Pump::Open) {
          (void)link->pump_out();
          std::this_thread::sleep_for(1ms);
        }
      }
    });
  }
  ~Door() {
    stop_ = true;
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  int accepted() const { return accepted_; }

 private:
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(ConnectPinned, KnocksAgainOnlyWhenLetGoUnheard) {
  const fs::path dir = fs::temp_directory_path() / ("hv-knock-" + std::to_string(::getpid()));
  auto identity = load_tls_identity(dir, true);
  ASSERT_TRUE(identity) << identity.error().message;
  auto server_tls = TlsContext::server(*identity);
  auto client_tls = TlsContext::client();
  ASSERT_TRUE(server_tls && client_tls);
  struct Case {
    const char* what;
    int let_go;
    bool answer_first;
    bool opens;
    int knocks;
  };
  const Case cases[] = {
      {"let go unheard once: in at the second knock", 1, false, true, 2},
      {"let go unheard three times: in at the fourth", 3, false, true, 4},
      {"always let go unheard: four knocks, then the reason", 100, false, false, 4},
      {"answered, then ended: no knocking again", 100, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Door door(*server_tls, c.let_go, c.answer_first);
    auto link = connect_pinned(*client_tls, door.address(), identity->pin, 1024, 10s);
    EXPECT_EQ(bool(link), c.opens) << (link ? "" : link.error().message);
    if (!link) {
      EXPECT_TRUE(link.error().message.starts_with("cannot reach the host at " + door.address() + ": "));
    }
    EXPECT_EQ(door.accepted(), c.knocks);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hv::net

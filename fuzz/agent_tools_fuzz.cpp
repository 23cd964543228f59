// Fuzz target for halvern-agent's tool server (the MCP endpoint and the
// custom-tool callback): the bytes are one connection's requests from a
// program of this user, sent before the client ends its side; "@TOKEN@"
// in them stands for the server's bearer token, so that requests get past
// it. A turn is open the whole run and answers every call with its
// arguments. The server must answer in whole HTTP responses and close the
// connection at the end, however the requests are malformed, and keep no
// thread or memory per connection that has ended.

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "agent/callback/callback_server.h"
#include "fuzz/fuzz_support.h"
#include "json/text/writer.h"
#include "platform/net/loopback.h"

namespace agent = hv::agent;
namespace net = hv::net;

namespace {

struct Served {
  std::unique_ptr<agent::CallbackServer> server;
  std::shared_ptr<agent::TurnWindow> window;
  uint16_t port = 0;
};

Served& served() {
  static Served* s = [] {
    auto* out = new Served;
    hv::Result<std::unique_ptr<agent::CallbackServer>> started = agent::CallbackServer::start([] {
      return std::vector<agent::Tool>{{"echo", "gives back its arguments", R"({"type":"object"})"}};
    });
    fuzz::check(started.has_value());
    out->server = std::move(*started);
    out->window = out->server->open().first;
    const std::string& url = out->server->url();
    out->port = static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    // The turn: every call it is handed is answered with its arguments.
    std::thread([window = out->window] {
      for (;;) {
        std::shared_ptr<agent::ToolRequest> request = window->take();
        if (!request) return;
        request->reply({.text = hv::json::to_text(request->args())});
      }
    }).detach();
    return out;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Served& s = served();
  std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = input.find("@TOKEN@"); at != std::string::npos; at = input.find("@TOKEN@", at))
    input.replace(at, 7, s.server->token());
  hv::Result<net::Socket> client = net::connect_loopback(s.port);
  fuzz::check(client.has_value());
  // What the socket takes at once; a server that stops reading leaves the
  // rest unsent, as a client would.
  (void)net::send_now(*client, input);
  net::shut_down_sending(*client);
  std::string answers;
  char chunk[65536];
  for (;;) {
    fuzz::check(fuzz::wait_readable(client->fd(), std::chrono::seconds(30)));  // the server never leaves a connection hanging
    const ssize_t n = ::recv(client->fd(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answers.append(chunk, static_cast<size_t>(n));
  }
  // Whole responses only: each begins with a status line.
  fuzz::check(answers.empty() || answers.starts_with("HTTP/1.1 "));
  return 0;
}

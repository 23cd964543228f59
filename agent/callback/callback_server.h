#pragma once
// The agent program's loopback HTTP server through which outside agent
// tools reach the editor's tools while a turn runs: the MCP endpoint at
// /mcp and the custom-tool callback (JSON or protobuf). Every request needs
// the bearer token, and only connections from this user's own programs are
// served. A call is handed to the running turn, which answers it with the
// editor's result; outside a turn no tool runs.
//
// The peer's user is checked as a connection is taken, before a byte of it
// is read, so another user's program costs no thread and sends no body. A
// request's head has 10 s, its body (at most 64 MiB) its own time after
// the head; each connection has a thread, joined once the connection ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "agent/sync/wake.h"
#include "agent/wire/protocol.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "platform/net/loopback.h"

namespace hv::agent {

inline constexpr std::string_view kErrNoTurn = "no turn is running in the editor";
inline constexpr std::string_view kErrTurnEnded = "the turn ended";

// One tool call on its way to the turn. The turn answers through reply(),
// which never waits, also when the caller has gone.
class ToolRequest {
 public:
  ToolRequest(std::string name, json::Value args) : name_(std::move(name)), args_(std::move(args)) {}
  const std::string& name() const { return name_; }
  const json::Value& args() const { return args_; }
  void reply(ToolResult result);

 private:
  friend class CallbackServer;
  friend class TurnWindow;
  std::string name_;
  json::Value args_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool taken_ = false;
  std::optional<ToolResult> result_;
};

// The window of one turn: requests wait here until the turn takes them.
class TurnWindow {
 public:
  // The next request, waiting until one comes or `stop` is requested.
  std::shared_ptr<ToolRequest> take(std::stop_token stop = {});
  std::shared_ptr<ToolRequest> try_take();
  // Notified when a request is offered.
  void set_wake(std::shared_ptr<Wake> wake);

 private:
  friend class CallbackServer;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::shared_ptr<ToolRequest>> offered_;
  bool closed_ = false;
  std::shared_ptr<Wake> wake_;
};

// A turn's open window. Calls made while it is open wait for the turn; its
// close, or its end, answers every call still waiting with "the turn ended".
class OpenTurn {
 public:
  OpenTurn(std::shared_ptr<TurnWindow> window, std::function<void()> close)
      : window_(std::move(window)), close_(std::move(close)) {}
  OpenTurn(OpenTurn&&) = default;
  OpenTurn& operator=(OpenTurn&&) = delete;
  ~OpenTurn() { close(); }

  const std::shared_ptr<TurnWindow>& window() const { return window_; }
  void close() {
    if (auto c = std::exchange(close_, nullptr)) c();
  }

 private:
  std::shared_ptr<TurnWindow> window_;
  std::function<void()> close_;
};

// How long a connection may take over each part of a request.
struct CallbackTiming {
  std::chrono::milliseconds head{10'000};  // the head, from when the server waits for it
  std::chrono::milliseconds body{30'000};  // the body, from the head's end
  std::chrono::milliseconds send{30'000};  // a write of the reply that moves nothing
};

struct CallbackOptions {
  CallbackTiming timing;
  // Who owns the socket at `socket` whose peer is `peer`; the kernel's
  // socket table unless a test stands in for it.
  std::function<std::optional<uint32_t>(net::Endpoint socket, net::Endpoint peer)> socket_owner =
      net::tcp_socket_owner;
  uint32_t user = net::current_user();  // the one user served
};

class CallbackServer {
 public:
  using ToolsFn = std::function<std::vector<Tool>()>;
  static Result<std::unique_ptr<CallbackServer>> start(ToolsFn tools, CallbackOptions options = {});
  ~CallbackServer();
  CallbackServer(const CallbackServer&) = delete;
  CallbackServer& operator=(const CallbackServer&) = delete;

  const std::string& url() const { return url_; }
  const std::string& token() const { return token_; }

  // Opens a turn's window. A turn opens it before its prompt goes out, so
  // that no call the prompt leads to can come before it.
  OpenTurn open();
  // Closes the listener and every connection at once.
  void close();
  // The connections' threads not yet joined, after joining those whose
  // connection ended.
  size_t held_threads();

  // Hands a call to the running turn and waits for its result. `gone`
  // tells whether the caller has gone away.
  Result<ToolResult> call(const std::string& name, json::Value args, const std::function<bool()>& gone);

  struct Reply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool none = false;  // the caller has gone: nothing is written
  };
  struct Request {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<std::string> body_error;  // why the body could not be read whole
    std::string header(std::string_view name) const;
  };
  // Routes one request (the token check, the MCP endpoint, the callback).
  Reply serve(const Request& request, const std::function<bool()>& gone);

 private:
  CallbackServer() = default;
  Reply serve_mcp(const Request& request, const std::function<bool()>& gone);
  Reply custom_tool(const Request& request, const std::function<bool()>& gone);
  struct Connection {
    net::Socket socket;  // closed by its thread as it ends
    std::thread thread;
    bool ended = false;
  };
  void accept_loop();
  // Takes a connection of this user's on a thread of its own.
  void start_connection(net::Socket socket);
  void connection(Connection& conn);
  void join_ended();

  ToolsFn tools_;
  CallbackOptions options_;
  net::Listener listener_;
  std::string url_;
  std::string token_;
  std::mutex mu_;
  std::shared_ptr<TurnWindow> window_;
  std::thread accept_;
  std::mutex conns_mutex_;
  std::list<Connection> conns_;  // guarded by conns_mutex_, as are their sockets and `ended`
  std::atomic<bool> closing_{false};
};

// The result object both routes answer with: the text item ("(no output)"
// for an empty text), the image item when there is one, and isError.
json::Value result_object(const ToolResult& result);

}  // namespace hv::agent

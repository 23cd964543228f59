#include "agent/callback/callback_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <system_error>

#include "agent/wire/pbwire.h"
#include "json/text/json_quote.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/http/request_reader.h"
#include "platform/os/random.h"
#include "platform/text/ascii_case.h"
#include "platform/text/hex.h"

namespace hv::agent {
namespace {

constexpr std::size_t kMaxBody = std::size_t{64} << 20;
// What a client may still send after a reply to a request not read whole,
// so that closing does not reset the reply away.
constexpr std::size_t kDiscardBytes = kMaxBody;
constexpr auto kDiscardTime = std::chrono::seconds(2);
constexpr auto kRefusalSendTime = std::chrono::milliseconds(200);
// Connections come once their first bytes have, so that a refusal finds
// the request there to read.
constexpr auto kAcceptDeferral = std::chrono::seconds(1);
constexpr std::string_view kBodyLate = "the body did not arrive in time";
constexpr std::string_view kBodyTooLarge = "the body is larger than 64 MB";
constexpr std::string_view kOnlyOwnUser = "the tool server serves only programs of the user who runs the editor";
constexpr std::string_view kCallbackPath = "/sdk.v1.SdkCustomToolCallbackService/CallCustomTool";

CallbackServer::Reply connect_fail(int status, std::string_view code, std::string_view message) {
  std::string body = "{\"code\":";
  json::append_json_string(body, code);
  body += ",\"message\":";
  json::append_json_string(body, message);
  body += "}\n";
  return {status, "application/json", std::move(body)};
}

bool same_token(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 424: return "Failed Dependency";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The reply as it goes on the wire; `keep` leaves the connection open.
std::string reply_bytes(const CallbackServer::Reply& reply, bool keep) {
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason_of(reply.status)) + "\r\n";
  if (!reply.content_type.empty() && !(reply.status == 202 && reply.body.empty()))
    out += "Content-Type: " + reply.content_type + "\r\n";
  for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
  out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  if (!keep) out += "Connection: close\r\n";
  out += "\r\n";
  out += reply.body;
  return out;
}

// A connection that will not be served, answered on the thread that takes
// connections: what has arrived is read, so that the answer is not lost to
// a reset, then the answer is written; nothing is waited for.
void refuse(const net::Socket& socket, const CallbackServer::Reply& reply) {
  char scratch[8192];
  (void)net::receive_arrived(socket, scratch, sizeof scratch);
  (void)net::set_send_timeout(socket, kRefusalSendTime);
  (void)net::send_all(socket, reply_bytes(reply, false));
  net::shut_down_sending(socket);
}

}  // namespace

void ToolRequest::reply(ToolResult result) {
  std::lock_guard lock(mutex_);
  if (!result_) result_ = std::move(result);
  changed_.notify_all();
}

std::shared_ptr<ToolRequest> TurnWindow::take(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop, [&] { return !offered_.empty() || closed_; });
  if (offered_.empty()) return nullptr;
  auto req = std::move(offered_.front());
  offered_.pop_front();
  std::lock_guard rl(req->mutex_);
  req->taken_ = true;
  req->changed_.notify_all();
  return req;
}

std::shared_ptr<ToolRequest> TurnWindow::try_take() {
  std::unique_lock lock(mutex_);
  if (offered_.empty()) return nullptr;
  auto req = std::move(offered_.front());
  offered_.pop_front();
  std::lock_guard rl(req->mutex_);
  req->taken_ = true;
  req->changed_.notify_all();
  return req;
}

void TurnWindow::set_wake(std::shared_ptr<Wake> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

std::string CallbackServer::Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (ascii_iequals(k, name)) return v;
  return {};
}

json::Value result_object(const ToolResult& r) {
  json::Value text = json::Value::object();
  text.set("type", "text");
  text.set("text", r.text.empty() ? std::string_view("(no output)") : std::string_view(r.text));
  json::Value content = json::Value::array({std::move(text)});
  if (!r.image_png.empty()) {
    json::Value image = json::Value::object();
    image.set("type", "image");
    image.set("data", r.image_png);
    image.set("mimeType", "image/png");
    content.push_back(std::move(image));
  }
  json::Value out = json::Value::object();
  out.set("content", std::move(content));
  out.set("isError", r.is_error);
  return out;
}

Result<std::unique_ptr<CallbackServer>> CallbackServer::start(ToolsFn tools, CallbackOptions options) {
  auto listener = net::listen_loopback(0);
  if (!listener) return std::unexpected(listener.error());
  (void)net::set_accept_deferral(listener->socket, kAcceptDeferral);
  std::unique_ptr<CallbackServer> server(new CallbackServer());
  server->tools_ = std::move(tools);
  server->options_ = std::move(options);
  server->listener_ = std::move(*listener);
  std::array<std::byte, 24> bytes;
  random_bytes(bytes);
  server->token_ = lower_hex(bytes);
  server->url_ = "http://" + net::endpoint_text(server->listener_.local);
  server->accept_ = std::thread([s = server.get()] { s->accept_loop(); });
  return server;
}

CallbackServer::~CallbackServer() { close(); }

void CallbackServer::close() {
  if (closing_.exchange(true)) return;
  net::shut_down_listener(listener_.socket);
  if (accept_.joinable()) accept_.join();
  {
    std::lock_guard lock(conns_mutex_);
    for (Connection& c : conns_)
      if (c.socket.valid()) ::shutdown(c.socket.fd(), SHUT_RDWR);
  }
  std::shared_ptr<TurnWindow> window;
  {
    std::lock_guard lock(mu_);
    window = std::move(window_);
  }
  if (window) {
    std::lock_guard lock(window->mutex_);
    window->closed_ = true;
    window->changed_.notify_all();
  }
  // The list's nodes keep their places when swapped, so a thread still
  // ending finds its record.
  std::list<Connection> all;
  {
    std::lock_guard lock(conns_mutex_);
    all.swap(conns_);
  }
  for (Connection& c : all) c.thread.join();
}

void CallbackServer::join_ended() {
  std::list<Connection> ended;
  {
    std::lock_guard lock(conns_mutex_);
    for (auto it = conns_.begin(); it != conns_.end();) {
      auto next = std::next(it);
      if (it->ended) ended.splice(ended.end(), conns_, it);
      it = next;
    }
  }
  for (Connection& c : ended) c.thread.join();
}

size_t CallbackServer::held_threads() {
  join_ended();
  std::lock_guard lock(conns_mutex_);
  return conns_.size();
}

OpenTurn CallbackServer::open() {
  auto window = std::make_shared<TurnWindow>();
  {
    std::lock_guard lock(mu_);
    window_ = window;
  }
  auto close_window = [this, window] {
    {
      std::lock_guard lock(mu_);
      if (window_ == window) window_.reset();
    }
    std::lock_guard lock(window->mutex_);
    window->closed_ = true;
    window->offered_.clear();
    window->changed_.notify_all();
  };
  return OpenTurn(window, std::move(close_window));
}

Result<ToolResult> CallbackServer::call(const std::string& name, json::Value args, const std::function<bool()>& gone) {
  if (!args.is_object()) args = json::Value::object();
  std::shared_ptr<TurnWindow> window;
  {
    std::lock_guard lock(mu_);
    window = window_;
  }
  if (!window) return fail(std::string(kErrNoTurn));
  auto req = std::make_shared<ToolRequest>(name, std::move(args));
  {
    std::lock_guard lock(window->mutex_);
    if (window->closed_) return fail(std::string(kErrTurnEnded));
    window->offered_.push_back(req);
    window->changed_.notify_all();
    if (window->wake_) window->wake_->notify();
  }
  // The caller's going away is seen within a tenth of a second.
  constexpr auto kLook = std::chrono::milliseconds(100);
  auto window_closed = [&] {
    std::lock_guard lock(window->mutex_);
    return window->closed_;
  };
  for (;;) {
    {
      std::unique_lock lock(req->mutex_);
      req->changed_.wait_for(lock, kLook, [&] { return req->result_.has_value(); });
      if (req->result_) return *req->result_;
    }
    if (window_closed()) {
      std::lock_guard lock(window->mutex_);
      std::erase(window->offered_, req);
      return fail(std::string(kErrTurnEnded));
    }
    if (gone && gone()) {
      std::lock_guard lock(window->mutex_);
      std::erase(window->offered_, req);
      return fail("the caller has gone");
    }
  }
}

CallbackServer::Reply CallbackServer::serve(const Request& request, const std::function<bool()>& gone) {
  std::string given = request.header("Authorization");
  std::string_view rest = given;
  if (rest.starts_with("Bearer ")) rest.remove_prefix(7);
  if (!same_token(rest, token_)) return connect_fail(401, "unauthenticated", "bad token");
  if (request.path == "/mcp") return serve_mcp(request, gone);
  if (request.method != "POST") return connect_fail(405, "unimplemented", "callbacks are POSTs");
  if (request.path == kCallbackPath) return custom_tool(request, gone);
  return connect_fail(404, "unimplemented", "the helper does not serve " + request.path);
}

CallbackServer::Reply CallbackServer::custom_tool(const Request& request, const std::function<bool()>& gone) {
  if (request.body_error) return connect_fail(400, "invalid_argument", *request.body_error);
  const bool as_json = request.header("Content-Type").find("json") != std::string::npos;
  std::string name;
  json::Value args;
  if (as_json) {
    auto parsed = json::parse(request.body);
    if (parsed && !parsed->is_object()) parsed = hv::fail("the body is not a JSON object");
    if (!parsed) return connect_fail(400, "invalid_argument", "bad CallCustomTool request: " + parsed.error().message);
    if (const json::Value* n = parsed->find("toolName"); n && n->is_string()) name = n->as_string();
    if (const json::Value* a = parsed->find("args"); a && a->is_object()) args = *a;
  } else {
    auto decoded = decode_tool_callback(request.body);
    if (!decoded) return connect_fail(400, "invalid_argument", "bad CallCustomTool request: " + decoded.error().message);
    name = std::move(decoded->tool_name);
    args = std::move(decoded->args);
  }
  auto result = call(name, std::move(args), gone);
  if (!result) {
    if (result.error().message == kErrNoTurn) return connect_fail(424, "failed_precondition", kErrNoTurn);
    if (result.error().message == kErrTurnEnded) return connect_fail(409, "aborted", kErrTurnEnded);
    return Reply{.none = true};
  }
  if (as_json) {
    json::Value body = json::Value::object();
    body.set("result", result_object(*result));
    return {200, "application/json", json::to_text(body) + "\n"};
  }
  return {200, "application/proto", encode_tool_result(result_object(*result))};
}

void CallbackServer::accept_loop() {
  while (!closing_) {
    auto conn = net::accept_connection(listener_);
    if (!conn) {
      if (closing_) return;
      // Out of descriptors: wait for some to be closed instead of spinning.
      if (conn.error() == net::AcceptFailure::Failed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    join_ended();
    // The token rides on children's command lines, which other users can
    // read; so only this user's own programs are served.
    const std::optional<uint32_t> owner = options_.socket_owner(conn->peer, conn->local);
    if (!owner || *owner != options_.user) {
      refuse(conn->socket, connect_fail(403, "permission_denied", kOnlyOwnUser));
      continue;
    }
    start_connection(std::move(conn->socket));
  }
}

void CallbackServer::start_connection(net::Socket socket) {
  std::lock_guard lock(conns_mutex_);
  if (closing_) return;
  Connection& c = conns_.emplace_back();
  c.socket = std::move(socket);
  try {
    c.thread = std::thread([this, &c] { connection(c); });
  } catch (const std::system_error& e) {
    refuse(c.socket, connect_fail(503, "unavailable",
                                  std::string("the tool server could not start a thread for this connection (") +
                                      e.what() + "); try again"));
    conns_.pop_back();
  }
}

void CallbackServer::connection(Connection& conn) {
  const net::Socket& socket = conn.socket;
  auto gone = [&] {
    pollfd p{socket.fd(), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  };
  (void)net::set_send_timeout(socket, options_.timing.send);
  net::RequestReader reader(socket, net::RequestClock::time_point{});
  for (;;) {
    reader.set_deadline(net::RequestClock::now() + options_.timing.head);
    Result<net::RequestHead> head = net::read_request_head(reader);
    if (!head) {
      // A head that came but cannot be read is answered; a late or broken
      // one ends the connection.
      if (!reader.broken()) {
        (void)net::send_all(socket, reply_bytes(connect_fail(400, "invalid_argument", head.error().message), false));
        reader.discard_rest(kDiscardBytes, kDiscardTime);
      }
      break;
    }
    if (head->nothing_sent) break;
    Request req;
    req.method = std::move(head->method);
    req.path = head->target.substr(0, head->target.find('?'));
    req.headers = std::move(head->headers);
    // A body above the bound is refused unread, never served cut short;
    // the connection closes after the reply.
    const bool whole = head->content_length <= kMaxBody;
    reader.set_deadline(net::RequestClock::now() + options_.timing.body);
    if (!whole)
      req.body_error = std::string(kBodyTooLarge);
    else if (Status body = reader.read_exact(static_cast<std::size_t>(head->content_length), req.body); !body)
      req.body_error = reader.broken() && body.error().message == net::kRequestLate ? std::string(kBodyLate)
                                                                                    : body.error().message;
    Reply reply = serve(req, gone);
    if (reply.none) break;
    const bool keep = whole && !req.body_error && !ascii_iequals(req.header("Connection"), "close");
    if (!net::send_all(socket, reply_bytes(reply, keep))) break;
    if (!keep) {
      if (!whole) reader.discard_rest(kDiscardBytes, kDiscardTime);
      break;
    }
  }
  std::lock_guard lock(conns_mutex_);
  ::shutdown(conn.socket.fd(), SHUT_RDWR);
  conn.socket.close();
  conn.ended = true;
}

}  // namespace hv::agent

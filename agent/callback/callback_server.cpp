#include "agent/callback/callback_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

#include "agent/wire/pbwire.h"
#include "json/text/json_quote.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/random.h"
#include "platform/text/ascii_case.h"
#include "platform/text/ascii_space.h"
#include "platform/text/hex.h"

namespace hv::agent {
namespace {

constexpr std::size_t kMaxBody = std::size_t{64} << 20;
constexpr std::size_t kMaxHead = std::size_t{1} << 20;
constexpr auto kHeaderLimit = std::chrono::seconds(10);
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
    default: return "Status";
  }
}

// Reads one request from the connection: the head within the header
// limit, then the body (at most 64 MiB of it). False when the connection
// ended or broke.
struct ConnReader {
  const net::Socket& socket;
  std::string buffer;

  bool fill(std::chrono::steady_clock::time_point deadline) {
    char chunk[65536];
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) return false;
    auto n = net::receive(socket, chunk, sizeof chunk, left);
    if (!n || *n == 0) return false;
    buffer.append(chunk, *n);
    return true;
  }

  bool read(CallbackServer::Request& req, bool& whole_body) {
    const auto deadline = std::chrono::steady_clock::now() + kHeaderLimit;
    std::size_t head_end;
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHead || !fill(deadline)) return false;
    }
    std::string_view head(buffer.data(), head_end);
    std::size_t line_end = head.find("\r\n");
    std::string_view first = head.substr(0, line_end);
    const std::size_t sp1 = first.find(' ');
    const std::size_t sp2 = first.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return false;
    req.method.assign(first.substr(0, sp1));
    std::string_view target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    req.path.assign(target.substr(0, target.find('?')));
    req.headers.clear();
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t end = head.find("\r\n", pos);
      if (end == std::string_view::npos) end = head.size();
      std::string_view line = head.substr(pos, end - pos);
      if (auto colon = line.find(':'); colon != std::string_view::npos)
        req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_ascii_space(line.substr(colon + 1))));
      pos = end + 2;
    }
    buffer.erase(0, head_end + 4);
    std::size_t length = 0;
    if (std::string cl = req.header("Content-Length"); !cl.empty()) length = std::strtoull(cl.c_str(), nullptr, 10);
    // The rest of a body above the bound is never read; the connection
    // closes after the reply.
    const std::size_t wanted = std::min(length, kMaxBody);
    whole_body = length <= kMaxBody;
    const auto body_deadline = std::chrono::steady_clock::now() + std::chrono::hours(24);
    while (buffer.size() < wanted)
      if (!fill(body_deadline)) return false;
    req.body = buffer.substr(0, wanted);
    buffer.erase(0, wanted);
    return true;
  }
};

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

Result<std::unique_ptr<CallbackServer>> CallbackServer::start(ToolsFn tools) {
  auto listener = net::listen_loopback(0);
  if (!listener) return std::unexpected(listener.error());
  std::unique_ptr<CallbackServer> server(new CallbackServer());
  server->tools_ = std::move(tools);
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
    for (auto& c : conns_) ::shutdown(c->fd(), SHUT_RDWR);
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
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(conns_mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

std::pair<std::shared_ptr<TurnWindow>, std::function<void()>> CallbackServer::open() {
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
  return {window, close_window};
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
      if (conn.error() == net::AcceptFailure::Failed) return;
      continue;
    }
    auto socket = std::make_shared<net::Socket>(std::move(conn->socket));
    std::lock_guard lock(conns_mutex_);
    if (closing_) return;
    conns_.push_back(socket);
    threads_.emplace_back([this, socket, peer = conn->peer, local = conn->local] { connection(socket, peer, local); });
  }
}

void CallbackServer::connection(std::shared_ptr<net::Socket> socket, net::Endpoint peer, net::Endpoint local) {
  auto forget = [&] {
    std::lock_guard lock(conns_mutex_);
    std::erase(conns_, socket);
  };
  auto gone = [&] {
    pollfd p{socket->fd(), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  };
  // The token rides on children's command lines, which other users can
  // read; so only this user's own programs are served.
  const auto owner = net::tcp_socket_owner(peer, local);
  const bool own = owner && *owner == net::current_user();
  ConnReader reader{*socket, {}};
  for (;;) {
    Request req;
    bool whole = true;
    if (!reader.read(req, whole)) break;
    Reply reply = own ? serve(req, gone)
                      : connect_fail(403, "permission_denied",
                                     "the tool server serves only programs of the user who runs the editor");
    if (reply.none) break;
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason_of(reply.status)) + "\r\n";
    if (!reply.content_type.empty() && !(reply.status == 202 && reply.body.empty()))
      out += "Content-Type: " + reply.content_type + "\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    const bool keep = whole && own && !ascii_iequals(req.header("Connection"), "close");
    if (!keep) out += "Connection: close\r\n";
    out += "\r\n";
    out += reply.body;
    if (!net::send_all(*socket, out) || !keep) break;
  }
  ::shutdown(socket->fd(), SHUT_RDWR);
  forget();
}

}  // namespace hv::agent

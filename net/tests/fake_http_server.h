#pragma once
// A scripted HTTP/1.1 server on loopback for tests: each connection gets
// the next reply of the script (one request per connection), sent in
// pieces with optional pauses, optionally held open without a byte.
// Every request is recorded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>

#include "platform/net/loopback.h"

namespace hv::net::testing {

struct FakeReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "text/event-stream"}};
  std::vector<std::string> pieces;
  std::chrono::milliseconds gap{0};
  // After the pieces, keep the connection open and silent until stop().
  bool hang = false;
  // Announce this many more body bytes than are sent, then close.
  std::size_t missing = 0;
  // Runs before the reply is sent, outside the server's lock: a test holds
  // the reply back until it has done what must happen meanwhile.
  std::function<void()> before;
};

struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      if (k.size() != name.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < k.size(); ++i) same = same && std::tolower(k[i]) == std::tolower(name[i]);
      if (same) return v;
    }
    return {};
  }
  bool has_header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      std::string a = k, b(name);
      for (auto& c : a) c = static_cast<char>(std::tolower(c));
      for (auto& c : b) c = static_cast<char>(std::tolower(c));
      if (a == b) return true;
    }
    return false;
  }
};

class FakeHttpServer {
 public:
  FakeHttpServer() {
    auto listener = listen_loopback(0);
    if (!listener) return;
    listener_ = std::move(*listener);
    accept_ = std::thread([this] { accept_loop(); });
  }
  ~FakeHttpServer() { stop(); }
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.local.port); }
  std::uint16_t port() const { return listener_.local.port; }

  void push(FakeReply reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
  }
  // The reply for every request once the script is used up.
  void always(FakeReply reply) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(reply);
    has_fallback_ = true;
  }
  // Answers every request that the script does not, by what it asks for.
  void respond_with(std::function<FakeReply(const SeenRequest&)> responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  // Requests are not recorded (for runs of many).
  void forget_requests() {
    std::lock_guard lock(mutex_);
    record_ = false;
    seen_.clear();
  }
  std::vector<SeenRequest> requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Waits until `n` requests have arrived (at most five seconds).
  bool wait_requests(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return served_ >= n; });
  }

  void stop() {
    if (stopping_.exchange(true)) return;
    shut_down_listener(listener_.socket);
    {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    if (accept_.joinable()) accept_.join();
    std::vector<Worker> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& w : workers) w.thread.join();
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      auto conn = accept_connection(listener_);
      if (!conn) {
        if (conn.error() == AcceptFailure::Failed) return;
        continue;
      }
      auto socket = std::make_shared<Socket>(std::move(conn->socket));
      std::lock_guard lock(mutex_);
      // Finished connections are joined as new ones come, so long runs
      // keep few threads.
      std::erase_if(workers_, [](Worker& w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
      });
      open_.push_back(socket->fd());
      auto done = std::make_shared<std::atomic<bool>>(false);
      workers_.push_back({std::thread([this, socket, done] {
                            serve(*socket);
                            std::lock_guard l(mutex_);
                            std::erase(open_, socket->fd());
                            done->store(true);
                          }),
                          done});
    }
  }

  void serve(Socket& socket) {
    std::string data;
    char buf[65536];
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      auto n = receive(socket, buf, sizeof buf, std::chrono::seconds(5));
      if (!n || *n == 0) return;
      data.append(buf, *n);
    }
    SeenRequest req;
    std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    req.method = first.substr(0, first.find(' '));
    req.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(pos, end - pos);
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        req.headers.emplace_back(line.substr(0, colon), value);
      }
      pos = end + 2;
    }
    std::size_t length = 0;
    if (std::string cl = req.header("Content-Length"); !cl.empty()) length = std::stoul(cl);
    req.body = data.substr(head_end + 4);
    while (req.body.size() < length) {
      auto n = receive(socket, buf, sizeof buf, std::chrono::seconds(5));
      if (!n || *n == 0) return;
      req.body.append(buf, *n);
    }
    FakeReply reply;
    {
      std::lock_guard lock(mutex_);
      if (!script_.empty()) {
        reply = std::move(script_.front());
        script_.pop_front();
      } else if (responder_) {
        reply = responder_(req);
      } else if (has_fallback_) {
        reply = fallback_;
      } else {
        reply.status = 500;
        reply.pieces = {"{\"type\":\"error\",\"error\":{\"type\":\"api_error\",\"message\":\"no reply scripted\"}}"};
      }
      if (record_) seen_.push_back(req);
      ++served_;
      changed_.notify_all();
    }
    if (reply.before) reply.before();
    std::size_t body = reply.missing;
    for (const auto& p : reply.pieces) body += p.size();
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Fake\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(body) + "\r\nConnection: close\r\n\r\n";
    if (!send_all(socket, out)) return;
    for (const auto& p : reply.pieces) {
      if (reply.gap.count()) std::this_thread::sleep_for(reply.gap);
      if (!send_all(socket, p)) return;
    }
    if (reply.hang) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_.load(); });
    }
    shut_down_sending(socket);
    // Wait for the client to close, so the reply is read whole.
    while (true) {
      auto n = receive(socket, buf, sizeof buf, std::chrono::seconds(5));
      if (!n || *n == 0) break;
    }
  }

  Listener listener_;
  std::thread accept_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
  std::vector<int> open_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FakeReply> script_;
  std::vector<SeenRequest> seen_;
  FakeReply fallback_;
  std::function<FakeReply(const SeenRequest&)> responder_;
  bool has_fallback_ = false;
  bool record_ = true;
  std::size_t served_ = 0;
  std::atomic<bool> stopping_{false};
};

}  // namespace hv::net::testing

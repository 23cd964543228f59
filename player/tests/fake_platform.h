#pragma once
// A fake platform on loopback for the launcher's tests: replies are queued
// per "METHOD /path" (the first reply of a route is used once; the last one
// stays), anything unrouted gets 404, and every request is recorded. The
// user's folders and HALVERN_PLAY_PLATFORM point at the test's own.

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/text/writer.h"
#include "net/tests/fake_http_server.h"
#include "player/social/social_client.h"
#include "project/tests/session_fixture.h"

namespace hv::player::testing {

using net::testing::FakeReply;
using net::testing::SeenRequest;
using project::testing::auth_json;
using project::testing::json_reply;
using project::testing::UserFolders;
using project::testing::user_json;

// The user card the social tests' friend carries.
inline const std::string kBoCard = R"({"id":"u2","handle":"bo","display_name":"Bo"})";

class FakePlatform {
 public:
  explicit FakePlatform(UserFolders& folders) {
    server_.respond_with([this](const SeenRequest& request) {
      std::lock_guard lock(mutex_);
      auto found = routes_.find(request.method + " " + request.target);
      if (found == routes_.end() || found->second.empty()) return json_reply(404, R"({"message":"no route"})");
      auto reply = found->second.front();
      if (found->second.size() > 1) found->second.pop_front();
      return reply();
    });
    folders.set("HALVERN_PLAY_PLATFORM", server_.url());
  }

  // Queues a reply for "METHOD /path?query".
  void route(const std::string& route, FakeReply reply) {
    route_with(route, [reply] { return reply; });
  }
  // A reply made when the request comes, on the server's thread.
  void route_with(const std::string& route, std::function<FakeReply()> make) {
    std::lock_guard lock(mutex_);
    routes_[route].push_back(std::move(make));
  }
  void route(const std::string& route, int status, std::string body) { this->route(route, json_reply(status, body)); }

  std::vector<SeenRequest> requests() { return server_.requests(); }
  // "METHOD /path" of every request so far.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  bool wait_requests(std::size_t n) { return server_.wait_requests(n); }
  std::string url() const { return server_.url(); }
  void stop() { server_.stop(); }

 private:
  net::testing::FakeHttpServer server_;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::function<FakeReply()>>> routes_;
};

// The next `n` events, waiting up to 5 s for them; with n = 0, every event
// waiting now.
inline std::vector<SocialEvent> take_events(Channel<SocialEvent>& events, std::size_t n) {
  std::vector<SocialEvent> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (out.size() < n) {
    auto event = events.recv_until(deadline);
    if (!event) break;
    out.push_back(std::move(*event));
  }
  if (n == 0)
    while (auto more = events.try_recv()) out.push_back(std::move(*more));
  return out;
}

// A client of the fake platform as the social start makes it, with a
// channel the test drains.
inline std::shared_ptr<SocialClient> test_client(const std::string& base, const std::string& token) {
  auto client = std::make_shared<SocialClient>();
  client->events = std::make_shared<Channel<SocialEvent>>();
  client->base_url = base;
  client->token = token;
  return client;
}

// One line per event, for comparing what a run sent.
inline std::string describe_event(const SocialEvent& event) {
  namespace se = social_event;
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, se::Friends>) {
          std::string ids;
          for (const auto& f : e.list.friends) ids += " " + f.user.id;
          return "Friends" + ids + " in " + std::to_string(e.list.incoming.size()) + " out " +
                 std::to_string(e.list.outgoing.size());
        } else if constexpr (std::is_same_v<E, se::Conversations>) {
          return "Conversations " + std::to_string(e.list.size());
        } else if constexpr (std::is_same_v<E, se::DmHistory>) {
          return "DmHistory " + e.peer + " " + std::to_string(e.messages.size());
        } else if constexpr (std::is_same_v<E, se::StreamEvent>) {
          return "StreamEvent " + e.name + " " + json::to_text(e.data);
        } else if constexpr (std::is_same_v<E, se::Connected>) {
          return std::string("Connected ") + (e.open ? "true" : "false");
        } else if constexpr (std::is_same_v<E, se::Notice>) {
          return "Notice " + e.text;
        } else if constexpr (std::is_same_v<E, se::Error>) {
          return "Error " + e.text;
        } else if constexpr (std::is_same_v<E, se::TokensRefreshed>) {
          return "TokensRefreshed " + e.tokens.access_token + " " + e.tokens.refresh_token;
        } else {
          return "SessionEnded";
        }
      },
      event);
}

inline std::vector<std::string> describe_events(const std::vector<SocialEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(describe_event(e));
  return out;
}

}  // namespace hv::player::testing

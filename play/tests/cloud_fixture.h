#pragma once
// A loopback fake of the platform for the platform client's tests: replies
// scripted per connection (JSON, HTML, silence, redirects, event streams),
// and the worker's queues at hand.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/tests/fake_http_server.h"
#include "play/cloud/platform_worker.h"
#include "platform/tests/scoped_env.h"

namespace hv::play::testing {

using net::testing::FakeHttpServer;
using net::testing::FakeReply;
using net::testing::SeenRequest;

inline FakeReply reply(int status, std::string body, std::string type = "application/json") {
  FakeReply r;
  r.status = status;
  r.headers = {{"Content-Type", std::move(type)}};
  if (!body.empty()) r.pieces = {std::move(body)};
  return r;
}

using ::hv::ScopedEnv;

// Short limits, so that silence is seen in a second.
inline PlatformTimes short_times() {
  PlatformTimes t;
  t.connect = std::chrono::seconds(2);
  t.worker = t.refresh = t.join = t.events = t.chat = t.presence = std::chrono::seconds(1);
  return t;
}

// A loopback port that takes connections (the system's backlog does) and
// never says a byte.
class SilentPlatform {
 public:
  SilentPlatform() : listener_(std::move(*net::listen_loopback(0))) {}
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.local.port); }

 private:
  net::Listener listener_;
};

// An address on which nothing listens.
inline std::string unreachable_url() {
  FakeHttpServer gone;
  const std::string url = gone.url();
  gone.stop();
  return url;
}

class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saves = std::filesystem::temp_directory_path() /
            ("hv_cloud_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(saves);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(saves, ec);
  }

  // A worker against `base` whose replies the test reads.
  PlatformWorker worker(std::string base, std::string token = "tok") {
    auto [sender, receiver] = make_channel<PlatformReply>();
    replies = std::move(receiver);
    return PlatformWorker{sender, std::move(base), std::move(token), "my-game", saves, {}, {}, short_times()};
  }
  std::vector<PlatformReply> take_replies() {
    std::vector<PlatformReply> out;
    while (std::optional<PlatformReply> r = replies.try_recv()) out.push_back(std::move(*r));
    return out;
  }
  // The text of each Notice and the kind's number of the others.
  std::vector<std::string> reply_lines() {
    std::vector<std::string> out;
    for (const PlatformReply& r : take_replies()) {
      if (const auto* n = std::get_if<platform_reply::Notice>(&r)) {
        out.push_back(n->text);
      } else {
        out.push_back("#" + std::to_string(r.index()));
      }
    }
    return out;
  }

  std::filesystem::path saves;
  ChannelReceiver<PlatformReply> replies;
  FakeHttpServer server;
};

}  // namespace hv::play::testing

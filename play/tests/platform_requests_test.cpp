// The conventions of platform calls: outcomes, error bodies, the bearer
// header, redirects and silence, and the base address.

#include <gtest/gtest.h>

#include "json/text/writer.h"
#include "play/cloud/platform_call.h"
#include "play/tests/cloud_fixture.h"

namespace hv::play {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::reply;
using testing::short_times;

std::string describe(const PlatformResult& r) {
  if (const auto* ok = std::get_if<platform_result::Reply>(&r)) return "reply " + json::to_text(ok->value);
  if (const auto* failed = std::get_if<platform_result::Failed>(&r)) return "failed " + failed->text;
  const HostError& e = std::get<platform_result::Refused>(r).error;
  return "refused " + e.error + "|" + e.message + "|" + (e.version ? std::to_string(*e.version) : "-");
}

TEST(PlatformRequests, OutcomesOverTheFakePlatform) {
  struct Case {
    const char* name;
    FakeReply answer;
    std::string expected;  // a prefix for failures
  };
  const Case cases[] = {
      {"json reply", reply(200, R"({"b":1,"a":[true]})"), R"(reply {"a":[true],"b":1})"},
      {"empty success", reply(200, ""), "failed reply: Failed to read JSON: "},
      {"html success", reply(200, "<html>", "text/html"), "failed reply: Failed to read JSON: "},
      {"404 html", reply(404, "<html><body>gone</body></html>", "text/html"), "refused HTTP 404||-"},
      {"409 conflict", reply(409, R"({"error":"version_conflict","message":"changed","version":7,"x":[1,{}]})"),
       "refused version_conflict|changed|7"},
      {"429 empty error", reply(429, R"({"error":"","message":"slow down"})"), "refused HTTP 429|slow down|-"},
      {"negative version", reply(409, R"({"error":"e","message":"m","version":-1})"), "refused HTTP 409||-"},
      {"fractional version", reply(409, R"({"error":"e","version":1.5})"), "refused HTTP 409||-"},
      {"array form", reply(400, R"(["bad_slot","no",3])"), "refused bad_slot|no|3"},
      {"short array", reply(400, R"(["bad_slot"])"), "refused bad_slot||-"},
      {"duplicate member", reply(400, R"({"error":"a","error":"b"})"), "refused HTTP 400||-"},
      {"trailing text", reply(400, R"({"error":"a"} x)"), "refused HTTP 400||-"},
      {"null version", reply(500, R"({"error":"down","version":null})"), "refused down||-"},
  };
  for (const Case& c : cases) {
    FakeHttpServer server;
    server.push(c.answer);
    const std::string got = describe(get_json_with_bearer("tok", "GET", server.url() + "/v1/me", {}, short_times()));
    EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
    if (c.expected.starts_with("failed")) {
      EXPECT_GT(got.size(), c.expected.size()) << c.name;
    }
  }
}

TEST(PlatformRequests, HeadersAndBody) {
  FakeHttpServer server;
  server.always(reply(200, "{}"));
  json::Value body = json::Value::object();
  body.set("version", json::Value(3));
  body.set("data", json::Value::object());
  (void)get_json_with_bearer("", "PUT", server.url() + "/v1/x", body, short_times());
  (void)get_json_with_bearer("abc", "GET", server.url() + "/v1/y", {}, short_times());
  ASSERT_TRUE(server.wait_requests(2));
  const std::vector<testing::SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  // An empty token still sends the header, with its trailing space.
  EXPECT_TRUE(seen[0].has_header("Authorization"));
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer ");
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"data":{},"version":3})");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer abc");
  EXPECT_FALSE(seen[1].has_header("Content-Type"));
  EXPECT_FALSE(seen[1].has_header("User-Agent") && seen[1].header("User-Agent").starts_with("Halvern"));
}

TEST(PlatformRequests, RedirectsSilenceAndRefusedConnections) {
  // More than five redirects fail.
  FakeHttpServer loop;
  FakeReply again = reply(302, "");
  again.headers.emplace_back("Location", "/v1/again");
  loop.always(again);
  EXPECT_TRUE(describe(get_json_with_bearer("t", "GET", loop.url() + "/v1/me", {}, short_times())).starts_with("failed "));
  // A server that answers nothing, or stops inside the body, fails after
  // the read limit.
  testing::SilentPlatform silent;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(describe(get_json_with_bearer("t", "GET", silent.url() + "/v1/me", {}, short_times())).starts_with("failed "));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  FakeHttpServer stalls;
  FakeReply hang = reply(200, "{");
  hang.hang = true;
  hang.missing = 5;
  stalls.push(hang);
  EXPECT_EQ(describe(get_json_with_bearer("t", "GET", stalls.url() + "/v1/me", {}, short_times())),
            "failed the server sent nothing for 1s");
  EXPECT_TRUE(describe(get_json_with_bearer("t", "GET", testing::unreachable_url() + "/v1/me", {}, short_times()))
                  .starts_with("failed "));
}

TEST(PlatformRequests, TheTokenStaysWithItsHost) {
  // A redirect to another origin loses the bearer header.
  FakeHttpServer other;
  other.push(reply(200, "{}"));
  FakeHttpServer first;
  FakeReply away = reply(307, "");
  away.headers.emplace_back("Location", "http://localhost:" + std::to_string(other.port()) + "/v1/me");
  first.push(away);
  (void)get_json_with_bearer("secret", "GET", first.url() + "/v1/me", {}, short_times());
  ASSERT_TRUE(other.wait_requests(1));
  EXPECT_FALSE(other.requests()[0].has_header("Authorization"));
  EXPECT_TRUE(first.requests()[0].has_header("Authorization"));
  // Nothing goes in clear to another machine.
  EXPECT_TRUE(describe(get_json_with_bearer("secret", "GET", "http://example.com/v1/me", {}, short_times()))
                  .starts_with("failed refused to send a request in clear"));
}

TEST(PlatformRequests, BodiesAreBounded) {
  FakeHttpServer server;
  server.push(reply(200, "[" + std::string(kPlatformBodyLimit, ' ') + "]"));
  EXPECT_TRUE(describe(get_json_with_bearer("t", "GET", server.url() + "/v1/me", {}, short_times()))
                  .starts_with("failed the response is larger than"));
}

TEST(PlatformRequests, TheBaseAddressLosesItsTrailingSlashes) {
  EXPECT_EQ(trim_base_url("https://a.example/host///"), "https://a.example/host");
}

TEST(PlatformRequests, ErrorBodyReader) {
  struct Case {
    const char* body;
    bool usable;
    const char* error;
    const char* message;
  };
  const Case bodies[] = {
      {R"({"error":"no_server","message":"This game has no server","extra":[1]})", true, "no_server",
       "This game has no server"},
      {R"({"message":"muted"})", true, "", "muted"},
      {R"({})", true, "", ""},
      {R"( {"error":null} )", true, "", ""},
      {R"({"error":5})", false, "", ""},
      {R"({"error":"a","error":"b"})", false, "", ""},
      {"<html>", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : bodies) {
    Result<ErrorBody> read = read_error_body(c.body);
    ASSERT_EQ(read.has_value(), c.usable) << c.body;
    if (!read) continue;
    EXPECT_EQ(read->error.value_or(""), c.error) << c.body;
    EXPECT_EQ(read->message.value_or(""), c.message) << c.body;
  }
}

}  // namespace
}  // namespace hv::play

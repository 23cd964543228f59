/*
 * Runs http_call over loopback connections against FakeHttpServer, and tests the address rule, the
 * redirect decision and the event stream parser directly, without a server. Replies are pushed
 * before the call that uses them, because the server hands them out in order, one per connection.
 * A test then checks the call's result or failure kind and, where it matters, the requests the
 * server recorded. Tests share no state; within one test the order of pushes and calls decides
 * which reply a call meets.
 */
#include "net/http/http_client.h"

#include <gtest/gtest.h>

#include <thread>

#include "net/tests/fake_http_server.h"

namespace hv::net {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;

// Passing headers here replaces FakeReply's default event-stream type, so text/plain is the
// reply's Content-Type. Redirect tests pass their Location this way.
FakeReply plain(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  FakeReply r;
  r.status = status;
  r.headers = std::move(headers);
  r.headers.emplace_back("Content-Type", "text/plain");
  r.pieces = {std::move(body)};
  return r;
}

TEST(HttpAddress, OnlyHttpsOrThisMachineInClear) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://api.example.com/v1", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://[::1]:9/x", true},
      {"http://localhost/x", true},
      {"http://LOCALHOST/x", true},
      {"http://example.com/x", false},
      {"http://127.0.0.2/x", false},
      {"http://localhost.example.com/x", false},
      {"ftp://127.0.0.1/x", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_http_address(c.url).has_value(), c.ok) << c.url;
  auto refused = http_call({.url = "http://example.com/v1"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpFailure::Refused);
  EXPECT_EQ(refused.error().message,
            "refused to send a request in clear to http://example.com/v1: http:// is only allowed to 127.0.0.1, ::1 "
            "or localhost");
}

TEST(HttpCall, KeepsTheBodyAndItsStatus) {
  FakeHttpServer server;
  // An error status is still a result: the 404 comes back with its body, not as an HttpFailure.
  server.push(plain(404, "nothing here"));
  auto r = http_call({.method = "POST", .url = server.url() + "/a?b=1",
                      .headers = {{"x-thing", "1"}}, .body = "{\"q\":1}"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, "nothing here");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/a?b=1");
  EXPECT_EQ(seen[0].body, "{\"q\":1}");
  EXPECT_EQ(seen[0].header("x-thing"), "1");
}

TEST(HttpCall, RedirectsDropSecretsWhenTheyLeaveTheOrigin) {
  FakeHttpServer first, other;
  other.push(plain(200, "there"));
  // The path is POST /start, a 302 to /same on the same server, then a 307 to /moved on the other
  // one, whose 200 ends the call.
  first.push(plain(302, "", {{"Location", first.url() + "/same"}}));
  first.push(plain(307, "", {{"Location", other.url() + "/moved"}}));
  // The third field, true, marks x-api-key as a secret; anthropic-version leaves it unset and so
  // may cross origins.
  auto r = http_call({.method = "POST", .url = first.url() + "/start",
                      .headers = {{"x-api-key", "sk-secret", true}, {"anthropic-version", "1"}}, .body = "B"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "there");
  auto a = first.requests();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].header("x-api-key"), "sk-secret");
  // 302 fetches the new address; same origin keeps the key.
  EXPECT_EQ(a[1].method, "GET");
  EXPECT_EQ(a[1].header("x-api-key"), "sk-secret");
  auto b = other.requests();
  ASSERT_EQ(b.size(), 1u);
  // Another port is another origin: the key stays behind, the rest goes.
  EXPECT_FALSE(b[0].has_header("x-api-key"));
  EXPECT_EQ(b[0].header("anthropic-version"), "1");
  // 307 after a 302 repeats what the 302 made of it: a GET.
  EXPECT_EQ(b[0].method, "GET");
}

TEST(HttpCall, FollowsAtMostFiveRedirectsAndNeverToAnotherHostInClear) {
  FakeHttpServer server;
  // Six replies are needed: the first request plus five followed redirects make six requests, and
  // the sixth 301 ends the call. With fewer, the server would answer an unscripted 500 and the
  // call would return that instead.
  for (int i = 0; i < 6; ++i) server.push(plain(301, "", {{"Location", server.url() + "/again"}}));
  auto r = http_call({.url = server.url() + "/"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "stopped after 5 redirects");
  EXPECT_EQ(server.requests().size(), 6u);

  FakeHttpServer out;
  out.push(plain(302, "", {{"Location", "http://example.com/steal"}}));
  auto refused = http_call({.url = out.url() + "/", .headers = {{"Authorization", "Bearer t", true}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, HttpFailure::Refused);
}

// The redirects a TLS server would give, decided without one: a token
// never travels in clear, nor to another origin.
TEST(HttpRedirect, NeverFromHttpsToClearAndSecretsOnlyWithinTheOrigin) {
  // The body is not empty, so a repeated POST can be told from a redirect that drops the body. The
  // last field says that secrets are still being sent at this hop.
  const HttpHop post{"POST", "https://api.example.com/v1", "{}", true};
  struct Case {
    const char* name;
    HttpHop from;
    long status;
    std::string location;
    std::string refused;  // the refusal's text; empty when followed
    // Refused rows leave this and the method at their defaults, since the loop moves on before
    // reading them.
    bool keep_secrets = false;
    std::string method;
  } cases[] = {
      {"https to http", post, 302, "http://api.example.com/v1", "refused a redirect from https to http://api.example.com/v1"},
      {"https to http on this machine", post, 307, "http://127.0.0.1:9/x", "refused a redirect from https to http://127.0.0.1:9/x"},
      {"https to ftp", post, 301, "ftp://api.example.com/f", "refused a redirect from https to ftp://api.example.com/f"},
      {"same origin, 307 repeats", post, 307, "https://api.example.com/v2", "", true, "POST"},
      {"same origin, 302 fetches", post, 302, "https://api.example.com/v2", "", true, "GET"},
      {"another host", post, 308, "https://cdn.example.com/v1", "", false, "POST"},
      {"another port", post, 303, "https://api.example.com:8443/v1", "", false, "GET"},
      {"host in capitals is the same", post, 307, "https://API.EXAMPLE.COM/v3", "", true, "POST"},
      {"back home after leaving", {"GET", "https://cdn.example.com/x", "", false}, 302, "https://api.example.com/v1", "", false, "GET"},
      {"clear to another host", {"GET", "http://127.0.0.1:9/x", "", true}, 302, "http://example.com/steal",
       "refused to send a request in clear to http://example.com/steal: http:// is only allowed to 127.0.0.1, ::1 or localhost"},
  };
  for (const Case& c : cases) {
    // The second argument is the address the call began with, the same for each row. The row "back
    // home after leaving" returns to that origin with keep_secrets already false, and it stays
    // false: secrets once dropped do not come back.
    auto next = redirect_hop(c.from, "https://api.example.com/v1", c.status, c.location);
    if (!c.refused.empty()) {
      ASSERT_FALSE(next) << c.name;
      EXPECT_EQ(next.error().kind, HttpFailure::Refused) << c.name;
      EXPECT_EQ(next.error().message, c.refused) << c.name;
      continue;
    }
    ASSERT_TRUE(next) << c.name << ": " << next.error().message;
    EXPECT_EQ(next->url, c.location) << c.name;
    EXPECT_EQ(next->keep_secrets, c.keep_secrets) << c.name;
    EXPECT_EQ(next->method, c.method) << c.name;
    // The body follows the method: 307 and 308 repeat the POST with "{}", while 302 and 303 become
    // a GET with an empty body.
    EXPECT_EQ(next->body, c.method == "POST" ? c.from.body : "") << c.name;
  }
}

TEST(HttpCall, BoundsTheKeptBody) {
  FakeHttpServer server;
  server.push(plain(200, std::string(64, 'x')));
  auto r = http_call({.url = server.url() + "/", .max_body = 10});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::TooLarge);
  EXPECT_EQ(r.error().message, "the response is larger than 10 bytes");
}

TEST(HttpCall, StreamsTheBodyAndTellsStallsCutsAndStops) {
  FakeHttpServer server;
  FakeReply pieces;
  pieces.pieces = {"one ", "two"};
  pieces.gap = std::chrono::milliseconds(20);
  server.push(pieces);
  // How the body is split between callbacks is not fixed, so only the joined text is compared.
  std::string streamed;
  auto r = http_call({.url = server.url() + "/"}, {}, [&](std::string_view b) {
    streamed.append(b);
    return true;
  });
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(streamed, "one two");
  // A body handed to the callback is not also kept in the result.
  EXPECT_EQ(r->body, "");

  // The header announces 6 bytes, 1 sent and 5 missing, and the connection then stays open.
  // Without the missing bytes the body would be complete after "x" and the call would succeed
  // instead of stalling.
  FakeReply silent;
  silent.pieces = {"x"};
  silent.hang = true;
  silent.missing = 5;
  server.push(silent);
  auto stalled = http_call({.url = server.url() + "/", .idle = std::chrono::seconds(1)}, {},
                           [](std::string_view) { return true; });
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, HttpFailure::Stalled);

  // Announces 17 bytes, sends 7 and ends the connection, which must be told apart from a silent
  // one.
  FakeReply cut;
  cut.pieces = {"partial"};
  cut.missing = 10;
  server.push(cut);
  auto cut_off = http_call({.url = server.url() + "/"});
  ASSERT_FALSE(cut_off);
  EXPECT_EQ(cut_off.error().kind, HttpFailure::CutOff);

  server.push(silent);
  std::stop_source stop;
  std::thread stopper([&] {
    // This is the fourth request to this server, after the three calls above. It is counted before
    // its reply is sent, so the pause gives the call time to reach the silent body.
    server.wait_requests(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  auto stopped = http_call({.url = server.url() + "/"}, stop.get_token(), [](std::string_view) { return true; });
  // Joined before the assertions, because a failing ASSERT returns from the test and destroying a
  // thread that is still joinable ends the program.
  stopper.join();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, HttpFailure::Stopped);
  // At once, not at the poll's next round of a second.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST(EventStreamLines, AssembleEventsAcrossPieces) {
  std::vector<std::pair<std::string, std::string>> got;
  EventStream events([&](std::string_view e, std::string_view d) {
    got.emplace_back(e, d);
    return true;
  });
  // Mixes CRLF and LF line ends, and values with and without a space after the colon. The last
  // event has a name but no data, so it is not delivered and two events remain.
  const std::string text =
      ": comment\r\nevent: a\r\ndata: {\"x\":1}\r\n\r\ndata:two\ndata\ndata: lines\nid: 4\n\nevent: empty\n\n";
  // Every split point gives the same events.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    // The same stream takes every round, so the text must end on a finished event and leave
    // nothing over for the next one. The first and last cuts also feed an empty piece.
    got.clear();
    EXPECT_TRUE(events.feed(text.substr(0, cut)));
    EXPECT_TRUE(events.feed(text.substr(cut)));
    ASSERT_EQ(got.size(), 2u) << cut;
    EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"a", "{\"x\":1}"}));
    EXPECT_EQ(got[1], (std::pair<std::string, std::string>{"", "two\nlines"}));
  }
  // A callback that returns false makes feed return false too, yet the stream does not count as
  // broken; broken() tells the two causes apart.
  EventStream stop_first([](std::string_view, std::string_view) { return false; });
  EXPECT_FALSE(stop_first.feed("data: 1\n\ndata: 2\n\n"));
  EXPECT_FALSE(stop_first.broken());
}

TEST(EventStreamLines, LimitsBreakTheStream) {
  int events = 0;
  // Counts over all the cases together; the comma expression adds one and then returns true to
  // keep the stream going.
  const auto count = [&](std::string_view, std::string_view) { return ++events, true; };
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    bool broken;
  } cases[] = {
      {"line at the bound", {"data: 12345678\n\n"}, false},
      {"line over the bound", {"data: 123456789\n\n"}, true},
      {"unfinished line over the bound", {"data: 12", "3456789"}, true},
      {"not UTF-8", {"data: \xff\n\n"}, true},
      {"UTF-8", {"data: \xc3\xa9\n\n"}, false},
      {"data at the bound", {"data: 1234\ndata: 12345\n\n"}, false},
      {"data over the bound", {"data: 1234\ndata: 123456\n\n"}, true},
  };
  for (const auto& c : cases) {
    // The line bound counts the field name: "data: 12345678" is exactly 14 bytes. The data bound
    // counts the newline that joins lines: 1234 and 12345 make 4 + 1 + 5 = 10, and one more digit
    // goes over.
    EventStream stream(count, {.max_line = 14, .max_data = 10, .text_only = true});
    bool fed = true;
    // Once a feed fails, the remaining pieces are not fed.
    for (const std::string& piece : c.pieces) fed = fed && stream.feed(piece);
    EXPECT_EQ(fed, !c.broken) << c.name;
    EXPECT_EQ(stream.broken(), c.broken) << c.name;
  }
  // One event from each of the three cases that stay whole; the broken ones deliver none.
  EXPECT_EQ(events, 3);
}

}  // namespace
}  // namespace hv::net

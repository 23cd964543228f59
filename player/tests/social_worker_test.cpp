// The social worker's commands against a fake platform: each one's
// requests and events, the follow-up refresh, the request helper's texts,
// the session refresh on a 401, and the stop rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/social/social_worker.h"
#include "player/tests/fake_platform.h"
#include "project/session/session_file.h"

namespace hv::player {
namespace {

using testing::FakePlatform;
using testing::UserFolders;
namespace sc = social_command;

const std::string kFriends = R"({"friends":[{"user":)" + testing::kBoCard + R"(,"presence":{"status":"online"}}]})";
const std::string kDms = R"({"conversations":[]})";

std::string chat(const std::string& id, const std::string& extra = R"(,"text":"hi")") {
  return R"({"id":")" + id + R"(","channel":"dm","from":)" + testing::kBoCard + extra + "}";
}

struct CommandCase {
  const char* label;
  SocialCommand command;
  std::vector<std::pair<std::string, std::pair<int, std::string>>> routes;
  std::vector<std::string> calls;
  std::vector<std::string> events;
  std::vector<std::string> bodies = {};  // of the first requests, in order
};

TEST(SocialWorker, EachCommandSendsItsRequestsAndEvents) {
  UserFolders folders(project::testing::current_test_name());
  const std::pair<std::string, std::pair<int, std::string>> friends = {"GET /v1/friends", {200, kFriends}};
  const std::pair<std::string, std::pair<int, std::string>> dms = {"GET /v1/chat/dm", {200, kDms}};
  const std::vector<std::string> refresh_calls = {"GET /v1/friends", "GET /v1/chat/dm"};
  const std::vector<std::string> refresh_events = {"Friends u2 in 0 out 0", "Conversations 0"};
  auto then_refresh = [&](std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
  };
  const CommandCase cases[] = {
      {"refresh", sc::Refresh{}, {friends, dms}, refresh_calls, refresh_events},
      {"request accepted",
       sc::SendRequest{{FriendTarget::Kind::Handle, "ana"}},
       {{"POST /v1/friends/requests", {200, R"({"status":"accepted","user":{"handle":"ana"}})"}}, friends, dms},
       then_refresh({"POST /v1/friends/requests"}, refresh_calls),
       then_refresh({"Notice You and @ana are now friends"}, refresh_events),
       {R"({"handle":"ana"})"}},
      {"request to a friend without a user",
       sc::SendRequest{{FriendTarget::Kind::FriendCode, "AB12-CD34"}},
       {{"POST /v1/friends/requests", {200, R"({"status":"friends"})"}}, friends, dms},
       then_refresh({"POST /v1/friends/requests"}, refresh_calls),
       then_refresh({"Notice You are already friends with @them"}, refresh_events),
       {R"({"friend_code":"AB12-CD34"})"}},
      {"request answered with no JSON",
       sc::SendRequest{{FriendTarget::Kind::UserId, "u9"}},
       {{"POST /v1/friends/requests", {201, "queued"}}, friends, dms},
       then_refresh({"POST /v1/friends/requests"}, refresh_calls),
       then_refresh({"Notice Request sent to @them"}, refresh_events),
       {R"({"user_id":"u9"})"}},
      {"request pending with a handle",
       sc::SendRequest{{FriendTarget::Kind::Handle, "cy"}},
       {{"POST /v1/friends/requests", {200, R"({"status":"pending","user":{"handle":"cy"}})"}}, friends, dms},
       then_refresh({"POST /v1/friends/requests"}, refresh_calls),
       then_refresh({"Notice Request sent to @cy"}, refresh_events)},
      {"accept, its id encoded",
       sc::Accept{"u/3 x"},
       {{"POST /v1/friends/requests/u%2F3%20x/accept", {204, ""}}, friends, dms},
       then_refresh({"POST /v1/friends/requests/u%2F3%20x/accept"}, refresh_calls),
       refresh_events,
       {""}},
      {"accept refused, still refreshed",
       sc::Accept{"u3"},
       {{"POST /v1/friends/requests/u3/accept", {404, R"({"message":"No such request"})"}}, friends, dms},
       then_refresh({"POST /v1/friends/requests/u3/accept"}, refresh_calls),
       then_refresh({"Error No such request"}, refresh_events)},
      {"decline",
       sc::Decline{"u3"},
       {{"POST /v1/friends/requests/u3/decline", {200, "{}"}}, friends, dms},
       then_refresh({"POST /v1/friends/requests/u3/decline"}, refresh_calls),
       refresh_events},
      {"cancel",
       sc::CancelRequest{".."},
       {{"DELETE /v1/friends/requests/%2E%2E", {200, "{}"}}, friends, dms},
       then_refresh({"DELETE /v1/friends/requests/%2E%2E"}, refresh_calls),
       refresh_events},
      {"unfriend, no refresh", sc::Unfriend{"u3"}, {{"DELETE /v1/friends/u3", {200, "{}"}}, friends, dms},
       {"DELETE /v1/friends/u3"}, {}},
      {"block failed, still refreshed",
       sc::Block{{FriendTarget::Kind::UserId, "u3"}},
       {{"POST /v1/blocks", {500, ""}}, friends, dms},
       then_refresh({"POST /v1/blocks"}, refresh_calls),
       then_refresh({"Error HTTP 500"}, refresh_events),
       {R"({"user_id":"u3"})"}},
      {"block by handle",
       sc::Block{{FriendTarget::Kind::Handle, "dee"}},
       {{"POST /v1/blocks", {200, "{}"}}, friends, dms},
       then_refresh({"POST /v1/blocks"}, refresh_calls),
       then_refresh({"Notice Blocked"}, refresh_events),
       {R"({"handle":"dee"})"}},
      {"unblock",
       sc::Unblock{"u3"},
       {{"DELETE /v1/blocks/u3", {200, "{}"}}, friends, dms},
       then_refresh({"DELETE /v1/blocks/u3"}, refresh_calls),
       then_refresh({"Notice Unblocked"}, refresh_events)},
      {"history marked read up to its last message",
       sc::LoadDm{"u2"},
       {{"GET /v1/chat/dm/u2?limit=100", {200, R"({"messages":[)" + chat("m1") + "," + chat("m2") + "]}"}},
        {"POST /v1/chat/dm/u2/read", {500, ""}}},
       {"GET /v1/chat/dm/u2?limit=100", "POST /v1/chat/dm/u2/read"},
       {"DmHistory u2 2"},
       {"", R"({"up_to":"m2"})"}},
      {"empty history, nothing marked",
       sc::LoadDm{"u2"},
       {{"GET /v1/chat/dm/u2?limit=100", {200, R"({"messages":[]})"}}},
       {"GET /v1/chat/dm/u2?limit=100"},
       {"DmHistory u2 0"}},
      {"history with a bad message",
       sc::LoadDm{"u2"},
       {{"GET /v1/chat/dm/u2?limit=100", {200, R"({"messages":[)" + chat("m1") + "," + chat("m2", "") + "]}"}}},
       {"GET /v1/chat/dm/u2?limit=100"},
       {"Error messages: missing field `text`"}},
      {"history without messages",
       sc::LoadDm{"u2"},
       {{"GET /v1/chat/dm/u2?limit=100", {200, "{}"}}},
       {"GET /v1/chat/dm/u2?limit=100"},
       {"Error messages: invalid type: null, expected a sequence"}},
      {"send a message", sc::SendDm{"u2", "hello"}, {{"POST /v1/chat/dm/u2", {200, "sent"}}},
       {"POST /v1/chat/dm/u2"}, {}, {R"({"text":"hello"})"}},
      {"send refused", sc::SendDm{"u2", "hello"}, {{"POST /v1/chat/dm/u2", {403, R"({"message":"Blocked"})"}}},
       {"POST /v1/chat/dm/u2"}, {"Error Blocked"}},
      {"refresh with an empty friends reply", sc::Refresh{}, {{"GET /v1/friends", {200, ""}}, dms},
       {"GET /v1/friends"}, {"Error friends: invalid type: null, expected struct FriendsList"}},
      {"refresh with empty lists", sc::Refresh{}, {{"GET /v1/friends", {200, "{}"}}, dms}, refresh_calls,
       {"Friends in 0 out 0", "Conversations 0"}},
      {"refresh whose conversations fail", sc::Refresh{}, {friends, {"GET /v1/chat/dm", {502, ""}}},
       refresh_calls, {"Friends u2 in 0 out 0", "Error HTTP 502"}},
      {"refresh with conversations of another shape", sc::Refresh{},
       {friends, {"GET /v1/chat/dm", {200, R"({"conversations":null})"}}}, refresh_calls, refresh_events},
      {"refresh with one bad conversation", sc::Refresh{},
       {friends, {"GET /v1/chat/dm", {200, R"({"conversations":[{"user":)" + testing::kBoCard + "}]}"}}}, refresh_calls,
       refresh_events},
  };
  for (const CommandCase& c : cases) {
    FakePlatform platform(folders);
    for (const auto& [route, reply] : c.routes) platform.route(route, reply.first, reply.second);
    auto client = testing::test_client(platform.url(), "tok");
    perform_social_command(*client, c.command);
    EXPECT_EQ(platform.calls(), c.calls) << c.label;
    EXPECT_EQ(testing::describe_events(testing::take_events(*client->events, 0)), c.events) << c.label;
    auto seen = platform.requests();
    for (std::size_t i = 0; i < c.bodies.size() && i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].body, c.bodies[i]) << c.label;
      EXPECT_EQ(seen[i].header("Content-Type"), c.bodies[i].empty() ? "" : "application/json") << c.label;
    }
    for (const auto& r : seen) EXPECT_EQ(r.header("Authorization"), "Bearer tok") << c.label;
  }
}

TEST(SocialWorker, RequestTextsForEveryReply) {
  UserFolders folders(project::testing::current_test_name());
  struct Case {
    int status;
    std::string body;
    std::string expected;  // "=<json>" for a success
  };
  const Case cases[] = {
      {204, "", "=null"},
      {200, "", "=null"},
      {200, "not json", "=null"},
      {200, R"({"a":1})", R"(={"a":1})"},
      {403, R"({"error":"suspended","until":"May"})", "This account is suspended until May"},
      {403, R"({"error":"forbidden"})", "HTTP 403"},
      {400, R"({"message":""})", "HTTP 400"},
      {400, R"({"message":7})", "HTTP 400"},
      {400, R"({"error":"bad"})", "HTTP 400"},
      {409, R"({"message":"Already sent"})", "Already sent"},
  };
  for (const Case& c : cases) {
    FakePlatform platform(folders);
    platform.route("GET /v1/x", c.status, c.body);
    auto client = testing::test_client(platform.url(), "tok");
    auto result = social_request(*client, "GET", "/v1/x");
    const std::string got = result ? "=" + json::to_text(*result) : result.error().message;
    EXPECT_EQ(got, c.expected) << c.status << " " << c.body;
  }
  auto offline = testing::test_client("http://127.0.0.1:" + std::to_string(project::testing::closed_port()), "t");
  auto lost = social_request(*offline, "GET", "/v1/x");
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().message.starts_with("Could not reach Halvern Rire: ")) << lost.error().message;
}

TEST(SocialWorker, AuthorizationStaysOffRedirectsAndBodilessRequests) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  auto moved = project::testing::json_reply(307, "");
  moved.headers.push_back({"Location", platform.url() + "/v1/moved"});
  platform.route("DELETE /v1/old", moved);
  platform.route("DELETE /v1/moved", 200, "{}");
  auto client = testing::test_client(platform.url(), "secret-token");
  ASSERT_TRUE(social_request(*client, "DELETE", "/v1/old"));
  auto seen = platform.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer secret-token");
  EXPECT_FALSE(seen[0].has_header("Content-Type"));
  EXPECT_EQ(seen[0].body, "");
  EXPECT_FALSE(seen[1].has_header("Authorization"));
}

// The session refresh after a 401, with the file in each of its states.
class SessionRefresh : public ::testing::Test {
 protected:
  UserFolders folders{project::testing::current_test_name()};
  FakePlatform platform{folders};
  std::shared_ptr<SocialClient> client = testing::test_client(platform.url(), "a1");
};

TEST_F(SessionRefresh, RenewsOnceAndRepeatsWithTheNewToken) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  platform.route("GET /v1/friends", 401, R"({"message":"expired"})");
  platform.route("GET /v1/friends", 200, "{}");
  platform.route("POST /v1/auth/token/refresh", 200, testing::auth_json("a2", "r2"));
  auto result = social_request(*client, "GET", "/v1/friends");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(platform.calls(), (std::vector<std::string>{"GET /v1/friends", "POST /v1/auth/token/refresh",
                                                        "GET /v1/friends"}));
  auto seen = platform.requests();
  EXPECT_EQ(seen[1].body, R"({"refresh_token":"r1"})");
  EXPECT_EQ(seen[2].header("Authorization"), "Bearer a2");
  EXPECT_EQ(current_access_token(*client), "a2");
  EXPECT_EQ(project::read_session(project::session_file_path()), (project::Tokens{"a2", "r2"}));
  EXPECT_EQ(testing::describe_events(testing::take_events(*client->events, 0)),
            (std::vector<std::string>{"TokensRefreshed a2 r2"}));
}

TEST_F(SessionRefresh, ASecond401IsTheAnswer) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  platform.route("GET /v1/friends", 401, R"({"message":"Not you"})");
  platform.route("POST /v1/auth/token/refresh", 200, testing::auth_json("a2", "r2"));
  auto result = social_request(*client, "GET", "/v1/friends");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Not you");
  EXPECT_EQ(platform.calls().size(), 3u);
}

TEST_F(SessionRefresh, WithoutASessionFileSignInAgain) {
  platform.route("GET /v1/friends", 401, "");
  auto result = social_request(*client, "GET", "/v1/friends");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Sign in again");
  EXPECT_EQ(platform.calls(), (std::vector<std::string>{"GET /v1/friends"}));
  EXPECT_TRUE(testing::take_events(*client->events, 0).empty());
}

TEST_F(SessionRefresh, AnUnreachablePlatformKeepsTheSession) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  platform.route("GET /v1/friends", 401, "");
  // The refresh goes where nothing answers; the social requests still work.
  folders.set("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:" + std::to_string(project::testing::closed_port()));
  auto result = social_request(*client, "GET", "/v1/friends");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Could not reach Halvern Rire");
  EXPECT_EQ(current_access_token(*client), "a1");
  EXPECT_EQ(project::read_session(project::session_file_path()), (project::Tokens{"a1", "r1"}));
  EXPECT_TRUE(testing::take_events(*client->events, 0).empty());
}

TEST_F(SessionRefresh, ARefusedRefreshEndsTheSession) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  platform.route("GET /v1/friends", 401, "");
  platform.route("POST /v1/auth/token/refresh", 500, "");
  auto result = social_request(*client, "GET", "/v1/friends");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Your session ended. Sign in again.");
  EXPECT_EQ(testing::describe_events(testing::take_events(*client->events, 0)),
            (std::vector<std::string>{"SessionEnded"}));
}

TEST_F(SessionRefresh, APairRenewedMeanwhileIsAdopted) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  platform.route("GET /v1/friends", 401, "");
  platform.route("GET /v1/friends", 200, "{}");
  // The other thread (or the engine program) renews first; this refresh,
  // sent with the old token, is refused.
  platform.route_with("POST /v1/auth/token/refresh", [] {
    (void)project::write_sealed_session("a7", "r7");
    return project::testing::json_reply(401, R"({"error":"invalid_grant"})");
  });
  auto result = social_request(*client, "GET", "/v1/friends");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(platform.requests().back().header("Authorization"), "Bearer a7");
  EXPECT_EQ(current_access_token(*client), "a7");
  EXPECT_EQ(testing::describe_events(testing::take_events(*client->events, 0)),
            (std::vector<std::string>{"TokensRefreshed a7 r7"}));
  EXPECT_EQ(project::read_session(project::session_file_path()), (project::Tokens{"a7", "r7"}));
}

TEST(SocialWorkerThread, ACommandAfterTheStopFlagNeverRuns) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  platform.route("POST /v1/chat/dm/u2", 200, "{}");
  auto client = testing::test_client(platform.url(), "tok");
  auto commands = std::make_shared<Channel<SocialCommand>>();
  ChannelSender<SocialCommand> sender(commands);
  std::stop_source stop;
  sender.send(sc::SendDm{"u2", "first"});
  std::thread worker([&] { social_requests_thread(commands, stop.get_token(), client); });
  ASSERT_TRUE(platform.wait_requests(1));
  stop.request_stop();
  sender.send(sc::SendDm{"u2", "second"});
  worker.join();
  auto seen = platform.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"text":"first"})");

  // Without senders the worker ends by itself.
  auto idle = std::make_shared<Channel<SocialCommand>>();
  ChannelSender<SocialCommand> last(idle);
  std::thread ends([&] { social_requests_thread(idle, std::stop_token(), client); });
  last = ChannelSender<SocialCommand>();
  ends.join();
}

}  // namespace
}  // namespace hv::player

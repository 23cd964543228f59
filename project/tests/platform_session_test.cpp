// The platform's base address, the account records, the request helper
// with its error texts, the token refresh and adopting a session, against
// a fake platform on loopback.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/value/value.h"
#include "project/session/account_session.h"
#include "project/session/platform_base.h"
#include "project/session/session_file.h"
#include "project/session/token_refresh.h"
#include "project/tests/session_fixture.h"

namespace hv::project {
namespace {

using testing::UserFolders;
const std::string kDefault(kDefaultPlatformBase);

TEST(PlatformBase, AcceptsHttpsAnywhereAndHttpOnlyToThisMachine) {
  struct Case {
    std::optional<std::string> setting;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, kDefault},
      {"", kDefault},
      {"   ", kDefault},
      {"  https://platform.example.test//  ", "https://platform.example.test"},
      {"\xe2\x80\x83https://platform.example.test/\t", "https://platform.example.test"},
      {"https://platform.example.test:8443/api/", "https://platform.example.test:8443/api"},
      {"https://user:pw@host.example.test", "https://user:pw@host.example.test"},
      {"HTTPS://Host.Example.Test", "HTTPS://Host.Example.Test"},
      {"https://", kDefault},
      {"https:///", kDefault},
      {"https://user@/x", kDefault},
      {"http://localhost", "http://localhost"},
      {"http://LocalHost:8080/", "http://LocalHost:8080"},
      {"HTTP://127.0.0.1:7000", "HTTP://127.0.0.1:7000"},
      {"http://127.5.6.7", "http://127.5.6.7"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"http://me@127.0.0.1:1", "http://me@127.0.0.1:1"},
      {"http://example.test", kDefault},
      {"http://128.0.0.1", kDefault},
      {"http://127.0.0.1.example.test", kDefault},
      {"http://localhost.example.test", kDefault},
      {"http://[::2]", kDefault},
      {"http://localhost@evil.test", kDefault},
      {"ftp://localhost", kDefault},
      {"platform.example.test", kDefault},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform_base_url(c.setting ? std::optional<std::string_view>(*c.setting) : std::nullopt), c.expected)
        << (c.setting ? *c.setting : "(none)");
  }
}

TEST(PlatformBase, ReadsTheVariableOnEveryCall) {
  UserFolders folders(testing::current_test_name());
  folders.set("HALVERN_PLAY_PLATFORM", std::nullopt);
  EXPECT_EQ(platform_base_url_from_env(), kDefault);
  folders.set("HALVERN_PLAY_PLATFORM", " http://127.0.0.1:4000/ ");
  EXPECT_EQ(platform_base_url_from_env(), "http://127.0.0.1:4000");
  // Without its last byte this address would be accepted like the one above. 0xff cannot occur in
  // UTF-8, and the whole setting is dropped for it, not just the byte.
  folders.set("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:4000/\xff");
  EXPECT_EQ(platform_base_url_from_env(), kDefault);
}

TEST(AccountRecords, ReadsStrictlyWithTheirDefaults) {
  auto user = parse_user(testing::user_json("u1", "ada"));
  ASSERT_TRUE(user) << user.error().message;
  EXPECT_EQ(user->bio, "");
  EXPECT_FALSE(user->email_verified);
  EXPECT_TRUE(user->has_password);
  EXPECT_EQ(user->avatar, (Avatar{"a", "#8A8F98", "#C4C6CA"}));

  const std::string base = testing::user_json("u1", "ada");
  // The closing brace is cut off so that a case can append keys and close the object itself. This
  // relies on user_json ending exactly in "}".
  const std::string open = base.substr(0, base.size() - 1);
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  // A default stands in for an absent key only: bio may be left out, as above, but null is
  // refused, and an avatar must be complete once given. Values are checked as they are met, so
  // {"id":5,"handle":"h"} reports the integer and not the fields it lacks. Unknown keys are
  // skipped, and a newline may follow the object where an "x" may not.
  const Case users[] = {
      {open + R"(,"bio":null})", "invalid type: null, expected a string"},
      {R"({"id":"u","handle":"h","display_name":"d","email":"e","age_band":"a","verified_developer":true,)"
       R"("created_at":"c"})",
       "missing field `friend_code`"},
      {open + R"(,"avatar":{"preset":"b","body":"#000000"}})", "missing field `accent`"},
      {open + R"(,"id":"again"})", "duplicate field `id`"},
      {R"({"id":5,"handle":"h"})", "invalid type: integer `5`, expected a string"},
      {open + R"(,"has_password":false,"future":{"x":[null]}})", ""},
      {base + "\n", ""},
      {base + "x", "trailing characters"},
  };
  for (const Case& c : users) {
    auto read = parse_user(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.text << ": " << read.error().message;
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_TRUE(read.error().message.starts_with(c.error)) << read.error().message;
    }
  }

  auto auth = parse_auth_response(R"({"extra":[1,2],"access_token":"a","refresh_token":"r","user":)" + base + "}");
  ASSERT_TRUE(auth) << auth.error().message;
  EXPECT_EQ(auth->user.handle, "ada");
  auto twice = parse_auth_response(R"({"access_token":"a","access_token":"b","refresh_token":"r","user":)" + base + "}");
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().message.starts_with("duplicate field `access_token`")) << twice.error().message;
  // An array is read by position: access_token, refresh_token, then user. The order of the
  // record's fields is therefore part of the accepted format.
  auto as_array = parse_auth_response("[\"a\",\"r\"," + base + "]");
  ASSERT_TRUE(as_array) << as_array.error().message;
  EXPECT_EQ(as_array->refresh_token, "r");
}

TEST(PlatformRequests, DescribeApiErrorPicksTheBestText) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::string expected;
  };
  // Status 403 with the error "suspended" builds its own sentence from until and reason and
  // ignores message, so "Go away" is not shown; under 401 the message is used. Otherwise message
  // goes before error, and in an array the second element is the message. A body that does not
  // read as a whole counts for nothing: {"message":null,"error":"x"} gives "HTTP 400", not "x",
  // and so do a repeated key and trailing text.
  const Case cases[] = {
      {403, R"({"error":"suspended","until":"2026-02-01 10:00 UTC","reason":"spam"})",
       "This account is suspended until 2026-02-01 10:00 UTC. Reason: spam"},
      {403, R"({"error":"suspended"})", "This account is suspended"},
      {403, R"({"error":"suspended","reason":"spam"})", "This account is suspended. Reason: spam"},
      {403, R"({"error":"suspended","message":"Go away","until":"soon"})", "This account is suspended until soon"},
      {401, R"({"error":"suspended","message":"Suspended, see mail"})", "Suspended, see mail"},
      {403, R"({"error":"forbidden"})", "forbidden"},
      {400, R"({"error":"bad","message":"Handle taken"})", "Handle taken"},
      {400, R"(["bad_request","Nope"])", "Nope"},
      {409, R"({"code":7})", "HTTP 409"},
      {400, "", "HTTP 400"},
      {502, "<html>bad gateway</html>", "HTTP 502"},
      {400, R"({"message":null,"error":"x"})", "HTTP 400"},
      {400, R"({"message":"a","message":"b"})", "HTTP 400"},
      {400, R"({"message":"a"} trailing)", "HTTP 400"},
      {500, "", "HTTP 500"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_api_error(c.status, c.body), c.expected) << c.body;
}

TEST(PlatformRequests, PostJsonHandsEveryStatusBack) {
  net::testing::FakeHttpServer platform;
  platform.push(testing::json_reply(422, R"({"message":"no"})"));
  platform.push(testing::json_reply(503, "down"));
  json::Value body = json::Value::object();
  // b goes in before a, while the body seen below has a first: the text sent does not follow the
  // order of insertion.
  body.set("b", "2");
  body.set("a", "1");
  auto refused = post_json(platform.url(), "/v1/x", body);
  // A 422 is still a successful result here, so callers have to look at the status themselves, as
  // refresh_reply_as does before it reads a body.
  ASSERT_TRUE(refused) << refused.error().message;
  EXPECT_EQ(refused->status, 422);
  EXPECT_EQ(refused->body, R"({"message":"no"})");
  auto down = post_json(platform.url(), "/v1/y", body);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 503);
  auto seen = platform.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/x");
  EXPECT_EQ(seen[0].body, R"({"a":"1","b":"2"})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(seen[0].has_header("Authorization"));

  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  // Nothing answers at this address, so the call itself fails and no_response is set, which lets a
  // caller tell being offline from being refused. The message is compared only up to the address,
  // leaving the cause after it open.
  auto lost = post_json(nowhere, "/v1/z", body);
  ASSERT_FALSE(lost);
  EXPECT_TRUE(lost.error().no_response);
  EXPECT_TRUE(lost.error().message.starts_with("POST " + nowhere + "/v1/z: ")) << lost.error().message;
}

TEST(TokenRefresh, SendsTheRefreshTokenAndReadsTheReply) {
  UserFolders folders(testing::current_test_name());
  net::testing::FakeHttpServer platform;
  folders.set("HALVERN_PLAY_PLATFORM", platform.url() + "/");
  // The fake platform answers in the order of these pushes, so the four replies belong to the four
  // calls below in turn; moving one push or call shifts the ones after it.
  platform.push(testing::json_reply(200, testing::auth_json("a2", "r2")));
  platform.push(testing::json_reply(200, R"({"access_token":"a2"})"));
  platform.push(testing::json_reply(401, R"({"error":"invalid_grant","message":"Refresh token expired"})"));
  platform.push(testing::json_reply(500, ""));

  auto renewed = refresh_tokens("r1");
  ASSERT_TRUE(renewed) << renewed.error().message;
  EXPECT_EQ(renewed->access_token, "a2");
  EXPECT_EQ(renewed->refresh_token, "r2");
  EXPECT_EQ(renewed->user.id, "u1");

  auto unreadable = refresh_tokens("r1");
  ASSERT_FALSE(unreadable);
  // Status 200 passes the check on 400, so this failure comes from reading the record. The
  // platform did answer, hence no_response stays false.
  EXPECT_FALSE(unreadable.error().no_response);
  EXPECT_TRUE(unreadable.error().message.starts_with("refresh reply: missing field `refresh_token`"))
      << unreadable.error().message;
  EXPECT_TRUE(unreadable.error().message.ends_with(R"(; body={"access_token":"a2"})")) << unreadable.error().message;

  auto expired = refresh_tokens("r1");
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().message, "Refresh token expired");
  EXPECT_FALSE(expired.error().no_response);
  auto failed = refresh_tokens("r1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "HTTP 500");

  auto seen = platform.requests();
  // Four calls made four requests, so neither the 401 nor the 500 was tried again.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/auth/token/refresh");
  EXPECT_EQ(seen[0].body, R"({"refresh_token":"r1"})");
  EXPECT_FALSE(seen[0].has_header("Authorization"));

  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  // refresh_tokens looks the base up on every call, so changing the variable is enough to send the
  // next one elsewhere.
  folders.set("HALVERN_PLAY_PLATFORM", nowhere);
  auto offline = refresh_tokens("r1");
  ASSERT_FALSE(offline);
  EXPECT_TRUE(offline.error().no_response);
  EXPECT_TRUE(offline.error().message.starts_with("POST " + nowhere + "/v1/auth/token/refresh: "))
      << offline.error().message;
}

TEST(TokenRefresh, ThePairAloneGoesToTheGivenBaseAndTakesAnyUser) {
  UserFolders folders(testing::current_test_name());
  net::testing::FakeHttpServer platform;
  // The environment names a port where nothing listens, so a call that used it in place of the
  // given base would fail without a response.
  folders.set("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:" + std::to_string(testing::closed_port()));
  platform.push(testing::json_reply(200, R"({"refresh_token":"r2","access_token":"a2","user":null})"));
  platform.push(testing::json_reply(200, R"({"access_token":"a3","refresh_token":"r3","user":{"id":1}})"));
  // These are pushed and later checked in the same order, because each error has to end in its own
  // body. In turn they lack a field, give one the wrong type, repeat one, and go on after the
  // object.
  const char* unreadable[] = {R"({"access_token":"a"})", R"({"access_token":"a","refresh_token":1})",
                              R"({"access_token":"a","access_token":"b","refresh_token":"r"})",
                              R"({"access_token":"a","refresh_token":"r"} [])"};
  for (const char* body : unreadable) platform.push(testing::json_reply(200, body));

  auto null_user = refresh_token_pair(platform.url(), "r1", {});
  ASSERT_TRUE(null_user) << null_user.error().message;
  EXPECT_EQ(*null_user, (Tokens{"a2", "r2"}));
  // parse_user would refuse this user for its integer id; it passes here because the record being
  // read holds only the two tokens.
  auto other_user = refresh_token_pair(platform.url(), "r2", {});
  ASSERT_TRUE(other_user) << other_user.error().message;
  EXPECT_EQ(*other_user, (Tokens{"a3", "r3"}));
  for (const char* body : unreadable) {
    auto read = refresh_token_pair(platform.url(), "r3", {});
    ASSERT_FALSE(read) << body;
    EXPECT_FALSE(read.error().no_response);
    EXPECT_TRUE(read.error().message.starts_with("refresh reply: ")) << read.error().message;
    EXPECT_TRUE(read.error().message.ends_with(std::string("; body=") + body)) << read.error().message;
  }
  // Every request reached the base given, not the one the environment names.
  EXPECT_EQ(platform.requests().size(), 6u);
}

TEST(AccountSessionSlot, AdoptingWritesThePairAndFillsTheSlot) {
  UserFolders folders(testing::current_test_name());
  SessionSlot slot;
  auto first = parse_user(testing::user_json("u1", "ada"));
  auto second = parse_user(testing::user_json("u2", "bo"));
  ASSERT_TRUE(first && second);
  adopt_session(slot, *first, "a1", "r1");
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->access_token, "a1");
  EXPECT_EQ(slot->user.handle, "ada");
  // read_session opens the sealed file again, so this checks what was really written and not just
  // the slot's copy.
  EXPECT_EQ(read_session(folders.session_file()), (Tokens{"a1", "r1"}));
  adopt_session(slot, *second, "a2", "r2");
  EXPECT_EQ(slot->user.handle, "bo");
  EXPECT_EQ(read_session(folders.session_file()), (Tokens{"a2", "r2"}));

  // A write that fails still leaves the account signed in for this run.
  folders.set("XDG_DATA_HOME", (folders.session_file() / "not-a-folder").string());
  // session.json is a regular file after the adoptions above, so a data folder below it cannot be
  // created and the write fails. adopt_session returns nothing about that; the new pair is then
  // held by the slot alone.
  adopt_session(slot, *first, "a3", "r3");
  EXPECT_EQ(slot->access_token, "a3");
}

}  // namespace
}  // namespace hv::project

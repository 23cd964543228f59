// The social records read from parsed values: defaults, strict types, and
// one bad element failing its whole list.

#include <gtest/gtest.h>

#include <string>

#include "json/text/reader.h"
#include "player/social/social_records.h"
#include "player/tests/fake_platform.h"

namespace hv::player {
namespace {

// A text that does not parse fails the test here and gives an empty value, so the caller goes on
// without reading through a failed result.
json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// "" when the text reads as T, else the reader's message.
template <class T>
std::string read_error(std::string_view text) {
  // Since "" stands for success, a caller can test for any failure by a non-empty text or compare
  // the exact message.
  auto read = read_social<T>(parsed(text));
  return read ? std::string() : read.error().message;
}


// The extra text goes in just before the closing brace, so it has to bring its own leading comma.
// Without it the message lacks to, at and server_id, which the defaults test relies on.
std::string message_json(const std::string& extra = "") {
  return R"({"id":"m1","channel":"dm","from":)" + testing::kBoCard + R"(,"text":"hi")" + extra + "}";
}

// The first half reads records with fields left out and checks their defaults; the second half
// collects the errors of records that must be refused.
TEST(SocialRecords, ReadWithDefaultsAndRefuseWrongTypes) {
  // The unknown key "x" is ignored, and the missing avatar gets a complete default, not an empty
  // one.
  auto card = read_social<UserCard>(parsed(R"({"id":"u2","handle":"bo","display_name":"Bo","x":[null]})"));
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->verified_developer);
  EXPECT_EQ(card->avatar, (project::Avatar{"a", "#8A8F98", "#C4C6CA"}));
  auto presence = read_social<Presence>(parsed(R"({"status":"online"})"));
  ASSERT_TRUE(presence);
  EXPECT_EQ(*presence, (Presence{"online", "", "", false, ""}));
  auto message = read_social<ChatMsg>(parsed(message_json()));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->to, "");
  EXPECT_EQ(message->at, "");
  EXPECT_EQ(message->server_id, "");
  auto friends = read_social<FriendsList>(parsed("{}"));
  ASSERT_TRUE(friends);
  EXPECT_EQ(*friends, FriendsList{});
  // A friend needs only the user; presence and since take their defaults.
  auto one = read_social<FriendsList>(parsed(std::string(R"({"friends":[{"user":)") + testing::kBoCard + "}]}"));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->friends.at(0).presence, Presence{});
  EXPECT_EQ(one->friends.at(0).since, "");

  struct Case {
    const char* label;
    std::string error;
  };
  // A null is not the same as a missing field: "{}" reads as an empty friends list, but null
  // friends are refused. An error deep inside one friend's presence fails the whole list.
  const Case cases[] = {
      {"card without display_name", read_error<UserCard>(R"({"id":"u","handle":"h"})")},
      {"card with a text flag", read_error<UserCard>(R"({"id":"u","handle":"h","display_name":"d",)"
                                                     R"("verified_developer":"true"})")},
      {"presence with a null game", read_error<Presence>(R"({"status":"online","game":null})")},
      {"friends list with a bad presence",
       read_error<FriendsList>(std::string(R"({"friends":[{"user":)") + testing::kBoCard +
                               R"(,"presence":{"status":"online","game":null}}]})")},
      {"friends list with null friends", read_error<FriendsList>(R"({"friends":null})")},
      {"message without text", read_error<ChatMsg>(R"({"id":"m","channel":"dm","from":)" + testing::kBoCard + "}")},
  };
  // Here any message will do; the exact wording is pinned only for the three reads below.
  for (const Case& c : cases) EXPECT_FALSE(c.error.empty()) << c.label;
  EXPECT_EQ(read_error<ChatMsg>(R"({"id":"m","channel":"dm","from":)" + testing::kBoCard + "}"),
            "missing field `text`");
  EXPECT_EQ(read_error<Presence>(R"({"status":"online","game":null})"), "invalid type: null, expected a string");
  EXPECT_EQ(read_error<UserCard>(R"({"id":"u","handle":"h"})"), "missing field `display_name`");
}

// The largest 32-bit number reads and the next one is refused, not wrapped to 0. A missing field
// gives 0, while null, a fraction, a negative number or a quoted digit is refused.
TEST(SocialRecords, UnreadIsAWholeNumberOf32Bits) {
  // The object is left open on purpose: each case appends its unread field, or nothing, and the
  // loop adds the closing brace and bracket.
  const std::string head = std::string(R"({"user":)") + testing::kBoCard + R"(,"last":)" + message_json();
  struct Case {
    std::string unread;
    bool reads;
    std::uint32_t value;
  };
  const Case cases[] = {
      {R"(,"unread":5)", true, 5},        {"", true, 0},
      {R"(,"unread":4294967295)", true, 4294967295u},
      {R"(,"unread":-1)", false, 0},      {R"(,"unread":4294967296)", false, 0},
      {R"(,"unread":1.5)", false, 0},     {R"(,"unread":null)", false, 0},
      {R"(,"unread":"5")", false, 0},
  };
  for (const Case& c : cases) {
    auto read = read_social<std::vector<Conversation>>(parsed("[" + head + c.unread + "}]"));
    EXPECT_EQ(bool(read), c.reads) << c.unread;
    // The value is compared only after a read that was expected to succeed. A wrong outcome is
    // already reported by the line above, and a failed read is not dereferenced.
    if (read && c.reads) {
      EXPECT_EQ(read->at(0).unread, c.value);
    }
  }
  // Unlike unread, the last message is required.
  EXPECT_FALSE(read_social<std::vector<Conversation>>(parsed(R"([{"user":)" + testing::kBoCard + "}]")));
}

}  // namespace
}  // namespace hv::player

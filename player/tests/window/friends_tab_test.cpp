// The Friends tab against a fake platform on loopback, driven as a user:
// a friend code typed and sent with Enter, a friend's conversation opened
// (its history asked for and marked read), a live message arriving in it,
// and a message sent trimmed from the composer.

#include <gtest/gtest.h>

#include <atomic>

#include "player/hearth/launcher_palette.h"
#include "player/tests/fake_platform.h"
#include "player/tests/window/tabs_fixture.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::kAll;
using testing::kFieldFill;
using testing::kPage;
using testing::kPrimaryFill;
using testing::kPrimaryInk;
using testing::LauncherHarness;
using F = ui::FontFamily;


std::optional<net::testing::SeenRequest> request_to(testing::FakePlatform& platform, const std::string& call) {
  for (const auto& r : platform.requests())
    if (r.method + " " + r.target == call) return r;
  return std::nullopt;
}

// The bands of pixel rows in the box that hold the colour: lines of text.
int ink_lines(const FramePixels& shot, Box box, ui::Rgba ink) {
  int lines = 0;
  bool in = false;
  for (int y = box.y0; y < box.y1; ++y) {
    const bool any = testing::count_colour(shot, {box.x0, y, box.x1, y + 1}, ink, 12) > 0;
    if (any && !in) ++lines;
    in = any;
  }
  return lines;
}

TEST_F(TabsTest, FriendsAddAFriendAndTalk) {
  HV_NEED_DISPLAY();
  testing::FakePlatform platform(f.user);
  platform.route("GET /v1/friends", 200,
                 R"({"friends":[{"user":)" + testing::kBoCard + R"(,"presence":{"status":"online"}}]})");
  platform.route("GET /v1/chat/dm", 200, R"({"conversations":[]})");
  platform.route("POST /v1/friends/requests", 200, R"({"status":"pending","user":{"handle":"kestrel"}})");
  platform.route("GET /v1/chat/dm/u2?limit=100", 200,
                 R"({"messages":[{"id":"m1","channel":"dm","from":)" + testing::kBoCard +
                     R"(,"to":"me","text":"hello there"}]})");
  platform.route("POST /v1/chat/dm/u2/read", 200, "{}");
  platform.route("POST /v1/chat/dm/u2", 200, "{}");
  // The live stream holds its one message back until the test lets it go.
  std::atomic<bool> release{false};
  platform.route_with("GET /v1/events", [&] {
    testing::FakeReply reply;
    reply.pieces = {"event: chat\ndata: {\"id\":\"m2\",\"channel\":\"dm\",\"from\":" + testing::kBoCard +
                    ",\"to\":\"me\",\"text\":\"are you there\"}\n\n"};
    reply.hang = true;
    reply.missing = std::size_t{1} << 30;
    reply.before = [&] {
      for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return reply;
  });

  LauncherHarness h(1280, 800, [&] {
    LauncherApp a = app(LauncherPage::Friends);
    a.social.reset();  // the frame starts the real one
    return a;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const LauncherPalette& p = launcher_palette(true);
  ASSERT_TRUE(testing::eventually([&] {
    h.frame();
    return h.app().social && h.app().social->loaded;
  }, 5000));
  FramePixels shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, kAll, "1 online of 1", F::Proportional, 13, p.ink_muted, kPage));

  // A friend code typed and sent with Enter.
  const auto field = h.find_text(shot, kAll, "Handle or friend code", F::Proportional, 13, p.ink_dim, kFieldFill);
  ASSERT_TRUE(field);
  ASSERT_TRUE(h.click(field->x0 + 20, (field->y0 + field->y1) / 2));
  h.x().type("ab12-cd34");
  h.frames(3);
  EXPECT_EQ(h.app().add_friend_text, "ab12-cd34");
  ASSERT_TRUE(h.press_key(testing::kReturnKey, SDL_SCANCODE_RETURN));
  EXPECT_EQ(h.app().add_friend_text, "");
  ASSERT_TRUE(testing::eventually([&] { return request_to(platform, "POST /v1/friends/requests").has_value(); }));
  EXPECT_EQ(request_to(platform, "POST /v1/friends/requests")->body, R"({"friend_code":"AB12-CD34"})");
  EXPECT_TRUE(testing::eventually([&] {
    h.frame();
    return h.app().social->notice == std::optional<std::string>("Request sent to @kestrel");
  }));
  h.x().move(2040, 1190);
  shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, kAll, "Request sent to @kestrel", F::Proportional, 13, p.ink_muted, kPage));
  EXPECT_TRUE(h.shows_text(shot, kAll, "No conversation open", F::Proportional, 12, p.ink_dim, kPage));

  // The friend's card opens the conversation: its last 100, marked read.
  const auto bo = h.find_text(shot, kAll, "Bo", F::FiraSemibold, 14, p.ink, p.well_fill);
  ASSERT_TRUE(bo);
  ASSERT_TRUE(testing::rest_and_click(h, bo->x0 + 40, bo->y1));
  EXPECT_EQ(h.app().social->open_peer, std::optional<std::string>("u2"));
  ASSERT_TRUE(testing::eventually([&] { return request_to(platform, "POST /v1/chat/dm/u2/read").has_value(); }));
  EXPECT_TRUE(request_to(platform, "GET /v1/chat/dm/u2?limit=100"));
  EXPECT_EQ(request_to(platform, "POST /v1/chat/dm/u2/read")->body, R"({"up_to":"m1"})");
  ASSERT_TRUE(testing::eventually([&] {
    h.frame();
    return h.app().social->messages.count("u2") == 1;
  }));
  h.x().move(2040, 1190);
  shot = h.shot();
  // Under the title, one line of the main ink per message.
  const auto title = h.find_text(shot, {590, 56, 1280, 200}, "Bo", F::FiraSemibold, 14, p.ink, kPage);
  ASSERT_TRUE(title);
  const Box talk{590, title->y1 + 4, 1280, 760};
  EXPECT_EQ(ink_lines(shot, talk, p.ink), 1);

  // A live message from the stream shows in the open conversation.
  release = true;
  ASSERT_TRUE(testing::eventually([&] {
    h.frame();
    return h.app().social->messages["u2"].size() == 2;
  }, 5000));
  shot = h.shot();
  EXPECT_EQ(ink_lines(shot, talk, p.ink), 2);
  EXPECT_EQ(h.app().social->messages["u2"][1].text, "are you there");

  // "  hi  " goes out as hi, and the composer is emptied.
  const auto composer = h.find_text(shot, kAll, "Message", F::Proportional, 13, p.ink_dim, kFieldFill);
  ASSERT_TRUE(composer);
  ASSERT_TRUE(h.click(composer->x0 + 20, (composer->y0 + composer->y1) / 2));
  h.x().type("  hi  ");
  h.frames(3);
  EXPECT_EQ(h.app().message_text, "  hi  ");
  shot = h.shot();
  const auto send = h.find_text(shot, kAll, "Send", F::FiraSemibold, 13, kPrimaryInk, kPrimaryFill);
  ASSERT_TRUE(send);
  ASSERT_TRUE(testing::rest_and_click(h, (send->x0 + send->x1) / 2, (send->y0 + send->y1) / 2));
  EXPECT_EQ(h.app().message_text, "");
  ASSERT_TRUE(testing::eventually([&] { return request_to(platform, "POST /v1/chat/dm/u2").has_value(); }));
  EXPECT_EQ(request_to(platform, "POST /v1/chat/dm/u2")->body, R"({"text":"hi"})");
  h.app().social.reset();
  platform.stop();
}

}  // namespace
}  // namespace hv::player

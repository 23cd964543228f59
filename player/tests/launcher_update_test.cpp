// The launcher's frame step: notices with their lifetime, fading and
// repaints, the easing curve, the social layer's start, drain and drop, and
// the session start with the platform answering, refusing or silent.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "player/app/launcher_update.h"
#include "player/app/session_start.h"
#include "player/tests/fake_platform.h"
#include "project/session/session_file.h"

namespace hv::player {
namespace {

using testing::FakePlatform;
using testing::UserFolders;

struct RecordingClock {
  std::vector<double> repaints;
  FrameClock at(double now) {
    return FrameClock{now, [this](double s) { repaints.push_back(s); }};
  }
};

std::vector<std::string> shown(const std::vector<NoticeToast>& toasts) {
  std::vector<std::string> out;
  for (const auto& t : toasts) out.push_back(t.text);
  return out;
}

TEST(Notices, ShowInOrderFadeAndGoAfterFiveSeconds) {
  Notices notices;
  RecordingClock clock;
  EXPECT_TRUE(show_notices(notices, clock.at(0), true).empty());
  EXPECT_TRUE(clock.repaints.empty());
  queue_notice(notices, "one");
  queue_notice(notices, "two", true);
  queue_notice(notices, "three");
  EXPECT_EQ(shown(show_notices(notices, clock.at(10), true)), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(notices.queue.empty());
  queue_notice(notices, "later");
  EXPECT_EQ(shown(show_notices(notices, clock.at(13), true)),
            (std::vector<std::string>{"one", "two", "three", "later"}));
  auto at_4_5 = show_notices(notices, clock.at(14.5), true);
  EXPECT_FLOAT_EQ(at_4_5[0].opacity, 1.0f);
  auto at_4_8 = show_notices(notices, clock.at(14.8), true);
  EXPECT_NEAR(at_4_8[0].opacity, 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(at_4_8[3].opacity, 1.0f);
  // Colours fade with the toast: the dark theme's error text at half.
  EXPECT_EQ(at_4_8[1].text_colour, (Rgba{128, 54, 54, 128}));
  EXPECT_EQ(at_4_8[3].text_colour, (Rgba{186, 202, 219, 255}));
  EXPECT_EQ(shown(show_notices(notices, clock.at(15), true)), (std::vector<std::string>{"later"}));
  EXPECT_EQ(clock.repaints, std::vector<double>(5, 0.25));
  EXPECT_TRUE(show_notices(notices, clock.at(18), false).empty());
  EXPECT_EQ(clock.repaints.size(), 5u);
}

TEST(Notices, LightThemeColours) {
  Notices notices;
  queue_notice(notices, "e", true);
  queue_notice(notices, "n");
  auto toasts = show_notices(notices, FrameClock{1, nullptr}, false);
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0].text_colour, (Rgba{194, 58, 58, 255}));
  EXPECT_EQ(toasts[1].text_colour, (Rgba{61, 76, 94, 255}));
  EXPECT_EQ(toasts[1].fill, (Rgba{227, 234, 242, 255}));
  EXPECT_EQ(toasts[1].border, (Rgba{0, 1, 3, 46}));
}

TEST(Notices, EaseOutCubic) {
  EXPECT_FLOAT_EQ(ease_out_cubic(0), 0);
  EXPECT_FLOAT_EQ(ease_out_cubic(1), 1);
  EXPECT_FLOAT_EQ(ease_out_cubic(0.5f), 0.875f);
  EXPECT_GT(ease_out_cubic(0.1f) - ease_out_cubic(0), ease_out_cubic(1) - ease_out_cubic(0.9f));
}


// The frame's steps that draw nothing, in the frame's order: the
// background tasks, then the queued actions and the notices.
void update_launcher(LauncherApp& app, const FrameClock& clock) {
  poll_background_tasks(app, clock);
  run_queued_actions(app);
  finish_notices(app, clock);
}

// Frames run until `done` holds (at most five seconds).
template <class Done>
bool run_frames(LauncherApp& app, Done done) {
  for (int i = 0; i < 500; ++i) {
    update_launcher(app, FrameClock{i * 0.01, nullptr});
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(LauncherUpdate, TheSocialLayerFollowsTheSession) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  platform.route("GET /v1/friends", 200, R"({"friends":[{"user":)" + testing::kBoCard + "}]}");
  platform.route("GET /v1/chat/dm", 200, R"({"conversations":[]})");
  testing::FakeReply stream;
  stream.pieces = {"event: ready\ndata: {\"user_id\":\"u1\"}\n\n"};
  stream.hang = true;
  stream.missing = std::size_t{1} << 30;
  platform.route("GET /v1/events", stream);
  platform.route("DELETE /v1/friends/u2", 200, "{}");

  LauncherApp app;
  // The social threads are let go, not joined: a wake may come after the
  // test, so the count it raises is theirs as much as the test's.
  auto wakes = std::make_shared<std::atomic<int>>(0);
  app.services.wake = [wakes] { ++*wakes; };
  update_launcher(app, FrameClock{});
  EXPECT_FALSE(app.social);
  app.session = project::AccountSession{"tok", project::User{}};
  ASSERT_TRUE(run_frames(app, [&] { return app.social && app.social->loaded && app.social->connected &&
                                           app.social->my_user_id == "u1"; }));
  ASSERT_EQ(app.social->friends.size(), 1u);
  for (const auto& r : platform.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer tok") << r.target;
  EXPECT_GT(wakes->load(), 0);
  // Commands the pages queued go out after the frame, in order.
  app.social_commands.push_back(social_command::Unfriend{"u2"});
  send_social_commands(app);
  EXPECT_TRUE(app.social_commands.empty());
  ASSERT_TRUE(platform.wait_requests(4));

  // A renewed pair from either thread reaches the session.
  app.social->events->send(social_event::TokensRefreshed{{"tok2", "r2"}});
  update_launcher(app, FrameClock{});
  EXPECT_EQ(app.session->access_token, "tok2");

  // An ended session signs out: the social step queues it and the frame's
  // actions apply it; the next frame drops the social layer.
  app.add_friend_text = "someone";
  app.social->events->send(social_event::SessionEnded{});
  update_launcher(app, FrameClock{});
  EXPECT_FALSE(app.session);
  EXPECT_TRUE(app.actions.empty());
  EXPECT_TRUE(app.social);
  update_launcher(app, FrameClock{});
  EXPECT_FALSE(app.social);
  EXPECT_EQ(app.add_friend_text, "");
  ASSERT_FALSE(app.notices.visible.empty());
  EXPECT_EQ(app.notices.visible.back().text, "Signed out.");
}

class SessionStart : public ::testing::Test {
 protected:
  UserFolders folders{project::testing::current_test_name()};
  FakePlatform platform{folders};
  std::filesystem::path file = project::session_file_path();
};

TEST_F(SessionStart, ARenewedPairSignsIn) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  platform.route("POST /v1/auth/token/refresh", 200, testing::auth_json("a2", "r2"));
  auto slot = start_launcher_session();
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->access_token, "a2");
  EXPECT_EQ(slot->user.id, "u1");
  EXPECT_EQ(project::read_session(file), (project::Tokens{"a2", "r2"}));
  EXPECT_EQ(platform.requests().at(0).body, R"({"refresh_token":"r1"})");
}

TEST_F(SessionStart, ARefusedRefreshRemovesTheFile) {
  for (int status : {401, 500}) {
    ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
    platform.route("POST /v1/auth/token/refresh", status, "");
    EXPECT_FALSE(start_launcher_session()) << status;
    EXPECT_FALSE(std::filesystem::exists(file)) << status;
  }
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  platform.route("POST /v1/auth/token/refresh", 200, R"({"access_token":"a2"})");
  EXPECT_FALSE(start_launcher_session());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SessionStart, AnUnreachablePlatformKeepsTheFile) {
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  folders.set("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:" + std::to_string(project::testing::closed_port()));
  EXPECT_FALSE(start_launcher_session());
  EXPECT_EQ(project::read_session(file), (project::Tokens{"a1", "r1"}));
}

TEST_F(SessionStart, NoPairNoRequest) {
  EXPECT_FALSE(start_launcher_session());
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(write_file_atomic(file, R"({"sealed":"0011"})"));
  EXPECT_FALSE(start_launcher_session());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(platform.requests().empty());
}

}  // namespace
}  // namespace hv::player

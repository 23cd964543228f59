// The account flow against a fake platform: every action and Google poll
// step with its texts, the tab switch, and the texts of failed sign-ins.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "player/app/account_flow.h"
#include "player/app/email_sign_in.h"
#include "player/tests/fake_platform.h"
#include "project/session/session_file.h"

namespace hv::player {
namespace {

using testing::FakePlatform;
using testing::UserFolders;
namespace la = launcher_action;
namespace go = google_outcome;

std::vector<std::string> notice_texts(const LauncherApp& app) {
  std::vector<std::string> out;
  for (const auto& n : app.notices.queue) out.push_back((n.error ? "! " : "") + n.text);
  return out;
}

project::User some_user(const std::string& handle) {
  auto user = project::parse_user(testing::user_json("u-" + handle, handle));
  EXPECT_TRUE(user);
  return user ? *user : project::User{};
}

// Applies what an email sign-in's thread hands back, waiting up to 5 s.
void finish_email_task(LauncherApp& app) {
  for (int i = 0; i < 500 && app.account.email_task; ++i) {
    poll_email_task(app, FrameClock{});
    if (app.account.email_task) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A platform reply held back until the test lets it go; after 3 s it goes
// anyway, so that a flow that waits for it still ends.
class HeldReply {
 public:
  testing::FakeReply reply(int status, std::string body) {
    testing::FakeReply r = testing::json_reply(status, std::move(body));
    r.before = [opened = opened_] { opened.wait_for(std::chrono::seconds(3)); };
    return r;
  }
  void release() {
    if (!released_) gate_.set_value();
    released_ = true;
  }
  ~HeldReply() { release(); }

 private:
  std::promise<void> gate_;
  std::shared_future<void> opened_ = gate_.get_future().share();
  bool released_ = false;
};

TEST(AccountFlow, TextsOfFailedSignIns) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Invalid credentials", "Wrong email or password."},
      {"HTTP 401", "Wrong email or password."},
      {"Password too short", "Wrong email or password."},
      {"HTTP 403", "Wrong email or password."},
      {"Birthdate says you are too young, invalid", "You must be 13 or older."},
      {"You must be 13", "You must be 13 or older."},
      {"age 13+ required", "You must be 13 or older."},
      // Numbers that merely contain 13 name no age.
      {"POST http://127.0.0.13:80/v1/auth/login: refused", "Could not reach Halvern Rire: refused"},
      {"connect to 127.0.0.1:8013 failed", "connect to 127.0.0.1:8013 failed"},
      {"timed out at 13:05", "timed out at 13:05"},
      // Nor do the words of an address that never answered: the form says
      // it was not reached, and why.
      {"POST https://platform.halvern.invalid/host/v1/auth/login: Couldn't resolve host name",
       "Could not reach Halvern Rire: Couldn't resolve host name"},
      {"POST https://a.example/invalid-credentials/v1/auth/login: Timeout was reached",
       "Could not reach Halvern Rire: Timeout was reached"},
      {"error 1300", "error 1300"},
      {"Users must be OLDER", "You must be 13 or older."},
      {"login reply: invalid type: integer `5`, expected a string; body=x", "Wrong email or password."},
      {"HTTP 500", "HTTP 500"},
      {"Handle taken", "Handle taken"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_auth_error(c.text), c.shown) << c.text;
}

TEST(AccountFlow, TabsChangeOnlyWhileSignedIn) {
  LauncherApp app;
  select_tab_by_label(app, "Friends");
  EXPECT_EQ(app.page, LauncherPage::Home);
  app.session = project::AccountSession{"a", some_user("ann")};
  const std::pair<const char*, LauncherPage> cases[] = {{"Engine", LauncherPage::Create}, {"Friends", LauncherPage::Friends}, {"Me", LauncherPage::Me},
                                               {"Store", LauncherPage::Store},   {"Guilds", LauncherPage::Guilds},   {"settings", LauncherPage::Guilds},
                                               {"Settings", LauncherPage::Settings}, {"Discover", LauncherPage::Discover},
                                               {"Create", LauncherPage::Create}, {"Home", LauncherPage::Home}};
  for (const auto& [label, tab] : cases) {
    select_tab_by_label(app, label);
    EXPECT_EQ(app.page, tab) << label;
  }
}

struct FlowCase {
  const char* label;
  bool signed_in;
  LauncherAction action;
  std::vector<std::pair<std::string, std::pair<int, std::string>>> routes;
  std::vector<std::string> notices;
  std::string auth_error;
  bool signed_in_after;
  LauncherPage tab_after;
  std::vector<std::string> calls;
};

TEST(AccountFlow, EveryActionWithItsTexts) {
  UserFolders folders(project::testing::current_test_name());
  const std::string login_ok = testing::auth_json("a9", "r9", testing::user_json("u9", "ann"));
  const FlowCase cases[] = {
      {"open the editor signed out", false, la::OpenEditor{}, {}, {"Create an account or sign in to use Halvern Rire."},
       "", false, LauncherPage::Home, {}},
      {"create a project signed out", false, la::CreateProject{"Game", "empty"}, {},
       {"Create an account or sign in to use Halvern Rire."}, "", false, LauncherPage::Home, {}},
      {"open the editor signed in", true, la::OpenEditor{std::filesystem::path("/tmp/g")}, {},
       {"! The editor is not installed beside Halvern Rire. Reinstall Halvern Rire."}, "", true, LauncherPage::Store,
       {}},
      {"show the account signed out", false, la::ShowAccount{}, {}, {}, "", false, LauncherPage::Store, {}},
      {"show the account signed in", true, la::ShowAccount{}, {}, {}, "", true, LauncherPage::Me, {}},
      {"sign in", false, la::SignIn{}, {{"POST /v1/auth/login", {200, login_ok}}}, {"Signed in."}, "", true, LauncherPage::Home,
       {"POST /v1/auth/login"}},
      {"sign in refused", false, la::SignIn{},
       {{"POST /v1/auth/login", {401, R"({"error":"unauthorized","message":"Invalid credentials"})"}}}, {},
       "Wrong email or password.", false, LauncherPage::Store, {"POST /v1/auth/login"}},
      {"sign in, unreadable reply", false, la::SignIn{},
       {{"POST /v1/auth/login", {200, R"({"access_token":5,"refresh_token":"r","user":{}})"}}}, {},
       "Wrong email or password.", false, LauncherPage::Store, {"POST /v1/auth/login"}},
      {"sign in, suspended", false, la::SignIn{},
       {{"POST /v1/auth/login", {403, R"({"error":"suspended","until":"June","reason":"spam"})"}}}, {},
       "This account is suspended until June. Reason: spam", false, LauncherPage::Store, {"POST /v1/auth/login"}},
      {"sign up", false, la::SignUp{},
       {{"POST /v1/auth/signup", {201, testing::user_json("u9", "ANN")}}, {"POST /v1/auth/login", {200, login_ok}}},
       {"Account created."}, "", true, LauncherPage::Home, {"POST /v1/auth/signup", "POST /v1/auth/login"}},
      {"sign up, then the sign-in refused", false, la::SignUp{},
       {{"POST /v1/auth/signup", {201, testing::user_json("u9", "ANN")}},
        {"POST /v1/auth/login", {401, R"({"message":"Email not confirmed"})"}}},
       {}, "Email not confirmed", false, LauncherPage::Store, {"POST /v1/auth/signup", "POST /v1/auth/login"}},
      {"sign up under age", false, la::SignUp{},
       {{"POST /v1/auth/signup", {422, R"({"error":"underage","message":"Users must be 13"})"}}}, {},
       "You must be 13 or older.", false, LauncherPage::Store, {"POST /v1/auth/signup"}},
      {"sign up, unreadable user", false, la::SignUp{}, {{"POST /v1/auth/signup", {200, R"({"id":"u"})"}}}, {},
       "signup reply: missing field `handle`", false, LauncherPage::Store, {"POST /v1/auth/signup"}},
      {"sign out without a file", true, la::SignOut{}, {}, {"Signed out."}, "", false, LauncherPage::Home, {}},
      {"notify", false, la::Notify{"Saved."}, {}, {"Saved."}, "", false, LauncherPage::Store, {}},
      {"finish Google without a grant", false, la::FinishGoogle{}, {}, {},
       "Google Sign-In expired. Tap Sign up with Google again.", false, LauncherPage::Store, {}},
  };
  for (const FlowCase& c : cases) {
    FakePlatform platform(folders);
    for (const auto& [route, reply] : c.routes) platform.route(route, reply.first, reply.second);
    project::delete_session_file();
    LauncherApp app;
    app.page = LauncherPage::Store;
    if (c.signed_in) app.session = project::AccountSession{"a1", some_user("old")};
    app.account.email = " ann@example.test";
    app.account.password = "pw";
    app.account.handle = "ANN";
    app.account.display_name = "Ann";
    app.account.birthdate = "2001-04-09";
    app.account.sign_up_mode = true;
    app.account.completing_google = true;
    account_flow(app, c.action);
    finish_email_task(app);
    EXPECT_EQ(notice_texts(app), c.notices) << c.label;
    EXPECT_TRUE(app.account.auth_error.starts_with(c.auth_error)) << c.label << ": " << app.account.auth_error;
    if (c.auth_error.empty()) {
      EXPECT_EQ(app.account.auth_error, "") << c.label;
    }
    EXPECT_EQ(bool(app.session), c.signed_in_after) << c.label;
    EXPECT_EQ(app.page, c.tab_after) << c.label;
    EXPECT_EQ(platform.calls(), c.calls) << c.label;
    if (std::holds_alternative<la::FinishGoogle>(c.action)) {
      EXPECT_FALSE(app.account.completing_google);
    }
    if (std::holds_alternative<la::SignOut>(c.action)) {
      EXPECT_FALSE(app.account.sign_up_mode);
    }
    if (c.signed_in_after && !c.signed_in) {
      EXPECT_EQ(app.session->access_token, "a9") << c.label;
      EXPECT_EQ(app.session->user.handle, "ann") << c.label;
      EXPECT_EQ(project::read_session(project::session_file_path()), (project::Tokens{"a9", "r9"})) << c.label;
      // An email sign-in leaves a Google completion as it was.
      EXPECT_TRUE(app.account.completing_google) << c.label;
    }
    auto seen = platform.requests();
    if (!seen.empty() && seen[0].target == "/v1/auth/login") {
      EXPECT_EQ(seen[0].body, R"({"email":" ann@example.test","password":"pw"})") << c.label;
    }
    if (!seen.empty() && seen[0].target == "/v1/auth/signup") {
      EXPECT_EQ(seen[0].body, R"({"birthdate":"2001-04-09","display_name":"Ann","email":" ann@example.test",)"
                              R"("handle":"ANN","password":"pw"})")
          << c.label;
    }
  }
}

// An email sign-in or sign-up waits for the platform on a thread of its
// own: the action returns at once with the form busy, nothing changes while
// the platform keeps quiet, and its answer is applied when it comes.
TEST(AccountFlow, EmailRequestsWaitOffTheWindowThread) {
  UserFolders folders(project::testing::current_test_name());
  const std::string login_ok = testing::auth_json("a9", "r9", testing::user_json("u9", "ann"));
  struct Case {
    const char* label;
    LauncherAction action;
    int status;  // of the held sign-in reply
    std::string body;
    std::vector<std::string> notices;
    std::string auth_error;  // what it starts with
    bool signed_in;
  };
  const Case cases[] = {
      {"sign in", la::SignIn{}, 200, login_ok, {"Signed in."}, "", true},
      {"sign in refused", la::SignIn{}, 401, R"({"message":"Invalid credentials"})", {}, "Wrong email or password.",
       false},
      {"sign in, platform failing", la::SignIn{}, 500, "", {}, "HTTP 500", false},
      {"sign up", la::SignUp{}, 200, login_ok, {"Account created."}, "", true},
      {"sign up, then the sign-in refused", la::SignUp{}, 401, R"({"message":"Email not confirmed"})", {},
       "Email not confirmed", false},
  };
  for (const Case& c : cases) {
    FakePlatform platform(folders);
    HeldReply held;
    const bool sign_up = std::holds_alternative<la::SignUp>(c.action);
    if (sign_up) platform.route("POST /v1/auth/signup", 201, testing::user_json("u9", "ann"));
    platform.route("POST /v1/auth/login", held.reply(c.status, c.body));
    project::delete_session_file();
    LauncherApp app;
    app.account.email = "ann@example.test";
    app.account.password = "pw";
    app.account.handle = "ann";
    app.account.display_name = "Ann";
    app.account.birthdate = "2001-04-09";
    const auto asked = std::chrono::steady_clock::now();
    account_flow(app, c.action);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500)) << c.label;
    EXPECT_TRUE(signing_in(app.account)) << c.label;
    ASSERT_TRUE(platform.wait_requests(sign_up ? 2 : 1)) << c.label;
    // The platform keeps quiet: each frame's poll returns at once, asks for
    // another frame, and changes nothing.
    for (int frame = 0; frame < 3; ++frame) {
      std::vector<double> repaints;
      const auto polled = std::chrono::steady_clock::now();
      poll_email_task(app, FrameClock{0, [&](double s) { repaints.push_back(s); }});
      EXPECT_LT(std::chrono::steady_clock::now() - polled, std::chrono::milliseconds(100)) << c.label;
      EXPECT_EQ(repaints, std::vector<double>{0.25}) << c.label;
    }
    EXPECT_TRUE(signing_in(app.account)) << c.label;
    EXPECT_FALSE(app.session) << c.label;
    EXPECT_EQ(app.account.auth_error, "") << c.label;
    EXPECT_TRUE(app.notices.queue.empty()) << c.label;
    // Another press meanwhile sends nothing more.
    account_flow(app, c.action);
    EXPECT_EQ(notice_texts(app), std::vector<std::string>{"Signing in is already in progress."}) << c.label;
    app.notices.queue.clear();

    held.release();
    finish_email_task(app);
    EXPECT_FALSE(signing_in(app.account)) << c.label;
    EXPECT_EQ(notice_texts(app), c.notices) << c.label;
    EXPECT_TRUE(app.account.auth_error.starts_with(c.auth_error)) << c.label << ": " << app.account.auth_error;
    if (c.auth_error.empty()) {
      EXPECT_EQ(app.account.auth_error, "") << c.label;
    }
    EXPECT_EQ(bool(app.session), c.signed_in) << c.label;
    EXPECT_EQ(platform.calls().size(), sign_up ? 2u : 1u) << c.label;
    if (c.signed_in) {
      EXPECT_EQ(app.page, LauncherPage::Home) << c.label;
      EXPECT_EQ(project::read_session(project::session_file_path()), (project::Tokens{"a9", "r9"})) << c.label;
    }
  }
}

// What an email thread hands back, applied by the poll; a thread that
// ended without an answer leaves a message on the form, not a busy button.
TEST(AccountFlow, EachEmailOutcome) {
  UserFolders folders(project::testing::current_test_name());
  auto reply = project::parse_auth_response(testing::auth_json("a5", "r5"));
  ASSERT_TRUE(reply);
  struct Case {
    const char* label;
    std::optional<EmailOutcome> outcome;  // none: the thread ended without one
    std::vector<std::string> notices;
    std::string auth_error;
    bool signed_in;
  };
  const Case cases[] = {
      {"signed in", EmailOutcome{false, *reply}, {"Signed in."}, "", true},
      {"account created", EmailOutcome{true, *reply}, {"Account created."}, "", true},
      {"refused", EmailOutcome{false, fail("HTTP 401")}, {}, "Wrong email or password.", false},
      {"not reached", EmailOutcome{true, fail("POST http://127.0.0.1:9/v1/auth/signup: Timeout was reached")}, {},
       "Could not reach Halvern Rire: Timeout was reached", false},
      {"thread lost", std::nullopt, {}, "Signing in stopped unexpectedly. Try again.", false},
  };
  for (const Case& c : cases) {
    LauncherApp app;
    app.page = LauncherPage::Me;
    app.account.auth_error = "old";
    auto channel = std::make_shared<Channel<EmailOutcome>>();
    app.account.email_task = channel;
    {
      ChannelSender<EmailOutcome> sender(channel);
      if (c.outcome) sender.send(*c.outcome);
    }
    poll_email_task(app, FrameClock{});
    EXPECT_FALSE(app.account.email_task) << c.label;
    EXPECT_EQ(notice_texts(app), c.notices) << c.label;
    EXPECT_EQ(app.account.auth_error, c.auth_error) << c.label;
    EXPECT_EQ(bool(app.session), c.signed_in) << c.label;
    EXPECT_EQ(app.page, c.signed_in ? LauncherPage::Home : LauncherPage::Me) << c.label;
  }
}

TEST(AccountFlow, EmailSignInTexts) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  platform.route("POST /v1/auth/login", 200, R"({"access_token":5})");
  platform.route("POST /v1/auth/login", 500, "");
  auto unreadable = email_login("a@example.test", "pw");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message,
            R"(login reply: invalid type: integer `5`, expected a string at line 1 column 17; body={"access_token":5})");
  auto failed = email_login("a@example.test", "pw");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "HTTP 500");
  folders.set("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:" + std::to_string(project::testing::closed_port()));
  auto offline = email_login("a@example.test", "pw");
  ASSERT_FALSE(offline);
  EXPECT_TRUE(offline.error().message.starts_with("POST http://127.0.0.1:")) << offline.error().message;
}

TEST(AccountFlow, SignOutRemovesTheFile) {
  UserFolders folders(project::testing::current_test_name());
  ASSERT_TRUE(project::write_sealed_session("a", "r"));
  LauncherApp app;
  app.session = project::AccountSession{"a", some_user("ann")};
  account_flow(app, la::SignOut{});
  EXPECT_FALSE(std::filesystem::exists(project::session_file_path()));
  EXPECT_FALSE(app.session);
}

TEST(AccountFlow, GoogleStartsOnceAtATime) {
  UserFolders folders(project::testing::current_test_name());
  FakePlatform platform(folders);
  platform.route("GET /v1/auth/google", 200, R"({"enabled":false})");
  LauncherApp app;
  app.account.handle = "\xc3\x89MILE";
  account_flow(app, la::StartGoogle{});
  account_flow(app, la::StartGoogle{});
  account_flow(app, la::FinishGoogle{});
  EXPECT_EQ(notice_texts(app), (std::vector<std::string>{"Opening Google in your browser\u2026 finish there, then return here.",
                                                         "Google Sign-In is already in progress.",
                                                         "Google Sign-In is already in progress."}));
  ASSERT_TRUE(app.account.google_task);
  // The thread ends with its one outcome; the poll applies it.
  std::vector<double> repaints;
  FrameClock clock{0, [&](double s) { repaints.push_back(s); }};
  for (int i = 0; i < 500 && app.account.google_task; ++i) {
    poll_google_task(app, clock);
    if (app.account.google_task) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(app.account.google_task);
  EXPECT_EQ(app.account.auth_error, kGoogleNotConfigured);
  for (double s : repaints) EXPECT_EQ(s, 0.25);
}

TEST(AccountFlow, EachGoogleOutcome) {
  UserFolders folders(project::testing::current_test_name());
  auto reply = project::parse_auth_response(testing::auth_json("a5", "r5"));
  ASSERT_TRUE(reply);
  struct Case {
    const char* label;
    std::optional<GoogleOutcome> outcome;  // none: the thread ended without one
    std::string display_name;
    std::vector<std::string> notices;
    std::string auth_error;
    std::string pending_grant;
    bool completing;
    bool signed_in;
    std::string display_after;
  };
  const Case cases[] = {
      {"failed", GoogleOutcome(go::Failed{"HTTP 401"}), "", {}, "Wrong email or password.", "old grant", true, false,
       ""},
      {"needs a profile, name kept", GoogleOutcome(go::NeedsProfile{"c v", "Google Name"}), "Typed",
       {"Choose a handle and birthday to finish your account."}, "", "c v", true, false, "Typed"},
      {"needs a profile, name copied", GoogleOutcome(go::NeedsProfile{"c v", "Google Name"}), "",
       {"Choose a handle and birthday to finish your account."}, "", "c v", true, false, "Google Name"},
      {"signed in", GoogleOutcome(go::SignedIn{*reply}), "", {"Signed in with Google."}, "", "", false, true, ""},
      {"thread lost", std::nullopt, "", {"! Google Sign-In stopped unexpectedly."}, "old", "old grant", true, false, ""},
  };
  for (const Case& c : cases) {
    LauncherApp app;
    app.page = LauncherPage::Me;
    app.account.pending_grant = "old grant";
    app.account.completing_google = true;
    app.account.auth_error = "old";
    app.account.display_name = c.display_name;
    auto channel = std::make_shared<Channel<GoogleOutcome>>();
    app.account.google_task = channel;
    {
      ChannelSender<GoogleOutcome> sender(channel);
      if (c.outcome) sender.send(*c.outcome);
    }
    poll_google_task(app, FrameClock{});
    EXPECT_FALSE(app.account.google_task) << c.label;
    EXPECT_EQ(notice_texts(app), c.notices) << c.label;
    EXPECT_EQ(app.account.auth_error, c.auth_error) << c.label;
    EXPECT_EQ(app.account.pending_grant, c.pending_grant) << c.label;
    EXPECT_EQ(app.account.completing_google, c.completing) << c.label;
    EXPECT_EQ(bool(app.session), c.signed_in) << c.label;
    EXPECT_EQ(app.account.display_name, c.display_after) << c.label;
    if (c.signed_in) {
      EXPECT_EQ(app.page, LauncherPage::Home);
      EXPECT_EQ(project::read_session(project::session_file_path()), (project::Tokens{"a5", "r5"}));
    }
    if (c.label == std::string("needs a profile, name kept")) {
      EXPECT_TRUE(app.account.sign_up_mode);
    }
  }
  // Nothing yet: the poll asks for another frame in 250 ms.
  LauncherApp waiting;
  auto channel = std::make_shared<Channel<GoogleOutcome>>();
  ChannelSender<GoogleOutcome> held(channel);
  waiting.account.google_task = channel;
  std::vector<double> repaints;
  poll_google_task(waiting, FrameClock{0, [&](double s) { repaints.push_back(s); }});
  EXPECT_TRUE(waiting.account.google_task);
  EXPECT_EQ(repaints, std::vector<double>{0.25});
}

}  // namespace
}  // namespace hv::player

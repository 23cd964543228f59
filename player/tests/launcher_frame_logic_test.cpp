// What the launcher's frame does with what its pages report, apart from
// drawing: the width classes, the greetings and card texts, the Home
// page's requests, the Me page's working copies (saved once, the check
// started once), the Engine tab turned on, the toolchain's messages as
// notices, and today's date.

#include <gtest/gtest.h>
#include <imgui.h>

#include "player/app/launcher_update.h"
#include "player/app/today_date.h"
#include "player/frame/launcher_frame.h"
#include "player/frame/launcher_texts.h"
#include "player/hearth/launcher_text.h"
#include "player/tests/launcher_fixture.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
namespace la = launcher_action;
using testing::LauncherFolders;
using testing::read_test_file;

// Flattens the notice queue into plain strings and marks an error with a leading "! ", so one
// vector comparison checks text, order, number and severity together.
std::vector<std::string> queued(const LauncherApp& app) {
  std::vector<std::string> out;
  for (const auto& n : app.notices.queue) out.push_back((n.error ? "! " : "") + n.text);
  return out;
}

// Frames of the steps that draw nothing until the toolchain check ends.
void finish_check(LauncherApp& app) {
  // Up to 500 polls, 10 ms apart, give the check about five seconds. The loop leaves as soon as
  // poll_toolchain has dropped the channel, which is the sign that the check has ended.
  for (int i = 0; i < 500 && app.toolchain.toolchain_rx; ++i) {
    poll_toolchain(app, FrameClock{});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // ASSERT_ macros need a function that returns void. A failure here leaves only this helper, and
  // the calling test runs on.
  ASSERT_FALSE(app.toolchain.toolchain_rx);
}

TEST(LauncherFrame, WidthClasses) {
  // The widths stand on both sides of each limit. 1100 is still Wide and 1099.5 already Medium,
  // 700 is still Medium and 699.9 already Narrow, so the lower end of a class belongs to it and
  // fractions are not rounded up.
  const std::pair<float, LayoutClass> cases[] = {
      {1920, LayoutClass::Wide},  {1100, LayoutClass::Wide},     {1099.5f, LayoutClass::Medium},
      {700, LayoutClass::Medium}, {699.9f, LayoutClass::Narrow}, {699, LayoutClass::Narrow},
      {390, LayoutClass::Narrow},
  };
  for (const auto& [width, layout] : cases) EXPECT_EQ(layout_class(width), layout) << width;
}

TEST(LauncherFrame, GreetingsAndWelcomeLines) {
  const auto session = [](std::string name) {
    return project::SessionSlot(project::AccountSession{"t", project::User{.display_name = std::move(name)}});
  };
  // The name is trimmed before it is put in: "  Ada " is greeted as "Ada". A name of blanks and a
  // tab trims to nothing and falls back to "there".
  EXPECT_EQ(home_greeting(session("  Ada ")), "Good evening, Ada");
  EXPECT_EQ(home_greeting(session(" \t ")), "Good evening, there");
  // An empty slot means nobody is signed in, which has its own texts. It is a different case from
  // a signed-in account without a usable name.
  EXPECT_EQ(home_greeting(std::nullopt), "Welcome to Halvern Rire");
  EXPECT_EQ(welcome_title(session("")), "Welcome back, there");
  EXPECT_EQ(welcome_title(std::nullopt), "Halvern Engine");
  ProjectList list;
  EXPECT_EQ(welcome_subtitle(list), "Make your first world");
  // Only the first project of the list is named in the subtitle; "Older" must not show up.
  list.projects = {{"Harbor", "", {}, {}}, {"Older", "", {}, {}}};
  EXPECT_EQ(welcome_subtitle(list), "Pick up Harbor where you left off");
  // With a nameless first project the subtitle turns general. It does not move on to the name of
  // the second one.
  list.projects.front().name.clear();
  EXPECT_EQ(welcome_subtitle(list), "Your projects on this PC");
}

TEST(LauncherFrame, HomeRequestsInOrder) {
  // ImGui's clipboard functions need a current context, and CreateContext makes the new one
  // current when there is none. No frame is begun, since the requests are carried out without
  // drawing.
  ImGuiContext* context = ImGui::CreateContext();
  LauncherApp app;
  app.session = project::AccountSession{"t", project::User{.friend_code = "ABCD-1234"}};
  carry_out_home_requests(app, {home_request::ShowDiscover{}, home_request::OpenEditor{},
                                home_request::CopyFriendCode{}, home_request::Notify{"Hi."}});
  // ShowDiscover changes the page at once and queues nothing, so the four requests leave three
  // actions.
  EXPECT_EQ(app.page, LauncherPage::Discover);
  EXPECT_STREQ(ImGui::GetClipboardText(), "ABCD-1234");
  ASSERT_EQ(app.actions.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<la::OpenEditor>(app.actions[0]));
  // Copying writes to the clipboard directly and only its notice is queued, at the place the
  // request had between OpenEditor and Notify.
  EXPECT_EQ(std::get<la::Notify>(app.actions[1]).text, "Copied.");
  EXPECT_EQ(std::get<la::Notify>(app.actions[2]).text, "Hi.");

  // An empty friend code neither reaches the clipboard nor says "Copied.".
  ImGui::SetClipboardText("before");
  app.actions.clear();
  app.session->user.friend_code.clear();
  carry_out_home_requests(app, {home_request::CopyFriendCode{}, home_request::ShowFriends{}, home_request::ShowMe{}});
  EXPECT_STREQ(ImGui::GetClipboardText(), "before");
  EXPECT_TRUE(app.actions.empty());
  // ShowFriends came just before ShowMe in the same batch: the later page request decides.
  EXPECT_EQ(app.page, LauncherPage::Me);
  ImGui::DestroyContext(context);
}

TEST(LauncherFrame, TheMePageSavesOnceAndStartsTheCheck) {
  LauncherFolders f;
  LauncherApp app = f.app();
  app.show_engine_tab = false;
  // Starts as true so that a cleared flag can be seen further down. Switching the tab clears it,
  // and that asks for a new scan of the projects.
  app.projects.scanned = true;

  // Nothing changed: nothing saved, nothing queued.
  apply_me_copies(app, me_copies(app));
  EXPECT_FALSE(fs::exists(f.prefs()));

  MeCopies copies = me_copies(app);
  copies.dark = false;
  copies.show_engine_tab = true;
  app.prefs.theme = "light";
  copies.requests = {AccountRequest::SignUp, AccountRequest::StartGoogleSignIn};
  apply_me_copies(app, copies);
  EXPECT_FALSE(app.dark);
  EXPECT_TRUE(app.show_engine_tab);
  // The whole file is compared with what prefs_text makes of the expected values, so the one save
  // must hold the tab and the theme as well as the untouched folder and "16+".
  EXPECT_EQ(read_test_file(f.prefs()), *prefs_text({true, f.projects, "light", "16+"}));
  EXPECT_EQ(queued(app), std::vector<std::string>{"Checking Rust and Go for the Engine tab\u2026"});
  // Only the two account requests become actions, in the order given. The theme and the tab are
  // applied directly.
  ASSERT_EQ(app.actions.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<la::SignUp>(app.actions[0]));
  EXPECT_TRUE(std::holds_alternative<la::StartGoogle>(app.actions[1]));

  // Off and on again while the check still runs: the list is read again,
  // and no second check starts.
  ASSERT_TRUE(app.toolchain.toolchain_rx);
  // Fresh copies are taken before each change, so that what is handed back differs from the app in
  // the tab alone.
  copies = me_copies(app);
  copies.show_engine_tab = false;
  apply_me_copies(app, copies);
  EXPECT_FALSE(app.projects.scanned);
  copies = me_copies(app);
  copies.show_engine_tab = true;
  apply_me_copies(app, copies);
  // A second start would have queued the "Checking" line once more, so a queue that still holds
  // one notice shows that the running check was kept.
  EXPECT_EQ(queued(app).size(), 1u);
  finish_check(app);
}

TEST(LauncherFrame, AFailedSaveIsAnErrorAndTheChoiceHolds) {
  LauncherFolders f;
  LauncherApp app = f.app();
  // A folder in the place of prefs.json makes the write fail for any user, even for root, whom a
  // missing write permission would not stop.
  fs::create_directories(f.prefs());
  MeCopies copies = me_copies(app);
  copies.dark = !app.dark;
  apply_me_copies(app, copies);
  // The failed write does not undo the choice: the app keeps the new theme in memory.
  EXPECT_EQ(app.dark, copies.dark);
  ASSERT_EQ(app.notices.queue.size(), 1u);
  EXPECT_TRUE(app.notices.queue[0].error);
  // rfind with start 0 matches only at the beginning, so this is a prefix check. The rest of the
  // text is the reason of the failure and is left open.
  EXPECT_EQ(app.notices.queue[0].text.rfind("prefs write: ", 0), 0u);
}

TEST(LauncherFrame, ShowEngineTabSavesAndStartsTheCheckEvenAfterAFailedSave) {
  LauncherFolders f;
  LauncherApp app = f.app();
  // The tab's state in the app and its value in the preferences are two fields. Both are switched
  // off, so that turning it on has to set each of them.
  app.show_engine_tab = false;
  app.prefs.show_engine_tab = false;
  turn_engine_tab_on(app);
  EXPECT_TRUE(app.show_engine_tab);
  // Read again from the folder, which shows that the value was written and not just changed in
  // memory.
  EXPECT_TRUE(load_prefs(f.launcher).show_engine_tab);
  EXPECT_EQ(queued(app), std::vector<std::string>{"Checking Rust and Go for the Engine tab\u2026"});
  finish_check(app);

  LauncherApp failing = f.app();
  // The file saved by the first half has to go first, because create_directories cannot make a
  // folder where a file stands.
  fs::remove(f.prefs());
  fs::create_directories(f.prefs());
  turn_engine_tab_on(failing);
  const std::vector<std::string> said = queued(failing);
  ASSERT_EQ(said.size(), 2u);
  // The save is tried before the check is started, so its error leads the queue. The check starts
  // all the same.
  EXPECT_EQ(said[0].rfind("! prefs write: ", 0), 0u);
  EXPECT_EQ(said[1], "Checking Rust and Go for the Engine tab\u2026");
  finish_check(failing);
}

TEST(LauncherFrame, ToolchainMessagesBecomeNoticesInOrder) {
  struct Case {
    const char* name;
    std::vector<ToolchainMsg> messages;
    bool close;
    std::vector<std::string> notices;
  } cases[] = {
      {"two lines and success",
       {ToolchainStatus{"one"}, ToolchainStatus{"two"}, ToolchainDone{}},
       true,
       {"one", "two", "Rust and Go are ready for Engine projects."}},
      {"a failure", {ToolchainDone{fail("no network")}}, true, {"! Engine tools: no network"}},
      {"closed without an end",
       {ToolchainStatus{"half"}},
       true,
       {"half", "! Engine tools: toolchain install stopped unexpectedly"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherApp app;
    // The channel is filled by hand here, with no thread behind it, so a single poll sees all
    // messages of the case and the result does not depend on timing.
    app.toolchain.toolchain_rx = std::make_shared<ToolchainChannel>();
    for (const ToolchainMsg& m : c.messages) app.toolchain.toolchain_rx->send(m);
    // Closing comes after the sends, and messages already queued must still be delivered. Without
    // a ToolchainDone among them the close itself is reported as an error, after the lines that
    // came before it.
    if (c.close) app.toolchain.toolchain_rx->close();
    std::vector<double> repaints;
    poll_toolchain(app, FrameClock{0, [&](double s) { repaints.push_back(s); }});
    EXPECT_EQ(queued(app), c.notices);
    // Dropping the channel marks the end of the check, whether it succeeded, failed or broke off.
    // finish_check waits for exactly this.
    EXPECT_FALSE(app.toolchain.toolchain_rx);
    EXPECT_TRUE(repaints.empty());
  }
  // A check still running asks to be looked at again in 500 ms.
  LauncherApp app;
  app.toolchain.toolchain_rx = std::make_shared<ToolchainChannel>();
  app.toolchain.toolchain_rx->send(ToolchainStatus{"working"});
  std::vector<double> repaints;
  poll_toolchain(app, FrameClock{0, [&](double s) { repaints.push_back(s); }});
  EXPECT_EQ(queued(app), std::vector<std::string>{"working"});
  // The clock's callback takes seconds, so 500 ms arrives as 0.5. Without this request an idle
  // window would not look at the channel again by itself.
  EXPECT_EQ(repaints, std::vector<double>{0.5});
  EXPECT_TRUE(app.toolchain.toolchain_rx);
}

TEST(LauncherFrame, ProjectRequestsBecomeEditorActions) {
  LauncherApp app;
  queue_project_request(app, project_request::OpenEditor{});
  queue_project_request(app, project_request::OpenProject{"/p/Game"});
  queue_project_request(app, project_request::CreateProject{"/p/New", "vr"});
  ASSERT_EQ(app.actions.size(), 3u);
  // The folder is optional, and an empty one means the editor is opened without a project.
  EXPECT_FALSE(std::get<la::OpenEditor>(app.actions[0]).folder);
  EXPECT_EQ(std::get<la::OpenEditor>(app.actions[1]).folder, fs::path("/p/Game"));
  // The first value of the request travels unchanged into name, even when it looks like a path as
  // it does here.
  EXPECT_EQ(std::get<la::CreateProject>(app.actions[2]).name, "/p/New");
  EXPECT_EQ(std::get<la::CreateProject>(app.actions[2]).template_name, "vr");
}

TEST(StyledText, OneRunInTheWeightsFamily) {
  // 0 and 1 have a family of their own, and from 2 up to the largest value of the type the
  // semibold one is used, so no weight is left without a font.
  const std::pair<std::uint8_t, ui::FontFamily> weights[] = {{0, ui::FontFamily::Proportional},
                                                             {1, ui::FontFamily::FiraMedium},
                                                             {2, ui::FontFamily::FiraSemibold},
                                                             {3, ui::FontFamily::FiraSemibold},
                                                             {255, ui::FontFamily::FiraSemibold}};
  for (const auto& [weight, family] : weights) {
    const ui::RichText run = styled_text("Hi", 13.5f, weight, {1, 2, 3, 255});
    ASSERT_EQ(run.runs.size(), 1u) << int(weight);
    EXPECT_EQ(run.text, "Hi");
    EXPECT_EQ(run.runs[0].format, (ui::RichFormat{.family = family, .size = 13.5f, .colour = {1, 2, 3, 255}}));
  }
  // Empty text still gives one run with its format, so a caller may read runs[0] without asking
  // first.
  const ui::RichText empty = styled_text("", 12, 1, {9, 9, 9, 255});
  EXPECT_EQ(empty.text, "");
  ASSERT_EQ(empty.runs.size(), 1u);
  EXPECT_EQ(empty.runs[0].format,
            (ui::RichFormat{.family = ui::FontFamily::FiraMedium, .size = 12, .colour = {9, 9, 9, 255}}));
}

TEST(TodayDate, FromTheSystemClockInUtc) {
  // Times are counted in ticks of 100 ns: kDay divided by the 86,400 seconds of a day is
  // 10,000,000 ticks a second. kEpoch is the tick at which 1970-01-01 begins, as the third case
  // states.
  constexpr std::uint64_t kEpoch = 116'444'736'000'000'000ull, kDay = 864'000'000'000ull;
  constexpr std::uint64_t kMinute = 600'000'000ull;
  // 54 years of 365 days and the 13 leap days from 1972 to 2020 make 19,723 days up to 2024-01-01.
  // Another 59 days, 31 for January and 28 into February, lead to the 29th.
  const std::uint64_t leap_day = kEpoch + 19'782 * kDay;  // 2024-02-29
  struct Case {
    std::uint64_t ticks;
    CivilDate date;
  } cases[] = {
      {leap_day + 23 * 60 * kMinute + 59 * kMinute, {2024, 2, 29}},
      {leap_day + kDay, {2024, 3, 1}},
      {kEpoch, {1970, 1, 1}},
      {kEpoch - 1, {1970, 1, 1}},
      {0, {1970, 1, 1}},
      {kEpoch + 10'957 * kDay, {2000, 1, 1}},
      {kEpoch + 11'016 * kDay, {2000, 2, 29}},
      {kEpoch + 47'541 * kDay, {2100, 3, 1}},
  };
  // Ticks before kEpoch, down to 0, are held at 1970-01-01 and do not wrap round. The last two
  // cases test the century rule: day 59 of 2000 is 29 February, while day 59 of 2100 is already 1
  // March.
  for (const Case& c : cases) EXPECT_EQ(date_of_file_time(c.ticks), c.date) << c.ticks;
  const CivilDate today = today_date();
  // The real date moves on, so only a lower bound can be checked.
  EXPECT_GE(today.year, 2024);
}

}  // namespace
}  // namespace hv::player

// The launcher's start: its options, the gates of the update work, the
// start-up maintenance and the online check that picks the window.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/tests/fake_http_server.h"
#include "player/launcher/launcher_main.h"
#include "player/tests/update_fixture.h"
#include "player/update_window/update_window_app.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::payload_json;
using testing::read_test_file;
using testing::TempFolder;
using testing::TestKeys;
using testing::write_test_file;

using testing::kOwn;

TEST(LaunchOptionsReading, TheOptionsTable) {
  // The first argument is the program and is skipped, even when it looks like an option. "light",
  // spelled exactly so, gives the light theme; other values, an empty one included, give dark and
  // still count as given. An option without a value at the end is ignored.
  struct Case {
    std::vector<std::string> args;
    LaunchOptions want;
  } cases[] = {
      {{"p"}, {}},
      {{"p", "--theme", "light"}, {.dark = false, .theme_given = true}},
      {{"p", "--theme=light"}, {.dark = false, .theme_given = true}},
      {{"p", "--theme=Light"}, {.dark = true, .theme_given = true}},
      {{"p", "--theme", "dark"}, {.dark = true, .theme_given = true}},
      {{"p", "--theme="}, {.dark = true, .theme_given = true}},
      {{"p", "--theme"}, {}},
      {{"p", "--theme", "--state=new"}, {.dark = true, .theme_given = true}},
      {{"p", "--state", "bogus", "--theme", "light"}, {.dark = false, .theme_given = true}},
      {{"p", "--state", "new"}, {.start_state = 2}},
      {{"p", "--state=offline"}, {.start_state = 6}},
      {{"p", "--state=error"}, {.start_state = 6}},
      {{"p", "--state=New"}, {}},
      {{"p", "--state"}, {}},
      {{"p", "--state", "quiet", "--state=launch"}, {.start_state = 3}},
      {{"--theme=light", "--state", "empty", "loading"}, {.start_state = 0}},
      {{"p", "--theme=light", "--theme", "x"}, {.dark = true, .theme_given = true}},
  };
  for (const Case& c : cases) {
    // An option given with a space takes the next argument whatever it is: in "--theme
    // --state=new" the second word becomes the theme, so no start state is set. When --theme comes
    // twice the later one wins, as in light followed by "x", which ends dark.
    LaunchOptions got = read_launch_options(c.args);
    std::string args;
    for (auto& a : c.args) args += a + " ";
    EXPECT_EQ(got, c.want) << args;
  }
  EXPECT_EQ(parse_start_state("blank"), 0);
  EXPECT_EQ(parse_start_state("default"), 1);
  EXPECT_EQ(parse_start_state("loading"), 5);
  // An unknown name gives no value at all, which keeps it apart from state 0.
  EXPECT_FALSE(parse_start_state(""));
}

TEST(LauncherRelease, ReadAsATrimmedDecimal) {
  // Blanks and line ends around the number are dropped, and a leading plus sign is accepted.
  EXPECT_EQ(read_launcher_release("20261119185624"), kOwn);
  EXPECT_EQ(read_launcher_release(" 20261119185624\n"), kOwn);
  EXPECT_EQ(read_launcher_release("+5"), 5u);
  // Whatever is not a plain number in range becomes 0, the value that closes the update gates. The
  // last text is one more than 64 bits can hold, so an overflow must give 0 and not wrap round to
  // a small release.
  for (std::string_view zero : {"", "0", "x", "-1", "1 2", "18446744073709551616"})
    EXPECT_EQ(read_launcher_release(zero), 0u) << zero;
  // Whole folder names are compared, without regard to case: "Target" and "BUILD" match, while
  // "builds" and "targets" do not.
  EXPECT_TRUE(in_build_output("/home/a/Target/x"));
  EXPECT_TRUE(in_build_output("/w/BUILD/apps"));
  EXPECT_FALSE(in_build_output("/opt/builds/targets"));
}

// A start with its own folders, key pair and local server. root is declared first because install,
// data and updates are built from it, and members are initialised in the order they are declared.
class LauncherStart : public ::testing::Test {
 protected:
  TempFolder root;
  TestKeys keys;
  net::testing::FakeHttpServer server;
  fs::path install = root / "opt" / "halvern";
  fs::path data = root / "data";
  fs::path updates = data / "Halvern Rire" / "update";

  // Gives a context that passes all the gates, so a test changes only what it is about. Extra
  // arguments follow the program path, as on a real command line.
  StartContext context(std::vector<std::string> extra = {}) {
    StartContext c;
    c.args = {(install / "halvernplay").string()};
    c.args.insert(c.args.end(), extra.begin(), extra.end());
    c.release_text = std::to_string(kOwn);
    // The public half of the test's own key pair, so that manifests made with keys are accepted.
    c.public_key = base64(std::string(keys.pk, keys.pk + 32));
    c.program = install / "halvernplay";
    c.local_data = data;
    // The lambda holds this, so a context must not outlive the fixture.
    c.platform_base_url = [this] { return server.url(); };
    return c;
  }
  void SetUp() override { write_test_file(install / "halvernplay", "running launcher"); }
  // Queues one signed manifest as the server's next reply. Replies are used up in the order they
  // are pushed, so each start that goes online needs its own.
  void publish(std::uint64_t release, const std::vector<testing::TestFile>& files) {
    net::testing::FakeReply r;
    r.headers = {{"Content-Type", "application/json"}};
    r.pieces = {keys.manifest(payload_json(release, files))};
    server.push(r);
  }
  bool launcher_window(const Result<StartChoice>& r) {
    // A failed result counts as false here and is not dereferenced.
    return r && std::holds_alternative<StartLauncherWindow>(*r);
  }
};

TEST_F(LauncherStart, EveryGateClosesSilentlyBeforeAnyWork) {
  struct Case {
    std::string what;
    // Each change breaks one condition of a context that is otherwise good, so a closed gate can
    // only come from that condition.
    std::function<void(StartContext&)> change;
  } cases[] = {
      {"release 0", [](StartContext& c) { c.release_text = "0"; }},
      {"release not a number", [](StartContext& c) { c.release_text = "dev"; }},
      {"no data folder", [](StartContext& c) { c.local_data.clear(); }},
      {"no program path", [](StartContext& c) { c.program.reset(); }},
      {"bad key", [](StartContext& c) { c.public_key = base64("short"); }},
      {"no parent", [](StartContext& c) { c.program = "halvernplay"; }},
      {"target folder", [&](StartContext& c) { c.program = root / "TARGET" / "halvernplay"; }},
      {"build folder", [&](StartContext& c) { c.program = root / "Build" / "release" / "halvernplay"; }},
      {"folder not writable", [&](StartContext& c) { c.program = root / "missing" / "halvernplay"; }},
  };
  for (const Case& c : cases) {
    // A ready stage that would be applied, and an old stage that would be cleared.
    write_test_file(updates / std::to_string(kOwn - 1) / "ready", "old");
    // The theme is passed along to show that the options are still read and handed to the window
    // when a gate closes.
    StartContext ctx = context({"--theme", "light"});
    c.change(ctx);
    auto r = choose_start(ctx);
    ASSERT_TRUE(launcher_window(r)) << c.what;
    EXPECT_FALSE(std::get<StartLauncherWindow>(*r).options.dark) << c.what;
    EXPECT_TRUE(fs::exists(updates / std::to_string(kOwn - 1))) << c.what << ": no maintenance";
  }
  EXPECT_TRUE(server.requests().empty());
  // The counterpart of the table: the unchanged context gets through. It also makes the gates try
  // whether install can be written to, which is what could leave a probe file behind.
  EXPECT_FALSE(pass_update_gates(context()).value().install_dir.empty());
  // The probe file is gone again.
  for (const auto& e : fs::directory_iterator(install))
    EXPECT_FALSE(e.path().filename().string().starts_with(".halvern-write-test-"));
}

TEST_F(LauncherStart, MaintenanceRunsBeforeSkipUpdateAndRelaunches) {
  // The staged launcher notes its arguments once started.
  fs::path noted = root / "noted.txt";
  // The staged launcher is a real shell script, so it can be started and can show which arguments
  // it was given.
  std::string script = "#!/bin/sh\necho \"$@\" > '" + noted.string() + "'\n";
  write_test_file(updates / std::to_string(kOwn + 1) / "halvernplay", script);
  fs::permissions(updates / std::to_string(kOwn + 1) / "halvernplay", fs::perms::owner_all);
  // The manifest is made from the same script text as the staged file, and for a newer release, so
  // this stage is one to apply.
  write_test_file(updates / std::to_string(kOwn + 1) / "ready", keys.manifest(payload_json(kOwn + 1, {{"halvernplay", script}})));
  auto r = choose_start(context({"--skip-update", "--state=new"}));
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<Relaunched>(*r));
  EXPECT_EQ(read_test_file(install / "halvernplay"), script);
  // The relaunched program is a process of its own and may finish after choose_start returns. The
  // wait is limited to about five seconds.
  for (int i = 0; i < 500 && read_test_file(noted).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The other options are handed on, and --skip-update stands last and only once, although it was
  // already given. With it the new launcher does not ask online again.
  EXPECT_EQ(read_test_file(noted), "--state=new --skip-update\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LauncherStart, SkipUpdateStillClearsLeftoversButAsksNothing) {
  write_test_file(install / "halvernplay.old", "old copy");
  // A stage with the running release's own number is not newer, so it is cleared and not applied.
  write_test_file(updates / std::to_string(kOwn) / "ready", "m");
  auto r = choose_start(context({"--skip-update"}));
  ASSERT_TRUE(launcher_window(r));
  EXPECT_FALSE(fs::exists(install / "halvernplay.old"));
  EXPECT_FALSE(fs::exists(updates / std::to_string(kOwn)));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LauncherStart, TheOnlineCheckPicksTheWindow) {
  // No answer of these three may keep the user from the launcher: nothing published, the release
  // already installed, and a server error each open its window.
  server.push(net::testing::FakeReply{.status = 404});
  EXPECT_TRUE(launcher_window(choose_start(context())));
  publish(kOwn, {{"halvernplay", "x"}});
  EXPECT_TRUE(launcher_window(choose_start(context())));
  server.push(net::testing::FakeReply{.status = 500});
  EXPECT_TRUE(launcher_window(choose_start(context())));
  // One request for each start, so a failed check is not repeated.
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.requests()[0].target, "/v1/client/linux-x86_64/manifest");
}

TEST_F(LauncherStart, ANewerReleaseStartsTheUpdateThreadAndItsWindow) {
  const std::string fresh = "#!/bin/sh\nexit 0\n";
  publish(kOwn + 1, {{"halvernplay", fresh}});
  // The update thread's file request waits here until the test has seen its name.
  net::testing::FakeReply file;
  file.headers = {{"Content-Type", "application/octet-stream"}};
  file.pieces = {fresh};
  file.gap = std::chrono::milliseconds(300);
  server.push(file);
  auto r = choose_start(context());
  ASSERT_TRUE(r) << r.error().message;
  auto* update = std::get_if<StartUpdateWindow>(&*r);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->release, kOwn + 1);
  // The first request was for the manifest; the second shows that the download has begun.
  ASSERT_TRUE(server.wait_requests(2));
  EXPECT_EQ(server.requests()[1].target, "/v1/client/linux-x86_64/files/halvernplay");
  // Linux lists the threads of a process under /proc/self/task, and comm holds a thread's name
  // followed by a line break. A thread that has ended is no longer listed, which is why the reply
  // is slowed down above.
  bool named = false;
  for (const auto& task : fs::directory_iterator("/proc/self/task"))
    named = named || read_test_file(task.path() / "comm") == "play-update\n";
  EXPECT_TRUE(named) << "the download runs on the thread play-update";
  // The window's state runs until the task's outcome asks it to close.
  UpdateWindowApp app(update->outcome, update->progress, update->release);
  EXPECT_EQ(run_update_window_unpainted(app), 0);
  EXPECT_EQ(read_test_file(install / "halvernplay"), fresh);
  // The manifest lists a single file, so the total is the size of that file.
  EXPECT_EQ(update->progress->total.load(), fresh.size());
}

TEST_F(LauncherStart, ASilentPlatformDelaysTheWindowByTheReadLimitAtMost) {
  net::testing::FakeReply silent;
  silent.headers = {{"Content-Type", "application/json"}};
  silent.missing = 10;
  // The reply does not come to an end by itself, so only the client's own limit can end the wait.
  silent.hang = true;
  server.push(silent);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(launcher_window(choose_start(context())));
  auto waited = std::chrono::steady_clock::now() - begin;
  // The lower bound shows that the start really waited for the limit and did not fail at once for
  // another reason. The upper one leaves room for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(3500));
  EXPECT_LT(waited, std::chrono::milliseconds(5500));
  server.stop();
}

}  // namespace
}  // namespace hv::player

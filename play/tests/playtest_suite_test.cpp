// The suite: which files are tests, requested names, the order tests run
// in, the JSON report, the thread the `playtest` command starts, and the
// `test` mode's output through the program's command line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>

#include "json/text/writer.h"
#include "platform/threads/named.h"
#include "play/entry/playtest_mode.h"
#include "play/playtest/run_playtest.h"
#include "play/playtest/suite.h"
#include "play/tests/playtest_fake_sim.h"

namespace hv::play {
namespace {

using testing::fake_opener;
using testing::FakeWorld;
using testing::js;
namespace fs = std::filesystem;

// Takes playtests from files in a game's tests folder to names, results, a report and an exit
// code. The base fixture gives each test an empty temporary game folder, and noting_run stands in
// for running a game, so that choosing and ordering names can be checked alone. The thread tests
// send the same suite's report through a one-shot channel. PlaytestCommandLine, further down,
// replaces the noted run with run_playtest on a fake world and goes in through cli_main, so there
// the test files are really parsed and stepped.
class PlaytestSuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id and test name keep tests that run at the same time in separate folders.
    game_ = fs::temp_directory_path() / ("hv-playtest-suite-" + std::to_string(::getpid()) + "-" + test);
    // Process ids are reused, so a folder left by an earlier run that ended early may still be
    // there.
    fs::remove_all(game_);
    fs::create_directories(game_);
  }
  void TearDown() override { fs::remove_all(game_); }
  void write(const std::string& file, std::string_view text = R"({"steps": []})") {
    // The tests folder appears only with the first file, so a test that writes nothing sees a game
    // without one.
    fs::create_directories(game_ / "tests");
    std::ofstream(game_ / "tests" / file, std::ios::binary) << text;
  }
  // A stand-in run that notes the names it was given.
  RunOnePlaytest noting_run() {
    // The function captures the fixture and appends to ran_ without a lock, so it must not outlive
    // the test or be called from two threads at once.
    return [this](const fs::path& folder, const std::string& name) {
      EXPECT_EQ(folder, game_);
      ran_.push_back(name);
      PlaytestResult r;
      r.name = name;
      r.passed = true;
      return r;
    };
  }
  std::string suite_error(const std::vector<std::string>& names) {
    auto r = run_playtest_suite(game_, names, noting_run());
    // A suite that runs when it should be refused gives "<ran>", which matches none of the
    // expected errors.
    return r ? std::string("<ran>") : r.error().message;
  }

  fs::path game_;
  std::vector<std::string> ran_;
};

TEST(PlaytestNames, OnlyDotJsonFilesAreTests) {
  struct Case {
    std::string file;
    std::optional<std::string> name;
  } cases[] = {
      {"walk.json", "walk"},   {"a.b.json", "a.b"},     {"X.JSON", std::nullopt}, {".json", std::nullopt},
      {"walk.Json", std::nullopt}, {"walk.json.bak", std::nullopt}, {"json", std::nullopt}, {"walk.", std::nullopt},
      {"..json", "."},         {"é.json", "é"},          {"\xff.json", std::nullopt},
  };
  // The ending must be exactly ".json" in lower case with at least one byte before it, and only
  // that last ending is removed: "a.b.json" gives "a.b" and "..json" gives ".". A name that is not
  // valid UTF-8, like the one with the byte 0xff, is no test.
  for (const auto& c : cases) EXPECT_EQ(entry_test_name(c.file), c.name) << c.file;
}

TEST_F(PlaytestSuiteTest, NamesAreSortedByBytes) {
  // A missing tests folder gives an empty list, not an error.
  EXPECT_TRUE(list_playtest_names(game_).empty());
  for (const char* f : {"walk.json", "jumps.json", "X.JSON", ".json", "a.b.json", "notes.txt", "B.json", "a.json",
                        "ab.json"})
    write(f);
  fs::create_directories(game_ / "tests" / "dir.json");  // entries are not checked for being files
  // Capitals sort before small letters, so "B" comes first. The names are compared without their
  // ending: "a" precedes "a.b", although the file a.b.json would sort before a.json.
  EXPECT_EQ(list_playtest_names(game_),
            (std::vector<std::string>{"B", "a", "a.b", "ab", "dir", "jumps", "walk"}));
}

TEST_F(PlaytestSuiteTest, NoTestsAndUnknownNamesRunNothing) {
  const std::string none = game_.string() + " has no tests: add tests/<name>.json (see Playtests in docs/agents.md)";
  EXPECT_EQ(suite_error({}), none);
  write("readme.txt");
  write("UPPER.JSON");
  // A folder holding no test files is reported just like a missing folder.
  EXPECT_EQ(suite_error({}), none);

  write("jumps.json");
  write("walk.json");
  EXPECT_EQ(suite_error({"jump"}), "no test named \"jump\" (did you mean \"jumps\"?); tests: jumps, walk");
  // Only the first unknown name in the order given is reported, so "jmp" goes unmentioned, and
  // there is no suggestion because nothing is close to "zzz".
  EXPECT_EQ(suite_error({"walk", "zzz", "jmp"}), "no test named \"zzz\"; tests: jumps, walk");
  // The quote is escaped in the message, while the suggestion still finds "walk".
  EXPECT_EQ(suite_error({"wa\"lk"}), "no test named \"wa\\\"lk\" (did you mean \"walk\"?); tests: jumps, walk");
  // All names are checked before the first run: "walk" was valid in the second request and still
  // did not run.
  EXPECT_TRUE(ran_.empty());
}

TEST_F(PlaytestSuiteTest, RequestedNamesRunInNameOrderOnceEach) {
  write("walk.json");
  write("jump.json");
  write("swim.json");
  // The repeated name runs once, and name order wins over the order of the request.
  auto r = run_playtest_suite(game_, {"walk", "jump", "walk"}, noting_run());
  ASSERT_TRUE(r);
  EXPECT_EQ(ran_, (std::vector<std::string>{"jump", "walk"}));
  // Results stand in the order the tests ran, so index 1 is walk.
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[1].name, "walk");

  // ran_ grows over calls and must be emptied before the next suite is compared.
  ran_.clear();
  // An empty list of names means the whole suite.
  ASSERT_TRUE(run_playtest_suite(game_, {}, noting_run()));
  EXPECT_EQ(ran_, (std::vector<std::string>{"jump", "swim", "walk"}));
}

std::vector<PlaytestResult> sample_results() {
  // The values are positional: after the errors come ticks, steps done, total steps and passed.
  // Reordering the fields of PlaytestResult could silently swap the numbers here.
  PlaytestResult pass{"walk", "tests/walk.json", std::nullopt, {"Sound: no device"}, 120, 4, 4, true};
  // Step indexes count from 0, so 2 is the third step, and two steps were completed before it.
  PlaytestResult at_step{"jump", "tests/jump.json",
                         PlaytestFailure{2, js(R"({"expect": {"cmd": "get"}, "check": {"y": 2}})"), "y is 0, wanted 2"},
                         {},
                         60,
                         2,
                         5,
                         false};
  // A failure without a step happened while loading, before step 0.
  PlaytestResult loading{"swim", "tests/swim.json", PlaytestFailure{std::nullopt, js(R"({"scene": "scenes/sea.json"})"),
                                                                    "no scene"},
                         {}, 0, 0, 1, false};
  return {pass, at_step, loading};
}

TEST(PlaytestReport, JsonWithSortedKeys) {
  // Keys are sorted but tests keep the order they were given in, so walk stays ahead of jump. A
  // passed test has no failure key, and a failure in loading has a null step.
  EXPECT_EQ(json::to_text(format_playtest_report(sample_results()), json::Style::Pretty),
            R"({
  "failed": 2,
  "passed": 1,
  "tests": [
    {
      "errors": [
        "Sound: no device"
      ],
      "file": "tests/walk.json",
      "name": "walk",
      "passed": true,
      "steps": 4,
      "ticks": 120,
      "total_steps": 4
    },
    {
      "errors": [],
      "failure": {
        "message": "y is 0, wanted 2",
        "step": 2,
        "what": {
          "check": {
            "y": 2
          },
          "expect": {
            "cmd": "get"
          }
        }
      },
      "file": "tests/jump.json",
      "name": "jump",
      "passed": false,
      "steps": 2,
      "ticks": 60,
      "total_steps": 5
    },
    {
      "errors": [],
      "failure": {
        "message": "no scene",
        "step": null,
        "what": {
          "scene": "scenes/sea.json"
        }
      },
      "file": "tests/swim.json",
      "name": "swim",
      "passed": false,
      "steps": 0,
      "ticks": 0,
      "total_steps": 1
    }
  ]
})");
  // An empty suite still has all three keys, so a reader need not test for them.
  EXPECT_EQ(json::to_text(format_playtest_report({})), R"({"failed":0,"passed":0,"tests":[]})");
}

TEST_F(PlaytestSuiteTest, TheThreadSendsOneReportOrTheError) {
  {
    auto [sender, receiver] = engine::one_shot<Result<json::Value>>();
    // Called directly instead of on a new thread, so the answer is already in the channel when
    // poll looks and no waiting is needed.
    playtest_thread_main({game_, {}, std::move(sender)}, noting_run());
    std::optional<Result<json::Value>> got;
    ASSERT_EQ(receiver.poll(got), engine::OneShotReceiver<Result<json::Value>>::State::Ready);
    ASSERT_FALSE(*got);
    EXPECT_TRUE(got->error().message.ends_with(" has no tests: add tests/<name>.json (see Playtests in docs/agents.md)"));
    // Exactly one message: the sender is gone.
    EXPECT_EQ(receiver.poll(got), engine::OneShotReceiver<Result<json::Value>>::State::Closed);
  }
  {
    // Nobody waits any more: the report is dropped quietly.
    write("a.json");
    auto [sender, receiver] = engine::one_shot<Result<json::Value>>();
    { auto gone = std::move(receiver); }
    playtest_thread_main({game_, {}, std::move(sender)}, noting_run());
    // The tests run to the end even though the receiver was destroyed first; only the sending
    // comes to nothing.
    EXPECT_EQ(ran_, (std::vector<std::string>{"a"}));
  }
}

TEST_F(PlaytestSuiteTest, TwoThreadsAtOnceEachAnswerTheirOwn) {
  write("a.json");
  write("b.json");
  std::mutex lock;
  std::vector<std::string> threads;
  // Both threads call this function, so the shared list needs the lock. The result is built from
  // the call's own name and needs none.
  RunOnePlaytest run = [&](const fs::path&, const std::string& name) {
    {
      std::lock_guard guard(lock);
      threads.push_back(thread_name());
    }
    PlaytestResult r;
    r.name = name;
    // Only "a" passes, so answers that reached the wrong receiver would show up in the counts
    // below.
    r.passed = name == "a";
    return r;
  };
  auto [s1, r1] = engine::one_shot<Result<json::Value>>();
  auto [s2, r2] = engine::one_shot<Result<json::Value>>();
  ASSERT_TRUE(start_playtest_thread({game_, {"a"}, std::move(s1)}, run));
  ASSERT_TRUE(start_playtest_thread({game_, {"b"}, std::move(s2)}, run));
  // One deadline serves both receivers, so the two waits together are bounded by 30 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::optional<Result<json::Value>> a = r1.recv_until(deadline);
  std::optional<Result<json::Value>> b = r2.recv_until(deadline);
  ASSERT_TRUE(a && *a);
  ASSERT_TRUE(b && *b);
  EXPECT_EQ(json::to_text(**a), R"({"failed":0,"passed":1,"tests":[{"errors":[],"file":"","name":"a","passed":true,"steps":0,"ticks":0,"total_steps":0}]})");
  EXPECT_EQ((**b).find("failed")->number().u, 1u);
  // Linux keeps 15 bytes of a thread's name.
  EXPECT_EQ(threads, (std::vector<std::string>{"halvern-playtes", "halvern-playtes"}));
}

// The `test` mode of the command line over real test files and a stand-in
// game: a spawn-and-check test, a held key the game reads, a failing third
// step, an until that never holds, and a test whose scene is missing.
class PlaytestCommandLine : public PlaytestSuiteTest {
 protected:
  int run_cli(std::vector<std::string> args) {
    out_.clear();
    err_.clear();
    CliModes modes;
    // Only the playtest entry is filled in, as the command lines in these tests use no other mode.
    modes.run_playtests = [this](const fs::path& folder, const std::vector<std::string>& names, bool json) {
      RunOnePlaytest one = [this](const fs::path& f, const std::string& name) {
        // Each test file gets a fresh world, so x and the tick count start at 0 whatever ran
        // before.
        world_ = std::make_shared<FakeWorld>();
        return run_playtest(f, name, fake_opener(world_));
      };
      return run_playtests_for_cli(folder, names, json, one);
    };
    // The two streams are caught separately, so a test can check that a message went to the right
    // one.
    CliEnv env{std::nullopt, [this](std::string_view s) { out_ += s; }, [this](std::string_view s) { err_ += s; }};
    return cli_main(args, env, modes);
  }
  void write_games() {
    write("spawn.json", R"({"steps": [
        {"do": {"cmd": "set", "x": 3}, "as": {"id": "entity.id"}},
        {"expect": {"cmd": "echo", "id": "$id"}, "check": {"id": 7}}]})");
    // One second is 60 ticks at one unit each, so x ends at 60, inside the 0.5 allowed around it.
    write("walk.json", R"({"steps": [
        {"hold": "w", "seconds": 1},
        {"expect": {"cmd": "get"}, "check": {"x": {"near": 60, "within": 0.5}}}]})");
    write("third.json", R"({"steps": [
        {"ticks": 2}, {"do": {"cmd": "set", "x": 1}},
        {"expect": {"cmd": "get"}, "check": {"x": 2}}]})");
    write("wait.json", R"({"steps": [{"until": {"cmd": "get"}, "check": {"x": 5}, "within": 3}]})");
    // With no steps at all, this test can fail only in loading its scene.
    write("scene.json", R"({"scene": "scenes/missing.json", "steps": []})");
  }
  std::string out_, err_;
  std::shared_ptr<FakeWorld> world_;
};

TEST_F(PlaytestCommandLine, TextReport) {
  write_games();
  // One failing test is enough for exit code 1, and the remaining tests still run.
  EXPECT_EQ(run_cli({"test", game_.string()}), 1);
  // The text report counts steps from 1, so the failure of third at index 2 reads "step 3"; the
  // JSON report gives the index itself.
  EXPECT_EQ(out_,
            "FAIL scene: loading {\"scene\":\"scenes/missing.json\"}: scenes/missing.json: No such file or directory "
            "(after 0 ticks)\n"
            "PASS spawn (0 ticks, 2 steps)\n"
            "FAIL third: step 3 {\"check\":{\"x\":2},\"expect\":{\"cmd\":\"get\"}}: x is 1, wanted 2 (after 2 ticks)\n"
            "FAIL wait: step 1 {\"check\":{\"x\":5},\"until\":{\"cmd\":\"get\"},\"within\":3}: not true within 3 "
            "ticks: x is 0, wanted 5 (after 3 ticks)\n"
            "PASS walk (60 ticks, 2 steps)\n"
            "2 of 5 passed\n");
  EXPECT_EQ(err_, "");

  EXPECT_EQ(run_cli({"test", game_.string(), "walk", "spawn"}), 0);
  EXPECT_EQ(out_, "PASS spawn (0 ticks, 2 steps)\nPASS walk (60 ticks, 2 steps)\n2 of 2 passed\n");
}

TEST_F(PlaytestCommandLine, JsonReport) {
  write_games();
  // The flag is accepted after the test name here and before it further down.
  EXPECT_EQ(run_cli({"test", game_.string(), "third", "--json"}), 1);
  EXPECT_EQ(out_, R"({
  "failed": 1,
  "passed": 0,
  "tests": [
    {
      "errors": [],
      "failure": {
        "message": "x is 1, wanted 2",
        "step": 2,
        "what": {
          "check": {
            "x": 2
          },
          "expect": {
            "cmd": "get"
          }
        }
      },
      "file": "tests/third.json",
      "name": "third",
      "passed": false,
      "steps": 2,
      "ticks": 2,
      "total_steps": 3
    }
  ]
}
)");
  EXPECT_EQ(run_cli({"test", game_.string(), "--json", "walk"}), 0);
  EXPECT_TRUE(out_.starts_with("{\n  \"failed\": 0,\n  \"passed\": 1,\n"));
}

TEST_F(PlaytestCommandLine, SuiteErrorsGoToStandardError) {
  // A suite that cannot start also exits with 1. Standard output stays empty, so a program reading
  // the report must be ready for no JSON at all.
  EXPECT_EQ(run_cli({"test", game_.string()}), 1);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, game_.string() + " has no tests: add tests/<name>.json (see Playtests in docs/agents.md)\n");
  write_games();
  // The error stays plain text even with --json.
  EXPECT_EQ(run_cli({"test", game_.string(), "walks", "--json"}), 1);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "no test named \"walks\" (did you mean \"walk\"?); tests: scene, spawn, third, wait, walk\n");
}

TEST_F(PlaytestCommandLine, ErrorsPrintUnderTheirTest) {
  write("noisy.json", R"({"allow_errors": true, "steps": [{"do": {"cmd": "boom"}}]})");
  // Allowed errors leave the exit code at 0 but are still listed under their test.
  EXPECT_EQ(run_cli({"test", game_.string()}), 0);
  EXPECT_EQ(out_, "PASS noisy (0 ticks, 1 steps)\n  error: scripts/game.luau:3: boom\n1 of 1 passed\n");
}

TEST(PlaytestSummaries, LongStepsAreCut) {
  PlaytestResult r{"long", "tests/long.json",
                   PlaytestFailure{0, json::Value(std::string(200, 'a')), "m"}, {}, 0, 0, 1, false};
  PlaytestSummary s = playtest_summary(r);
  // Index 0 is a step like the others; what decides the outcome is whether the failure has a step,
  // not its value.
  EXPECT_EQ(s.outcome, PlaytestSummary::Outcome::FailedAtStep);
  // The cut text is 160 characters long: the opening quote, 156 letters and three dots. Uncut, the
  // 200 letters and two quotes would make 202.
  EXPECT_EQ(s.step_text, "\"" + std::string(156, 'a') + "...");
  r.failure->what = json::Value();
  r.failure->step.reset();
  s = playtest_summary(r);
  EXPECT_EQ(s.outcome, PlaytestSummary::Outcome::FailedLoading);
  // A null value for what gives no step text at all, rather than the word null.
  EXPECT_FALSE(s.step_text);
}

}  // namespace
}  // namespace hv::play

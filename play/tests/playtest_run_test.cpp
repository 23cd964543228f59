// One play-test run around a stand-in game: loading failures and what they
// report, the load-error rule, the test's scene, the step loop's counts,
// and the run's private save folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "play/playtest/run_playtest.h"
#include "play/playtest/save_folder.h"
#include "play/tests/playtest_fake_sim.h"

namespace hv::play {
namespace {

using testing::fake_opener;
using testing::FakeWorld;
using testing::js;
namespace fs = std::filesystem;

// These tests call run_playtest with an opener that hands out a fake game, so the rules of a run
// can be checked without loading a real one. Each test writes its JSON file, sets up the shared
// world_, runs and then looks at both the result and the traces left in the world. The private
// save folders are made under saves_, which lets a test see whether one was left behind. The last
// test leaves the run out and works on PlaytestSaveFolder itself.
class PlaytestRunTest : public ::testing::Test {
 protected:
  // The process number and the test's name keep tests that run side by side in folders of their
  // own. The folders are cleared first, as an earlier process with the same number may have left
  // some.
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    game_ = fs::temp_directory_path() / ("hv-playtest-run-" + std::to_string(::getpid()) + "-" + test);
    fs::remove_all(game_);
    fs::create_directories(game_ / "tests");
    // Appending to the path's text makes this a sibling of the game folder and not a folder inside
    // it.
    saves_ = game_.string() + "-tmp";
    fs::remove_all(saves_);
    fs::create_directories(saves_);
  }
  void TearDown() override {
    fs::remove_all(game_);
    fs::remove_all(saves_);
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before a run reads it.
  void write(const std::string& name, std::string_view text) {
    std::ofstream(game_ / "tests" / (name + ".json"), std::ios::binary) << text;
  }
  // Given a text in `refuse`, the opener fails with it instead of opening the game. All runs of a
  // test share one world, so its log and its errors carry over unless the test resets them.
  PlaytestResult run(const std::string& name, std::optional<std::string> refuse = {}) {
    return run_playtest(game_, name, fake_opener(world_, refuse), saves_);
  }
  // A run makes its private folder in here, so an empty folder after the run means that it was
  // removed.
  bool saves_empty() const { return fs::is_empty(saves_); }

  fs::path game_, saves_;
  // Shared with the fake games, so it is still there to be read after a run has destroyed its
  // game.
  std::shared_ptr<FakeWorld> world_ = std::make_shared<FakeWorld>();
};

TEST_F(PlaytestRunTest, PassingTestCountsTicksAndStepsAndListsErrors) {
  // In the fake world, holding "w" for 30 ticks brings x to 30, so the check also shows that the
  // key was down on each of them.
  write("walk", R"({"about": "walks", "steps": [
      {"hold": "w", "ticks": 30},
      {"expect": {"cmd": "get"}, "check": {"x": 30}}]})");
  PlaytestResult r = run("walk");
  EXPECT_TRUE(r.passed);
  EXPECT_FALSE(r.failure);
  EXPECT_EQ(r.name, "walk");
  EXPECT_EQ(r.file, "tests/walk.json");
  EXPECT_EQ(r.ticks, 30u);
  EXPECT_EQ(r.steps, 2u);
  EXPECT_EQ(r.total_steps, 2u);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(saves_empty());
}

TEST_F(PlaytestRunTest, EmptyStepsPass) {
  // No steps is a valid test: the game is opened and closed, and the counts stay at 0.
  write("none", R"({"steps": []})");
  PlaytestResult r = run("none");
  EXPECT_TRUE(r.passed);
  EXPECT_EQ(r.ticks, 0u);
  EXPECT_EQ(r.steps, 0u);
  EXPECT_EQ(r.total_steps, 0u);
  EXPECT_TRUE(r.errors.empty());
}

TEST_F(PlaytestRunTest, FailingThirdStepReportsItAsWritten) {
  write("jump", R"({"steps": [
      {"ticks": 5},
      {"do": {"cmd": "set", "x": 1}},
      {"until": {"cmd": "get"}, "check": {"x": 2}, "within": 3},
      {"ticks": 100}]})");
  // 5 ticks from the first step and 3 from the wait make the 8 below. The set command takes none,
  // and the last 100 are never reached.
  PlaytestResult r = run("jump");
  EXPECT_FALSE(r.passed);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->step, 2u);
  // Compared as JSON values, so the order of the keys does not matter.
  EXPECT_EQ(r.failure->what, js(R"({"until": {"cmd": "get"}, "check": {"x": 2}, "within": 3})"));
  EXPECT_EQ(r.failure->message, "not true within 3 ticks: x is 1, wanted 2");
  EXPECT_EQ(r.steps, 2u);
  EXPECT_EQ(r.total_steps, 4u);
  EXPECT_EQ(r.ticks, 8u);
  // The fake game must be destroyed after a failure just as after a pass.
  EXPECT_TRUE(world_->dropped);
}

TEST_F(PlaytestRunTest, ErrorsRaisedDuringAPassingTestAreListed) {
  write("t", R"({"allow_errors": true, "steps": [{"do": {"cmd": "boom"}}, {"ticks": 1}]})");
  // These are in place before the game opens, so without allow_errors the run would end as a
  // loading failure and never reach its steps.
  world_->engine_errors = {"scripts/game.luau:3: boom", "Network: refused"};
  PlaytestResult r = run("t");
  EXPECT_TRUE(r.passed);
  EXPECT_EQ(r.errors, (std::vector<std::string>{"scripts/game.luau:3: boom", "Network: refused"}));
}

TEST_F(PlaytestRunTest, LoadingFailures) {
  // Each case stops the run at a different point before the first step: no file, an unknown field,
  // a bad step, a project that does not open.
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    std::optional<std::string> refuse;
    std::string message;
    // 0 when the file as a whole was not accepted. With one bad step the total is still known: 3
    // in the case whose second step is wrong.
    std::uint64_t total_steps;
    // Whether the run got as far as opening the game. A test file that is missing or wrong must be
    // turned down before that.
    bool opened;
  } cases[] = {
      {"gone", nullptr, {}, "tests/gone.json: No such file or directory", 0, false},
      {"bad", R"({"steps": [], "max_tick": 5})", {},
       "tests/bad.json: unknown field `max_tick`, expected one of `about`, `scene`, `max_ticks`, `allow_errors`, "
       "`steps` at line 1 column 24; did you mean `max_ticks`?",
       0, false},
      {"second", R"({"steps": [{"ticks": 1}, {"tick": 1}, {"ticks": 1}]})", {},
       "tests/second.json: step 2: a step needs one of do, ticks, seconds, hold, expect or until", 3, false},
      {"project", R"({"steps": [{"ticks": 1}]})", "game.json: missing field `title`", "game.json: missing field `title`",
       1, true},
  };
  for (const auto& c : cases) {
    // The world is shared by all the cases, so entries from an earlier one would make a later one
    // look opened.
    world_->log.clear();
    if (c.file) write(c.name, c.file);
    PlaytestResult r = run(c.name, c.refuse);
    EXPECT_FALSE(r.passed) << c.name;
    ASSERT_TRUE(r.failure) << c.name;
    EXPECT_FALSE(r.failure->step) << c.name;
    EXPECT_TRUE(r.failure->what.is_null()) << c.name;
    // The texts are compared in full, positions included. Column 24 is the closing quote of the
    // unknown field's name, and the bad step is counted from 1, as a person reading the file
    // would.
    EXPECT_EQ(r.failure->message, c.message) << c.name;
    EXPECT_EQ(r.total_steps, c.total_steps) << c.name;
    EXPECT_EQ(r.ticks, 0u) << c.name;
    EXPECT_EQ(r.steps, 0u) << c.name;
    // Even a refused opening leaves an entry in the log, so an empty log means that the opener was
    // not called.
    EXPECT_EQ(!world_->log.empty(), c.opened) << c.name;
    EXPECT_TRUE(saves_empty()) << c.name;
  }
}

TEST_F(PlaytestRunTest, LoadErrorsFailUnlessAllowed) {
  // The same text goes in here and in engine_errors below, yet the result lists it once: two
  // errors in all, not three.
  world_->raise("scripts/game.luau:1: oops");
  world_->engine_errors = {"scripts/game.luau:1: oops", "models/rock.json: bad"};
  write("strict", R"({"steps": [{"ticks": 1}]})");
  PlaytestResult strict = run("strict");
  ASSERT_TRUE(strict.failure);
  EXPECT_FALSE(strict.failure->step);
  // The message joins the errors with semicolons, in the order in which the result lists them.
  EXPECT_EQ(strict.failure->message,
            "the game loaded with errors: scripts/game.luau:1: oops; models/rock.json: bad");
  EXPECT_EQ(strict.errors, (std::vector<std::string>{"scripts/game.luau:1: oops", "models/rock.json: bad"}));
  EXPECT_EQ(strict.ticks, 0u);

  write("lenient", R"({"allow_errors": true, "steps": [{"ticks": 1}]})");
  // The world still holds both errors from the strict run, so only the allow_errors field differs.
  PlaytestResult lenient = run("lenient");
  EXPECT_TRUE(lenient.passed);
  EXPECT_EQ(lenient.errors.size(), 2u);
  EXPECT_EQ(lenient.steps, 1u);
}

TEST_F(PlaytestRunTest, TheTestsSceneLoadsBeforeTheSteps) {
  write("missing", R"({"scene": "scenes/missing.json", "steps": [{"ticks": 1}]})");
  PlaytestResult r = run("missing");
  ASSERT_TRUE(r.failure);
  EXPECT_FALSE(r.failure->step);
  // The failure names the scene entry in place of a step, which tells it apart from the loading
  // failures whose "what" is null.
  EXPECT_EQ(r.failure->what, js(R"({"scene": "scenes/missing.json"})"));
  EXPECT_EQ(r.failure->message, "scenes/missing.json: No such file or directory");
  EXPECT_EQ(r.ticks, 0u);

  // Not a step: no "$" texts in it.
  world_->log.clear();
  write("literal", R"({"scene": "$x", "steps": [{"ticks": 1}]})");
  EXPECT_TRUE(run("literal").passed);
  // Guards the index below. Opening the game writes the first entry, so the scene must be the
  // second, ahead of anything the steps do.
  ASSERT_GE(world_->log.size(), 2u);
  // The "$x" arrives unchanged. In a step such a text would stand for a kept value, and none was
  // kept here.
  EXPECT_EQ(world_->log[1], R"({"cmd":"load_scene","path":"$x"})");
}

TEST_F(PlaytestRunTest, MaxTicksDefaultsToTenMinutes) {
  // A null max_ticks counts as not set, which leaves the limit at 36000: 600 seconds of 60 ticks.
  // The first step uses it up exactly and passes; the single tick of the next step is the one
  // refused.
  write("long", R"({"max_ticks": null, "steps": [{"ticks": 36000}, {"ticks": 1}]})");
  PlaytestResult r = run("long");
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->step, 1u);
  EXPECT_EQ(r.failure->message, "ran 36000 ticks, the most this test allows (max_ticks)");
  EXPECT_EQ(r.ticks, 36000u);

  // 0.01 seconds is 0.6 of a tick but still asks for at least one, so this step runs into the
  // limit of 10 as well.
  write("short", R"({"max_ticks": 10, "steps": [{"ticks": 10}, {"seconds": 0.01}]})");
  PlaytestResult s = run("short");
  ASSERT_TRUE(s.failure);
  EXPECT_EQ(s.failure->message, "ran 10 ticks, the most this test allows (max_ticks)");
}

TEST_F(PlaytestRunTest, SavesGoToAPrivateFolderThatIsGoneAfterwards) {
  write("save", R"({"steps": [{"ticks": 1}]})");
  std::vector<fs::path> folders;
  // Two runs of the same test, to show that the folder's name is not used again even when the
  // test's name is the same.
  for (int i = 0; i < 2; ++i) {
    // Takes the place of the usual opener so that the checks run while the folder exists; by the
    // time run_playtest returns it is gone.
    auto check_folder = [&](const fs::path&, const fs::path& saves) -> Result<std::unique_ptr<HeadlessSim>> {
      struct stat st {};
      // lstat does not follow links, so a link to a folder would fail the next check, where stat
      // would let it through.
      EXPECT_EQ(::lstat(saves.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      // Only the owner may read, write or enter the folder.
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_EQ(saves.parent_path(), saves_);
      const std::string name = saves.filename().string();
      EXPECT_TRUE(name.starts_with("halvern-playtest-" + std::to_string(::getpid()) + "-")) << name;
      EXPECT_TRUE(name.ends_with("-save")) << name;
      // What the game writes there goes with the folder.
      fs::create_directories(saves / "slots");
      // With a file inside a subfolder, removing the folder works only if its contents are removed
      // as well.
      std::ofstream(saves / "slots" / "s.json") << "{}";
      folders.push_back(saves);
      // Tells the world which folder to look for when the fake game is destroyed, which is what
      // saves_there_at_drop reports below.
      world_->save_folder = saves;
      return std::make_unique<testing::FakeSim>(world_);
    };
    EXPECT_TRUE(run_playtest(game_, "save", check_folder, saves_).passed);
    EXPECT_TRUE(world_->saves_there_at_drop);  // the game went first
    EXPECT_FALSE(fs::exists(folders.back()));
  }
  EXPECT_NE(folders[0], folders[1]);
}

TEST(PlaytestSaveFolder, TakenNamesMoveOnAndLinksAreNotFollowed) {
  // This test has no fixture, so it makes its own folders here and removes them at the end.
  const fs::path parent = fs::temp_directory_path() / ("hv-playtest-saves-" + std::to_string(::getpid()));
  fs::remove_all(parent);
  fs::create_directories(parent);
  const fs::path outside = parent.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";

  // Cuts the counter out of a name. In "halvern-playtest-41-7-t" the search starts after the first
  // 17 characters, at the process number; the dash found is at 19 and the next at 21, which leaves
  // the single character "7".
  auto counter_of = [](const fs::path& p) {
    const std::string name = p.filename().string();
    const std::size_t a = name.find('-', std::string("halvern-playtest-").size());
    return std::stoul(name.substr(a + 1, name.find('-', a + 1) - a - 1));
  };
  Result<PlaytestSaveFolder> first = PlaytestSaveFolder::create("t", parent);
  ASSERT_TRUE(first) << first.error().message;
  // Read from the first folder instead of assumed, since folders made earlier in this process may
  // have moved the counter on.
  const unsigned long n = counter_of(first->path());
  const std::string prefix = "halvern-playtest-" + std::to_string(::getpid()) + "-";
  // Someone made the next two names first: a link and a folder.
  fs::create_directory_symlink(outside, parent / (prefix + std::to_string(n + 1) + "-t"));
  // Both names are now taken, one by a link to a folder that exists and one by a real folder;
  // create must use neither.
  fs::create_directories(parent / (prefix + std::to_string(n + 2) + "-t"));
  Result<PlaytestSaveFolder> second = PlaytestSaveFolder::create("t", parent);
  ASSERT_TRUE(second);
  // n + 1 and n + 2 are taken, so the next free number is n + 3.
  EXPECT_EQ(second->path().filename(), prefix + std::to_string(n + 3) + "-t");

  // Links inside are removed, their targets kept.
  fs::create_directory_symlink(outside, second->path() / "dir-link");
  // One link to a folder and one to a file, since a recursive removal could go wrong on either by
  // reaching into its target.
  fs::create_symlink(outside / "keep.txt", second->path() / "file-link");
  fs::create_directories(second->path() / "a" / "b");
  std::ofstream(second->path() / "a" / "b" / "c.json") << "{}";
  // Copied before the removal, so that the check does not depend on what the object holds
  // afterwards.
  const fs::path gone = second->path();
  second->remove();
  // Asks about the name itself without following it. A plain exists() would also be false for a
  // link whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(gone)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // A folder swapped for a link before removal: the link goes, not the target.
  const fs::path swapped = first->path();
  // This removes only an empty folder, which the first one still is; nothing was written into it.
  fs::remove(swapped);
  fs::create_directory_symlink(outside, swapped);
  first->remove();
  EXPECT_FALSE(fs::exists(fs::symlink_status(swapped)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // A long test name still makes a valid folder name.
  Result<PlaytestSaveFolder> long_name = PlaytestSaveFolder::create(std::string(250, 'x'), parent);
  // 250 characters fit the usual limit of 255 bytes for a file name, but not together with the
  // prefix, the process number and the counter. The name has to be shortened for this to succeed.
  ASSERT_TRUE(long_name) << long_name.error().message;
  EXPECT_TRUE(fs::is_directory(long_name->path()));

  // The parent folder must exist already: create reports an error and does not make the missing
  // one.
  Result<PlaytestSaveFolder> nowhere = PlaytestSaveFolder::create("t", parent / "missing");
  ASSERT_FALSE(nowhere);
  EXPECT_TRUE(nowhere.error().message.starts_with("could not make the test's save folder ")) << nowhere.error().message;

  long_name->remove();
  // Also takes the link and the folder that were put in the way above. The link's target lies
  // outside the parent and is removed by the next line.
  fs::remove_all(parent);
  fs::remove_all(outside);
}

}  // namespace
}  // namespace hv::play

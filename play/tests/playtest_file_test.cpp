// Play-test files and the step grammar: every refusal with its exact words,
// the steps that parse, seconds at the play-test rate, and the file reader.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "play/playtest/test_file.h"
#include "play/tests/playtest_fake_sim.h"

namespace hv::play {
namespace {

using testing::js;
namespace fs = std::filesystem;

// Covers the two stages that turn a test file into steps. read_test_file checks the file's own
// fields and leaves the steps as raw JSON; parse_playtest_steps then parses them, and
// parse_playtest_step does one alone. The grammar tests feed single steps from memory, while the
// reading tests write real files into a temporary folder. The helper here gives the refusal's
// message, or "<parsed>" when a step is accepted, so a table row can compare plain text in both
// cases.
std::string step_error(std::string_view text) {
  Result<PlaytestStep> step = parse_playtest_step(js(text));
  return step ? std::string("<parsed>") : step.error().message;
}

TEST(PlaytestStepGrammar, RefusalsSayWhatIsWrong) {
  const std::string matchers = "eq, ne, gt, ge, lt, le, near, within, contains, len, exists";
  struct Case {
    const char* step;
    std::string message;
  } cases[] = {
      {"5", "a step must be an object"},
      {"[]", "a step must be an object"},
      {"{}", "a step needs one of do, ticks, seconds, hold, expect or until"},
      {R"({"check": {"a": 1}})", "a step needs one of do, ticks, seconds, hold, expect or until"},
      {R"({"ticks": 5, "seconds": 1})", "a step has one kind, this one has ticks, seconds"},
      {R"({"expect": {"cmd": "a"}, "do": {"cmd": "b"}})", "a step has one kind, this one has do, expect"},
      {R"({"until": 1, "hold": "w", "ticks": 1})", "a step has one kind, this one has hold, until"},
      {R"({"do": {"cmd": "spawn"}, "fail": "x"})",
       "unknown field \"fail\" in a do step (did you mean \"fails\"?); known: do, fails, as"},
      {R"({"ticks": 5, "as": {}})", "unknown field \"as\" in a ticks step; known: ticks"},
      {R"({"seconds": 5, "secs": 1})", "unknown field \"secs\" in a seconds step; known: seconds"},
      {R"({"hold": "w", "ticks": 1, "as": {}})", "unknown field \"as\" in a hold step; known: hold, ticks, seconds"},
      {R"({"until": {"cmd": "get"}, "check": {"a": 1}, "withn": 3})",
       "unknown field \"withn\" in a until step (did you mean \"within\"?); known: until, check, within, as"},
      {R"({"expect": {"cmd": "get"}, "chek": {"a": 1}})",
       "unknown field \"chek\" in a expect step (did you mean \"check\"?); known: expect, check, as"},
      {R"({"do": {"cmd": "x"}, "a\"b": 1})", "unknown field \"a\\\"b\" in a do step; known: do, fails, as"},
      // Keys are checked before values.
      {R"({"ticks": "x", "as": 1})", "unknown field \"as\" in a ticks step; known: ticks"},
      {R"({"do": {"cmd": "x"}, "as": []})", "as must map names to paths"},
      {R"({"do": {"cmd": "x"}, "as": {"a": "p", "b": 1, "c": 2}})", "as.b must be a path string"},
      {R"({"do": {}})", "do needs a command object with a \"cmd\" string"},
      {R"({"do": "spawn"})", "do needs a command object with a \"cmd\" string"},
      {R"({"expect": {"cmd": 5}, "check": {"a": 1}})", "expect needs a command object with a \"cmd\" string"},
      {R"({"until": {"name": "x"}, "check": {"a": 1}, "within": 1})",
       "until needs a command object with a \"cmd\" string"},
      {R"({"do": {"cmd": "wait", "ticks": 5}})", "use a ticks step instead of the wait command"},
      {R"({"expect": {"cmd": "wait"}, "check": {"a": 1}})", "use a ticks step instead of the wait command"},
      {R"({"do": {"cmd": "x"}, "fails": 1})", "fails must be text the error contains"},
      {R"({"ticks": 10.0})", "ticks must be a whole number of ticks"},
      {R"({"ticks": 1e1})", "ticks must be a whole number of ticks"},
      {R"({"ticks": -1})", "ticks must be a whole number of ticks"},
      {R"({"ticks": "5"})", "ticks must be a whole number of ticks"},
      {R"({"ticks": 18446744073709551616})", "ticks must be a whole number of ticks"},
      {R"({"seconds": -1})", "seconds must be a number of seconds, 0 or more"},
      {R"({"seconds": "1"})", "seconds must be a number of seconds, 0 or more"},
      {R"({"seconds": null})", "seconds must be a number of seconds, 0 or more"},
      {R"({"hold": 5, "ticks": 1})", "hold must be a key name, such as \"w\""},
      {R"({"hold": "w"})", "a hold step needs ticks or seconds"},
      {R"({"hold": "w", "ticks": 5, "seconds": 1})", "a hold step needs ticks or seconds"},
      {R"({"hold": "w", "ticks": 1.5})", "ticks must be a whole number of ticks"},
      {R"({"hold": "w", "seconds": -0.5})", "seconds must be a number of seconds, 0 or more"},
      {R"({"expect": {"cmd": "get"}})", "a expect step needs check, a map of paths to expected values"},
      {R"({"expect": {"cmd": "get"}, "check": {}})", "a expect step needs check, a map of paths to expected values"},
      {R"({"until": {"cmd": "get"}, "check": [1], "within": 1})",
       "a until step needs check, a map of paths to expected values"},
      {R"({"expect": {"cmd": "get"}, "check": {"hp": {"gt": 0, "speed": 1}}})",
       "check \"hp\": unknown matcher \"speed\"; known: " + matchers},
      {R"({"expect": {"cmd": "get"}, "check": {"a": 1, "p": {"within": 1}}})", "check \"p\": within goes with near"},
      {R"({"until": {"cmd": "get"}, "check": {"a": 1}})", "an until step needs within, the most ticks to wait"},
      {R"({"until": {"cmd": "get"}, "check": {"a": 1}, "within": -2})", "within must be a whole number of ticks"},
      {R"({"until": {"cmd": "get"}, "check": {"a": 1}, "within": 2.5})", "within must be a whole number of ticks"},
  };
  // The rows also fix which fault is named when a step has several: {"ticks": "x", "as": 1}
  // complains about the field as, not about the bad value. Kinds are not listed in the order
  // written, so expect before do is still reported as do, expect. ticks beside hold is the hold's
  // length and not a second kind.
  for (const auto& c : cases) EXPECT_EQ(step_error(c.step), c.message) << c.step;
}

TEST(PlaytestStepGrammar, StepsThatParse) {
  // A refused step is reported here and a default one returned, since an ASSERT cannot be used in
  // a lambda that returns a value. std::get at the call sites throws when the step is of another
  // kind, so those calls check the kind as well.
  auto parsed = [](std::string_view text) {
    Result<PlaytestStep> s = parse_playtest_step(js(text));
    EXPECT_TRUE(s) << text << ": " << (s ? "" : s.error().message);
    return s ? *s : PlaytestStep{};
  };
  {
    // An empty fails is still present, which differs from leaving it out, as the next block
    // checks. "$n" stays as written: kept names are not replaced while parsing.
    DoStep d = std::get<DoStep>(parsed(R"({"do": {"cmd": "spawn", "name": "$n"}, "fails": "", "as": {"id": "entity.id"}})"));
    EXPECT_EQ(d.command, js(R"({"cmd": "spawn", "name": "$n"})"));
    EXPECT_EQ(d.fails, "");
    EXPECT_EQ(d.keep, (KeepMap{{"id", "entity.id"}}));
  }
  {
    DoStep d = std::get<DoStep>(parsed(R"({"do": {"cmd": "spawn"}})"));
    EXPECT_FALSE(d.fails);
    EXPECT_TRUE(d.keep.empty());
  }
  {
    HoldStep h = std::get<HoldStep>(parsed(R"({"hold": "w", "ticks": 5})"));
    EXPECT_EQ(h.key, "w");
    EXPECT_EQ(h.ticks, 5u);
    // Seconds become ticks during parsing at 60 a second, so 0.5 gives 30 and the step carries a
    // plain tick count.
    EXPECT_EQ(std::get<HoldStep>(parsed(R"({"hold": "space", "seconds": 0.5})")).ticks, 30u);
  }
  {
    ExpectStep e = std::get<ExpectStep>(parsed(R"({"expect": {"cmd": "get"}, "check": {"a": {"gt": 1}}, "as": {"k": ""}})"));
    EXPECT_EQ(e.check, js(R"({"a": {"gt": 1}})"));
    EXPECT_EQ(e.keep, (KeepMap{{"k", ""}}));
  }
  {
    // Zero is a valid within; a missing, negative or fractional one is refused.
    UntilStep u = std::get<UntilStep>(parsed(R"({"until": {"cmd": "get"}, "check": {"a": 1}, "within": 0})"));
    EXPECT_EQ(u.within, 0u);
    EXPECT_EQ(u.command, js(R"({"cmd": "get"})"));
  }
  // An expected value that mixes nothing of the matchers is a literal.
  EXPECT_TRUE(std::holds_alternative<ExpectStep>(parsed(R"({"expect": {"cmd": "g"}, "check": {"a": {"speed": 1}}})")));
  struct Ticks {
    const char* step;
    std::uint64_t ticks;
  } ticks[] = {
      {R"({"ticks": 0})", 0},
      {R"({"ticks": 18446744073709551615})", UINT64_MAX},
      {R"({"seconds": 0.5})", 30},
      {R"({"seconds": 0.0125})", 1},  // 0.75 ticks
      {R"({"seconds": 0.008})", 0},   // 0.48 ticks
      {R"({"seconds": 0.025})", 2},   // 1.5: halves away from zero
      {R"({"seconds": 0})", 0},
      {R"({"seconds": 2})", 120},
      {R"({"seconds": 1e30})", UINT64_MAX},
  };
  // Seconds are rounded to the nearest tick: 0.0125 seconds is 0.75 ticks and gives 1, while 0.008
  // gives 0. Seconds too large for the counter are clamped to UINT64_MAX, but a ticks value one
  // above that maximum is refused, as the table of refusals shows.
  for (const auto& t : ticks) EXPECT_EQ(std::get<TicksStep>(parsed(t.step)).count, t.ticks) << t.step;
}

// Gives each test a project folder of its own with a tests folder inside, where read_test_file
// looks for <name>.json.
class PlaytestFileReading : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run in parallel from sharing a folder.
    dir_ = fs::temp_directory_path() /
           ("hv-playtest-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left, so a stale file cannot be
    // read.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tests");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, std::string_view text) {
    // The stream is a temporary, so it is closed and flushed at the end of the statement, before
    // the reader opens the file. Writing the same name again replaces the old text, which lets the
    // refusal cases share the name t.
    std::ofstream(dir_ / "tests" / (name + ".json"), std::ios::binary) << text;
  }
  std::string error_of(const std::string& name, std::string_view text) {
    write(name, text);
    Result<TestFile> f = read_test_file(dir_, name);
    return f ? std::string("<read>") : f.error().message;
  }
  fs::path dir_;
};

TEST_F(PlaytestFileReading, ObjectAndFiveElementListForms) {
  write("full", R"({"about": "a crate falls", "scene": "scenes/drop.json", "max_ticks": 120,
                    "allow_errors": true, "steps": [{"ticks": 1}, 5]})");
  Result<TestFile> f = read_test_file(dir_, "full");
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ(f->about, "a crate falls");
  EXPECT_EQ(f->scene, "scenes/drop.json");
  EXPECT_EQ(f->max_ticks, 120u);
  EXPECT_TRUE(f->allow_errors);
  ASSERT_EQ(f->steps.size(), 2u);
  // 5 is no valid step, yet reading succeeds: the steps are judged later, by parse_playtest_steps.
  EXPECT_EQ(f->steps[1], js("5"));

  // The list form gives the same five fields by position: about, scene, max_ticks, allow_errors,
  // steps. A null leaves an optional field unset, so max_ticks has no value here.
  write("list", R"([null, "scenes/a.json", null, false, []])");
  Result<TestFile> l = read_test_file(dir_, "list");
  ASSERT_TRUE(l) << l.error().message;
  EXPECT_EQ(l->scene, "scenes/a.json");
  EXPECT_FALSE(l->max_ticks);
  EXPECT_TRUE(l->steps.empty());

  // A UTF-8 byte order mark at the start of the file is accepted and does not count as stray text.
  write("bom", "\xEF\xBB\xBF{\"steps\": []}");
  EXPECT_TRUE(read_test_file(dir_, "bom"));
  write("nulls", R"({"max_ticks": null, "about": null, "scene": null, "steps": []})");
  EXPECT_TRUE(read_test_file(dir_, "nulls"));
}

TEST_F(PlaytestFileReading, RefusalsNameTheFile) {
  // Columns count from 1 and mark where the fault was noticed: the closing quote of "stepz" is
  // column 8.
  EXPECT_EQ(error_of("t", R"({"stepz": []})"),
            "tests/t.json: unknown field `stepz`, expected one of `about`, `scene`, `max_ticks`, `allow_errors`, "
            "`steps` at line 1 column 8; did you mean `steps`?");
  EXPECT_EQ(error_of("t", R"({"about": "x"})"), "tests/t.json: missing field `steps` at line 1 column 14");
  EXPECT_EQ(error_of("t", R"({"steps": [], "steps": []})"),
            "tests/t.json: duplicate field `steps` at line 1 column 21");
  EXPECT_EQ(error_of("t", R"({"steps": []} x)"), "tests/t.json: trailing characters at line 1 column 15");
  EXPECT_EQ(error_of("t", "\xff"), "tests/t.json: stream did not contain valid UTF-8");
  // null is refused where the key has a default of its own.
  EXPECT_TRUE(error_of("t", R"({"allow_errors": null, "steps": []})").starts_with("tests/t.json: invalid type: null"));
  // Only the start of these messages is fixed. 10.0 is refused although its value is whole, since
  // the field must be written as an integer.
  EXPECT_TRUE(error_of("t", R"({"max_ticks": 10.0, "steps": []})").starts_with("tests/t.json: invalid type: floating point"));
  EXPECT_TRUE(error_of("t", R"({"max_ticks": -1, "steps": []})").starts_with("tests/t.json: invalid"));
  EXPECT_TRUE(error_of("t", R"({"steps": {}})").starts_with("tests/t.json: invalid type: map"));
  // The list form has exactly five values.
  EXPECT_TRUE(error_of("t", R"([null, null, null, false])").starts_with("tests/t.json: invalid length 4"));
  EXPECT_TRUE(error_of("t", R"([null, null, null, false, [], 1])").starts_with("tests/t.json: "));

  Result<TestFile> missing = read_test_file(dir_, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "tests/nope.json: No such file or directory");

  // A test file may not lead out of the game's folder.
  fs::path outside = dir_.string() + "-outside.json";
  // The target holds a valid test file, so if the link were followed the read would succeed and
  // the test would fail. It lies beside dir_, so TearDown does not remove it.
  std::ofstream(outside) << R"({"steps": []})";
  fs::create_symlink(outside, dir_ / "tests" / "away.json");
  Result<TestFile> away = read_test_file(dir_, "away");
  // Removed after the read, since a dangling link would be refused for the wrong reason, and
  // before the ASSERT, which leaves the test when it fails.
  fs::remove(outside);
  ASSERT_FALSE(away);
  EXPECT_TRUE(away.error().message.starts_with("tests/away.json: ")) << away.error().message;
}

TEST_F(PlaytestFileReading, AStepErrorNamesTheFileAndStep) {
  // Messages count steps from 1. The first two parse and 7 is the third; the fourth is bad as
  // well, but only the first refusal is reported.
  write("t", R"({"steps": [{"ticks": 1}, {"seconds": 1}, 7, {"bad": 1}]})");
  Result<TestFile> f = read_test_file(dir_, "t");
  ASSERT_TRUE(f);
  Result<std::vector<PlaytestStep>> steps = parse_playtest_steps(*f, "t");
  ASSERT_FALSE(steps);
  EXPECT_EQ(steps.error().message, "tests/t.json: step 3: a step must be an object");

  // A file with no steps is valid: the result is an empty list, not an error.
  TestFile empty;
  Result<std::vector<PlaytestStep>> none = parse_playtest_steps(empty, "t");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace hv::play

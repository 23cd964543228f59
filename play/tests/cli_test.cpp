/*
 * Calls cli_main with faked modes and compares the exit status, both output texts and the mode
 * that ran. A fake that logs writes one line holding the inputs it got, so a single string shows
 * both which mode was chosen and how its arguments were parsed. Folder names such as "mixed",
 * "broken" and "missing" are switches that pick a fake's result. A Harness without fakes stands
 * for a program with no modes wired in. The ExportedGame tests also put a real export.json in a
 * temporary folder and point the program path into it; the other tests leave that path unset.
 */
#include "play/entry/cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "play/entry/usage.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

struct Calls {
  std::vector<std::string> log;
};

struct Harness {
  std::string out, err;
  Calls calls;
  // Only its folder and presence matter to these tests: the ExportedGame tests set a path at which
  // no program file exists.
  std::optional<fs::path> program;
  CliModes modes;
  std::set<fs::path> missing;  // paths that name nothing; any other does

  // Clears both texts, so expectations after a run see that run alone. The call log is not
  // cleared: a test that runs twice and reads entry 0 has to empty it in between.
  int run(std::vector<std::string> args) {
    out.clear();
    err.clear();
    // Built anew for each run, so a test may change the program path, the modes or the missing set
    // between runs.
    CliEnv env{program, [&](std::string_view s) { out += s; }, [&](std::string_view s) { err += s; },
               [&](const fs::path& p) { return !missing.contains(p); }};
    return cli_main(args, env, modes);
  }
};

// The brackets keep argument borders and empty arguments visible: "a" and "" give "[a][]", while
// no arguments give "".
std::string joined(Args a) {
  std::string s;
  for (const auto& x : a) s += "[" + x + "]";
  return s;
}

// Wires in all the modes. Changing the format of a log line here means changing the expected
// strings in the tests below.
Harness with_fakes() {
  Harness h;
  auto* log = &h.calls.log;
  // The space after the folder is written even without flags. So "game" alone logs "run game "
  // with a trailing space, and player mode without flags has two spaces before "player".
  h.modes.run_project = [log](const fs::path& f, Args flags, bool player) {
    log->push_back("run " + f.string() + " " + joined(flags) + (player ? " player" : ""));
    return 0;
  };
  // The template name is judged here and not by cli_main, which passes "bad" through. The call is
  // logged before it fails.
  h.modes.create_new_game = [log](const fs::path& f, const std::string& title, const std::string& t) -> Status {
    log->push_back("new " + f.string() + "|" + title + "|" + t);
    if (t == "bad") return fail("unknown template bad; use blank, 3d, or vr");
    return {};
  };
  // The folder is left out of the log line, so the tests see only the port.
  h.modes.run_mcp_server = [log](const fs::path&, std::uint16_t port) -> Status {
    log->push_back("mcp " + std::to_string(port));
    return {};
  };
  h.modes.run_playtests = [log](const fs::path& f, const std::vector<std::string>& names,
                                bool json) -> Result<PlaytestOutput> {
    log->push_back("test " + f.string() + " " + joined(names) + (json ? " json" : ""));
    if (f == "missing") return fail("missing/tests is not a folder");
    PlaytestOutput run;
    using O = PlaytestSummary::Outcome;
    // One result for each outcome. The third value is a step index counted from 0, so the 1 of
    // "jump" is printed as "step 2"; the last two values are the ticks and the steps.
    if (f == "mixed") {
      run.results = {
          {"walk", O::Passed, 0, true, "", std::nullopt, {}, 120, 4},
          {"jump", O::FailedAtStep, 1, false, "expected y > 2, got 0.5", R"({"expect":"y > 2"})",
           {"scripts/game.luau:3: boom", "second"}, 60, 2},
          {"load", O::FailedLoading, 0, false, "game.json: missing field `title`", std::nullopt, {}, 0, 0},
      };
    } else if (f == "odd") {
      // The exit status follows the passed flag, the line the outcome.
      run.results = {{"quirk", O::Passed, 0, false, "", std::nullopt, {}, 1, 1}};
    } else {
      run.results = {{"only", O::Passed, 0, true, "", std::nullopt, {}, 3, 1}};
    }
    // The report has no final line feed; cli_main adds it. For "unprintable" the report stays
    // unset, and the output is then just that line feed.
    if (json && f != "unprintable") run.json_report = "{\n  \"tests\": []\n}";
    return run;
  };
  // The list holds the errors of the run. The summary text is the same in both replies, so the
  // list alone decides the status: empty gives 0, "a" and "b" give 1.
  h.modes.check_game = [log](const fs::path& f, std::uint32_t frames) -> Result<CheckSummary> {
    log->push_back("check " + f.string() + " " + std::to_string(frames));
    if (f == "broken") return CheckSummary{"Ran 3 frames.", {"a", "b"}};
    return CheckSummary{"Ran 3 frames.", {}};
  };
  h.modes.list_skills_text = [] { return std::string("skill list"); };
  h.modes.export_skills = [log](const fs::path& d) -> Result<std::vector<std::string>> {
    log->push_back("skills " + d.string());
    return std::vector<std::string>{"one", "two"};
  };
  // The options arrive unparsed, in the order typed, as everything after the output folder.
  h.modes.export_game = [log](const fs::path& f, const fs::path& o, Args opts) {
    log->push_back("export " + f.string() + " " + o.string() + " " + joined(opts));
    return 0;
  };
  return h;
}

// kUsage itself ends without a line feed, and cli_main adds one when it prints the text.
const std::string kUsageLine = std::string(kUsage) + "\n";

TEST(Cli, UsageTextHas39LinesAndNoTrailingLineFeed) {
  // 38 line feeds separate 39 lines, as the last line has none.
  EXPECT_EQ(std::count(kUsage.begin(), kUsage.end(), '\n'), 38);
  EXPECT_NE(kUsage.back(), '\n');
  // The export's program copy is named as on this system.
  EXPECT_NE(kUsage.find("this program copied as <Name>.x86_64 and export.json"), std::string_view::npos);
  EXPECT_EQ(kUsage.find(".exe"), std::string_view::npos);
}

TEST(Cli, UsageAndArgumentErrors) {
  // Usage that was asked for goes to stdout with status 0; the same text after a wrong call goes
  // to stderr with status 1. Help is recognised only as the first argument, so "new --help" is a
  // wrong call. The folder must come directly after "new", which is why "--template vr game"
  // fails. Port 0 and 70000 lie outside 1 to 65535.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 0, kUsageLine, ""},
      {{"-h"}, 0, kUsageLine, ""},
      {{"help"}, 0, kUsageLine, ""},
      {{"--help"}, 0, kUsageLine, ""},
      {{"new"}, 1, "", kUsageLine},
      {{"new", "--template", "vr", "game"}, 1, "", kUsageLine},
      {{"new", "--help"}, 1, "", kUsageLine},
      {{"test"}, 1, "", kUsageLine},
      {{"check"}, 1, "", kUsageLine},
      {{"export", "game"}, 1, "", kUsageLine},
      {{"skills", "export"}, 1, "", kUsageLine},
      {{"skills", "nonsense"}, 1, "", kUsageLine},
      {{"mcp", "--port", "0"}, 1, "", "--port needs a number from 1 to 65535\n"},
      {{"mcp", "--port", "70000"}, 1, "", "--port needs a number from 1 to 65535\n"},
      {{"mcp", "--port", "x"}, 1, "", "--port needs a number from 1 to 65535\n"},
      {{"mcp", "--port", "-5"}, 1, "", "--port needs a number from 1 to 65535\n"},
  };
  for (const auto& c : cases) {
    Harness h = with_fakes();
    EXPECT_EQ(h.run(c.args), c.status) << joined(c.args);
    EXPECT_EQ(h.out, c.out) << joined(c.args);
    EXPECT_EQ(h.err, c.err) << joined(c.args);
  }
}

TEST(Cli, ModesGetTheirInputs) {
  // A missing title is taken from the folder's last part, so "/games/Space Race" gives "Space
  // Race"; "/" and "a/.." give none and fall back to "My game". An empty title that was typed is
  // kept. An option that ends the line without its value keeps the default, as "--port" gives
  // 7700, and so does the unreadable frame count "abc", which gives 120. Among playtest names, ""
  // is kept while the unknown "--x" is dropped.
  struct Case {
    std::vector<std::string> args;
    std::string call;
  } cases[] = {
      {{"new", "/games/Space Race"}, "new /games/Space Race|Space Race|3d"},
      {{"new", "myfolder", "--template", "vr"}, "new myfolder|myfolder|vr"},
      {{"new", "myfolder", "", "--template"}, "new myfolder||3d"},
      {{"new", "demo/", "Title"}, "new demo/|Title|3d"},
      {{"new", "/"}, "new /|My game|3d"},
      {{"new", "a/.."}, "new a/..|My game|3d"},
      {{"mcp"}, "mcp 7700"},
      {{"mcp", "--port"}, "mcp 7700"},
      {{"mcp", "--port", "+8080"}, "mcp 8080"},
      {{"check", "game", "--frames", "abc"}, "check game 120"},
      {{"check", "game", "--frames", "7"}, "check game 7"},
      {{"test", "game", "a", "b", "--json"}, "test game [a][b] json"},
      {{"test", "game", "", "--x"}, "test game []"},
      {{"skills", "export", "out", "extra"}, "skills out"},
      {{"export", "game", "out", "--zip", "--name", "N"}, "export game out [--zip][--name][N]"},
      {{"", "--edit"}, "run  [--edit]"},
      {{"game", "--edit", "--player"}, "run game [--edit][--player] player"},
      {{"--fullscreen"}, "run --fullscreen "},  // no export.json: a folder named --fullscreen
      {{"./test"}, "run ./test "},
  };
  for (const auto& c : cases) {
    Harness h = with_fakes();
    h.run(c.args);
    // Has to stop the test on failure, since the next line reads entry 0. It also shows that
    // exactly one mode ran.
    ASSERT_EQ(h.calls.log.size(), 1u) << joined(c.args) << " err: " << h.err;
    EXPECT_EQ(h.calls.log[0], c.call) << joined(c.args);
  }
}

// A first argument that begins with "-" and is no flag, or that is no
// sub-command and names nothing, is a mistyped command: the usage line and
// status 2, and nothing runs.
TEST(Cli, AnUnknownFirstArgumentIsNoProjectFolder) {
  // The first line feed ends the message that names the argument, the second leaves an empty line
  // before the usage.
  const std::string usage = "\n\nUsage:\n  halvern-play <folder> [engine flags] [--shot <file.png>]\n"
                            "Run halvern-play help for every command and flag.\n";
  const std::vector<std::vector<std::string>> unknown = {
      {"--version"}, {"-x"}, {"-v", "--edit"}, {"docs"}, {"docs", "--edit"}, {"Help"}, {"--port", "7700"}, {"-"}};
  for (const auto& args : unknown) {
    Harness h = with_fakes();
    // Only some of the arguments are listed. "-v", "--port" and "-" count as existing here and are
    // still refused, so a name on disk does not rescue a word that begins with "-".
    h.missing = {"docs", "Help", "-x", "--version"};
    EXPECT_EQ(h.run(args), 2) << joined(args);
    EXPECT_EQ(h.out, "") << joined(args);
    EXPECT_EQ(h.err, "unknown command or flag " + args[0] + usage) << joined(args);
    EXPECT_TRUE(h.calls.log.empty()) << joined(args);
  }
  // A flag of the run, a word that names something or any path still runs
  // it (the run says when the path holds no game).
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--edit"}, {"docs"}, {"./docs"}, {"/games/none"}}) {
    Harness h = with_fakes();
    // "docs" is left out, so it exists and runs. The three listed names exist nowhere but run all
    // the same: "--edit" is a flag of the run, and the other two are written as paths.
    h.missing = {"--edit", "./docs", "/games/none"};
    h.run(args);
    // With no export.json the first argument becomes the folder, even when it is a flag, and the
    // flag list stays empty.
    EXPECT_EQ(h.calls.log, std::vector<std::string>{"run " + args[0] + " "}) << joined(args) << h.err;
  }
}

TEST(Cli, ModeOutputs) {
  Harness h = with_fakes();
  EXPECT_EQ(h.run({"new", "g"}), 0);
  EXPECT_EQ(h.out, "Wrote g (3d). Run it with: halvern-play g\n");
  // The mode's own error text is printed with a line feed added, and the "Wrote" line is left out.
  EXPECT_EQ(h.run({"new", "g", "--template", "bad"}), 1);
  EXPECT_EQ(h.err, "unknown template bad; use blank, 3d, or vr\n");
  EXPECT_EQ(h.out, "");

  EXPECT_EQ(h.run({"check", "ok"}), 0);
  EXPECT_EQ(h.out, "Ran 3 frames.\nNo errors.\n");
  // A failed check still prints its summary on stdout; only the error lines go to stderr, each
  // with its own prefix.
  EXPECT_EQ(h.run({"check", "broken"}), 1);
  EXPECT_EQ(h.out, "Ran 3 frames.\n");
  EXPECT_EQ(h.err, "error: a\nerror: b\n");

  EXPECT_EQ(h.run({"skills"}), 0);
  // The skill list is printed as it is, with no line feed added.
  EXPECT_EQ(h.out, "skill list");
  EXPECT_EQ(h.run({"skills", "export", "d"}), 0);
  EXPECT_EQ(h.out, "Wrote 2 skills to d: one, two\n");
}

TEST(Cli, PlaytestReport) {
  // Failed playtests are a normal report: they go to stdout with status 1, and stderr stays empty.
  // Only a run that could not start, as for "missing", writes to stderr. With --json the report
  // replaces the text lines, but the status still comes from the results. For "odd" the line says
  // PASS while the count says 0 of 1, because the count follows the passed flag.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"test", "mixed"},
       1,
       "PASS walk (120 ticks, 4 steps)\n"
       "FAIL jump: step 2 {\"expect\":\"y > 2\"}: expected y > 2, got 0.5 (after 60 ticks)\n"
       "  error: scripts/game.luau:3: boom\n"
       "  error: second\n"
       "FAIL load: loading: game.json: missing field `title` (after 0 ticks)\n"
       "1 of 3 passed\n",
       ""},
      {{"test", "fine"}, 0, "PASS only (3 ticks, 1 steps)\n1 of 1 passed\n", ""},
      {{"test", "odd"}, 1, "PASS quirk (1 ticks, 1 steps)\n0 of 1 passed\n", ""},
      {{"test", "mixed", "--json"}, 1, "{\n  \"tests\": []\n}\n", ""},
      // Not the test mode, and no flag of a run either.
      {{"--json", "test"},
       2,
       "",
       "unknown command or flag --json\n\nUsage:\n  halvern-play <folder> [engine flags] [--shot <file.png>]\n"
       "Run halvern-play help for every command and flag.\n"},
      {{"test", "fine", "--json"}, 0, "{\n  \"tests\": []\n}\n", ""},
      {{"test", "unprintable", "--json"}, 0, "\n", ""},
      {{"test", "missing"}, 1, "", "missing/tests is not a folder\n"},
  };
  for (const auto& c : cases) {
    Harness h = with_fakes();
    EXPECT_EQ(h.run(c.args), c.status) << joined(c.args);
    EXPECT_EQ(h.out, c.out) << joined(c.args);
    EXPECT_EQ(h.err, c.err) << joined(c.args);
  }
}

// A mode whose work is not wired in still checks its arguments first, then
// says so on stderr with status 1.
TEST(Cli, ModesNotYetBuiltSaySo) {
  // The message names the mode, not the argument: "game" and "--edit" both report "run". Calls
  // with too few arguments print the usage just as they do with the modes wired in.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"new", "g"}, "new: not available in this build yet\n"},
      {{"new", "g", "--template", "vr"}, "new: not available in this build yet\n"},
      {{"mcp"}, "mcp: not available in this build yet\n"},
      {{"mcp", "--port", "8000"}, "mcp: not available in this build yet\n"},
      {{"mcp", "--port", "0"}, "--port needs a number from 1 to 65535\n"},
      {{"test", "g", "--json"}, "test: not available in this build yet\n"},
      {{"check", "g", "--frames", "3"}, "check: not available in this build yet\n"},
      {{"skills"}, "skills: not available in this build yet\n"},
      {{"skills", "export", "d"}, "skills: not available in this build yet\n"},
      {{"export", "g", "out", "--zip"}, "export: not available in this build yet\n"},
      {{"game"}, "run: not available in this build yet\n"},
      {{"--edit"}, "run: not available in this build yet\n"},
      {{"new"}, kUsageLine},
      {{"export", "g"}, kUsageLine},
      {{"skills", "list"}, kUsageLine},
  };
  for (const auto& c : cases) {
    Harness h;  // no modes wired
    // Status 1 holds for the whole table, for usage errors as well as for modes that are not wired
    // in.
    EXPECT_EQ(h.run(c.args), 1) << joined(c.args);
    EXPECT_EQ(h.out, "") << joined(c.args);
    EXPECT_EQ(h.err, c.err) << joined(c.args);
  }
}

// Gives each test an empty folder to hold export.json. The process id in its name keeps test
// processes that run at the same time apart.
struct ExportedGame : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("hv-cli-export-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
  // the text is on disk before the next run reads it.
  void write(const std::string& text) { std::ofstream(dir / "export.json") << text; }
};

TEST_F(ExportedGame, RunsTheGameInPlayerMode) {
  write(R"({"game": "MyGame", "name": "My Game", "engine_version": "0.1.0", "exported_at": 1700000000})");
  Harness h = with_fakes();
  // export.json is looked up in this path's folder, and the "game" name is joined to that same
  // folder.
  h.program = dir / "MyGame";
  EXPECT_EQ(h.run({}), 0);
  ASSERT_EQ(h.calls.log.size(), 1u);
  EXPECT_EQ(h.calls.log[0], "run " + (dir / "MyGame").string() + "  player");

  h.calls.log.clear();
  // With an export.json present the folder is already known, so the first argument is a flag.
  // Without one, the same argument was taken as the folder's name.
  h.run({"--fullscreen"});
  EXPECT_EQ(h.calls.log.at(0), "run " + (dir / "MyGame").string() + " [--fullscreen] player");

  // A sub-command never reads export.json.
  h.calls.log.clear();
  // This text does not parse, so the check mode could not have run if the file had been read.
  write("broken");
  h.run({"check", "game"});
  EXPECT_EQ(h.calls.log.at(0), "check game 120");
}

TEST_F(ExportedGame, PositionalFormIsAccepted) {
  // The values stand in the order game, name, engine_version, exported_at.
  write(R"(["MyGame", "My Game", "0.1.0", 1])");
  Harness h = with_fakes();
  // The program's name differs from the game's, which shows that the folder comes from the file.
  h.program = dir / "x";
  EXPECT_EQ(h.run({}), 0);
  EXPECT_EQ(h.calls.log.at(0), "run " + (dir / "MyGame").string() + "  player");
}

TEST_F(ExportedGame, BadFilesAreReportedWithTheirPath) {
  const std::string file = (dir / "export.json").string();
  // Columns count from 1 and name the character at which reading stopped: 75 is the closing quote
  // of "extra", 49 the closing brace of the object that lacks a field, and 20 the stray x after
  // the array. The tab in "a\tb." is printed as an escape, so the message stays on one line.
  struct Case {
    std::string text, err;
  } cases[] = {
      {R"({"game": "g", "name": "n", "engine_version": "v", "exported_at": 1, "extra": 2})",
       file + ": unknown field `extra`, expected one of `game`, `name`, `engine_version`, `exported_at` at line 1 column 75\n"},
      {R"({"game": "g", "name": "n", "engine_version": "v"})",
       file + ": missing field `exported_at` at line 1 column 49\n"},
      {R"({"game": "../x", "name": "n", "engine_version": "v", "exported_at": 1})",
       file + ": game \"../x\" is not a folder name\n"},
      {R"({"game": "a/b", "name": "n", "engine_version": "v", "exported_at": 1})",
       file + ": game \"a/b\" is not a folder name\n"},
      {R"({"game": "a\tb.", "name": "n", "engine_version": "v", "exported_at": 1})",
       file + ": game \"a\\tb.\" is not a folder name\n"},
      {R"(["g", "n", "v", 1] x)", file + ": trailing characters at line 1 column 20\n"},
  };
  for (const auto& c : cases) {
    write(c.text);
    Harness h = with_fakes();
    h.program = dir / "x";
    EXPECT_EQ(h.run({}), 1) << c.text;
    EXPECT_EQ(h.err, c.err);
    EXPECT_TRUE(h.calls.log.empty());
  }
}

TEST_F(ExportedGame, AnUnreadableFileStopsWithTheSystemsText) {
  // A folder in the file's place brings out a system error that does not depend on the user's file
  // permissions.
  fs::create_directory(dir / "export.json");
  Harness h = with_fakes();
  h.program = dir / "x";
  EXPECT_EQ(h.run({"--vr"}), 1);
  EXPECT_EQ(h.err, (dir / "export.json").string() + ": Is a directory\n");
  EXPECT_TRUE(h.calls.log.empty());
  // A folder as first argument never looks at it.
  EXPECT_EQ(h.run({"game"}), 0);
  // The log was empty before this run, so entry 0 belongs to it.
  EXPECT_EQ(h.calls.log.at(0), "run game ");
}

}  // namespace
}  // namespace hv::play

/*
 * Checks the replies of three script tools: running code inside a game, checking a script without
 * running it, and reading a text file of the project. The first two work on the script host of the
 * ScriptTest fixture, and names that one eval call sets are there for later calls of the same
 * test. The file tests write real files into a temporary folder, read them back whole or by line
 * range, and compare the fields of the JSON reply. Range arguments first pass through
 * read_line_range_args, whose result is handed to read_file_reply.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/files/project_text_files.h"
#include "play/script/code_tools.h"
#include "script_fixture.h"

namespace hv::play {
namespace {

// Turns success and failure into one kind of string, so a table can hold either. A string value
// keeps its JSON quotes: a5 comes out as "a5" with the quotes included.
std::string dump(const Result<json::Value>& r) { return r ? json::to_text(*r) : "error: " + r.error().message; }

// ---- eval ------------------------------------------------------------------

class EvalTest : public ScriptTest {
 protected:
  std::string ev(std::string_view code) { return dump(eval_in_game(host, code)); }
};

TEST_F(EvalTest, ExpressionsStatementsAndKeptNames) {
  // The order matters: "x = 5" has to run before the rows that read x. Code that gives no value
  // replies null, and of several values only the first is kept.
  struct Case {
    std::string_view code, reply;
  } cases[] = {
      {"1 + 1", "2"},
      {"x = 5", "null"},
      {"x", "5"},
      {"local y = 3 return y", "3"},
      {"return 5", "5"},
      {"", "null"},
      {"1, 2, 3", "1"},
      {"'a' .. x", "\"a5\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ev(c.code), c.reply) << c.code;
  EXPECT_TRUE(ev("y").starts_with("error: [string \"eval\"]:1: unknown variable y")) << "a local ends with its call";
}

TEST_F(EvalTest, FailureTakesBackCreatedAndChangedNamesButNotNils) {
  ASSERT_EQ(ev("x = 1 w = 7"), "null");
  // The error comes last, so all three assignments have taken effect when the call fails. Then z,
  // which was new, is removed and x goes back from 2 to 1, but w is not restored to 7.
  EXPECT_EQ(ev("z = 1 x = 2 w = nil error('boom')").substr(0, 7), "error: ");
  EXPECT_TRUE(ev("z").starts_with("error: [string \"eval\"]:1: unknown variable z"));
  EXPECT_EQ(ev("x"), "1");
  EXPECT_TRUE(ev("w").starts_with("error: [string \"eval\"]:1: unknown variable w"));  // set to nil by the failed call: stays gone
}

TEST_F(EvalTest, SyntaxErrorOfTheStatementFormAndBudgetWithHint) {
  // This is wrong both as an expression and as a statement. The reply must not contain "return", a
  // word the given code does not have.
  std::string syntax = ev("x = = 2");
  EXPECT_NE(syntax.find("error: "), std::string::npos);
  EXPECT_NE(syntax.find("eval"), std::string::npos) << syntax;
  EXPECT_EQ(syntax.find("return"), std::string::npos) << syntax;

  ASSERT_EQ(ev("kept = 3"), "null");
  // An endless loop ends by running out of its operation budget, so the call comes back with an
  // error. Names kept by earlier calls survive that, and the budget starts afresh with the next
  // call.
  std::string looping = ev("while true do end");
  EXPECT_NE(looping.find("too many operations"), std::string::npos) << looping;
  EXPECT_NE(looping.find("("), std::string::npos) << "a hint: " << looping;
  EXPECT_EQ(ev("kept"), "3");
  EXPECT_EQ(ev("kept + 1"), "4") << "the next call has a full budget";
}

TEST_F(EvalTest, ScopeIsTheGameScriptAndThisIsGameThis) {
  ASSERT_EQ(load("score = 7\nfunction score_points(n) score = score + n return score end\n", "scripts/game.luau"), "");
  // Selects the script whose scope eval code sees; without it, score_points and score would not be
  // found by name.
  host.game_script = "scripts/game.luau";
  (void)host.vm.raw_set(host.game_this, luau::Value::string("hp"), luau::Value::number(9));
  // The script's score goes from 7 to 10. Assigning 100 below makes a value that only eval code
  // sees, so score_points(0) still returns 10 at the end.
  EXPECT_EQ(ev("score_points(3)"), "10");
  EXPECT_EQ(ev("this.hp"), "9");
  EXPECT_EQ(ev("score = 100"), "null");
  EXPECT_EQ(ev("score"), "100");
  EXPECT_EQ(ev("score_points(0)"), "10") << "the game script's own score is untouched";
}

// ---- check_script ----------------------------------------------------------

TEST_F(ScriptTest, CheckScriptReplies) {
  // Only calls are checked, so a plain use such as load_thing passes, and so do keywords before a
  // parenthesis and calls inside strings or comments. A function counts as known even if it is
  // defined further down or as a member of M. A repeated name is listed once, with its first line.
  // The literals use the delimiter j because some replies contain a parenthesis followed by a
  // quote, which would end a plain raw string.
  struct Case {
    std::string_view source, reply;
  } cases[] = {
      {"local a = 1\nprint(a)\n", R"j({"compiles":true})j"},
      {"pirnt(1)\n",
       R"j({"compiles":true,"unknown":["pirnt (line 1, did you mean print?)"],"note":"these calls compile but fail when the line runs"})j"},
      {"later()\nfunction later() end\nfunction M.spawn_wave() end\nspawn_wave()\nfunction M:other() end\nother()\n",
       R"j({"compiles":true})j"},
      {"local f = load_thing\nf()\n", R"j({"compiles":true})j"},
      {"\nfoo_bar_baz()\n\n\nfoo_bar_baz()\n", R"j({"compiles":true,"unknown":["foo_bar_baz (line 2)"],"note":"these calls compile but fail when the line runs"})j"},
      {"local s = \"nope()\" -- nada()\n--[==[ gone() ]==]\nlocal t = [[ none() ]]\n", R"j({"compiles":true})j"},
      {"if(true) then return(1) end\n", R"j({"compiles":true})j"},
      {"qqq()\n", R"j({"compiles":true,"unknown":["qqq (line 1)"],"note":"these calls compile but fail when the line runs"})j"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_text(check_script_source(host, c.source)), c.reply) << c.source;
}

TEST_F(ScriptTest, CheckScriptCompileErrorTakesLineAndColumnFromTheMessage) {
  json::Value r = check_script_source(host, "local a = 1\nif a then\n");
  EXPECT_FALSE(r.find("compiles")->as_bool());
  const json::Value& e = *r.find("error");
  std::string message(e.find("message")->as_string());
  EXPECT_TRUE(message.starts_with("syntax error: ")) << message;
  EXPECT_EQ(e.find("line")->as_double(), 3) << message;
  EXPECT_EQ(e.find("column")->as_double(), 1) << message;
  // Nothing ran: a top-level error is not raised.
  EXPECT_TRUE(check_script_source(host, "error('ran')").find("compiles")->as_bool());
}

// ---- read_file -------------------------------------------------------------

class ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not share a folder.
    dir = std::filesystem::temp_directory_path() /
          ("hv_read_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    // Opening a file for writing does not create its parent folders, so scripts has to exist
    // beforehand.
    std::filesystem::create_directories(dir / "scripts");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Binary mode keeps the bytes as given, which the checks of size and of carriage returns rely
  // on.
  void write(const std::string& rel, std::string_view bytes) {
    std::ofstream(dir / rel, std::ios::binary) << bytes;
  }
  std::filesystem::path dir;
};

TEST(TextFilePaths, SlashTextAndEditableKinds) {
  // Outer blanks are trimmed, the no-break space (bytes C2 A0) among them, and backslashes become
  // slashes. Leading "./" parts are removed however often they repeat, but one in the middle of
  // the path stays.
  EXPECT_EQ(path_to_slash_text(" .\\scripts\\game.luau "), "scripts/game.luau");
  EXPECT_EQ(path_to_slash_text("././././x.json"), "x.json");
  EXPECT_EQ(path_to_slash_text("a/./b.json"), "a/./b.json");
  EXPECT_EQ(path_to_slash_text("\xC2\xA0x.md\t"), "x.md");
  // Only the last extension of the last path part counts, in upper or lower case. So "a.b/c.luau"
  // is accepted, while "dir.json/file" and ".luau" have no extension in this sense.
  for (std::string_view yes : {"README.MD", "settings.toml", "deps.mod", "shader.WGSL", "a.b/c.luau"})
    EXPECT_TRUE(is_text_file_path(yes)) << yes;
  for (std::string_view no : {"picture.png", "noext", ".luau", "archive.tar.gz", "dir.json/file", "x/.."})
    EXPECT_FALSE(is_text_file_path(no)) << no;
}

TEST_F(ReadFileTest, FileReplyAndErrors) {
  write("scripts/game.luau", "a\r\nb\n");
  // Without a range the text comes back byte for byte, carriage return included: a, CR, LF, b, LF
  // make size 5 and 2 lines. The path in the reply is the tidied one.
  auto r = read_file_reply(dir, " .\\scripts\\game.luau ", std::nullopt);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->find("path")->as_string(), "scripts/game.luau");
  EXPECT_EQ(r->find("text")->as_string(), "a\r\nb\n");
  EXPECT_EQ(r->find("size")->as_double(), 5);
  EXPECT_EQ(r->find("lines")->as_double(), 2);
  EXPECT_FALSE(r->contains("offset"));
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch()).count();
  // The time is in milliseconds since 1970; the tolerance of one minute leaves room for a slow
  // machine.
  EXPECT_NEAR(r->find("modified")->as_double(), static_cast<double>(now), 60'000.0);

  // A date before 1970 would give a negative number; the reply has 0 instead.
  std::filesystem::last_write_time(dir / "scripts/game.luau",
                                   std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{1960} / 1 / 1}}));
  EXPECT_EQ(read_file_reply(dir, "scripts/game.luau", std::nullopt)->find("modified")->as_double(), 0);

  write("bad.txt", "ok\xFF\n");
  // One byte over the limit is refused and exactly the limit is read, so the bound is inclusive.
  write("big.json", std::string(kTextFileLimit + 1, ' '));
  write("edge.json", std::string(kTextFileLimit, ' '));
  write("p.png", "x");
  struct Case {
    std::string_view path, error;
  } cases[] = {
      {"bad.txt", "bad.txt: stream did not contain valid UTF-8 (the file must be UTF-8 text)"},
      {"big.json", "big.json: larger than 2 MB"},
      {"p.png", "p.png: only luau, json, md, txt, toml, wgsl, gltf, ron, rs, go, mod files can be edited"},
      {"missing.md", "missing.md: No such file or directory"},
      {"../out.json", "\"../out.json\" must be a path inside the project folder"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(read_file_reply(dir, c.path, std::nullopt)), "error: " + std::string(c.error));
  EXPECT_TRUE(read_file_reply(dir, "edge.json", std::nullopt)) << "exactly 2 MB is still read";
}

// A folder of the project swapped again and again for a link to a folder
// outside it, while the file below it is read: every read gives the
// project's file or a refusal, never the outside one.
TEST_F(ReadFileTest, AFolderSwappedForALinkNeverLetsAReadOut) {
  namespace fs = std::filesystem;
  // The project is a subfolder here, so that the outside folder can lie next to it within the same
  // temporary folder.
  const fs::path project = dir / "game";
  const fs::path outside = dir / "outside";
  fs::create_directories(project / "docs");
  fs::create_directories(outside);
  std::ofstream(project / "docs" / "a.txt") << "inside";
  std::ofstream(outside / "a.txt") << "outside";

  // The link has to exist before the thread starts, because RENAME_EXCHANGE works only when both
  // names exist.
  fs::create_directory_symlink(outside, project / "swap");

  // Each exchange is one step, so the folder and the link trade places as
  // often as the system allows.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string docs = (project / "docs").string(), swap = (project / "swap").string();
    while (!stop.load()) ::renameat2(AT_FDCWD, docs.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  });
  int inside = 0, escaped = 0;
  for (int i = 0; i < 20000; ++i) {
    Result<json::Value> r = read_project_file_reply(project, "docs/a.txt");
    // A refusal is a valid answer while the link is in place, so it is counted neither way.
    if (!r) continue;
    const std::string_view text = r->find("text")->as_string();
    if (text == "outside") ++escaped;
    if (text == "inside") ++inside;
  }
  stop = true;
  // Joined before the test ends, because the thread uses locals by reference and TearDown deletes
  // the folder it works in.
  swapper.join();
  EXPECT_EQ(escaped, 0) << "reads that left the project";
  // Without this, a run in which all reads were refused would pass without having shown anything.
  EXPECT_GT(inside, 0) << "the probe never read the project's own file";
}

TEST_F(ReadFileTest, LineCountsAndRanges) {
  // A line feed ends a line and does not begin another, so "a\nb\n" and "a\nb" both have 2 lines.
  // An empty file has 0.
  struct Count {
    std::string_view text;
    std::uint64_t lines;
  } counts[] = {{"a\nb\n", 2}, {"a\nb", 2}, {"\n", 1}, {"", 0}, {"one", 1}, {"a\r\n\r\n", 2}};
  for (const Count& c : counts) {
    write("count.txt", c.text);
    auto r = read_file_reply(dir, "count.txt", std::nullopt);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->find("lines")->as_double(), static_cast<double>(c.lines)) << c.text;
  }

  write("f.txt", "l1\r\nl2\nl3\nl4\nl5\nl6\n");
  // Offsets count from 1, and an absent or null offset means 1. A ranged reply joins its lines
  // with a bare line feed and has none at the end, so the CRLF after l1 is lost. An offset past
  // the end, such as 9 of 6, gives empty text and no error.
  struct Case {
    std::string_view args, text;
    std::uint64_t offset;
  } cases[] = {
      {R"({"limit":3})", "l1\nl2\nl3", 1},
      {R"({"offset":5})", "l5\nl6", 5},
      {R"({"offset":2,"limit":2})", "l2\nl3", 2},
      {R"({"offset":9})", "", 9},
      {R"({"offset":null,"limit":1})", "l1", 1},
  };
  for (const Case& c : cases) {
    auto args = json::parse(c.args);
    ASSERT_TRUE(args);
    auto range = read_line_range_args(*args);
    // Two layers are tested: the arguments were valid, and they did ask for a range.
    ASSERT_TRUE(range && *range) << c.args;
    auto r = read_file_reply(dir, "f.txt", *range);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->find("text")->as_string(), c.text) << c.args;
    EXPECT_EQ(r->find("offset")->as_double(), static_cast<double>(c.offset)) << c.args;
    // The count covers the whole file, not just the lines returned.
    EXPECT_EQ(r->find("lines")->as_double(), 6) << c.args;
  }
}

TEST(ReadFileArgs, RefusedRanges) {
  // Fractions and numbers in quotes are refused along with 0 and negatives. When both values are
  // wrong, the error names the offset.
  struct Case {
    std::string_view args, error;
  } cases[] = {
      {R"({"offset":0})", "\"offset\" must be a whole number from 1"},
      {R"({"limit":0})", "\"limit\" must be a whole number from 1"},
      {R"({"limit":-1})", "\"limit\" must be a whole number from 1"},
      {R"({"offset":2.5})", "\"offset\" must be a whole number from 1"},
      {R"({"offset":"2"})", "\"offset\" must be a whole number from 1"},
      {R"({"offset":0,"limit":0})", "\"offset\" must be a whole number from 1"},
  };
  for (const Case& c : cases) {
    auto r = read_line_range_args(*json::parse(c.args));
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().message, c.error);
  }
  // A null offset with no limit is valid and means that no range was asked for: the result
  // succeeds but holds an empty optional.
  EXPECT_FALSE(*read_line_range_args(*json::parse(R"({"offset":null})")));
}

}  // namespace
}  // namespace hv::play

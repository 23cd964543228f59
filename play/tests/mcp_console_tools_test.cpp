// The console-mode tools: children of the program in its check, test and
// export modes, and game_new in-process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "play/mcp/console_tools.h"
#include "play/mcp/server.h"
#include "play/tests/mcp_support.h"

namespace hv::play {
namespace {

class McpConsoleTools : public McpTest {
 protected:
  // The base class is set up first because the script is written into dir_.
  void SetUp() override {
    McpTest::SetUp();
    // Prints its arguments joined by "|", reads its input, and fails when
    // asked to.
    echo_ = dir_ / "echo-args";
    // The script puts a "|" before each argument, so an empty one still shows, as two bars in a
    // row. Its exit status is 1 for export and 0 otherwise, which lets one script stand for both a
    // failing and a passing child. It needs the execute bit set below to be started as a program.
    ASSERT_TRUE(write_file_atomic(echo_,
                                  "#!/bin/sh\n"
                                  "out=\"\"; for a in \"$@\"; do out=\"$out|$a\"; done; echo \"$out\"\n"
                                  "read line; echo \"input:$line\"\n"
                                  "[ \"$1\" = export ] && exit 1\nexit 0\n"));
    ::chmod(echo_.c_str(), 0755);
  }
  // The script prints its arguments on the first line and what it read on the second. Without a
  // line break, find gives npos and the whole text is returned.
  std::string args_of(const json::Value& result) {
    const std::string text = result_text(result);
    return text.substr(0, text.find('\n'));
  }
  fs::path echo_;
};

TEST_F(McpConsoleTools, ArgumentsPassedToTheChild) {
  struct Case {
    const char* tool;
    const char* args;
    const char* child_args;
  };
  // A frames value that is not a whole number of zero or more is left out, not reported. A folder
  // or out that starts with a dash gets "./" in front, or the child would read it as an option.
  // Null counts as absent for tests, an empty test name is still passed on, and zip needs a real
  // true: the string "yes" does nothing.
  const std::vector<Case> cases = {
      {"game_check", "{\"folder\":\"g\",\"frames\":60}", "|check|g|--frames|60"},
      {"game_check", "{\"folder\":\"g\",\"frames\":\"60\"}", "|check|g"},
      {"game_check", "{\"folder\":\"g\",\"frames\":-1}", "|check|g"},
      {"game_check", "{\"folder\":\"g\",\"frames\":1.5}", "|check|g"},
      {"game_check", "{\"folder\":\"-g\"}", "|check|./-g"},
      {"game_check", "{\"folder\":\"\"}", "|check|"},
      {"game_test", "{\"folder\":\"g\"}", "|test|g|--json"},
      {"game_test", "{\"folder\":\"g\",\"tests\":null}", "|test|g|--json"},
      {"game_test", "{\"folder\":\"g\",\"tests\":[\"jump\",\"\"]}", "|test|g|jump||--json"},
      {"game_export", "{\"folder\":\"g\",\"out\":\"-o\",\"zip\":\"yes\"}", "|export|g|./-o"},
      {"game_export", "{\"folder\":\"g\",\"out\":\"o\",\"zip\":true,\"name\":\"My Game\"}", "|export|g|o|--zip|--name|My Game"},
  };
  for (const Case& c : cases) {
    json::Value args = parsed(c.args);
    json::Value r = std::string_view(c.tool) == "game_check" ? game_check(echo_, args)
                    : std::string_view(c.tool) == "game_test" ? game_test(echo_, args)
                                                              : game_export(echo_, args);
    EXPECT_EQ(args_of(r), c.child_args) << c.tool << " " << c.args;
    // The child reads nothing: its input is empty, not ours.
    EXPECT_NE(result_text(r).find("\ninput:"), std::string::npos);
    // The script fails for export alone, so this checks that the child's exit status, not its
    // output, makes the result an error.
    EXPECT_EQ(result_is_error(r), std::string_view(c.tool) == "game_export") << c.args;
  }
}

TEST_F(McpConsoleTools, ArgumentErrorsStartNothing) {
  // Nothing is ever written at this path. If a tool tried to start it before checking its
  // arguments, the text would begin with "cannot run" and the comparison would fail.
  const fs::path never = dir_ / "never";
  struct Case {
    const char* tool;
    const char* args;
    const char* text;
  };
  // A test name with a leading dash is refused, where a folder gets "./" in front: a test name is
  // not a path, so that prefix would change it. A wrong type is answered with the same text as a
  // missing argument, as folder 5 shows.
  const std::vector<Case> cases = {
      {"game_check", "{}", "game_check needs folder, the game's folder"},
      {"game_check", "{\"folder\":5}", "game_check needs folder, the game's folder"},
      {"game_test", "{}", "game_test needs folder, the game's folder"},
      {"game_test", "{\"folder\":\"g\",\"tests\":\"jump\"}", "tests must be a list of test names"},
      {"game_test", "{\"folder\":\"g\",\"tests\":[\"-jump\"]}", "tests must be a list of test names"},
      {"game_test", "{\"folder\":\"g\",\"tests\":[1]}", "tests must be a list of test names"},
      {"game_export", "{\"folder\":\"g\"}", "game_export needs folder and out"},
      {"game_new", "{\"title\":\"x\"}", "game_new needs folder, where to write the project"},
      // A NUL byte would end the name there: another folder than asked for.
      {"game_new", "{\"folder\":\"never\\u0000x\"}", "folder holds a NUL byte, which no file name or argument may"},
      {"game_check", "{\"folder\":\"g\\u0000x\"}", "folder holds a NUL byte, which no file name or argument may"},
      {"game_test", "{\"folder\":\"g\",\"tests\":[\"a\\u0000b\"]}",
       "a test name holds a NUL byte, which no file name or argument may"},
      {"game_export", "{\"folder\":\"g\",\"out\":\"o\\u0000x\"}", "out holds a NUL byte, which no file name or argument may"},
      {"game_export", "{\"folder\":\"g\",\"out\":\"o\",\"name\":\"a\\u0000b\"}",
       "name holds a NUL byte, which no file name or argument may"},
  };
  for (const Case& c : cases) {
    json::Value args = parsed(c.args);
    std::string_view tool = c.tool;
    json::Value r = tool == "game_check" ? game_check(never, args)
                    : tool == "game_test" ? game_test(never, args)
                    : tool == "game_export" ? game_export(never, args)
                                           : game_new(args);
    EXPECT_TRUE(result_is_error(r));
    EXPECT_EQ(result_text(r), c.text) << c.args;
  }
}

TEST_F(McpConsoleTools, OutputAndErrorOutputMakeTheText) {
  const fs::path both = dir_ / "both";
  // Ends its output with an extra line break and puts spaces on both sides of the warning, to show
  // what is trimmed. The exit status is the first argument.
  ASSERT_TRUE(write_file_atomic(both, "#!/bin/sh\nprintf 'out\\n\\n'\nprintf '  warn  \\n' >&2\nexit $1\n"));
  ::chmod(both.c_str(), 0755);
  // White space at the end of each stream is cut and at the start it is kept, so the two spaces
  // before "warn" survive. The error output comes second, on a new line.
  EXPECT_EQ(result_text(run_console_tool(both, {"0"})), "out\n  warn");
  EXPECT_TRUE(result_is_error(run_console_tool(both, {"2"})));
  const fs::path err_only = dir_ / "err-only";
  ASSERT_TRUE(write_file_atomic(err_only, "#!/bin/sh\necho 'only here' >&2\n"));
  ::chmod(err_only.c_str(), 0755);
  json::Value r = run_console_tool(err_only, {});
  // With no normal output there is no empty line in front. Text on the error output does not make
  // the result an error by itself; the exit status of 0 decides.
  EXPECT_EQ(result_text(r), "only here");
  EXPECT_FALSE(result_is_error(r));
  r = run_console_tool(dir_ / "missing", {"check"});
  EXPECT_TRUE(result_is_error(r));
  // A program that cannot be started gives an error result with its path and the system's reason,
  // in the same form as a failed run.
  EXPECT_EQ(result_text(r), "cannot run " + (dir_ / "missing").string() + ": No such file or directory");
}

TEST_F(McpConsoleTools, TheRealProgramRunsAsTheChild) {
  json::Value r = game_check(HV_PLAY_PROGRAM, parsed("{\"folder\":\"" + (dir_ / "nothing-here").string() + "\"}"));
  EXPECT_TRUE(result_is_error(r));
  EXPECT_FALSE(result_text(r).empty());
  // Through the server: the tool answers as a result, the server carries on.
  McpOptions options;
  options.program = HV_PLAY_PROGRAM;
  // Two requests, one on each line: a tool call that fails and then a ping. Two reply lines prove
  // that the failure was answered inside a result and did not end the server.
  Served s = serve("{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"game_test\",\"arguments\":{\"folder\":\"" +
                       (dir_ / "nothing-here").string() + "\"}}}\n{\"id\":2,\"method\":\"ping\"}\n",
                   options);
  ASSERT_TRUE(s.status);
  ASSERT_EQ(s.lines().size(), 2u);
  EXPECT_NE(s.lines()[0].find("\"isError\":true"), std::string::npos);
}

TEST_F(McpConsoleTools, GameNewWritesAStarterProject) {
  const fs::path folder = dir_ / "games" / "Apple Orchard";
  // The folder ends in a slash and its parent does not exist yet. The title must still come from
  // the last name, "Apple Orchard", and the parents must be created on the way.
  json::Value r = game_new(parsed("{\"folder\":\"" + folder.string() + "/\"}"));
  ASSERT_FALSE(result_is_error(r)) << result_text(r);
  // The message repeats the folder just as it was given, slash included.
  EXPECT_EQ(result_text(r), "Wrote a starter project to " + folder.string() +
                                "/: game.json, scenes/main.json, scripts and a model. Open it with game_start "
                                "{\"folder\": \"" +
                                folder.string() + "/\"}.");
  const std::string manifest = read_file(folder / "game.json").value_or("");
  EXPECT_NE(manifest.find("Apple Orchard"), std::string::npos) << manifest;
  EXPECT_TRUE(fs::exists(folder / "scenes" / "main.json"));

  // A second call on the same folder is refused even with another title, so an existing project is
  // not overwritten.
  r = game_new(parsed("{\"folder\":\"" + folder.string() + "\",\"title\":\"Again\"}"));
  EXPECT_TRUE(result_is_error(r));
  EXPECT_NE(result_text(r).find("already has a game.json"), std::string::npos) << result_text(r);

  const fs::path titled = dir_ / "t";
  ASSERT_FALSE(result_is_error(game_new(parsed("{\"folder\":\"" + titled.string() + "\",\"title\":\"Quote \\\" Me\"}"))));
  // Reads the raw file: the quotes in the title must be escaped there, or game.json would no
  // longer be valid JSON.
  EXPECT_NE(read_file(titled / "game.json").value_or("").find("Quote \\\" Me"), std::string::npos);
  // A quote in the folder's name must be escaped in the suggested game_start arguments too, so
  // that they can be used as they stand.
  const fs::path quoted = dir_ / "a\"b";
  EXPECT_TRUE(result_text(game_new(parsed("{\"folder\":" + json::to_text(json::Value(quoted.string())) + "}")))
                  .ends_with("{\"folder\": \"" + dir_.string() + "/a\\\"b\"}."));
}

}  // namespace
}  // namespace hv::play

/*
 * Covers the way from a folder of script files to a script the host can call. The first test
 * collects files from a temporary tree; the others load source text through the fixture and look
 * at what the host recorded. A load runs the script's top level, and the fixture's `load` returns
 * an empty string on success or the error text. A load that succeeds replaces the script's record
 * and clears old failures and UI, while one that fails leaves the earlier state in place.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "engine/sim/debug_gate.h"
#include "play/script/call_budget.h"
#include "play/script/host_records.h"
#include "play/tests/script_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

TEST(ScriptFiles, CollectFindsFilesOfOneExtension) {
  // The process id keeps test runs at the same time apart, and the removal clears what an earlier
  // process with that id may have left.
  fs::path dir = fs::temp_directory_path() / ("hv_collect_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto touch = [&](const fs::path& rel) {
    fs::create_directories((dir / rel).parent_path());
    std::ofstream(dir / rel) << "x";
  };
  // These lie outside `top`, so the second collection is the one that meets them. `luau` and
  // `.luau` have no extension by the rules of std::filesystem, and `GAME.LUAU` is passed over
  // because case counts.
  for (const char* f : {"a.luau", "b.txt", "c.b.luau", "luau", ".luau", "GAME.LUAU", "sub/d.luau", "sub/e.LUAU",
                        "elsewhere/f.luau"})
    touch(f);
  fs::create_directories(dir / "top");
  fs::path deep = dir / "top";
  for (int level = 1; level <= 9; ++level) {
    deep /= "l" + std::to_string(level);
    touch(fs::relative(deep / "f.luau", dir));
  }
  // Neither link may show up in the result: not `linked/f.luau` through the folder, nor
  // `link.luau` itself.
  fs::create_symlink(dir / "elsewhere", dir / "top" / "linked");
  fs::create_symlink(dir / "a.luau", dir / "top" / "link.luau");

  std::vector<fs::path> found;
  collect_files_with_extension(dir / "top", "luau", found);
  std::vector<std::string> rel;
  for (const fs::path& p : found) rel.push_back(fs::relative(p, dir / "top").generic_string());
  // Directories are listed in no fixed order, so the paths are sorted before they are compared.
  std::sort(rel.begin(), rel.end());
  std::vector<std::string> want;
  std::string path;
  for (int level = 1; level <= 8; ++level) {  // the 9th level below the top is not read
    path += "l" + std::to_string(level) + "/";
    want.push_back(path + "f.luau");
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(rel, want);

  found.clear();
  // Starting at the depth limit still reads the folder itself but enters none below it, so
  // `sub/d.luau` is missing from the result.
  collect_files_with_extension(dir, "luau", found, kFolderDepth);  // already at the deepest level
  rel.clear();
  for (const fs::path& p : found) rel.push_back(fs::relative(p, dir).generic_string());
  std::sort(rel.begin(), rel.end());
  EXPECT_EQ(rel, (std::vector<std::string>{"a.luau", "c.b.luau"}));

  found.clear();
  // A folder that does not exist gives an empty list, not an exception.
  collect_files_with_extension(dir / "none", "luau", found);
  EXPECT_TRUE(found.empty());
  fs::remove_all(dir);
}

// A callback counts when a global of that name holds a function after the top level has run,
// however it was assigned. A local `update` or a `start` set to 5 does not count.
TEST_F(ScriptTest, LoadingRecordsTheCallbacksTheScriptDefines) {
  struct Case {
    const char* source;
    bool start, update, on_hit, on_leave;
  } cases[] = {
      {"", false, false, false, false},
      {"function start() end\nfunction update(dt) end", true, true, false, false},
      {"function on_hit(other) end\non_leave = function() end", false, false, true, true},
      {"local function update() end\nstart = 5", false, false, false, false},
  };
  // The rows load under one name, so the last row also shows that `on_hit` and `on_leave` from the
  // row before are forgotten.
  for (const Case& c : cases) {
    ASSERT_EQ(load(c.source), "") << c.source;
    const LoadedScript* s = host.find_script(kName);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->source, c.source);
    EXPECT_FALSE(s->instrumented);
    EXPECT_EQ(s->has_start, c.start) << c.source;
    EXPECT_EQ(s->has_update, c.update) << c.source;
    EXPECT_EQ(s->has_on_hit, c.on_hit) << c.source;
    EXPECT_EQ(s->has_on_leave, c.on_leave) << c.source;
  }
}

TEST_F(ScriptTest, AFailedLoadKeepsTheEarlierOne) {
  ASSERT_EQ(load("function update()\n  return 1\nend\n"), "");
  host.state->write()->title = "kept";
  EXPECT_EQ(load("function update(\n"),
            "scripts/t.luau: [string \"scripts/t.luau\"]:2: Expected identifier when parsing function parameter, "
            "got <eof>");
  // This one parses but fails while its top level runs, before the new `update` is defined.
  EXPECT_EQ(first_line(load("x = nil + 1\nfunction update() return 2 end")),
            "scripts/t.luau: [string \"scripts/t.luau\"]:1: attempt to perform arithmetic on a nil value");
  // The answer 1 comes from the first load; the refused source would have given 2.
  EXPECT_EQ((*call("update"))->as_number(), 1);
  EXPECT_EQ(host.state->read()->title, "kept");
}

TEST_F(ScriptTest, ATopLevelRunsUnderAFreshBudget) {
  // With nothing left, even the short loop would fail if the load did not refill the budget first.
  host.vm.record<CallBudget>()->ops_left = 0;
  EXPECT_EQ(load("for i = 1, 1000 do end"), "");
  EXPECT_NE(load("while true do end").find("too many operations"), std::string::npos);
}

TEST_F(ScriptTest, ALoadRevivesFailedScriptsAndClearsTheUi) {
  {
    auto s = host.state->write();
    // Both flags start out true for both entities, so the checks below show which of them the load
    // resets.
    s->entity_scripts[1] = EntityScript{1, std::string(kName), true, true};
    s->entity_scripts[2] = EntityScript{2, "scripts/other.luau", true, true};
    s->ui_lines = {"a"};
    s->buttons = {"b"};
    s->title = "c";
  }
  host.game_script = std::string(kName);
  host.game_started = true;
  host.game_failed = true;
  ASSERT_EQ(load("function update() end"), "");
  auto s = host.state->read();
  EXPECT_FALSE(s->entity_scripts.at(1).failed);
  EXPECT_TRUE(s->entity_scripts.at(1).started);
  // Entity 2 runs another script, so its failure stands.
  EXPECT_TRUE(s->entity_scripts.at(2).failed);
  EXPECT_TRUE(s->ui_lines.empty());
  EXPECT_TRUE(s->buttons.empty());
  EXPECT_FALSE(s->title);
  EXPECT_FALSE(host.game_failed);
  EXPECT_TRUE(host.game_started);  // no second start
}

TEST_F(ScriptTest, AnArmedDebuggerInstrumentsWhatLoads) {
  auto gate = std::make_shared<engine::DebugGate>();
  host.debugger = gate;
  ASSERT_EQ(load("function update()\n  local x = 1\n  return x\nend\n"), "");
  EXPECT_FALSE(host.find_script(kName)->instrumented);  // no breakpoint yet
  // The breakpoint is in another script. One breakpoint anywhere is enough to instrument what
  // loads next.
  gate->set_breakpoints({engine::Breakpoint{"scripts/other.luau", 99}});
  // The long string holds a line that looks like a local with a value; the returned text shows
  // that no call was put inside it.
  const char* source = "function update()\n  local t = {\n    s = [[\nlocal y = 2\n]],\n  }\n  return t.s\nend\n";
  ASSERT_EQ(load(source), "");
  const LoadedScript* s = host.find_script(kName);
  EXPECT_TRUE(s->instrumented);
  // The record keeps the author's text, not the text with the inserted calls.
  EXPECT_EQ(s->source, source);
  HookResult r = call("update");
  ASSERT_TRUE(r && r->has_value()) << (r ? "" : r.error().text());
  EXPECT_EQ((*r)->as_string(), "local y = 2\n");
  {
    // The enter and line hooks kept the frame of the running function.
    auto frames = host.vm.record<DebuggerRecord>()->frames.read();
    ASSERT_EQ(frames->size(), 1u);
    EXPECT_EQ(frames->front().function, "update");
    EXPECT_EQ(frames->front().line, 7u);
  }
  // After the release a new load of the same source is plain again.
  gate->release();
  ASSERT_EQ(load(source), "");
  EXPECT_FALSE(host.find_script(kName)->instrumented);
}

}  // namespace
}  // namespace hv::play

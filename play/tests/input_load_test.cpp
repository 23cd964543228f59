// Loading a project's input.json into the action map: a missing file gives
// the defaults, a good one replaces the map, a bad or unreadable one keeps
// it with one message; the player's saved bindings apply after every load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "play/files/input_load.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Calls load_input on a real input.json in a temporary folder and looks at two results: the
// InputLoad it returns and the action map it changes in place. A test keeps one map across its
// loads, so it can tell a map that was kept from one that was replaced or reset. The helper same()
// compares whole maps by actions, axes and deadzone, while texts() reduces one action to its input
// names in order. Player settings are built in memory and passed to each load.
bool same(const engine::ActionMap& a, const engine::ActionMap& b) {
  return a.actions == b.actions && a.axes == b.axes && a.deadzone == b.deadzone;
}

// Uses at(), which throws for an unknown action, so tests check a missing action with contains()
// instead.
Names texts(const engine::ActionMap& map, const std::string& action) {
  Names out;
  for (const engine::BoundInput& b : map.actions.at(action)) out.push_back(b.text);
  return out;
}

struct InputLoadTest : ::testing::Test {
  fs::path project;
  // Settings with no saved bindings, for tests about the file alone.
  PlayerSettings none;
  engine::ActionMap map = engine::default_input_map();

  void SetUp() override {
    // The process id and the test's name keep tests running at the same time out of each other's
    // folders.
    project = fs::temp_directory_path() / ("hv_input_load_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an interrupted run is cleared before use.
    fs::remove_all(project);
    fs::create_directories(project);
  }
  void TearDown() override { fs::remove_all(project); }
  void write(std::string_view text) { ASSERT_TRUE(write_file_atomic(project / "input.json", text)); }
  // Returns a value, so it has to use EXPECT: a gtest ASSERT works only in functions returning
  // void. The bindings text must be valid JSON, as the parse result is dereferenced unchecked.
  PlayerSettings saved(std::string_view bindings) {
    PlayerSettings s;
    Status set = s.set("bindings", *json::parse(bindings));
    EXPECT_TRUE(set) << set.error().message;
    return s;
  }
};

TEST_F(InputLoadTest, AMissingFileGivesTheDefaults) {
  // The map is moved away from the defaults first; otherwise a load that did nothing would pass as
  // well.
  map.actions.erase("jump");
  map.deadzone = 0.5f;
  const InputLoad r = load_input(project, map, none);
  // A missing file counts as a successful read, not as an error.
  EXPECT_TRUE(r.read);
  EXPECT_TRUE(r.skipped_bindings.empty());
  EXPECT_TRUE(same(map, engine::default_input_map()));
}

TEST_F(InputLoadTest, AGoodFileReplacesTheWholeMap) {
  // An action found neither in the defaults nor in the file, so its absence afterwards proves the
  // replacement.
  map.actions.emplace("left_over", map.actions.at("jump"));
  write(R"({"deadzone": 0.25, "actions": {"fire": ["mouse:left"], "jump": ["w"]}})");
  const InputLoad r = load_input(project, map, none);
  EXPECT_TRUE(r.read);
  EXPECT_FALSE(map.actions.contains("left_over")) << "the old map is not merged into";
  EXPECT_EQ(texts(map, "fire"), Names{"mouse:left"});
  EXPECT_EQ(texts(map, "jump"), Names{"w"});
  EXPECT_EQ(texts(map, "cancel"), (Names{"escape", "pad:east"})) << "defaults the file leaves out stay";
  // 0.25 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(map.deadzone, 0.25f);
}

TEST_F(InputLoadTest, ABadFileKeepsTheMapAndReportsOnlyItsFirstError) {
  write(R"({"actions": {"fire": ["mouse:left"]}})");
  // This first load makes the map differ from the defaults, so keeping it cannot be confused with
  // resetting to them.
  ASSERT_TRUE(load_input(project, map, none).read);
  const engine::ActionMap good = map;

  struct Case {
    const char* text;
    const char* error;
  };
  // The errors are compared as prefixes, leaving room for detail after them. The deadzone case
  // holds two mistakes, the value 1 and an empty action; the deadzone is the one reported.
  const Case cases[] = {
      // An action error before an axis error; of two actions, the first by name.
      {R"({"axes": {"steer": {}}, "actions": {"zap": [], "fire": ["spcae"]}})",
       "input.json: action \"fire\" has unknown input \"spcae\""},
      {R"({"deadzone": 1, "actions": {"fire": []}})", "input.json: deadzone must be at least 0 and below 1"},
      {R"({"axes": {"steer": {}}})", "input.json: axis \"steer\" has no inputs"},
      {R"({"deadzon": 0.2})", "input.json: unknown field `deadzon`, expected one of `deadzone`, `actions`, `axes`"},
      {R"({"actions": {}} x)", "input.json: trailing characters"},
  };
  for (const Case& c : cases) {
    write(c.text);
    const InputLoad r = load_input(project, map, none);
    ASSERT_FALSE(r.read) << c.text;
    EXPECT_TRUE(r.read.error().message.starts_with(c.error)) << c.text << "\n  got: " << r.read.error().message;
    EXPECT_TRUE(same(map, good)) << c.text;
  }

  // A file that cannot be read is reported and keeps the map too.
  fs::remove(project / "input.json");
  // A folder in place of the file exists but cannot be read as one, which separates this case from
  // the missing file that gives defaults.
  fs::create_directories(project / "input.json");
  const InputLoad r = load_input(project, map, none);
  ASSERT_FALSE(r.read);
  EXPECT_TRUE(r.read.error().message.starts_with("input.json: ")) << r.read.error().message;
  EXPECT_TRUE(same(map, good));
}

TEST_F(InputLoadTest, SavedBindingsWinAfterEveryLoad) {
  // One binding that works, one for an action that does not exist and one with an unknown input.
  const PlayerSettings player = saved(R"({"jump": ["J"], "fly": ["f"], "cancel": ["nokey"]})");
  write(R"({"actions": {"jump": ["w"]}})");
  InputLoad r = load_input(project, map, player);
  EXPECT_TRUE(r.read);
  // The saved "J" comes back as "j": input names are normalized to lower case.
  EXPECT_EQ(texts(map, "jump"), Names{"j"}) << "the player's binding beats the file's";
  EXPECT_FALSE(map.actions.contains("fly")) << "a saved binding adds no action";
  // A refused binding leaves the action as the load made it, here with its defaults.
  EXPECT_EQ(texts(map, "cancel"), (Names{"escape", "pad:east"}));
  // The messages come in action name order, cancel before fly, although fly was saved first.
  EXPECT_EQ(r.skipped_bindings,
            (Names{"settings.json: saved binding skipped: bind: action \"cancel\" has unknown input \"nokey\"",
                   "settings.json: saved binding skipped: no action \"fly\"; actions: cancel, confirm, interact, "
                   "jump, pause, sprint"}));

  // A failed load keeps the map, and the saved bindings are applied again.
  map.actions.at("jump") = engine::default_input_map().actions.at("jump");
  write("{");
  r = load_input(project, map, player);
  EXPECT_FALSE(r.read);
  EXPECT_EQ(texts(map, "jump"), Names{"j"});

  fs::remove(project / "input.json");
  r = load_input(project, map, player);
  EXPECT_TRUE(r.read);
  EXPECT_EQ(texts(map, "jump"), Names{"j"}) << "defaults, then the saved binding";
  // The same two bindings are reported afresh by this load; the messages do not add up over loads.
  EXPECT_EQ(r.skipped_bindings.size(), 2u);
}

}  // namespace
}  // namespace hv::play

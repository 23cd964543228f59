/*
 * Checks how player settings are validated, loaded from a JSON file, changed, saved back and
 * turned into start values. The file tests share a fixture that gives them a scratch folder, and
 * they follow one path: load reads the file and drops bad entries, set changes a value and raises
 * dirty, and save writes only when dirty is raised, then lowers it. Validation and start values
 * are checked without a file, and the last test covers the folder name made from a game's path.
 */
#include "play/settings/player_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "play/entry/engine_options.h"
#include "play/tests/shared_helpers.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

using testing::parse;

// Success gives an empty string, so one comparison checks both that a call passed and what it said
// when it did not.
std::string message_of(const Status& s) { return s ? "" : s.error().message; }

// The value goes through the JSON parser first, so a refusal quotes it in compact form: "[319,
// 600]" comes back as "[319,600]", while 1280.0 keeps its fraction and is refused as a width.
std::string validate(std::string_view key, std::string_view value_text) {
  return message_of(PlayerSettings::validate(key, parse(value_text)));
}

// An empty error means the entry is accepted. Limits are tried on both sides: 320 and 7680 pass
// and 319 fails, 1 passes and 1.01 fails, a key of 64 characters passes and one of 65 fails. An
// unknown key such as "difficulty" may hold any JSON value.
TEST(PlayerSettings, ValidateEntries) {
  const std::string window = " takes [width, height], each 320 to 7680, not ";
  const std::string buses = ": the buses are master, music, sfx, voice and ui";
  struct Case {
    std::string key, value, error;
  } cases[] = {
      {"window", "[320, 7680]", ""},
      {"window", "[319, 600]", "setting \"window\"" + window + "[319,600]"},
      {"window", "[1280.0, 720]", "setting \"window\"" + window + "[1280.0,720]"},
      {"window", "[1280]", "setting \"window\"" + window + "[1280]"},
      {"window", "[1280, 720, 1]", "setting \"window\"" + window + "[1280,720,1]"},
      {"vsync", "3", "setting \"vsync\" takes true or false, not 3"},
      {"fullscreen", "true", ""},
      {"quality", "\"ultra\"", ""},
      {"quality", "\"auto\"", ""},
      {"quality", "\"Ultra\"",
       "setting \"quality\" takes \"auto\", \"low\", \"medium\", \"high\" or \"ultra\", not \"Ultra\""},
      {"volume.master", "1", ""},
      {"volume.ui", "0", ""},
      {"volume.sfx", "0.5", ""},
      {"volume.music", "1.01", "setting \"volume.music\" takes a number from 0 to 1, not 1.01"},
      {"volume.music", "\"loud\"", "setting \"volume.music\" takes a number from 0 to 1, not \"loud\""},
      {"volume.Music", "1", "setting \"volume.Music\"" + buses},
      {"volume.sfx2", "1", "setting \"volume.sfx2\"" + buses},
      {"volume.", "1", "setting \"volume.\": name the bus, like volume.master"},
      {"bindings", "{}", ""},
      {"bindings", R"({"jump": ["space", "pad_a"]})", ""},
      {"bindings", R"({"jump": []})",
       "setting \"bindings\" takes a map of action to a list of input names, not {\"jump\":[]}"},
      {"bindings", R"({"jump": [1]})",
       "setting \"bindings\" takes a map of action to a list of input names, not {\"jump\":[1]}"},
      {"difficulty", R"({"any": [1, null]})", ""},
      {std::string(64, 'k'), "1", ""},
      {std::string(65, 'k'), "1",
       "setting \"" + std::string(65, 'k') + "\": a key is 1 to 64 characters with no control characters"},
      {"", "1", "setting \"\": a key is 1 to 64 characters with no control characters"},
      {"a\tb", "1", "setting \"a\\tb\": a key is 1 to 64 characters with no control characters"},
      {"a\xC2\x85z", "1", "setting \"a\\u{85}z\": a key is 1 to 64 characters with no control characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(validate(c.key, c.value), c.error) << c.key << " = " << c.value;
}

// The folder name joins the process id and the test name, so tests running at the same time in
// separate processes do not touch each other's files.
struct SettingsFile : ::testing::Test {
  fs::path dir, file;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("hv-settings-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left this folder behind, and an old settings.json
    // would spoil the missing-file test.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "settings.json";
  }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // next load sees the whole text. Earlier content is replaced.
  void write(std::string_view text) { std::ofstream(file) << text; }
};

TEST_F(SettingsFile, MissingFileGivesEmptySettingsAndNoMessage) {
  auto loaded = PlayerSettings::load(file);
  EXPECT_TRUE(loaded.settings.values.empty());
  // A missing file counts as a good read, which lets a first start pass without an error.
  EXPECT_TRUE(loaded.read);
  EXPECT_FALSE(loaded.settings.dirty);
}

TEST_F(SettingsFile, WholeFileRefusals) {
  write("[1, 2]");
  auto list = PlayerSettings::load(file);
  EXPECT_TRUE(list.settings.values.empty());
  EXPECT_EQ(message_of(list.read), file.string() + ": not a JSON object, ignored");

  // The text stops inside "true", so the parser fails part way and the message must carry a
  // position.
  write("{\"vsync\": tru");
  auto broken = PlayerSettings::load(file);
  // This has to stop the test on failure, since the next line reads the error.
  ASSERT_FALSE(broken.read);
  const std::string& message = broken.read.error().message;
  EXPECT_TRUE(message.starts_with(file.string() + ": "));
  EXPECT_TRUE(message.ends_with(", ignored"));
  EXPECT_NE(message.find(" at line 1 column "), std::string::npos) << message;

  // A folder exists at the path but cannot be read as a file, so the system's own reason is
  // reported, without ", ignored".
  fs::create_directories(dir / "folder.json");
  auto unreadable = PlayerSettings::load(dir / "folder.json");
  EXPECT_EQ(message_of(unreadable.read), (dir / "folder.json").string() + ": Is a directory");
}

TEST_F(SettingsFile, BadEntriesAreDroppedAndTheRestKept) {
  write(R"({"vsync": 3, "difficulty": "hard", "window": [1280, 720], "quality": "Ultra"})");
  auto loaded = PlayerSettings::load(file);
  ASSERT_FALSE(loaded.read);
  // Refusals come in file order, not in the key order the values are kept in.
  EXPECT_EQ(loaded.read.error().message,
            file.string() +
                ": ignored setting \"vsync\" takes true or false, not 3; setting \"quality\" takes \"auto\", "
                "\"low\", \"medium\", \"high\" or \"ultra\", not \"Ultra\"");
  // Four entries less the two refused leaves "difficulty" and "window".
  EXPECT_EQ(loaded.settings.values.size(), 2u);
  EXPECT_TRUE(loaded.settings.find("difficulty"));
  EXPECT_TRUE(loaded.settings.find("window"));
  EXPECT_FALSE(loaded.settings.dirty);
  // A partly refused file is not rewritten until something changes.
  ASSERT_TRUE(PlayerSettings::save(loaded.settings));
  // The one-line layout and the order of keys are still those written above. A real save would
  // have sorted and indented them, so this shows that nothing was written.
  EXPECT_EQ(read_file(file).value(),
            R"({"vsync": 3, "difficulty": "hard", "window": [1280, 720], "quality": "Ultra"})");
}

TEST_F(SettingsFile, RoundTripThroughTheAtomicWrite) {
  write(R"({"window": [1920, 1080], "difficulty": {"level": 2}})");
  auto loaded = PlayerSettings::load(file);
  ASSERT_TRUE(loaded.read);
  PlayerSettings s = std::move(loaded.settings);
  ASSERT_TRUE(s.set("volume.music", json::Value(0.25)));
  ASSERT_TRUE(s.set("fullscreen", json::Value(true)));
  // The sorted text expected below has no "vsync", which confirms that the refused value never got
  // in.
  EXPECT_FALSE(s.set("vsync", json::Value(3)));  // refused: nothing stored
  EXPECT_TRUE(s.dirty);
  ASSERT_TRUE(PlayerSettings::save(s));
  EXPECT_FALSE(s.dirty);
  // The new text goes to a ".tmp" file beside the real one, and none may be left after a
  // successful save.
  EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
  // Keys are written in name order, whatever order they were loaded or set in.
  EXPECT_EQ(read_file(file).value(),
            "{\n"
            "  \"difficulty\": {\n"
            "    \"level\": 2\n"
            "  },\n"
            "  \"fullscreen\": true,\n"
            "  \"volume.music\": 0.25,\n"
            "  \"window\": [\n"
            "    1920,\n"
            "    1080\n"
            "  ]\n"
            "}\n");
  auto again = PlayerSettings::load(file);
  EXPECT_TRUE(again.read);
  EXPECT_EQ(again.settings.values, s.values);

  // Setting the same value again changes nothing and writes nothing.
  ASSERT_TRUE(again.settings.set("fullscreen", json::Value(true)));
  EXPECT_FALSE(again.settings.dirty);
}

TEST_F(SettingsFile, AFailedWriteKeepsTheOldFile) {
  write(R"({"difficulty": "easy"})");
  PlayerSettings s = PlayerSettings::load(file).settings;
  ASSERT_TRUE(s.set("difficulty", json::Value("hard")));
  // A folder where the temporary file must go makes the write fail, even as root.
  fs::create_directories(dir / "settings.json.tmp");
  Status saved = PlayerSettings::save(s);
  ASSERT_FALSE(saved);
  // The caller shows the message as it is, so it names the file.
  EXPECT_TRUE(saved.error().message.starts_with(file.string() + ": ")) << saved.error().message;
  // The failure comes before the real file is touched, so the player keeps the last good settings.
  EXPECT_EQ(read_file(file).value(), R"({"difficulty": "easy"})");
}

// Values are put straight into the map, past the checks in set, so the reader must cope with bad
// ones. A window of three numbers uses the first two, "yes" does not turn fullscreen on, and
// "auto" names no tier, so quality stays unset.
TEST(PlayerSettingsStart, PicksTheFourMembersByTheirRules) {
  PlayerSettings s;
  s.values.emplace("window", parse("[1920, 1080, 5]"));
  s.values.emplace("vsync", parse("false"));
  s.values.emplace("fullscreen", parse("\"yes\""));
  s.values.emplace("quality", parse("\"auto\""));
  SettingsStart st = start_values_from_settings(s);
  EXPECT_EQ(st.window, (Size2{1920, 1080}));
  EXPECT_EQ(st.vsync, false);
  EXPECT_FALSE(st.fullscreen);
  EXPECT_FALSE(st.quality);

  PlayerSettings t;
  // A window needs two numbers: strings here, and a single number further down, leave it unset.
  t.values.emplace("window", parse("[\"a\", \"b\"]"));
  t.values.emplace("quality", parse("\"high\""));
  EXPECT_FALSE(start_values_from_settings(t).window);
  EXPECT_EQ(start_values_from_settings(t).quality, render::QualityTier::High);
  PlayerSettings u;
  u.values.emplace("window", parse("[1920]"));
  EXPECT_FALSE(start_values_from_settings(u).window);
}

// A trailing slash is skipped, and a path with no last component falls back to "game". The byte FF
// is not valid UTF-8, so it becomes the replacement character U+FFFD, written EF BF BD.
TEST(GameFolderName, LastComponentOrGame) {
  EXPECT_EQ(game_folder_name("/games/Space Race"), "Space Race");
  EXPECT_EQ(game_folder_name("/games/Space Race/"), "Space Race");
  EXPECT_EQ(game_folder_name("/"), "game");
  EXPECT_EQ(game_folder_name(""), "game");
  EXPECT_EQ(game_folder_name("a\xFF"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace hv::play

/*
 * Checks how text from a project's content files is read, what a bad entry is reported as, and how
 * one entry is put back into a shared root file. The first tests are pure: JSON text goes in, and
 * a value or an exact error message comes out. The last uses a temporary project folder, since the
 * update finds its target on disk and leaves a backup beside the result. Messages are compared
 * whole, so a change of wording, key order or column breaks them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/synth/synth_desc.h"
#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "play/files/entry_errors.h"
#include "play/files/material_text.h"
#include "play/files/settings_volume.h"
#include "play/project_files/json_position.h"
#include "play/saves/data_file_update.h"
#include "platform/fs/project_backup.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// What the sounds loader reports for an entry that does not read.
TEST(EntryErrors, SoundEntriesReadWithTheirLabels) {
  // The column is the closing quote of the repeated key: in this text the second `duration` spans
  // columns 17 to 26, hence column 26 below.
  auto dup = audio::SynthDesc::from_text(R"({"duration": 1, "duration": 2})");
  ASSERT_FALSE(dup);
  // With true the entry sits in a root file and its label already gives a line, so the reader's
  // own place is dropped; with false the text is a file of its own and the place stays.
  EXPECT_EQ(entry_read_error("sounds.json (boom, line 3)", true, dup.error().message),
            "sounds.json (boom, line 3): duplicate field `duration`");
  EXPECT_EQ(entry_read_error("sounds/boom.json", false, dup.error().message),
            "sounds/boom.json: duplicate field `duration` at line 1 column 26");
}

TEST(EntryErrors, RootFileEntriesLoseTheReadersPlace) {
  EXPECT_EQ(entry_read_error("sounds.json (boom, line 3)", true, "duplicate field `duration` at line 1 column 26"),
            "sounds.json (boom, line 3): duplicate field `duration`");
  EXPECT_EQ(entry_read_error("sounds/boom.json", false, "duplicate field `duration` at line 1 column 26"),
            "sounds/boom.json: duplicate field `duration` at line 1 column 26");
  // The place is cut only when it ends the text and both numbers read: a trailing "!", a word, or
  // a column too big for 32 bits leaves the message whole. A plus sign is accepted, and one call
  // removes one place.
  const std::pair<const char*, const char*> strip[] = {
      {"x at line 2 column 5", "x"},
      {"x at line +2 column +5", "x"},
      {"x at line 2 column 5!", "x at line 2 column 5!"},
      {"x at line two column 5", "x at line two column 5"},
      {"x at line 2 column 99999999999", "x at line 2 column 99999999999"},
      {"no place", "no place"},
      // Only the last place is the reader's; a key may hold the words too.
      {"unknown field `a at line 1 column 2`, expected `parts` at line 3 column 4",
       "unknown field `a at line 1 column 2`, expected `parts`"},
      {"x at line 1 column 2 at line 3 column 4", "x at line 1 column 2"},
  };
  for (const auto& [in, out] : strip) EXPECT_EQ(strip_json_position(in), out) << in;
}

TEST(SettingsVolume, NumbersOnly) {
  const json::Value settings = *json::parse(R"({"volume.music": 0.4, "volume.voice": 1, "volume.ui": "1",
                                                "volume.sfx": -2})");
  // 0.4 as a double differs from 0.4f, so this holds only because the value comes back narrowed to
  // float.
  EXPECT_EQ(settings_volume(settings, "music"), 0.4f);
  EXPECT_EQ(settings_volume(settings, "voice"), 1.0f);
  EXPECT_EQ(settings_volume(settings, "sfx"), -2.0f);  // the caller clamps
  // The string "1" is not converted; like a missing key it gives no value, which differs from a
  // volume of 0.
  EXPECT_FALSE(settings_volume(settings, "ui"));
  EXPECT_FALSE(settings_volume(settings, "master"));
  // The lookup also takes a plain map of settings, with the same keys and the same result for a
  // missing one.
  std::map<std::string, json::Value, std::less<>> map{{"volume.music", json::Value(0.25)}};
  EXPECT_EQ(settings_volume(map, "music"), 0.25f);
  EXPECT_FALSE(settings_volume(map, "sfx"));
}

TEST(MaterialText, ReadsTheFifteenKeys) {
  auto m = material_file_from_text(R"({"color": "#ff0000", "roughness": null, "mode": "mask", "double_sided": true,
                                      "emissive_color": [1, 0.5, 0]})");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->color, engine::Color(std::string("#ff0000")));
  // A null counts as the key being left out, not as an error.
  EXPECT_FALSE(m->roughness);
  EXPECT_EQ(m->mode, "mask");
  EXPECT_EQ(m->double_sided, true);
  // An array fills the fields by position, in the key order listed below: color, then opacity. A
  // short one leaves the rest unset.
  auto short_array = material_file_from_text(R"(["#00ff00", 0.5])");
  ASSERT_TRUE(short_array) << short_array.error().message;
  EXPECT_EQ(short_array->opacity, 0.5f);
  EXPECT_FALSE(short_array->texture);

  const std::string keys =
      "`color`, `opacity`, `texture`, `roughness`, `metallic`, `metallic_roughness_texture`, `normal_texture`, "
      "`normal_scale`, `occlusion_texture`, `emissive`, `emissive_color`, `emissive_texture`, `mode`, "
      "`alpha_cutoff`, `double_sided`";
  // Fifteen nulls fill each field of the array form, so the sixteenth item, at column 92, is what
  // gets refused.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"Color": "#fff"})", "unknown field `Color`, expected one of " + keys + " at line 1 column 8"},
      {R"({"color": "#fff", "color": "#000"})", "duplicate field `color` at line 1 column 25"},
      {R"({"color": [1, 2]})", "data did not match any variant of untagged enum Color at line 1 column 16"},
      {R"("brick")", "invalid type: string \"brick\", expected struct MaterialFile at line 1 column 7"},
      {"[null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, 1]",
       "trailing characters at line 1 column 92"},
      {R"({"opacity": "1"})", "invalid type: string \"1\", expected f32 at line 1 column 15"},
      {R"({} x)", "trailing characters at line 1 column 4"},
  };
  for (const auto& [text, message] : cases) {
    auto r = material_file_from_text(text);
    // "read" stands in when the text is accepted by mistake, so error() is touched only on a
    // failure.
    EXPECT_EQ(r ? "read" : r.error().message, message) << text;
  }
}

struct ProjectFolder : ::testing::Test {
  fs::path project;
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    project = fs::temp_directory_path() /
              ("hv_content_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(project);
    fs::create_directories(project);
  }
  void TearDown() override { fs::remove_all(project); }
};

TEST_F(ProjectFolder, DataFileUpdateKeepsOrderAndRepeats) {
  // The keys are deliberately out of order: nested objects come out sorted, so `a` precedes `b` in
  // the expected file.
  json::Value fresh = *json::parse(R"({"b": 1, "a": [true]})");
  // No root file, or a kind without one: not handled, nothing written.
  EXPECT_FALSE(*update_json_data_file(project, "models", "x", fresh));
  ASSERT_TRUE(write_file_atomic(project / "weather.json", R"({"x": 1})"));
  EXPECT_FALSE(*update_json_data_file(project, "weather", "x", fresh));

  const std::string text = "{\"x\": 1, \"y\": {\"z\": 2, \"c\": 3}, \"x\": 4}";
  ASSERT_TRUE(write_file_atomic(project / "sounds.json", text));
  // A name the bundle lacks is not added: the result is empty and the file keeps its bytes.
  EXPECT_FALSE(*update_json_data_file(project, "sounds", "nope", fresh));
  EXPECT_EQ(*read_file(project / "sounds.json"), text);

  auto updated = update_json_data_file(project, "sounds", "x", fresh);
  // The result has two layers, an error or an optional path, so both are checked before the double
  // dereference.
  ASSERT_TRUE(updated && *updated);
  EXPECT_EQ(**updated, project / "sounds.json");
  EXPECT_EQ(*read_file(project / "sounds.json"),
            "{\n"
            "  \"x\": {\n    \"a\": [\n      true\n    ],\n    \"b\": 1\n  },\n"
            "  \"y\": {\n    \"c\": 3,\n    \"z\": 2\n  },\n"
            "  \"x\": {\n    \"a\": [\n      true\n    ],\n    \"b\": 1\n  }\n"
            "}\n");
  // The rewrite kept the old bundle as a backup copy, which restore and rollback use.
  const std::vector<BackupVersion> copies = list_backups(project, "sounds.json");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(*read_file(copies[0].path), text);

  ASSERT_TRUE(write_file_atomic(project / "prefabs.json", "[1]"));
  // A root file of the wrong shape is an error, unlike the unhandled kinds above, which give an
  // empty result.
  EXPECT_EQ(update_json_data_file(project, "prefabs", "x", fresh).error().message,
            "prefabs.json: invalid type: sequence, expected an object of name: definition at line 1 column 0");
}

}  // namespace
}  // namespace hv::play

// `halvern-play new`: the starter projects, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <toml++/toml.h>
#include <vector>

#include "audio/synth/synth_desc.h"
#include "json/text/reader.h"
#include "luau/vm/vm.h"
#include "platform/fs/files.h"
#include "platform/fs/project_backup.h"
#include "play/entry/cli.h"
#include "play/files/material_text.h"
#include "play/files/model_file.h"
#include "play/scene/scene_file.h"
#include "play/templates/new_game.h"
#include "play/templates/relay_server.h"
#include "play/templates/starter_files.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder that is gone again afterwards. The process id in its name keeps
// test programs running side by side apart; tests within one process take turns at the same path.
class NewGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-new-game-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left after ending without TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every file below `folder`, relative, sorted.
  static std::vector<std::string> files_below(const fs::path& folder) {
    // Directory iteration has no fixed order, hence the sort. Only regular files are listed, so an
    // empty folder does not show, and the forward slashes match the paths in the tests.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // An unreadable file gives a marker text, so a comparison fails with something to read and the
  // test carries on.
  static std::string text(const fs::path& p) { return read_file(p).value_or("(unreadable)"); }

  fs::path dir_;
};

// The files each template begins with, in writing order. The order is checked exactly, so a new
// common file belongs at its place here, not just anywhere in the list.
const std::vector<std::string> kCommon = {"Halvern.toml", "game.json", "input.json", "ui/hud.json", "ui/pause.json",
                                          "materials/ground.json", "scenes/main.json"};

TEST_F(NewGame, EachTemplateWritesItsFilesInOrderWithOneLineFeedAdded) {
  // The marker is what Halvern.toml records, and it is not always the name typed: "blank" is
  // stored as "empty".
  struct Case {
    std::string tmpl;
    StarterTemplate t;
    std::vector<std::string> paths;  // in writing order
    std::string marker;
  } cases[] = {
      {"blank", StarterTemplate::Blank, {"scripts/game.luau"}, "empty"},
      {"3d", StarterTemplate::Flat3d,
       {"models/tree.json", "materials/bark.json", "scripts/game.luau", "scripts/spin.luau", "sounds/click.json"},
       "3d"},
      {"vr", StarterTemplate::Vr,
       {"models/tree.json", "materials/bark.json", "scripts/game.luau", "scripts/spin.luau", "sounds/click.json"},
       "vr"},
  };
  for (const auto& c : cases) {
    fs::path folder = dir_ / c.tmpl;
    ASSERT_TRUE(create_new_game(folder, "Space Race", c.tmpl)) << c.tmpl;
    std::vector<std::string> order = kCommon;
    order.insert(order.end(), c.paths.begin(), c.paths.end());
    // The stored list is checked first, then used to check the disk: each file must be its stored
    // text plus one line feed. A text that already ends in one therefore ends in two on disk, as
    // Halvern.toml shows below.
    std::vector<StarterFile> stored = starter_files(c.t, "Space Race");
    std::vector<std::string> stored_paths;
    for (const StarterFile& f : stored) stored_paths.push_back(f.path);
    EXPECT_EQ(stored_paths, order) << c.tmpl;
    for (const StarterFile& f : stored) EXPECT_EQ(text(folder / f.path), f.text + "\n") << c.tmpl << " " << f.path;
    // The two server files are written by create_new_game but are not among the stored starter
    // files, so they are added only for the comparison with the disk.
    std::vector<std::string> want = order;
    want.push_back("server/go.mod");
    want.push_back("server/main.go");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files_below(folder), want) << c.tmpl;
    EXPECT_EQ(text(folder / "Halvern.toml"), "[project]\nname = \"Space Race\"\nengine = \"0.1.0\"\ntemplate = \"" +
                                                 c.marker + "\"\n\n");
    // Unlike the starter files, the server source gets no extra line feed.
    EXPECT_EQ(text(folder / "server/main.go"), kRelayServerSource);
    // The Luau scripts end with an empty line.
    EXPECT_TRUE(text(folder / "scripts/game.luau").ends_with("end\n\n")) << c.tmpl;
  }
  // Seven common files and one script, then the two server files.
  EXPECT_EQ(files_below(dir_ / "blank").size(), 8u + 2);
  EXPECT_NE(text(dir_ / "3d/scripts/game.luau"), text(dir_ / "vr/scripts/game.luau"));
  EXPECT_NE(text(dir_ / "vr/scripts/game.luau").find("print(\"Tip: add --vr to try this project on a headset.\")"),
            std::string::npos);
}

TEST_F(NewGame, GameJsonIsSortedPrettyJsonWithTheTitleUnchanged) {
  ASSERT_TRUE(create_new_game(dir_ / "g", "The \"Quoted\" Game", "3d"));
  // JSON can escape the title's quotes, so game.json keeps them. Halvern.toml, checked afterwards,
  // drops them from the name instead.
  EXPECT_EQ(text(dir_ / "g/game.json"), std::string(R"({
  "net": {
    "servers": [
      ")") + std::string(kPlatformRelayHost) + R"("
    ]
  },
  "scene": "scenes/main.json",
  "script": "scripts/game.luau",
  "title": "The \"Quoted\" Game"
}
)");
  EXPECT_EQ(text(dir_ / "g/Halvern.toml"),
            "[project]\nname = \"The Quoted Game\"\nengine = \"0.1.0\"\ntemplate = \"3d\"\n\n");
}

TEST_F(NewGame, TemplateTextsAreTrimmedAndCaseBlind) {
  // An error text repeats the template after trimming and lowering its case, so " Nope " is
  // reported as nope. "empty" is refused because it is only the marker written for blank, not a
  // name to type.
  struct Case {
    std::string typed;
    std::string error;  // empty: accepted
    std::string marker;
  } cases[] = {
      {"VR", "", "vr"},
      {"  vr\t", "", "vr"},
      {"Blank", "", "empty"},
      {"3D", "", "3d"},
      {"4d", "unknown template 4d; use blank, 3d, or vr", ""},
      {" Nope ", "unknown template nope; use blank, 3d, or vr", ""},
      {"", "unknown template ; use blank, 3d, or vr", ""},
      {"empty", "unknown template empty; use blank, 3d, or vr", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new folder for each case, since an accepted one leaves a game.json that would stop the
    // next.
    fs::path folder = dir_ / ("t" + std::to_string(n++));
    auto made = create_new_game(folder, "T", c.typed);
    if (c.error.empty()) {
      ASSERT_TRUE(made) << c.typed << ": " << made.error().message;
      EXPECT_NE(text(folder / "Halvern.toml").find("template = \"" + c.marker + "\""), std::string::npos);
    } else {
      ASSERT_FALSE(made) << c.typed;
      EXPECT_EQ(made.error().message, c.error);
      // The template is checked before the disk is touched, so a refusal leaves no folder behind.
      EXPECT_FALSE(fs::exists(folder));
    }
  }
}

TEST_F(NewGame, AnExistingGameJsonStopsItBeforeAnythingChanges) {
  fs::path folder = dir_ / "game";
  ASSERT_TRUE(create_new_game(folder, "First", "blank"));
  // A changed script shows whether the second call writes over files before it notices the
  // game.json.
  ASSERT_TRUE(write_file_atomic(folder / "scripts/game.luau", "-- mine\n"));
  auto before = files_below(folder);
  auto again = create_new_game(folder, "Second", "3d");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, folder.string() + " already has a game.json");
  EXPECT_EQ(files_below(folder), before);
  EXPECT_EQ(text(folder / "scripts/game.luau"), "-- mine\n");
  EXPECT_NE(text(folder / "Halvern.toml").find("First"), std::string::npos);
  // A game.json of any kind counts: a folder, or a link to nothing.
  fs::create_directories(dir_ / "a/game.json");
  EXPECT_FALSE(create_new_game(dir_ / "a", "A", "3d"));
  fs::create_directories(dir_ / "b");
  // The link's target does not exist. A check that follows links would report no game.json here,
  // so the link itself has to be looked at.
  fs::create_symlink(dir_ / "nowhere", dir_ / "b/game.json");
  EXPECT_FALSE(create_new_game(dir_ / "b", "B", "3d"));
  EXPECT_FALSE(fs::exists(dir_ / "b/Halvern.toml"));
}

// A folder of other work without a game.json (a Go server, a script kept
// from before) takes the starter; what its files of the starter's names
// held is kept among the project's backups, and the rest is left alone.
TEST_F(NewGame, TheFilesItReplacesAreKeptAmongTheBackups) {
  // There is no game.json among these files, so creation goes ahead. Two of the three have names
  // the starter also writes.
  const fs::path folder = dir_ / "work";
  const std::vector<std::pair<std::string, std::string>> mine = {
      {"server/main.go", "package main // MY SERVER\n"},
      {"scripts/game.luau", "-- mine\n"},
      {"notes.txt", "not the starter's\n"},
  };
  // The server and scripts folders do not exist yet; the test relies on write_file_atomic making
  // them.
  for (const auto& [path, bytes] : mine) ASSERT_TRUE(write_file_atomic(folder / path, bytes));
  ASSERT_TRUE(create_new_game(folder, "Work", "3d"));
  for (const auto& [path, bytes] : mine) {
    const std::vector<BackupVersion> kept = list_backups(folder, path);
    if (path == "notes.txt") {
      // The starter has no notes.txt, so this file keeps its bytes and gets no backup.
      EXPECT_EQ(text(folder / path), bytes);
      EXPECT_TRUE(kept.empty());
      continue;
    }
    EXPECT_NE(text(folder / path), bytes) << path << " is the starter's now";
    // Exactly one version: the file is saved once, with the bytes it had before the starter's were
    // written.
    ASSERT_EQ(kept.size(), 1u) << path;
    EXPECT_EQ(read_backup(folder, path, kept[0]).value_or(""), bytes) << path;
  }
  EXPECT_TRUE(list_backups(folder, "game.json").empty()) << "nothing was there to keep";
}

TEST_F(NewGame, AFolderThatCannotBeMadeIsNamed) {
  // Here the target folder's own path is taken by a file, so the error must begin with that path.
  ASSERT_TRUE(write_file_atomic(dir_ / "file", "x"));
  auto made = create_new_game(dir_ / "file", "T", "3d");
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().message.starts_with((dir_ / "file").string() + ": ")) << made.error().message;
  // The target can be made this time, but ui is a file, so writing gets through Halvern.toml,
  // game.json and input.json and stops at ui/hud.json. The error names the blocked folder, not the
  // project, and the files already written are not taken back.
  ASSERT_TRUE(write_file_atomic(dir_ / "g/ui", "a file where a folder goes"));
  auto blocked = create_new_game(dir_ / "g", "T", "3d");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().message.starts_with((dir_ / "g/ui").string() + ": ")) << blocked.error().message;
  EXPECT_TRUE(fs::exists(dir_ / "g/input.json"));  // what came before stays
}

// A path with a folder named exactly "games" gives the module path from there on; otherwise only
// the last folder counts, as with "Games/space". Trailing slashes are ignored. Where no usable
// name is left, as for "/", "a/.." or bytes that are not UTF-8, "game" takes its place.
TEST(RelayGoMod, ModulePathFollowsTheFolder) {
  struct Case {
    std::string folder, module;
  } cases[] = {
      {"games/space", "games/space/server"},
      {"/home/me/games/space/", "games/space/server"},
      {"space", "space/server"},
      {"./work/space", "space/server"},
      {"Games/space", "space/server"},
      {"games", "games/server"},
      {"/", "game/server"},
      {"a/..", "game/server"},
      {"bad\xFFname", "game/server"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(relay_go_mod(c.folder), "module " + c.module + "\n\ngo 1.27\n") << c.folder;
}

// The launcher reads Halvern.toml: whatever the title, it must stay one
// valid string value with no keys added.
TEST(HalvernToml, AnyTitleStaysOneValidTomlString) {
  // The fifth title tries to close the string and add keys of its own. Others hold what a TOML
  // string must escape, a valid two-byte character, and a byte that is not UTF-8.
  const std::string titles[] = {
      "Plain",
      "Back\\slash",
      "Two\nLines",
      "Tab\there",
      "\"\nengine = \"9\"\nextra = \"x",
      "Bell\x07 and del\x7F",
      "ends with \\",
      "caf\xC3\xA9",
      "bad \xFF byte",
  };
  for (const std::string& title : titles) {
    std::string toml_text = halvern_toml_text(title, StarterTemplate::Flat3d);
    toml::table table;
    // The parser throws on bad text. Catching it and moving on lets the remaining titles be tried.
    try {
      table = toml::parse(toml_text);
    } catch (const toml::parse_error& e) {
      ADD_FAILURE() << title << ": " << e.description() << "\n" << toml_text;
      continue;
    }
    const toml::table* project = table["project"].as_table();
    ASSERT_NE(project, nullptr);
    // Just name, engine and template. A title that broke out of its string would add "extra" as a
    // fourth key or make the text unreadable.
    EXPECT_EQ(project->size(), 3u) << toml_text;
    // Double quotes are dropped, while backslashes, line feeds and control characters must come
    // back unchanged once parsed.
    std::string want;
    for (char c : title)
      if (c != '"') want += c;
    // The lone 0xFF byte is read back as the replacement character U+FFFD, which is three bytes in
    // UTF-8.
    if (title == "bad \xFF byte") want = "bad \xEF\xBF\xBD byte";
    EXPECT_EQ(table["project"]["name"].value_or(std::string("?")), want) << toml_text;
    EXPECT_EQ(table["project"]["engine"].value_or(std::string("?")), "0.1.0");
    EXPECT_EQ(table["project"]["template"].value_or(std::string("?")), "3d");
  }
}

// The stored texts read with the engine's own readers.
TEST(StarterFiles, StoredTextsReadWithTheEnginesReaders) {
  auto vm = luau::Vm::create();
  ASSERT_TRUE(vm);
  for (StarterTemplate t : {StarterTemplate::Blank, StarterTemplate::Flat3d, StarterTemplate::Vr}) {
    for (const StarterFile& f : starter_files(t, "T")) {
      const std::string& p = f.path;
      // Kept apart from the chain below, so a scene, model, material or sound is read twice: once
      // as plain JSON and once by its own reader.
      if (p.ends_with(".json")) {
        EXPECT_TRUE(json::parse(f.text)) << p;
      }
      if (p.starts_with("scenes/")) {
        auto scene = SceneFile::from_text(f.text);
        // Fatal, because the next line reads through the result. A blank project's scene has no
        // entities; the other two have three.
        ASSERT_TRUE(scene) << p << ": " << scene.error().message;
        EXPECT_EQ(scene->entities.size(), t == StarterTemplate::Blank ? 0u : 3u);
      } else if (p.starts_with("models/")) {
        auto model = ModelFile::from_text(f.text);
        ASSERT_TRUE(model) << p << ": " << model.error().message;
        EXPECT_EQ(model->parts.size(), 2u);
      } else if (p.starts_with("materials/")) {
        EXPECT_TRUE(material_file_from_text(f.text)) << p;
      } else if (p.starts_with("sounds/")) {
        auto sound = audio::SynthDesc::from_text(f.text);
        EXPECT_TRUE(sound) << p << ": " << (sound ? "" : sound.error().message);
      } else if (p.ends_with(".luau")) {
        auto compiled = vm->check(p, f.text);
        EXPECT_TRUE(compiled) << p;
      }
    }
  }
}

// The command line's new mode with the real templates.
TEST_F(NewGame, TheCommandLineWritesAndReportsTheTemplateAsTyped) {
  std::string out, err;
  // Both lambdas append to the strings above by reference, so those must outlive env. Output adds
  // up over calls until it is cleared.
  CliEnv env{std::nullopt, [&](std::string_view s) { out += s; }, [&](std::string_view s) { err += s; }};
  const std::string folder = (dir_ / "space").string();
  EXPECT_EQ(cli_main({"new", folder, "--template", " VR "}, env, built_in_modes()), 0) << err;
  // The report repeats the template as typed, spaces and all, although " VR " was matched as vr.
  EXPECT_EQ(out, "Wrote " + folder + " ( VR ). Run it with: halvern-play " + folder + "\n");
  // No title was given, so the project takes the folder's last name.
  EXPECT_NE(text(dir_ / "space/Halvern.toml").find("name = \"space\""), std::string::npos);
  out.clear();
  // No template is named this time, but the game.json from the first run is what stops it, with
  // exit code 1. The exact match on err also shows that the first run wrote nothing there.
  EXPECT_EQ(cli_main({"new", folder}, env, built_in_modes()), 1);
  EXPECT_EQ(err, folder + " already has a game.json\n");
}

}  // namespace
}  // namespace hv::play

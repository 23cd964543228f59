// Which paths sync carries, and the walk that lists them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "editor/collab/sync_paths.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;

TEST(SyncPath, CarriesOnlyPlainPortableProjectFiles) {
  struct Case {
    std::string path;
    const char* reason;  // nullptr: carried
  };
  const std::string longest = std::string(235, 'a') + ".json";  // 240 bytes
  const Case cases[] = {
      {"scenes/main.json", nullptr},
      {"Scenes/Main.JSON", nullptr},
      {longest, nullptr},
      {"a" + longest, "is empty or longer than 240 bytes"},
      {"", "is empty or longer than 240 bytes"},
      {"dist/app.json", "is in a folder sync skips"},
      {"NODE_MODULES/x/a.json", "is in a folder sync skips"},
      {"levels/dist.json", nullptr},
      {"saves", "is not a file type sync carries"},  // a file named like a skipped folder
      {"a/.hidden/b.json", "is not a plain project path"},
      {".halvern/tmp/a.json", "is not a plain project path"},
      {"a//b.json", "is not a plain project path"},
      {"a/b.json/", "is not a plain project path"},
      {"./a.json", "is not a plain project path"},
      {"../a.json", "is not a plain project path"},
      {"docs/a:b.md", "has a character Windows does not allow in a name"},
      {"docs/a|b.md", "has a character Windows does not allow in a name"},
      {"a\\b.json", "has a character Windows does not allow in a name"},  // not a separator
      {"a\tb.json", "has a character Windows does not allow in a name"},
      {"a\xC2\x85" "b.json", "has a character Windows does not allow in a name"},  // U+0085
      {"notes/ plan.md", "has a name that starts with a space or ends with a dot or space"},
      {"notes/plan.md.", "has a name that starts with a space or ends with a dot or space"},
      {"notes /plan.md", "has a name that starts with a space or ends with a dot or space"},
      {"aux.png", "uses a name Windows keeps for devices"},
      {"sounds/COM3.wav", "uses a name Windows keeps for devices"},
      {"con/a.json", "uses a name Windows keeps for devices"},
      {"README", "is not a file type sync carries"},
      {"tool.exe", "is not a file type sync carries"},
      {"a.abcdefghijklmnop", "is not a file type sync carries"},  // 16 bytes
      {"go.work", "is not a file type sync carries"},
      {"go.mod", nullptr},
      {"go.sum", nullptr},
      {"fonts/a.OTF", nullptr},
      {"models/ship.glbpack", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto refused = check_sync_path(c.path);
    if (!c.reason) {
      EXPECT_EQ(refused, std::nullopt);
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->ends_with(std::string(" ") + c.reason)) << *refused;
  }
  // The path is quoted with escapes.
  EXPECT_EQ(check_sync_path("a\tb.json"), "\"a\\tb.json\" has a character Windows does not allow in a name");
  EXPECT_EQ(check_sync_path("x\"y.md"), "\"x\\\"y.md\" has a character Windows does not allow in a name");
}

TEST(SyncPath, DeviceNames) {
  const std::pair<const char*, bool> cases[] = {
      {"CON.txt", true},  {"con", true},       {"Aux.json", true},    {"COM1 .json", true}, {"lpt9", true},
      {"COM0", true},     {"LPT\xC2\xB9", true}, {"com\xC2\xB3.x", true}, {"CONIN$", true},     {"conout$.md", true},
      {"NUL\xE3\x80\x80.txt", true},  // an ideographic space before the dot
      {"console.json", false}, {"COM10", false}, {"CONX", false},   {"CLOCK$", false}, {"COM", false},
      {"LPT\xC2\xB4", false},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(is_device_name(name), device) << name;
}

class SyncWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("hv-sync-walk-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void file(const std::string& path, const std::string& bytes = "x") {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << bytes;
  }
  fs::path root_;
};

TEST_F(SyncWalk, ListsCarriedFilesAndNothingHiddenSkippedLinkedOrTooDeep) {
  file("game.json", "{}");
  file("scenes/main.json", "[]");
  file("scripts/a.luau", "print(1)");
  file("notes.exe");
  file(".halvern/autosave/scene.json");
  file(".git/config.json");
  file("scripts/.a.luau.collab-tmp");
  file("dist/app.json");
  file("Saves/slot.json");
  file("levels/dist.json");
  std::string deep = "d";
  for (int i = 1; i < 12; ++i) deep += "/d";
  file(deep + "/twelve.json");        // inside 12 folders: found
  file(deep + "/d/thirteen.json");    // inside 13: not
  fs::create_symlink(root_ / "game.json", root_ / "linked.json");
  fs::create_directories(root_ / "real");
  file("real/inside.json");
  fs::create_directory_symlink(root_ / "real", root_ / "linked_folder");
  const auto files = collect_sync_files(root_);
  std::vector<std::string> paths;
  for (const auto& [path, stamp] : files) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{deep + "/twelve.json", "game.json", "levels/dist.json",
                                             "real/inside.json", "scenes/main.json", "scripts/a.luau"}));
  EXPECT_EQ(files.at("scripts/a.luau").size, 8u);
  EXPECT_TRUE(files.at("scripts/a.luau").modified_ns);
}

TEST_F(SyncWalk, StopsAtTwentyThousandFiles) {
  for (int f = 0; f < 25; ++f) {
    const fs::path folder = root_ / ("f" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < 1000; ++i) std::ofstream(folder / (std::to_string(i) + ".json"));
  }
  EXPECT_EQ(collect_sync_files(root_).size(), kSyncFileLimit);
}

}  // namespace
}  // namespace hv::editor

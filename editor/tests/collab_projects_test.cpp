// Shared projects: folder names and places, session keys, members and peers,
// protected code and the lists a copy carries.

#include <gtest/gtest.h>

#include "editor/collab/collab_client.h"
#include "editor/collab/shared_projects.h"
#include "editor/tests/collab_fixture.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/tests/scoped_env.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

TEST(SharedProjects, FolderNamesKeepWhatEveryFileSystemTakes) {
  const std::pair<const char*, const char*> cases[] = {
      {"  My: Game.  ", "My Game"},
      {"Space/Race", "SpaceRace"},
      {"a\"*<>?\\|b", "ab"},
      {"tab\there", "tabhere"},
      {"ends in dots...", "ends in dots"},
      {"dot . space . ", "dot . space"},
      {"C:\\Games\\Demo", "CGamesDemo"},
      {"CON", "Shared Project"},
      {"com1.txt", "Shared Project"},
      {".hidden", "Shared Project"},
      {"...", "Shared Project"},
      {"::**", "Shared Project"},
      {"", "Shared Project"},
      {"Café", "Café"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(shared_project_folder_name(text), name) << text;
}

TEST(SharedProjects, AFreeFolderTakesTheFirstNumberNothingHolds) {
  TempFolder base("free");
  EXPECT_EQ(free_project_folder(base.path(), ""), base.path() / "Shared Project");
  fs::create_directories(base.path() / "Shared Project");
  base.write("Shared Project 2", "a file counts too");
  EXPECT_EQ(free_project_folder(base.path(), "  "), base.path() / "Shared Project 3");
  // A dangling link counts as present.
  fs::create_symlink(base.path() / "nowhere", base.path() / "Demo");
  EXPECT_EQ(free_project_folder(base.path(), "Demo"), base.path() / "Demo 2");
}

TEST(SharedProjects, TheProjectsFolderIsInTheDocumentsFolder) {
  TempFolder home("home");
  ScopedEnv env("HOME", home.path().string());
  env.set("XDG_CONFIG_HOME", (home.path() / "config").string());
  env.set("XDG_DOCUMENTS_DIR", (home.path() / "Docs").string());
  EXPECT_EQ(shared_projects_folder(), home.path() / "Docs" / "Halvern Projects");
  env.set("XDG_DOCUMENTS_DIR", std::nullopt);
  EXPECT_EQ(shared_projects_folder(), home.path() / "Halvern Projects");
}

TEST(SharedProjects, SessionKeysAreAbsolutePathsByText) {
  TempFolder root("keys");
  const fs::path here = fs::current_path();
  fs::current_path(root.path());
  fs::create_directories("real");
  fs::create_directory_symlink(root.path() / "real", root.path() / "link");
  EXPECT_EQ(session_key("game"), (root.path() / "game").string());
  EXPECT_EQ(session_key("./a/../game/"), (root.path() / "game").string());
  EXPECT_EQ(session_key(root.path() / "link"), (root.path() / "link").string()) << "links stay as written";
  EXPECT_EQ(session_key(std::string("/tmp/b\xff")), "/tmp/b\xEF\xBF\xBD");
  EXPECT_EQ(session_key(""), "");
  fs::current_path(here);
}

TEST(SharedProjects, ProtectedCodeIsGameJsonAtTheTopAndBuildFiles) {
  const std::pair<const char*, bool> cases[] = {
      {"game.json", true},      {"GAME.JSON", true},     {"levels/game.json", false}, {"server/main.go", true},
      {"go.mod", true},         {"go.sum", true},        {"src/lib.RS", true},        {"Cargo.toml", true},
      {"scripts/a.luau", false}, {"Makefile", false},    {"scenes/main.json", false},
  };
  for (const auto& [path, protected_path] : cases) EXPECT_EQ(is_protected_code_path(path), protected_path) << path;
}

TEST(SharedProjects, HaveAndSkippedListsKeepOnlyWellFormedEntries) {
  const auto have = parse_have_list(parsed(R"({
    "lower.json": "beef", "upper.json": "BEEF", "plus.json": "+ff",
    "letter.json": "beeg", "empty.json": "", "number.json": 48879, "minus.json": "-1",
    "long.json": "1ffffffffffffffff", "zeros.json": "0000000000000000f"
  })"));
  EXPECT_EQ(have.size(), 4u);
  EXPECT_EQ(have.at("lower.json"), 0xbeefu);
  EXPECT_EQ(have.at("upper.json"), 0xbeefu);
  EXPECT_EQ(have.at("plus.json"), 0xffu);
  EXPECT_EQ(have.at("zeros.json"), 0xfu);
  EXPECT_TRUE(parse_have_list(parsed("[]")).empty());

  const auto skipped = parse_skipped_list(parsed(
      R"([{"path":"a.bin","size":17000000},{"path":"b.bin"},{"path":3,"size":1},"c",{"path":"d.bin","size":-1},
          {"path":"e.bin","size":16500000}])"));
  EXPECT_EQ(skipped, (std::vector<std::pair<std::string, std::uint64_t>>{{"a.bin", 17000000}, {"e.bin", 16500000}}));
  EXPECT_TRUE(parse_skipped_list(parsed("{}")).empty());
}

TEST(SharedProjects, TheLocalHaveListHashesEveryCarriedFile) {
  TempFolder project("have");
  project.write("a.json", "{}");
  project.write("notes.exe", "x");
  project.write("big.bin", std::string(16'777'217, 'b'));
  EXPECT_EQ(json::to_text(local_have_walk(project.path()).have), R"({"a.json":"08f44b07b5901a25"})");
  // Past 800,000 bytes of text the list goes empty.
  for (int i = 0; i < 16000; ++i) project.write("many/" + std::string(30, 'n') + std::to_string(i) + ".json", "");
  EXPECT_TRUE(local_have_walk(project.path()).have.empty());
}

TEST(SharedProjects, MembersAndPeersReadWithTheirDefaults) {
  const json::Value list = parsed(R"([{"id":"m1","name":"Ann","role":"owner","online":true},
                                      {"id":2,"role":"Owner","online":"yes"}, 7])");
  EXPECT_EQ(members_from_json(list[0]), (ProjectMember{"m1", "Ann", true, true}));
  EXPECT_EQ(members_from_json(list[1]), (ProjectMember{"", "", false, false}));
  EXPECT_EQ(members_from_json(list[2]), (ProjectMember{}));

  CollabClient client;
  client.self_id = 4;
  add_room_peer(client, parsed(R"({"id":4,"name":"me","member":"m0","role":"member"})"));
  add_room_peer(client, parsed(R"({"name":"no id"})"));
  add_room_peer(client, parsed(R"({"id":-3,"name":"negative"})"));
  add_room_peer(client, parsed(R"({"id":9,"name":")" + std::string(70, 'x') + R"(","member":"m9","role":"owner"})"));
  add_room_peer(client, parsed(R"({"id":5,"member":7})"));
  ASSERT_EQ(client.peers.size(), 2u);
  EXPECT_EQ(client.peers.at(9), (RoomPeer{"m9", std::string(64, 'x'), true}));
  EXPECT_EQ(client.peers.at(5), (RoomPeer{"", "", false}));
  EXPECT_EQ(client.owner_peer(), 9u);
  add_room_peer(client, parsed(R"({"id":9,"name":"again","member":"m9","role":"member"})"));
  EXPECT_EQ(client.owner_peer(), std::nullopt);
}

}  // namespace
}  // namespace hv::editor

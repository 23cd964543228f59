// The creator's projects on this computer: which folders count, the names
// and descriptions Halvern.toml gives them, their order, the folder's size
// line, and writing a name or description back.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "player/app/local_projects.h"
#include "player/frame/launcher_texts.h"
#include "player/tests/launcher_fixture.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::LauncherFolders;
using testing::read_test_file;
using testing::write_test_file;

std::vector<std::string> names_of(const ProjectList& list) {
  std::vector<std::string> out;
  for (const auto& p : list.projects) out.push_back(p.name);
  return out;
}

void set_mtime(const fs::path& folder, std::int64_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << folder;
}

TEST(LocalProjects, TheNameAndDescriptionOfAHalvernToml) {
  LauncherFolders f;
  struct Case {
    const char* toml;  // nullptr: no Halvern.toml, only game.json
    std::string name, description;
  } cases[] = {
      {nullptr, "folder", ""},
      {"name = \"My World\"", "My World", ""},
      {"name=\"My World\"", "My World", ""},
      {"  name   =   'My World'  ", "My World", ""},
      {"name = My World", "My World", ""},
      {R"(name = "say \"hi\" \\ there")", "say \"hi\" \\ there", ""},
      {R"(name = "two\nlines")", "two\nlines", ""},
      {"[project]\nname = \"A\"\nengine = \"0.1.0\"\nname = \"B\"", "B", ""},
      {"name = \"A\" # a comment", "A\" # a comment", ""},
      {"names = \"not a name\"", "s = \"not a name", ""},
      {"names = \"x\"\nname = \"Real\"", "Real", ""},
      {"name =", "folder", ""},
      {"description = \"one\"\ndescription = 'two'", "folder", "two"},
      {"name = \"N\"\r\ndescription = \"crlf\"\r\n", "N", "crlf"},
      {"\xff\xfe", "folder", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml ? c.toml : "only game.json");
    fs::remove_all(f.projects / "folder");
    if (c.toml)
      write_test_file(f.projects / "folder" / "Halvern.toml", c.toml);
    else
      write_test_file(f.projects / "folder" / "game.json", "{}");
    const ProjectTitle title = read_project_title(f.projects / "folder");
    EXPECT_EQ(title.name, c.name);
    EXPECT_EQ(title.description, c.description);
  }
}

TEST(LocalProjects, ReadTomlString) {
  struct Case {
    const char* rest;
    std::optional<std::string> value;
  } cases[] = {
      {" = \"x\"", "x"},           {"=\"\"", ""},          {" = 'a\\\"b'", "a\\\"b"}, {" = \"a", std::nullopt},
      {"s = \"x\"", std::nullopt}, {" = x", std::nullopt}, {" = \"", std::nullopt},   {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_toml_string(c.rest), c.value) << c.rest;
}

TEST(LocalProjects, TheScanListsProjectFoldersNewestFirst) {
  LauncherFolders f;
  write_test_file(f.projects / "old" / "Halvern.toml", "name = \"Old\"\n");
  write_test_file(f.projects / "new" / "game.json", "{}");
  write_test_file(f.projects / "beta" / "Halvern.toml", "name = 'Beta'\n");
  write_test_file(f.projects / "alpha" / "Halvern.toml", "name = 'alpha'\n");
  write_test_file(f.projects / "empty" / "notes.txt", "");
  write_test_file(f.projects / "loose.json", "{}");
  fs::create_directories(f.projects / "dir-toml" / "Halvern.toml");
  // A link to a project elsewhere is listed too.
  write_test_file(f.root / "elsewhere" / "Halvern.toml", "name = \"Linked\"\n");
  fs::create_directory_symlink(f.root / "elsewhere", f.projects / "linked");
  set_mtime(f.projects / "old", 1'000);
  set_mtime(f.projects / "new", 3'000);
  set_mtime(f.projects / "beta", 2'000);
  set_mtime(f.projects / "alpha", 2'000);
  set_mtime(f.projects / "linked", 500);

  ProjectList list;
  scan_projects(list, {.projects_dir = f.projects});
  EXPECT_TRUE(list.scanned);
  EXPECT_EQ(names_of(list), (std::vector<std::string>{"new", "alpha", "Beta", "Old", "Linked"}));

  // A folder that cannot be listed gives an empty list.
  list.scanned = false;
  scan_projects(list, {.projects_dir = f.root / "missing"});
  EXPECT_TRUE(list.scanned);
  EXPECT_TRUE(list.projects.empty());
}

TEST(LocalProjects, ProjectOrder) {
  using std::chrono::seconds;
  const auto at = [](int s) { return std::chrono::system_clock::time_point(seconds(s)); };
  struct Case {
    LocalProject a, b;
    bool a_first;
  } cases[] = {
      {{"alpha", "", {}, at(5)}, {"Beta", "", {}, at(5)}, true},
      {{"Beta", "", {}, at(5)}, {"alpha", "", {}, at(5)}, false},
      {{"Map", "", {}, {}}, {"map2", "", {}, {}}, true},
      {{"map2", "", {}, {}}, {"Map", "", {}, {}}, false},
      {{"zed", "", {}, at(1)}, {"abc", "", {}, {}}, true},
      {{"abc", "", {}, {}}, {"zed", "", {}, at(1)}, false},
      {{"a", "", {}, at(9)}, {"b", "", {}, at(3)}, true},
      {{"same", "", {}, at(1)}, {"SAME", "", {}, at(1)}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(project_order(c.a, c.b), c.a_first) << c.a.name << " / " << c.b.name;
  const LocalProject one{"one", "", {}, at(2)};
  EXPECT_FALSE(project_order(one, one));
}

// The projects folder's size, asked for frame after frame as the Engine
// card asks: the answer follows files added and removed without a new
// scan, the window is woken when it changed and only then, and a folder
// that cannot be measured has none.
TEST(LocalProjects, TheSizeLineOfTheProjectsFolder) {
  LauncherFolders f;
  write_test_file(f.projects / "only" / "game.json", "{}");
  fs::resize_file(f.projects / "only" / "game.json", 300ull << 20);
  ProjectList list;
  scan_projects(list, {.projects_dir = f.projects});
  auto wakes = std::make_shared<std::atomic<int>>(0);
  const auto wake = [wakes] { ++*wakes; };
  // Asked each frame until the answer is `bytes`.
  const auto answer = [&](const fs::path& folder, std::optional<std::uint64_t> bytes) {
    std::optional<std::uint64_t> seen;
    for (int i = 0; i < 500; ++i) {
      seen = list.folder_size.bytes(folder, wake);
      if (seen == bytes) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return seen;
  };
  const std::optional<std::uint64_t> first = answer(f.projects, 300ull << 20);
  ASSERT_EQ(first, 300ull << 20);
  EXPECT_EQ(projects_size_line(list.projects.size(), *first), "1 projects \u00B7 300.0 MB");
  for (int i = 0; i < 500 && *wakes < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(*wakes, 1);
  // The same answer again and again wakes nobody.
  for (int i = 0; i < 20; ++i) list.folder_size.bytes(f.projects, wake);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(*wakes, 1);
  write_test_file(f.projects / "only" / "big.bin", std::string(1 << 20, 'x'));
  EXPECT_EQ(answer(f.projects, 301ull << 20), 301ull << 20) << "a file added";
  fs::remove(f.projects / "only" / "big.bin");
  EXPECT_EQ(answer(f.projects, 300ull << 20), 300ull << 20) << "a file removed";
  for (int i = 0; i < 500 && *wakes < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(*wakes, 3) << "the first answer, and each change";
  EXPECT_EQ(answer(f.root / "missing", std::nullopt), std::nullopt);
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{512ull << 10, "0.5 MB"}, {3ull << 30, "3.0 GB"}, {(1ull << 30) - 1, "1024.0 MB"}, {0, "0.0 MB"}};
  for (const Case& c : cases) EXPECT_EQ(folder_size_text(c.bytes), c.text) << c.bytes;
}

TEST(WriteProjectToml, ReplacesEveryLineOfTheKey) {
  LauncherFolders f;
  const fs::path folder = f.projects / "p";
  struct Case {
    const char* before;  // nullptr: no file
    const char* key;
    std::string value;
    std::string after;
  } cases[] = {
      {nullptr, "name", "New", "name = \"New\"\n"},
      {"[project]\r\nname = \"Old\"\r\nengine = \"0.1.0\"\r\n", "name", "New",
       "[project]\nname = \"New\"\nengine = \"0.1.0\"\n"},
      {"description = \"a\"\n  description= 'b'\nnames = \"x\"", "description", "c",
       "description = \"c\"\ndescription = \"c\"\nnames = \"x\"\n"},
      {"names = \"x\"", "name", "N", "names = \"x\"\nname = \"N\"\n"},
      {"engine = \"0.1.0\"", "description", "C:\\path \"q\"",
       "engine = \"0.1.0\"\ndescription = \"C:\\\\path \\\"q\\\"\"\n"},
      // A line break in the value stays inside the one line.
      {"name = \"A\"\nengine = \"0.1.0\"", "name", "two\nlines\nengine = \"evil\"",
       "name = \"two\\nlines\\nengine = \\\"evil\\\"\"\nengine = \"0.1.0\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.before) write_test_file(folder / "Halvern.toml", c.before);
    ASSERT_TRUE(write_project_toml(folder, c.key, c.value));
    EXPECT_EQ(read_test_file(folder / "Halvern.toml"), c.after);
  }
  // What was written reads back as the value, line break and all.
  const ProjectTitle title = read_project_title(folder);
  EXPECT_EQ(title.name, "two\nlines\nengine = \"evil\"");
  EXPECT_EQ(read_test_file(folder / "Halvern.toml").find("\nengine = \"evil\""), std::string::npos);
}

TEST(WriteProjectToml, ALinkInItsPlaceIsReplacedNotWrittenThrough) {
  LauncherFolders f;
  const fs::path folder = f.projects / "p";
  write_test_file(f.root / "victim", "name = \"victim\"\n");
  fs::create_directories(folder);
  fs::create_symlink(f.root / "victim", folder / "Halvern.toml");
  ASSERT_TRUE(write_project_toml(folder, "name", "mine"));
  EXPECT_EQ(read_test_file(f.root / "victim"), "name = \"victim\"\n");
  EXPECT_EQ(read_test_file(folder / "Halvern.toml"), "name = \"mine\"\n");
  EXPECT_FALSE(fs::is_symlink(folder / "Halvern.toml"));
}

TEST(WriteProjectToml, FailuresLeaveTheFileAlone) {
  LauncherFolders f;
  const fs::path gone = f.projects / "gone";
  EXPECT_EQ(write_project_toml(gone, "name", "x").error().message,
            "Could not update Halvern.toml: No such file or directory");
  EXPECT_FALSE(fs::exists(gone));
  const fs::path folder = f.projects / "p";
  fs::create_directories(folder / "Halvern.toml");
  const Status on_folder = write_project_toml(folder, "name", "x");
  ASSERT_FALSE(on_folder);
  EXPECT_EQ(on_folder.error().message.rfind("Could not update Halvern.toml: ", 0), 0u);
  EXPECT_TRUE(fs::is_directory(folder / "Halvern.toml"));
  fs::remove_all(folder);
  write_test_file(folder / "Halvern.toml", "name = \"\xff\"\nkeep = 1\n");
  EXPECT_FALSE(write_project_toml(folder, "name", "x"));
  EXPECT_EQ(read_test_file(folder / "Halvern.toml"), "name = \"\xff\"\nkeep = 1\n");
}

}  // namespace
}  // namespace hv::player

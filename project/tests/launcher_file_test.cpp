// The launcher's settings file: every row with its default and type, the
// files that are moved aside, the ones left alone, and the theme chosen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs/files.h"
#include "platform/tests/scoped_env.h"
#include "project/launcher/launcher_file.h"

namespace hv::project {
namespace {

namespace fs = std::filesystem;

// The roaming and local folders point into a folder of the test's own.
class LauncherFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's folders. A
    // process id can come round again, so remove_all clears what an earlier run may have left.
    root = fs::temp_directory_path() / ("hv_launcher_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    config = root / "config" / "Halvern Engine" / "config";
    fs::create_directories(config);
    fs::create_directories(root / "data");
    // load_launcher_file and launcher_theme take no path, so both variables must point into root
    // before a test calls them; otherwise they would work on the settings of whoever runs the
    // tests.
    env.set("XDG_CONFIG_HOME", (root / "config").string());
    env.set("XDG_DATA_HOME", (root / "data").string());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // ASSERT_TRUE returns from this helper only: after a failed write the calling test carries on,
  // with the failure recorded.
  void write_launcher(std::string_view text) { ASSERT_TRUE(write_file_atomic(file(), text)); }
  fs::path file() const { return config / "launcher.toml"; }
  fs::path backup() const { return config / "launcher.toml.bak"; }
  std::string contents(const fs::path& path) const {
    Result<std::string> bytes = read_file(path);
    return bytes ? *bytes : "<missing>";
  }

  fs::path root, config;
  ScopedEnv env;
};

TEST_F(LauncherFileTest, NoFileGivesTheDefaultsAndWritesNothing) {
  Result<LauncherRead> read = load_launcher_file();
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->path, file());
  const LauncherSettings& s = read->file.settings;
  EXPECT_EQ(s.projects_dir, root / "data" / "Halvern Projects");
  EXPECT_EQ(s.editor, "code");
  EXPECT_TRUE(s.intro);
  EXPECT_TRUE(s.hidden.empty());
  EXPECT_EQ(s.crash_seen, 0u);
  EXPECT_FALSE(s.details_width);
  EXPECT_TRUE(s.scan_on_start);
  EXPECT_FALSE(s.announce_found);
  EXPECT_TRUE(s.crash_reports);
  EXPECT_TRUE(s.open_fullscreen);
  EXPECT_TRUE(s.loading_screen);
  EXPECT_EQ(s.appearance, Appearance::Dark);
  EXPECT_TRUE(read->file.projects.empty());
  // launcher_theme reads the file on its own, so it comes before the two checks below, which then
  // show that neither call left a file behind.
  EXPECT_EQ(launcher_theme(), UiTheme::Dark);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(LauncherFileTest, EveryRowIsRead) {
  // The text opens with a newline, which the last check of this test counts. Forest gives the
  // optional project keys too; Cave stops at the three required ones, so its values below are the
  // defaults.
  write_launcher(R"(
[settings]
projects_dir = "/games"
editor = "vim"
intro = false
hidden = ["/games/old", "/games/older"]
crash_seen = 7
details_width = 320.5
scan_on_start = false
announce_found = true
crash_reports = false
open_fullscreen = false
loading_screen = false
appearance = "light"

[[project]]
name = "Forest"
path = "/games/forest"
engine = "0.1.0"
template = "vr"
has_server = true
last_opened = 1700000000000
favorite = true

[[project]]
name = "Cave"
path = "/games/cave"
engine = "0.1.0"
)");
  Result<LauncherRead> read = load_launcher_file();
  ASSERT_TRUE(read) << read.error().message;
  const LauncherSettings& s = read->file.settings;
  EXPECT_EQ(s.projects_dir, "/games");
  EXPECT_EQ(s.editor, "vim");
  EXPECT_FALSE(s.intro);
  EXPECT_EQ(s.hidden, (std::vector<fs::path>{"/games/old", "/games/older"}));
  EXPECT_EQ(s.crash_seen, 7u);
  EXPECT_EQ(s.details_width, 320.5f);
  EXPECT_FALSE(s.scan_on_start);
  EXPECT_TRUE(s.announce_found);
  EXPECT_FALSE(s.crash_reports);
  EXPECT_FALSE(s.open_fullscreen);
  EXPECT_FALSE(s.loading_screen);
  EXPECT_EQ(s.appearance, Appearance::Light);
  ASSERT_EQ(read->file.projects.size(), 2u);
  const LauncherProject& forest = read->file.projects[0];
  EXPECT_EQ(forest.name, "Forest");
  EXPECT_EQ(forest.path, "/games/forest");
  EXPECT_EQ(forest.engine, "0.1.0");
  EXPECT_EQ(forest.template_kind, ProjectTemplate::Vr);
  EXPECT_TRUE(forest.has_server);
  // 1700000000000 is far above 4294967295, so a field or a reader limited to 32 bits would not
  // give this value back.
  EXPECT_EQ(forest.last_opened, 1700000000000u);
  EXPECT_TRUE(forest.favorite);
  const LauncherProject& cave = read->file.projects[1];
  EXPECT_EQ(cave.template_kind, ProjectTemplate::Empty);
  EXPECT_FALSE(cave.has_server);
  EXPECT_EQ(cave.last_opened, 0u);
  EXPECT_FALSE(cave.favorite);
  EXPECT_EQ(launcher_theme(), UiTheme::Light);
  // Eleven characters are the leading newline plus the ten of "[settings]".
  EXPECT_EQ(contents(file()).substr(0, 11), "\n[settings]") << "read, never rewritten";
}

// Files that are read and kept, with the theme they give.
TEST_F(LauncherFileTest, UsableFilesAndTheirTheme) {
  struct Case {
    std::string_view name, text;
    UiTheme theme;
  };
  // The [settings] table may be left out altogether, as in "projects only", but once present it
  // must have projects_dir, so each settings case carries one. "system" ends up dark like "dark"
  // itself. An integer is taken where a width is wanted, and unknown keys and tables are passed
  // over.
  const Case cases[] = {
      {"light", "[settings]\nprojects_dir = \"/p\"\nappearance = \"light\"\n", UiTheme::Light},
      {"system", "[settings]\nprojects_dir = \"/p\"\nappearance = \"system\"\n", UiTheme::Dark},
      {"dark", "[settings]\nprojects_dir = \"/p\"\nappearance = \"dark\"\n", UiTheme::Dark},
      {"projects only", "[[project]]\nname = \"a\"\npath = \"/a\"\nengine = \"1\"\n", UiTheme::Dark},
      {"empty", "", UiTheme::Dark},
      {"unknown keys everywhere",
       "colour = 3\n[settings]\nprojects_dir = \"/p\"\nappearance = \"light\"\nfont = \"big\"\n"
       "[[project]]\nname = \"a\"\npath = \"/a\"\nengine = \"1\"\nstars = [1, 2]\n[extra]\nx = true\n",
       UiTheme::Light},
      {"an integer width", "[settings]\nprojects_dir = \"/p\"\ndetails_width = 300\nappearance = \"light\"\n",
       UiTheme::Light},
      {"inline projects", "project = [{name = \"a\", path = \"/a\", engine = \"1\", template = \"3d\"}]\n",
       UiTheme::Dark},
  };
  for (const Case& c : cases) {
    write_launcher(c.text);
    Result<LauncherRead> read = load_launcher_file();
    EXPECT_TRUE(read) << c.name << ": " << (read ? "" : read.error().message);
    EXPECT_EQ(launcher_theme(), c.theme) << c.name;
    EXPECT_EQ(contents(file()), c.text) << c.name;
    EXPECT_FALSE(fs::exists(backup())) << c.name;
  }
}

// Files that do not parse or fit: an error naming the file, the file moved
// to launcher.toml.bak (replacing the one before), the dark theme, and the
// defaults at the next start.
TEST_F(LauncherFileTest, UnusableFilesAreMovedAside) {
  struct Case {
    std::string_view name, text, error_part;
  };
  // One bad row refuses the whole file: crash_seen = -1 costs the valid projects_dir beside it as
  // well. Names are matched exactly, so "Light" and "3D" are refused where "light" and "3d" are
  // accepted. Where the message names a table or key, error_part holds that name.
  const Case cases[] = {
      {"appearance in capitals", "[settings]\nprojects_dir = \"/p\"\nappearance = \"Light\"\n", "struct Settings"},
      {"no projects_dir", "[settings]\nappearance = \"light\"\n", "projects_dir"},
      {"project without engine", "[[project]]\nname = \"a\"\npath = \"/a\"\n", "struct ProjectEntry"},
      {"project without name", "[[project]]\npath = \"/a\"\nengine = \"1\"\n", "`name`"},
      {"project without path", "[[project]]\nname = \"a\"\nengine = \"1\"\n", "`path`"},
      {"template in capitals", "[[project]]\nname = \"a\"\npath = \"/a\"\nengine = \"1\"\ntemplate = \"3D\"\n",
       "template"},
      {"negative crash_seen", "[settings]\nprojects_dir = \"/p\"\ncrash_seen = -1\n", "crash_seen"},
      {"negative last_opened", "[[project]]\nname = \"a\"\npath = \"/a\"\nengine = \"1\"\nlast_opened = -5\n",
       "last_opened"},
      {"string for a boolean", "[settings]\nprojects_dir = \"/p\"\nintro = \"yes\"\n", "intro"},
      {"number for a path", "[settings]\nprojects_dir = 5\n", "projects_dir"},
      {"hidden of numbers", "[settings]\nprojects_dir = \"/p\"\nhidden = [1]\n", "hidden"},
      {"key given twice", "[settings]\nprojects_dir = \"/p\"\nprojects_dir = \"/q\"\n", ""},
      {"table given twice", "[settings]\nprojects_dir = \"/p\"\n[settings]\nintro = true\n", ""},
      {"settings not a table", "settings = 3\n", "struct Settings"},
      {"project not an array", "project = 3\n", "struct ProjectEntry"},
      {"not TOML", "[settings\n", ""},
  };
  // With a backup already there, even the first case has to replace one; after that each case
  // replaces the text left by the case before it.
  ASSERT_TRUE(write_file_atomic(backup(), "older"));
  for (const Case& c : cases) {
    write_launcher(c.text);
    Result<LauncherRead> read = load_launcher_file();
    ASSERT_FALSE(read) << c.name;
    EXPECT_TRUE(read.error().message.starts_with(file().string() + ": ")) << read.error().message;
    EXPECT_NE(read.error().message.find(c.error_part), std::string::npos) << c.name << ": " << read.error().message;
    EXPECT_FALSE(fs::exists(file())) << c.name;
    EXPECT_EQ(contents(backup()), c.text) << c.name;
    // The failed load has moved the file away, so this second load finds none and succeeds with
    // the defaults. The error is therefore seen once, by the first caller.
    Result<LauncherRead> next = load_launcher_file();
    EXPECT_TRUE(next && next->file.settings.appearance == Appearance::Dark) << c.name;
  }
  write_launcher("[settings]\nprojects_dir = \"/p\"\nappearance = \"Light\"\n");
  // launcher_theme has no way to return an error, so a refusal becomes the dark theme. No
  // load_launcher_file comes before it here, which shows that this call moves the file aside by
  // itself.
  EXPECT_EQ(launcher_theme(), UiTheme::Dark);
  EXPECT_FALSE(fs::exists(file()));
}

// A text and what comes of it: a refusal's message, or a kept string.
struct Case {
  // What this holds depends on the table: a file name in findings, a whole TOML text in refusals,
  // and just the string literal after "name = " in kept.
  std::string text;
  std::string expected;
};

// toml++ 3.3, asked whether a character outside ASCII is white space, can
// reach a branch it marks unreachable, and assumes unchecked that a table
// header begins with a key and that no "}" stands where an array expects a
// value. So it reads the file as ASCII with the same meaning; a character
// TOML allows nowhere, a header without a key or such a "}" is refused
// before it reads anything.
TEST_F(LauncherFileTest, TheTomlReaderGetsAsciiWithTheSameMeaning) {
  // As found (the first byte chose the file in the fuzz run that found it).
  const Case findings[] = {
      {"toml-bare-key-u0278-unreachable.bin", "unexpected character U+0278 outside a string or comment at line 1 column 2"},
      {"toml-array-closed-by-brace-assume.bin", "expected a value or closing ']' in an array, saw '}' at line 1 column 4"},
  };
  for (const Case& c : findings) {
    Result<std::string> found = read_file(std::string(HV_TEST_DATA "/") + c.text);
    // substr(1) throws on an empty string, so an empty finding has to stop the test here. The
    // column in the expected message is counted without the dropped byte.
    ASSERT_TRUE(found && !found->empty()) << c.text;
    write_launcher(found->substr(1));
    Result<LauncherRead> read = load_launcher_file();
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, file().string() + ": " + c.expected);
    EXPECT_FALSE(fs::exists(file())) << c.text;
    EXPECT_EQ(contents(backup()), found->substr(1)) << c.text;
  }

  // Columns start at 1, and a header error points at the header's first bracket, not at the
  // character that spoils it: "  [[=]]" gives column 3. In "x = [{a = [}]}]" the "}" at column 12
  // is refused although a table is open, because the innermost open bracket is the array's. The
  // multi-line string ending in four quotes keeps the first as content and closes with the other
  // three, so the character on the next line is outside it.
  const Case refusals[] = {
      {"[settings]\nprojects_dir = \"/p\"\ncaf\xC3\xA9 = 1\n",
       "unexpected character U+00E9 outside a string or comment at line 3 column 4"},
      {"x = 1\xC9\xB8\n", "unexpected character U+0278 outside a string or comment at line 1 column 6"},
      {"x = [1, \xE3\x80\x80 2]\n", "unexpected character U+3000 outside a string or comment at line 1 column 9"},
      {"x = \"\"\"a\"\"\"\"\n\xC9\xB8 = 1\n",
       "unexpected character U+0278 outside a string or comment at line 2 column 1"},
      {"x = \"a\\\xC9\xB8\"\n", "unexpected character U+0278 after a backslash at line 1 column 8"},
      {"x = \"\"\"\\\xC9\xB8\"\"\"\n", "unexpected character U+0278 after a backslash at line 1 column 9"},
      {"x = 1\n\xFF = 2\n", "stream did not contain valid UTF-8"},
      {"[\x01s]\n", "expected a key in a table header at line 1 column 1"},
      {"x = 1\n  [[=]]\n", "expected a key in a table header at line 2 column 3"},
      {"[\n", "expected a key in a table header at line 1 column 1"},
      {"x = [1, }\n", "expected a value or closing ']' in an array, saw '}' at line 1 column 9"},
      {"x = [\n  # a comment\n  }\n", "expected a value or closing ']' in an array, saw '}' at line 3 column 3"},
      {"x = [{a = [}]}]\n", "expected a value or closing ']' in an array, saw '}' at line 1 column 12"},
  };
  for (const Case& c : refusals) {
    // read_launcher_text works on the text alone, so these messages have no path in front and no
    // file is moved; the findings above go through load_launcher_file to check both.
    const Result<LauncherFile> parsed = read_launcher_text(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().message, c.expected) << c.text;
  }
  // toml++'s own refusals stay its own; a value it scans to its end reads
  // only ASCII.
  for (std::string_view text :
       {"[ [a]]\n", "[]\n", "x = 0x1\"\xC7\xAB\"\n", "x = [\n[=]]\n", "x = {a = 1]\n", "[a}\n"}) {
    const Result<LauncherFile> parsed = read_launcher_text(text);
    ASSERT_FALSE(parsed) << text;
    // Only two texts of the check that runs before toml++ are ruled out; toml++'s own wording is
    // left open. The character after 0x1 sits between quotes, so it does not count as outside a
    // string, and in "[a}" no array is open.
    EXPECT_EQ(parsed.error().message.find("unexpected character"), std::string::npos) << parsed.error().message;
    EXPECT_EQ(parsed.error().message.find("in an array, saw"), std::string::npos) << parsed.error().message;
  }
  // A "}" that closes an inline table inside an array is the file's own.
  const Result<LauncherFile> inline_tables = read_launcher_text(
      "project = [{name = \"a\", path = \"/a\", engine = \"1\"},\n  {name = \"b\", path = \"/b\", engine = \"1\"}]\n");
  ASSERT_TRUE(inline_tables) << inline_tables.error().message;
  EXPECT_EQ(inline_tables->projects.size(), 2u);

  // Inside strings and comments every character is the file's own.
  const Case kept[] = {
      {"\"Caf\xC3\xA9 \xC9\xB8\xF0\x9F\x8C\x8D\"", "Caf\xC3\xA9 \xC9\xB8\xF0\x9F\x8C\x8D"},
      {"'C:\\\xC9\xB8 \"q\"'", "C:\\\xC9\xB8 \"q\""},
      {"\"\"\"\n\xC9\xB8\n\xE3\x80\x80\"\"\" # \xC9\xB8", "\xC9\xB8\n\xE3\x80\x80"},
      {"'''\xC9\xB8\\n\"\"\"'''''", "\xC9\xB8\\n\"\"\"''"},
      {"\"a\\\"\xC9\xB8\\\\\"", "a\"\xC9\xB8\\"},
      {"\"\"\"a \\\n   \xC9\xB8\"\"\"\"", "a \xC9\xB8\""},
  };
  for (const Case& c : kept) {
    // The same character stands in a comment before the literal and in the path after it. If the
    // literal's end were found in the wrong place, the rows behind it would be misread, so the
    // check on path guards the scan too.
    const std::string text = "# \xC9\xB8 a comment\n[[project]]\nname = " + c.text + "\npath = '/\xC9\xB8'\nengine = \"1\"\n";
    const Result<LauncherFile> parsed = read_launcher_text(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().message;
    ASSERT_EQ(parsed->projects.size(), 1u);
    EXPECT_EQ(parsed->projects[0].name, c.expected) << c.text;
    EXPECT_EQ(parsed->projects[0].path, "/\xC9\xB8");
  }
  // The three leading bytes are the UTF-8 byte order mark. It stands outside any string, yet at
  // the start of the text it is accepted and not reported as an unexpected character.
  const Result<LauncherFile> marked =
      read_launcher_text("\xEF\xBB\xBF[settings]\nprojects_dir = \"/\xC9\xB8\"\nappearance = \"light\"\n");
  ASSERT_TRUE(marked) << marked.error().message;
  EXPECT_EQ(marked->settings.projects_dir, "/\xC9\xB8");
}

TEST_F(LauncherFileTest, FoldersLinksAndUnreadableFilesStayWhereTheyAre) {
  fs::create_directories(file());
  Result<LauncherRead> folder = load_launcher_file();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->file.settings.appearance, Appearance::Dark);
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_FALSE(fs::exists(backup()));
  fs::remove(file());

  // A link to a valid light file is not followed.
  const fs::path target = root / "elsewhere.toml";
  ASSERT_TRUE(write_file_atomic(target, "[settings]\nprojects_dir = \"/p\"\nappearance = \"light\"\n"));
  fs::create_symlink(target, file());
  // The target asks for the light theme, so reading through the link would show up as a light
  // result.
  EXPECT_EQ(launcher_theme(), UiTheme::Dark);
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_FALSE(fs::exists(backup()));
  fs::remove(file());

  // Not UTF-8: an error, and the file is left in place.
  write_launcher("[settings]\nprojects_dir = \"/p\xff\"\n");
  Result<LauncherRead> bad = load_launcher_file();
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with(file().string() + ": "));
  // In UnusableFilesAreMovedAside an error comes with the file gone; here it comes with the file
  // still there. An error alone therefore does not tell a caller whether launcher.toml exists.
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(LauncherFileTest, DefaultProjectsFolderFollowsTheLocalFolder) {
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  // SetUp gave this variable a value under root; the newer one has to win. Nothing here creates
  // /srv/data, as the paths are only compared.
  EXPECT_EQ(default_projects_folder(), fs::path("/srv/data/Halvern Projects"));
  EXPECT_EQ(default_launcher_file().settings.projects_dir, fs::path("/srv/data/Halvern Projects"));
}

}  // namespace
}  // namespace hv::project

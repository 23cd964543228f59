// `halvern-play export` in process, with the game check and the running
// program given by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/branding/icon.h"
#include "play/branding/png_codec.h"
#include "play/export/export_files.h"
#include "play/export/export_game.h"
#include "play/export/export_info.h"
#include "play/export/game_id.h"
#include "play/export/license_text.h"
#include "play/pe/pe_image.h"
#include "play/pe/resource_tree.h"
#include "play/project_files/folder_names.h"
#include "play/templates/new_game.h"
#include "play/tests/pe_builder.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

const std::string kNotices = "Not beside this exe, so not exported: THIRD-PARTY-NOTICES.txt. Without the notices "
                             "file, the game breaks the open source licenses inside it.\n";

// Runs exports on real folders under the temp directory. SetUp gives a test its own game copy, a
// small program file and a notices file; run() then calls export_game with callbacks that write
// into the members below. A test steers the game check through check_errors_ and check_failure_,
// and reads the outcome from out_, err_ and checked_.
class Export : public ::testing::Test {
 protected:
  // One starter for the suite; each test works on a copy of it.
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folders;
    // remove_all clears what an earlier process with the same id left.
    starter_ = fs::temp_directory_path() / ("hv-export-starter-" + std::to_string(::getpid()));
    fs::remove_all(starter_);
    if (auto made = create_new_game(starter_ / "Space", "Space", "3d"); !made) starter_error_ = made.error().message;
  }
  static void TearDownTestSuite() { fs::remove_all(starter_); }

  void SetUp() override {
    ASSERT_EQ(starter_error_, "");
    dir_ = fs::temp_directory_path() / ("hv-export-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    game_ = dir_ / "Space";
    fs::copy(starter_ / "Space", game_, fs::copy_options::recursive);
    program_ = dir_ / "bin/halvern-play";
    // The literal is split because a hex escape takes as many hex digits as follow, and the E of
    // ELF would become part of it.
    ASSERT_TRUE(write_file_atomic(program_, "\x7F" "ELF the program bytes"));
    fs::permissions(program_, fs::perms::owner_all);
    ASSERT_TRUE(write_file_atomic(dir_ / "bin/THIRD-PARTY-NOTICES.txt", "notices\n"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The callbacks capture this, so a context must not outlive its test. The fixed clock gives
  // exported_at 10 in export.json, and machine becomes the ending of the program copy, as in
  // Space.x86_64.
  ExportContext context() {
    ExportContext cx{.program = program_,
                     .check = [this](const fs::path& folder, std::uint32_t frames) -> Result<std::vector<std::string>> {
                       // Records the folder and frame count, so a test can tell whether the check
                       // ran and with what. A set check_failure_ means the check itself could not
                       // be done; check_errors_ are problems found in the game.
                       checked_.push_back(folder.string() + " " + std::to_string(frames));
                       if (check_failure_) return fail(*check_failure_);
                       return check_errors_;
                     },
                     .out = [this](std::string_view s) { out_ += s; },
                     .err = [this](std::string_view s) { err_ += s; },
                     .now = [] { return std::int64_t{10}; },
                     .machine = "x86_64"};
    return cx;
  }

  int run(const fs::path& folder, const fs::path& out, std::vector<std::string> rest = {}) {
    out_.clear();
    err_.clear();
    return export_game(folder, out, rest, context());
  }

  static std::string text(const fs::path& p) { return read_file(p).value_or("(unreadable)"); }

  // Adds one member (`"key": value`) to the game's game.json.
  void add_to_manifest(const std::string& member) {
    // Inserts before the scene key, which must be there: replace throws when find returns npos. A
    // second call puts its member after the first one.
    std::string manifest = text(game_ / "game.json");
    manifest.replace(manifest.find("\"scene\""), 0, member + ",\n  ");
    ASSERT_TRUE(write_file_atomic(game_ / "game.json", manifest));
  }
  // A PNG of w x h pixels in the game folder.
  void put_png(const std::string& rel, std::uint32_t w, std::uint32_t h) {
    // Four bytes a pixel, so 300 x 300 needs 360,000. Widening w first keeps the product out of
    // 32-bit arithmetic.
    ASSERT_TRUE(write_file_atomic(game_ / rel, *encode_png_rgba(std::string(std::size_t{w} * h * 4, '\x40'), w, h)));
  }

  // Builds the first two report lines. The size is measured on the finished folder, so call this
  // after run(); 1,572,864 bytes prints as 1.5 MB. The file count is given by the test, so a wrong
  // count in the report shows up.
  std::string report_head(const fs::path& out, std::uint64_t files, const std::string& copy) {
    char mb[32];
    std::snprintf(mb, sizeof mb, "%.1f", static_cast<double>(folder_size(out)) / 1048576.0);
    return "Exported " + std::to_string(files) + " files to " + out.string() + " (" + mb + " MB)\nRun: " +
           (out / copy).string() + "\n";
  }

  static inline fs::path starter_;
  static inline std::string starter_error_;
  fs::path dir_, game_, program_;
  std::string out_, err_;
  std::vector<std::string> checked_;
  std::vector<std::string> check_errors_;
  std::optional<std::string> check_failure_;
};

TEST_F(Export, WritesAFolderAPlayerCanRun) {
  const fs::path out = dir_ / "dist/deeper/space";  // made with its parents
  ASSERT_EQ(run(game_, out), 0) << err_;
  EXPECT_EQ(err_, "");
  EXPECT_EQ(checked_, (std::vector<std::string>{game_.string() + " 120"}));
  // The 11 are the game's own files, listed one by one below; the program copy, notices, license
  // and export.json are not counted.
  EXPECT_EQ(out_, report_head(out, 11, "Space.x86_64") +
                      "Included: game.json, input.json, materials, models, scenes, scripts, sounds, ui\n"
                      "Left out: Halvern.toml, server\n");
  // The game's files, without the tool entries.
  for (std::string f : {"game.json", "input.json", "ui/hud.json", "ui/pause.json", "materials/ground.json",
                        "materials/bark.json", "scenes/main.json", "models/tree.json", "scripts/game.luau",
                        "scripts/spin.luau", "sounds/click.json"})
    EXPECT_EQ(text(out / "Space" / f), text(game_ / f)) << f;
  EXPECT_FALSE(fs::exists(out / "Space/server"));
  EXPECT_FALSE(fs::exists(out / "Space/Halvern.toml"));
  // The program copy, still executable, and what travels beside it.
  EXPECT_EQ(text(out / "Space.x86_64"), text(program_));
  EXPECT_NE(fs::status(out / "Space.x86_64").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(text(out / "THIRD-PARTY-NOTICES.txt"), "notices\n");
  EXPECT_EQ(text(out / "Halvern Engine License.txt"), kEngineLicenseText);
  EXPECT_FALSE(fs::exists(out / "Space.png"));  // no icon
  const std::string info_text = text(out / "export.json");
  EXPECT_EQ(info_text,
            "{\n  \"game\": \"Space\",\n  \"name\": \"Space\",\n  \"engine_version\": \"0.1.0\",\n  \"exported_at\": "
            "10\n}\n");
  // The program entry reads it back and finds the copied game.
  auto info = parse_export_info(info_text);
  ASSERT_TRUE(info) << info.error().message;
  // The name gets joined to the out folder, so it has to be a plain folder name and not a path
  // leading elsewhere.
  EXPECT_TRUE(is_plain_folder_name(info->game));
  EXPECT_TRUE(fs::is_regular_file(out / info->game / "game.json"));

  // A second export into the same folder stops at the not-empty check.
  EXPECT_EQ(run(game_, out), 1);
  EXPECT_EQ(err_, "the out folder " + out.string() + " is not empty\n");
  EXPECT_EQ(out_, "");
}

TEST_F(Export, NameZipAndAnEmptyOutFolder) {
  fs::create_directories(dir_ / "empty");
  // The first --name wins and the second is ignored. An out folder that exists but is empty is
  // accepted.
  ASSERT_EQ(run(game_, dir_ / "empty", {"--zip", "--name", "Space_Race", "--name", "Other"}), 0) << err_;
  EXPECT_TRUE(out_.ends_with("Left out: Halvern.toml, server\n"
                             "--zip skipped: this build has no zip writer. Zip the out folder by hand.\n"))
      << out_;
  EXPECT_TRUE(fs::exists(dir_ / "empty/Space_Race.x86_64"));
  EXPECT_TRUE(fs::is_directory(dir_ / "empty/Space"));  // the game keeps its folder's name
  auto info = parse_export_info(text(dir_ / "empty/export.json"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->game, "Space");
  EXPECT_EQ(info->name, "Space_Race");
  // Five lines: Exported, Run, Included, Left out and the --zip notice. A further line would mean
  // an unexpected notice.
  EXPECT_EQ(std::count(out_.begin(), out_.end(), '\n'), 5);
  EXPECT_FALSE(fs::exists(dir_ / "empty.zip"));

  // --name as the last argument gives no Name.
  ASSERT_EQ(run(game_, dir_ / "last", {"--name"}), 0) << err_;
  EXPECT_TRUE(fs::exists(dir_ / "last/Space.x86_64"));
}

TEST_F(Export, ListsToolEntriesAndUnreadEntriesAndIncludesTheIconsFolder) {
  for (std::string d : {".git", "saves", ".halvern", "screenshots", "docs", "art"}) fs::create_directories(game_ / d);
  ASSERT_TRUE(write_file_atomic(game_ / "notes.json", "[]"));
  ASSERT_TRUE(write_file_atomic(game_ / ".gitignore", "saves/\n"));
  ASSERT_TRUE(write_file_atomic(game_ / "docs/readme.md", "# notes\n"));
  put_png("art/icon.png", 300, 300);
  // In JSON this is a path with one backslash, and it is still found as art/icon.png. Naming the
  // icon is also what moves art into the included list, while docs stays among the entries not
  // read.
  add_to_manifest(R"("icon": "art\\icon.png")");

  auto lists = list_export_files(game_);
  ASSERT_TRUE(lists) << lists.error().message;
  EXPECT_EQ(lists->included, (std::vector<std::string>{"art", "game.json", "input.json", "materials", "models",
                                                       "scenes", "scripts", "sounds", "ui"}));
  EXPECT_EQ(lists->left_out, (std::vector<std::string>{".git", ".gitignore", ".halvern", "Halvern.toml",
                                                       "notes.json", "saves", "screenshots", "server"}));
  EXPECT_EQ(lists->not_read, (std::vector<std::string>{"docs"}));

  const fs::path out = dir_ / "out";
  ASSERT_EQ(run(game_, out), 0) << err_;
  // 12 is the starter's 11 files plus art/icon.png; Space.png beside the program is not counted.
  EXPECT_EQ(out_, report_head(out, 12, "Space.x86_64") +
                      "Included: art, game.json, input.json, materials, models, scenes, scripts, sounds, ui\n"
                      "Left out: .git, .gitignore, .halvern, Halvern.toml, notes.json, saves, screenshots, server\n"
                      "Not exported, the engine does not read these: docs\n");
  EXPECT_TRUE(fs::exists(out / "Space/art/icon.png"));
  EXPECT_FALSE(fs::exists(out / "Space/docs"));
  EXPECT_FALSE(fs::exists(out / "Space/notes.json"));
  // The icon beside the program: its largest image, 256 pixels.
  auto icon = read_png_image(text(out / "Space.png"));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
}

TEST_F(Export, AnIconInAFolderTheEngineReadsChangesNoList) {
  put_png("textures/icon.png", 64, 64);
  add_to_manifest(R"("icon": "textures/icon.png")");
  auto lists = list_export_files(game_);
  ASSERT_TRUE(lists);
  // The engine reads textures anyway, so naming an icon in it must not list the folder a second
  // time.
  EXPECT_EQ(std::count(lists->included.begin(), lists->included.end(), "textures"), 1);
  EXPECT_TRUE(lists->not_read.empty());
}

TEST_F(Export, LinksInsideTheGameAreNotFollowed) {
  fs::create_directories(dir_ / "private");
  ASSERT_TRUE(write_file_atomic(dir_ / "private/secret.txt", "keys"));
  fs::create_directory_symlink(dir_ / "private", game_ / "scripts/private");
  fs::create_symlink(dir_ / "private/secret.txt", game_ / "scripts/secret.luau");
  fs::remove_all(game_ / "sounds");
  fs::create_directory_symlink(dir_ / "private", game_ / "sounds");
  const fs::path out = dir_ / "out";
  ASSERT_EQ(run(game_, out), 0) << err_;
  // 11 starter files less sounds/click.json, which went with the real sounds folder.
  EXPECT_TRUE(out_.starts_with("Exported 10 files to ")) << out_;
  EXPECT_TRUE(fs::exists(out / "Space/scripts/game.luau"));
  // symlink_status looks at the link itself, so a link copied as a link is caught even when its
  // target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "Space/scripts/private")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "Space/scripts/secret.luau")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "Space/sounds")));
}

TEST_F(Export, AnOutFolderInsideTheGameIsRefusedBeforeAnythingIsWritten) {
  fs::create_directory_symlink(game_, dir_ / "shortcut");
  fs::create_directories(game_ / "scenes/deep");
  // The same game folder reached by different spellings: itself, a child, a trailing slash, ..
  // steps, a step through a folder that does not exist, a symbolic link, and .. from deep inside.
  // Comparing raw path text would miss several of these.
  const std::string outs[] = {
      game_.string(),
      (game_ / "dist").string(),
      game_.string() + "/",
      (dir_ / "Space/../Space/dist").string(),
      (dir_ / "nothing/../Space/dist").string(),
      (dir_ / "shortcut/dist").string(),
      (game_ / "scenes/deep/../../dist").string(),
  };
  for (const std::string& out : outs) {
    // run() leaves checked_ alone, so it is emptied here to show that this spelling is refused
    // before the game check.
    checked_.clear();
    EXPECT_EQ(run(game_, out), 1) << out;
    EXPECT_EQ(err_, "the out folder " + out + " is inside the game folder " + game_.string() +
                        "; pick a folder outside it\n");
    EXPECT_TRUE(checked_.empty());
  }
  EXPECT_FALSE(fs::exists(game_ / "dist"));
  EXPECT_FALSE(fs::exists(dir_ / "nothing"));
  // The game reached through the link is the same game.
  EXPECT_EQ(run(dir_ / "shortcut", game_ / "dist"), 1);
  EXPECT_TRUE(err_.starts_with("the out folder ")) << err_;
  // A sibling whose name only begins like the game's is outside it.
  EXPECT_EQ(run(game_, dir_ / "Space2"), 0) << err_;
}

TEST_F(Export, RefusalsWithTheirMessages) {
  ASSERT_TRUE(write_file_atomic(dir_ / "a-file", "x"));
  fs::create_directories(dir_ / "full");
  ASSERT_TRUE(write_file_atomic(dir_ / "full/keep.txt", "x"));
  fs::create_directories(dir_ / "nogame");
  // A folder called game.json does not make a game; it has to be a file.
  fs::create_directories(dir_ / "dirgame/game.json");
  // These folders hold real games, so the refusal comes from the folder name. The first two are
  // refused even with a usable --name, because the game keeps its folder name inside the export.
  for (std::string bad : {"Bad.", "Bad ", "a:b"}) {
    ASSERT_TRUE(create_new_game(dir_ / bad, "T", "blank"));
  }
  struct Case {
    fs::path folder, out;
    std::vector<std::string> rest;
    std::string err;
  } cases[] = {
      {dir_ / "nogame", dir_ / "o", {}, (dir_ / "nogame").string() + " has no game.json, so it is not a game\n"},
      {dir_ / "dirgame", dir_ / "o", {}, (dir_ / "dirgame").string() + " has no game.json, so it is not a game\n"},
      {dir_ / "Bad.", dir_ / "o", {"--name", "Good"}, (dir_ / "Bad.").string() + " is not a usable name for the exe\n"},
      {dir_ / "Bad ", dir_ / "o", {"--name", "Good"}, (dir_ / "Bad ").string() + " is not a usable name for the exe\n"},
      {dir_ / "a:b", dir_ / "o", {}, (dir_ / "a:b").string() + " is not a usable name for the exe\n"},
      {game_, dir_ / "o", {"--name", "x/y"}, "x/y is not a usable name for the exe\n"},
      {game_, dir_ / "o", {"--name", ".."}, ".. is not a usable name for the exe\n"},
      {game_, dir_ / "o", {"--name", "Who?"}, "Who? is not a usable name for the exe\n"},
      {game_, dir_ / "full", {}, "the out folder " + (dir_ / "full").string() + " is not empty\n"},
      {game_, dir_ / "a-file", {}, (dir_ / "a-file").string() + " is a file, not a folder\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.folder, c.out, c.rest), 1) << c.folder << " " << c.out;
    EXPECT_EQ(err_, c.err);
    EXPECT_EQ(out_, "");
  }
  // None of the refusals got as far as the game check or created the shared out folder o.
  EXPECT_TRUE(checked_.empty());
  EXPECT_FALSE(fs::exists(dir_ / "o"));
}

TEST_F(Export, TheGameCheckComesFirstAndWritesNothingWhenItFails) {
  check_errors_ = {"scripts/game.luau:3: attempt to call a nil value", "entity 4 fell out of the world"};
  EXPECT_EQ(run(game_, dir_ / "out"), 1);
  EXPECT_EQ(err_,
            "the game has 2 error(s); fix them and export again\n"
            "  error: scripts/game.luau:3: attempt to call a nil value\n"
            "  error: entity 4 fell out of the world\n");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  check_errors_.clear();
  check_failure_ = "game.json: missing field `x`";
  EXPECT_EQ(run(game_, dir_ / "out"), 1);
  EXPECT_EQ(err_, "the game could not be checked: game.json: missing field `x`\n");
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(Export, AFileThatCannotBeCopiedEndsTheExportWithItsPath) {
  // Opening a pipe for reading normally blocks until something opens it for writing, so the copy
  // must look at the file type first or this test would hang.
  ASSERT_EQ(::mkfifo((game_ / "scripts/pipe").c_str(), 0600), 0);
  EXPECT_EQ(run(game_, dir_ / "out"), 1);
  EXPECT_EQ(err_, (game_ / "scripts/pipe").string() + ": not a regular file\n");
  EXPECT_EQ(out_, "");
}

TEST_F(Export, WithoutTheNoticesFileTheExportSaysSoAndSucceeds) {
  fs::remove(dir_ / "bin/THIRD-PARTY-NOTICES.txt");
  ASSERT_EQ(run(game_, dir_ / "out"), 0) << err_;
  EXPECT_TRUE(out_.ends_with("Left out: Halvern.toml, server\n" + kNotices)) << out_;
}

TEST_F(Export, ProgramAndIconFailuresAreReported) {
  ExportContext cx = context();
  // program is a Result, so the failed lookup is passed in directly. run() would build a fresh
  // context, hence the plain export_game call.
  cx.program = fail("readlink failed");
  EXPECT_EQ(export_game(game_, dir_ / "out", {}, cx), 1);
  EXPECT_EQ(err_, "cannot find this exe: readlink failed\n");

  put_png("textures/icon.png", 64, 32);
  add_to_manifest(R"("icon": "textures/icon.png")");
  EXPECT_EQ(run(game_, dir_ / "out"), 1);
  EXPECT_EQ(err_, "the exe could not take the game's name and icon: game.json: icon \"textures/icon.png\": must be "
                  "square, but it is 64 by 32 pixels\n");

  // The icon is still 64 by 32, but the unknown field is reported instead: a manifest that does
  // not parse is refused before the icon's shape matters.
  add_to_manifest(R"("bogus": 1)");
  EXPECT_EQ(run(game_, dir_ / "out2"), 1);
  EXPECT_TRUE(err_.starts_with("the exe could not take the game's name and icon: game.json: unknown field `bogus`, "
                               "expected one of `title`, `scene`, `script`, `window`, `save_version`, `language`, "
                               "`version`, `company`, `copyright`, `icon`, `net`"))
      << err_;
}

// A console Windows program as the running program: the copy becomes the
// game's own windowed program.
TEST_F(Export, AConsoleProgramCopyTakesTheGamesNameAndVersion) {
  testing::PeSpec spec;
  spec.sections.push_back({".text", 0, std::string(32, '\xC3')});
  // Replaces the text from SetUp with a PE image, so there are resources to write the name and
  // version into. The copy still ends in .x86_64, because that comes from machine in the context
  // and not from the file format.
  ASSERT_TRUE(write_file_atomic(program_, testing::build_pe(spec)));
  add_to_manifest(R"("version": "2.5")");
  ASSERT_EQ(run(game_, dir_ / "out"), 0) << err_;
  auto image = check_pe_headers(text(dir_ / "out/Space.x86_64"));
  ASSERT_TRUE(image);
  // Offset 68 of the optional header is the subsystem field, and 2 means a windowed program
  // without a console.
  EXPECT_EQ(*read_u16_at(image->bytes, image->optional_header + 68), 2);
  auto tree = parse_resource_tree(*image);
  ASSERT_TRUE(tree);
  const std::string& block = tree->at(ResourceName::id(kVersionType)).at(ResourceName::id(1)).at(kEnglishUs).bytes;
  // File version 2.5.0.0 in VS_FIXEDFILEINFO, right after the root's key.
  EXPECT_EQ(*read_u32_at(block, 40 + 8), 0x00020005u);
  // Space.x86_64 in UTF-16: 12 characters, 24 bytes. The length is given because the constructor
  // would otherwise stop at the first zero byte, and the literal is split so that a digit such as
  // 6 does not join the \0 before it as an octal escape.
  EXPECT_NE(block.find(std::string("S\0p\0a\0c\0e\0.\0x\0" "8\0" "6\0_\0" "6\0" "4\0", 24)), std::string::npos);
}

// The real program reads the export.json of a folder exported with it.
TEST_F(Export, TheRealProgramRunsTheExportedGame) {
  // Swaps the text file from SetUp for the real program, whose path comes from the build as a
  // macro.
  program_ = HV_PLAY_PROGRAM;
  ASSERT_EQ(run(game_, dir_ / "out"), 0) << err_;
  // Without a display: a player's run with one would open the game's
  // window and play until it is closed.
  auto copy = run_captured({.program = dir_ / "out/Space.x86_64",
                            .env = {{"DISPLAY", ":65000"}, {"SDL_VIDEODRIVER", "x11"}}});
  // The exit status is left unchecked; it is enough that the program started, did not complain
  // about export.json and did not print its usage text.
  ASSERT_TRUE(copy);
  // Whatever running a game does in this build, export.json was accepted.
  EXPECT_EQ(copy->err.find("export.json"), std::string::npos) << copy->err;
  EXPECT_EQ(copy->out.find("Usage:"), std::string::npos) << copy->out;
}

// Up to 64 characters, the first a letter or digit: a dash or underscore is accepted inside but
// not at the start. A letter beyond ASCII, such as the one in gäme, is refused.
TEST(GameId, LowerCaseLettersDigitsDashesAndUnderscores) {
  EXPECT_TRUE(is_game_id("my-game_2"));
  EXPECT_TRUE(is_game_id("0"));
  EXPECT_TRUE(is_game_id(std::string(64, 'a')));
  for (std::string bad : {"My-game", "-game", "_game", "", "game!", "gäme", "my game"}) EXPECT_FALSE(is_game_id(bad)) << bad;
  EXPECT_FALSE(is_game_id(std::string(65, 'a')));
}

}  // namespace
}  // namespace hv::play

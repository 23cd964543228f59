// The content folder frame: listing a kind's folder, the entries of a kind
// with its bundle file, and the game's extensions.

#include <gtest/gtest.h>

#include "play/game/content_frame.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/extension.h"
#include "play/project_files/project_path.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

using ContentFrame = ProjectTest;

// Exercises the reading of a game's content files and extensions against real files and links in a
// temporary project folder. Tests write files through the fixture, list them with
// list_content_files, and hand that list to load_data_bundle, which puts the listed files first
// and the bundle's definitions after them. Faults in the bundle file go to bundle.errors, while a
// listed file that cannot be read stays an entry whose text holds the error. Most expectations
// compare exact labels, so paths are made relative to the project with forward slashes. The
// extension tests call their loaders directly.
std::vector<std::string> labels(const fs::path& project, const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const fs::path& f : files) out.push_back(relative_slash_path(project, f));
  return out;
}

TEST_F(ContentFrame, ListingKeepsExactExtensionsSortsByBytesAndSkipsLinks) {
  // The names probe the extension rule: .json is a bare dot name with no extension, door.JSON
  // differs in case, and door.json.json counts because its last extension is json.
  write("prefabs/b.json", "{}");
  write("prefabs/door.JSON", "{}");
  write("prefabs/.json", "{}");
  write("prefabs/noext", "{}");
  write("prefabs/door.json.json", "{}");
  write("prefabs/a/z.json", "{}");
  write("prefabs/B.json", "{}");
  write("prefabs/a.json", "{}");
  write("elsewhere/x.json", "{}");
  // Following this link would add prefabs/linked/x.json, and following the next would add
  // prefabs/alias.json; both are absent from the expected list.
  fs::create_directory_symlink(project / "elsewhere", project / "prefabs" / "linked");
  fs::create_symlink(project / "prefabs" / "b.json", project / "prefabs" / "alias.json");
  // Order is by path component, not by the whole string. Capital B (0x42) sorts before a (0x61),
  // and folder "a" sorts before "a.json" because it is a prefix, although '.' is a smaller byte
  // than '/'.
  EXPECT_EQ(labels(project, list_content_files(project / "prefabs", "json")),
            (std::vector<std::string>{"prefabs/B.json", "prefabs/a/z.json", "prefabs/a.json", "prefabs/b.json",
                                      "prefabs/door.json.json"}));
  // A kind's folder that is a link gives nothing; a missing one nothing too.
  fs::create_directory_symlink(project / "elsewhere", project / "sounds");
  // The link's target does hold x.json, so an empty result shows that the link was not followed.
  EXPECT_TRUE(list_content_files(project / "sounds", "json").empty());
  EXPECT_TRUE(list_content_files(project / "missing", "json").empty());
}

TEST_F(ContentFrame, FilesEightLevelsDownAreFoundNineAreNot) {
  // The file sits in the eighth folder below data, the deepest level searched; the next one is a
  // level further and is left out without an error.
  write("data/1/2/3/4/5/6/7/8/eight.json", "{}");
  write("data/1/2/3/4/5/6/7/8/9/nine.json", "{}");
  EXPECT_EQ(labels(project, list_content_files(project / "data", "json")),
            (std::vector<std::string>{"data/1/2/3/4/5/6/7/8/eight.json"}));
}

TEST_F(ContentFrame, EntriesFromTheFolderThenTheBundle) {
  write("materials/a/oak.json", R"({"color": "red"})");
  write("materials/b/oak.json", R"({"color": "blue"})");
  write("materials/stone.json", "\xEF\xBB\xBF{}");
  // Each definition plays a part: the first glass is kept, stone and oak clash with files, "bad
  // name" has a space, the second glass is a duplicate, and steel is plain. That leaves glass and
  // steel after three folder files, five entries in all.
  write("materials.json", "{\n  \"glass\": {\"opacity\": 0.5},\n  \"stone\": {},\n  \"oak\": {},\n"
                          "  \"bad name\": {},\n  \"glass\": {\"b\": 1, \"a\": 2},\n  \"steel\": {\"z\": 1, \"a\": [1]}\n}");
  DataBundle bundle = load_data_bundle(project, "materials", list_content_files(project / "materials", "json"));
  ASSERT_EQ(bundle.entries.size(), 5u);
  const ContentEntry& a = bundle.entries[0];
  EXPECT_EQ(a.asset_name, "a/oak");
  EXPECT_EQ(a.file_stem, "oak");
  EXPECT_EQ(a.file_label, "materials/a/oak.json");
  EXPECT_FALSE(a.from_bundle);
  EXPECT_EQ(bundle.entries[1].asset_name, "b/oak");
  EXPECT_EQ(*bundle.entries[2].text, "{}");  // the byte-order mark is gone
  const ContentEntry& glass = bundle.entries[3];
  EXPECT_EQ(glass.file_label, "materials.json (glass, line 2)");
  EXPECT_EQ(*glass.text, R"({"opacity":0.5})");
  EXPECT_TRUE(glass.from_bundle);
  EXPECT_EQ(glass.path, project / "materials.json");
  // Keys come out sorted: the source has z before a.
  EXPECT_EQ(*bundle.entries[4].text, R"({"a":[1],"z":1})");
  EXPECT_EQ(bundle.errors, (std::vector<std::string>{
                               "materials.json line 5: \"bad name\" cannot be a name; use letters, digits, _ or -",
                               "materials.json line 6: \"glass\" is defined twice",
                               "materials.json (stone, line 3): \"stone\" is also materials/stone.json; keep one of them",
                               "materials.json (oak, line 4): \"oak\" is also materials/a/oak.json; keep one of them",
                           }));
}

TEST_F(ContentFrame, BundleProblemsKeepTheFolderEntries) {
  write("models/rock.json", "{}");
  // Valid JSON of the wrong shape: the array costs one error, and rock.json still becomes an
  // entry.
  write("models.json", "[1]");
  DataBundle bundle = load_data_bundle(project, "models", list_content_files(project / "models", "json"));
  ASSERT_EQ(bundle.entries.size(), 1u);
  EXPECT_EQ(bundle.errors, (std::vector<std::string>{
                               "models.json: invalid type: sequence, expected an object of name: definition at line 1 "
                               "column 0"}));
  // Only the seven kinds have a bundle; a bundle that is a link is not read.
  write("sequences.json", R"({"intro": {}})");
  EXPECT_TRUE(load_data_bundle(project, "sequences", {}).entries.empty());
  write("elsewhere.json", R"({"x": {}})");
  fs::create_symlink(project / "elsewhere.json", project / "prefabs.json");
  DataBundle linked = load_data_bundle(project, "prefabs", {});
  EXPECT_TRUE(linked.entries.empty());
  EXPECT_TRUE(linked.errors.empty());
  // A bundle of nothing but white space is an error, unlike a missing or linked one, which is
  // silent.
  write("sounds.json", "  \n ");
  EXPECT_EQ(load_data_bundle(project, "sounds", {}).errors.size(), 1u);
}

TEST_F(ContentFrame, LargeFilesAreNotRead) {
  write("prefabs/big.json", std::string(9'000'000, ' '));
  // Exactly 8 * 1024 * 1024 = 8,388,608 bytes with the two braces counted, so the limit itself is
  // still accepted.
  write("prefabs/edge.json", "{}" + std::string(8'388'608 - 2, ' '));
  DataBundle bundle = load_data_bundle(project, "prefabs", list_content_files(project / "prefabs", "json"));
  ASSERT_EQ(bundle.entries.size(), 2u);
  ASSERT_FALSE(bundle.entries[0].text);
  EXPECT_EQ(bundle.entries[0].text.error().message, "prefabs/big.json: larger than 8 MB");
  EXPECT_TRUE(bundle.entries[1].text);
  // The byte 0xFF cannot occur in UTF-8.
  write("prefabs/bad.json", "\xFF{}");
  EXPECT_EQ(read_text_file(project, "prefabs/bad.json", "prefabs/bad.json").error().message,
            "prefabs/bad.json: stream did not contain valid UTF-8");
  // A definition file swapped for a link after the listing is not followed.
  fs::remove(project / "prefabs" / "edge.json");
  fs::create_symlink(project / "prefabs" / "big.json", project / "prefabs" / "edge.json");
  // The path is passed by hand, as if listed before the swap. The link's target is itself too
  // large, so the check for "link" tells this refusal from the size error.
  bundle = load_data_bundle(project, "prefabs", {project / "prefabs" / "edge.json"});
  ASSERT_EQ(bundle.entries.size(), 1u);
  ASSERT_FALSE(bundle.entries[0].text);
  const std::string& refused = bundle.entries[0].text.error().message;
  EXPECT_TRUE(refused.starts_with("prefabs/edge.json: ")) << refused;
  EXPECT_NE(refused.find("link"), std::string::npos) << refused;
}

using Extensions = ProjectTest;

TEST_F(Extensions, ManifestAndIdRules) {
  const fs::path ext = project / "extensions";
  // The dereference unwraps the Result, so what is tested is an empty optional: having no
  // extension is not an error.
  EXPECT_FALSE(*load_extension(ext / "none"));  // no folder: no extension
  fs::create_directories(ext / "empty");
  EXPECT_FALSE(*load_extension(ext / "empty"));  // no extension.json: none either
  write("extensions/tools/extension.json", R"({"id": "tool", "name": "T", "version": "1"})");
  EXPECT_EQ(load_extension(ext / "tools").error().message, "id \"tool\" must match its folder name \"tools\"");
  // The id equals its folder name here, so the capitals alone cause the refusal.
  write("extensions/My-Ext/extension.json", R"({"id": "My-Ext", "name": "T", "version": "1"})");
  EXPECT_EQ(load_extension(ext / "My-Ext").error().message, "id \"My-Ext\" must be lowercase letters, digits and -");
  // The unknown key "author" fails the whole manifest; the next write is the same without it and
  // loads.
  write("extensions/x/extension.json", R"({"id": "x", "name": "T", "version": "1", "author": "me"})");
  EXPECT_FALSE(load_extension(ext / "x"));
  // A null description counts as not given, and docs falls back to its default.
  write("extensions/x/extension.json", R"({"id": "x", "name": "T", "version": "1", "description": null})");
  std::optional<ExtensionManifest> m = *load_extension(ext / "x");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->docs, "docs");
  EXPECT_FALSE(m->description);
  fs::create_directory_symlink(ext / "x", ext / "y");
  // The id "x" would not match folder "y" either, but the link is reported first.
  EXPECT_EQ(load_extension(ext / "y").error().message, "the extension folder is a link, which games may not use");
  // Names such as con and com1 are reserved devices on Windows; com0 and com10 fall outside that
  // set.
  for (const char* id : {"com1", "con", ""}) EXPECT_FALSE(is_valid_extension_id(id)) << id;
  for (const char* id : {"com0", "com10", "a-1"}) EXPECT_TRUE(is_valid_extension_id(id)) << id;
}

TEST_F(Extensions, ScriptsAreLuauFilesInsideTheFolderUpTo256KB) {
  const fs::path ext = project / "extensions" / "x";
  // 256 * 1024 = 262,144 bytes is accepted and one byte more is refused.
  write("extensions/x/a.luau", std::string(262'144, '-'));
  write("extensions/x/b.luau", std::string(262'145, '-'));
  EXPECT_TRUE(extension_command_script(ext, "a.luau"));
  EXPECT_EQ(extension_command_script(ext, "b.luau").error().message, "b.luau: larger than 256 KB");
  // No such file was written, yet the error concerns the suffix: the name is checked before the
  // disk.
  EXPECT_EQ(extension_command_script(ext, "a.LUAU").error().message, "\"a.LUAU\" must be a .luau file");
  EXPECT_EQ(extension_command_script(ext, "../x.luau").error().message,
            "\"../x.luau\" must be a path inside the project folder");
  EXPECT_EQ(extension_command_script(ext, "missing.luau").error().message,
            "missing.luau: No such file or directory");
}

}  // namespace
}  // namespace hv::play

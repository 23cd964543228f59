// Content made by command on a small game: models from recipes, textures and
// materials saved into the project, checked in replies and on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/fs/files.h"
#include "play/branding/png_codec.h"
#include "play/commands/model_recipes.h"
#include "play/commands/surface_commands.h"
#include "play/game/game.h"
#include "play/tests/game_command_fixture.h"
#include "play/tests/headless_game_fixture.h"
#include "play/tests/sound_files.h"

namespace hv::play::testing {
namespace {

// Runs content commands against a small project on disk, then compares the reply text and the
// files left behind. GeneratedContent writes and opens the project and offers two ways in: the
// inherited command() goes through run_command, while arm() calls a handler function directly, so
// the handler's own refusals can be read. Both turn a failure into "error: " plus its message, so
// a test compares one string either way. SoundImport stands on another fixture and checks the
// copied file against the game's list of sound names. The recipe test needs no game.
class GeneratedContent : public HeadlessGameTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", R"({"title": "Content", "scene": "scenes/main.json"})");
    write("scenes/main.json", R"({"entities": []})");
    // The stone entry has to be in the root file beforehand: the material test relies on it to see
    // an existing entry updated in place.
    write("materials.json", R"({"stone": {"color": "#808080"}})");
    // Opening comes last because it reads the project folder and runs a first tick, so the files
    // above must already exist.
    open();
  }
  // The arm itself, as an unchecked caller reaches it.
  std::string arm(Result<json::Value> (*run)(Game&, engine::Engine&, const json::Value&), std::string_view args) {
    Result<json::Value> parsed = json::parse(args);
    EXPECT_TRUE(parsed) << args;
    // No "cmd" member is needed in args, since nothing looks the command up by name here.
    Result<json::Value> answer = run(game->game(), game->engine(), *parsed);
    // The prefix matches the one command() adds, so expected strings read the same whichever way a
    // test goes in.
    return answer ? json::to_text(*answer) : "error: " + answer.error().message;
  }
};

// Compares serialized text, so the order of parts, the order of members and the form of numbers
// (0.0, not 0) are all pinned. A scale is either one number or a list of three.
TEST(ModelRecipes, TheEightRecipesAsTheyAreWritten) {
  const struct {
    std::string_view kind, parts;
  } cases[] = {
      {"tree",
       R"([{"color":"#6b4f3a","position":[0.0,1.1,0.0],"scale":[0.35,2.2,0.35],"shape":"cylinder"},)"
       R"({"color":"#4f7d45","position":[0.0,2.9,0.0],"scale":2.4,"shape":"sphere"},)"
       R"({"color":"#5b8c4f","position":[0.5,3.6,0.3],"scale":1.6,"shape":"sphere"},)"
       R"({"color":"#467140","position":[-0.5,3.4,-0.4],"scale":1.5,"shape":"sphere"}])"},
      // The crate's box has no position.
      {"crate",
       R"([{"color":"#8b7355","scale":0.75,"shape":"cube"},)"
       R"({"color":"#6b4f3a","position":[0.0,0.42,0.0],"scale":[0.8,0.08,0.8],"shape":"cube"}])"},
      {"lamp",
       R"([{"color":"#3b3631","position":[0.0,0.9,0.0],"scale":[0.12,1.8,0.12],"shape":"cylinder"},)"
       R"({"color":"#f8de73","position":[0.0,1.95,0.0],"scale":0.35,"shape":"sphere"}])"},
  };
  for (const auto& c : cases) {
    std::optional<json::Value> parts = procedural_model_parts(c.kind);
    // Stops the test on an absent recipe, because the next line dereferences the optional.
    ASSERT_TRUE(parts) << c.kind;
    EXPECT_EQ(json::to_text(*parts), c.parts) << c.kind;
  }
  // Part counts for the whole set of kinds, including the three spelled out above; the tree's 4 is
  // the cylinder and three spheres.
  const struct {
    std::string_view kind;
    std::size_t parts;
  } counts[] = {{"tree", 4}, {"crate", 2}, {"barrel", 3}, {"lamp", 2},
                {"bench", 4}, {"fence", 3}, {"rock", 3},   {"table", 5}};
  // value_or stands in for an absent recipe, so an unknown kind is not dereferenced.
  for (const auto& c : counts) EXPECT_EQ(procedural_model_parts(c.kind).value_or(json::Value()).size(), c.parts);
  // Kinds match exactly: neither letter case nor a trailing space is forgiven, and an unknown name
  // gives an empty optional rather than a default model.
  for (std::string_view kind : {"Tree", "TREE", "tree ", "", "chair"}) EXPECT_FALSE(procedural_model_parts(kind)) << kind;
}

TEST_F(GeneratedContent, ProceduralModelsFromARecipeOrParts) {
  // No "save" is given, and the model still lands in models/oak.json: saving is the default.
  const std::string tree = command(R"({"cmd": "generate_procedural_model", "name": "oak", "kind": "tree", "seed": 1})");
  EXPECT_NE(tree.find(R"("kind":"tree")"), std::string::npos) << tree;
  // Looks for the member's name alone, so the test does not depend on the value reported for it.
  EXPECT_NE(tree.find(R"("foot_y")"), std::string::npos) << tree;
  // Kept as the reference text for the second run, which uses the same name and kind with seed 2.
  const std::string first = on_disk("models/oak.json");
  EXPECT_NE(first.find("cylinder"), std::string::npos) << first;
  command(R"({"cmd": "generate_procedural_model", "name": "oak", "kind": "tree", "seed": 2})");
  EXPECT_EQ(on_disk("models/oak.json"), first) << "recipes do not vary with the seed";

  // A kind that is not a string gets the same answer as no kind, while an unknown string is quoted
  // back with the list of choices. In the last case an empty parts list is refused although "tree"
  // is a valid kind: once parts are given, there is no falling back to the recipe.
  const struct {
    std::string_view args, answer;
  } cases[] = {
      {R"({"name": "m", "kind": "Tree"})", "error: unknown kind Tree; use tree, crate, barrel, lamp, bench, fence, rock, or table"},
      {R"({"name": "m", "kind": 3})", R"(error: give "kind" or "parts")"},
      {R"({"name": "m"})", R"(error: give "kind" or "parts")"},
      {R"({"name": "m", "parts": "cube"})", "error: parts must be a list"},
      {R"({"name": "m", "kind": "tree", "parts": []})", "error: parts must be a non-empty list"},
  };
  for (const auto& c : cases) EXPECT_EQ(arm(run_generate_procedural_model, c.args), c.answer) << c.args;
  // The cases share the name m, so one look at the disk covers the whole table; on_disk answers
  // "<missing>" for a file that is not there.
  EXPECT_EQ(on_disk("models/m.json"), "<missing>") << "a refusal writes nothing";
  // Given parts decide; a kind that names no recipe is still answered.
  const std::string own = arm(run_generate_procedural_model,
                              R"({"name": "ship", "kind": "spaceship", "save": false, "parts": [{"shape": "cube"}]})");
  // The kind is echoed in the reply although no recipe has that name, because the parts list
  // supplied the shapes.
  EXPECT_NE(own.find(R"("kind":"spaceship")"), std::string::npos) << own;
  // With save false the command succeeds and still leaves no file.
  EXPECT_EQ(on_disk("models/ship.json"), "<missing>");
}

TEST_F(GeneratedContent, TexturesSaveTheirImagesUnlessToldNot) {
  // An unsaved texture is still answered by name and size; "saved" is then an empty list, and
  // "normal" is null because no normal map was asked for.
  EXPECT_EQ(command(R"({"cmd": "texture", "name": "floor", "pattern": "checker", "size": 16, "save": false})"),
            R"({"normal":null,"saved":[],"size":16,"texture":"floor"})");
  EXPECT_EQ(on_disk("textures/floor.png"), "<missing>");
  // Asking for a normal map adds a second texture, named with the suffix _normal, and "saved"
  // lists both files with the colour image first.
  EXPECT_EQ(command(R"({"cmd": "texture", "name": "wall", "pattern": "bricks", "size": 32, "normal": true})"),
            R"({"normal":"wall_normal","saved":["textures/wall.png","textures/wall_normal.png"],"size":32,)"
            R"("texture":"wall"})");
  for (std::string_view file : {"textures/wall.png", "textures/wall_normal.png"}) {
    // Decoding the files shows that they are real PNG images and that the size asked for, 32,
    // became the width of both.
    Result<RgbaImage> image = read_png_image(on_disk(file));
    ASSERT_TRUE(image) << file;
    EXPECT_EQ(image->width, 32u) << file;
  }
}

TEST_F(GeneratedContent, MaterialsSaveIntoTheirFileOrTheRootEntry) {
  // A name with spaces is accepted here because, with save false, it does not have to serve as a
  // file name.
  EXPECT_EQ(command(R"({"cmd": "material", "name": "not a file", "color": "#ff0000", "save": false})"),
            R"({"material":"not a file","saved":null})");
  // The same name without save: false is refused, since saving is the default and would need a
  // file name.
  EXPECT_EQ(arm(material_command, R"({"name": "not a file", "color": "#ff0000"})"),
            "error: not a file cannot be saved as a file name; use letters, digits, _ or -, or save: false");
  // A name with no entry in the root materials.json gets a file of its own under materials.
  EXPECT_EQ(command(R"({"cmd": "material", "name": "red", "roughness": 0.2, "color": "#ff0000"})"),
            R"({"material":"red","saved":"materials/red.json"})");
  // The exact text pins the layout: two-space indent, members in key order (color before
  // roughness, though given the other way round) and a final newline. The command's own "cmd" and
  // "name" are not stored.
  EXPECT_EQ(on_disk("materials/red.json"), "{\n  \"color\": \"#ff0000\",\n  \"roughness\": 0.2\n}\n");
  // Stone was defined in the root file by SetUp, so the change goes back there: #808080 becomes
  // #404040 under the same key.
  EXPECT_EQ(command(R"({"cmd": "material", "name": "stone", "color": "#404040"})"),
            R"({"material":"stone","saved":"materials.json"})");
  EXPECT_EQ(on_disk("materials.json"), "{\n  \"stone\": {\n    \"color\": \"#404040\"\n  }\n}\n");
  // A second definition in materials/stone.json would leave two sources for one name.
  EXPECT_EQ(on_disk("materials/stone.json"), "<missing>");
}

TEST_F(GeneratedContent, GenerateMaterialMakesTheTextureThenTheMaterial) {
  // The one-word prompt "wood" is enough to choose a texture, and the texture takes the material's
  // name.
  EXPECT_EQ(command(R"({"cmd": "generate_material", "name": "oakwood", "prompt": "wood", "roughness": 0.7})"),
            R"({"material":"oakwood","name":"oakwood","texture":"oakwood"})");
  EXPECT_NE(on_disk("textures/oakwood.png"), "<missing>");
  // The material refers to its texture by name, not by path, and roughness is passed through from
  // the command.
  EXPECT_EQ(on_disk("materials/oakwood.json"), "{\n  \"roughness\": 0.7,\n  \"texture\": \"oakwood\"\n}\n");
  // The pattern wins over a prompt, which would fail here.
  EXPECT_EQ(command(R"({"cmd": "generate_material", "name": "tiles", "pattern": "tiles", "prompt": "nice blue tiles"})"),
            R"({"material":"tiles","name":"tiles","texture":"tiles"})");
  // Without either, no texture and a material without one.
  EXPECT_EQ(command(R"({"cmd": "generate_material", "name": "plain", "metallic": 1})"),
            R"({"material":"plain","name":"plain"})");
  // The whole number 1 is written as 1, not 1.0, and there is no texture member, not even a null
  // one.
  EXPECT_EQ(on_disk("materials/plain.json"), "{\n  \"metallic\": 1\n}\n");

  // A whole sentence is not accepted as a prompt, which makes the texture step fail before the
  // material step.
  const std::string sentence =
      command(R"({"cmd": "generate_material", "name": "sky", "prompt": "a bright summer sky"})");
  // rfind with position 0 is a prefix test; the wording after "error: " is left open.
  EXPECT_EQ(sentence.rfind("error: ", 0), 0u) << sentence;
  EXPECT_EQ(on_disk("materials/sky.json"), "<missing>") << "no material after the texture failed";
  // An absent name and a malformed one get different messages; the second adds the permitted
  // characters.
  EXPECT_EQ(arm(run_generate_material, R"({"pattern": "wood"})"), R"(error: give "name")");
  EXPECT_EQ(arm(run_generate_material, R"({"name": "a b"})"), R"(error: give "name": letters, digits, _ or -)");
}

// import_sound as an agent runs it (not in a player build).
class SoundImport : public GameCommandTest {
 protected:
  void SetUp() override {
    // The base must run first: root_ and project are used just below.
    GameCommandTest::SetUp();
    outside = root_ / "downloads";
    // The space and the upper-case extension are deliberate: one makes the default name unusable,
    // the other shows the extension being lower-cased.
    write_sound(outside / "Door Creak.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050);
    write_sound(project / "incoming/bell.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100);
  }
  // Folder for a source file given by absolute path; it is set in SetUp, once root_ is known.
  fs::path outside;
};

TEST_F(SoundImport, CopiesLoadsAndListsTheSound) {
  // This path is spliced into JSON text without escaping, so it must hold no quote or backslash.
  const std::string from = (outside / "Door Creak.WAV").string();
  // A file name with a space is no sound name.
  EXPECT_EQ(failed("import_sound", R"({"path": ")" + from + R"("})"), "name must be letters, digits, _ or -");
  const json::Value reply = ok("import_sound", R"({"path": ")" + from + R"(", "name": "creak", "bus_hint": "sfx"})");
  // The size reported is that of the source file in bytes, so it is read from disk rather than
  // written as a number.
  EXPECT_EQ(text(reply), R"({"bus_hint":"sfx","name":"creak","path":"sounds/creak.wav","size":)" +
                             std::to_string(std::filesystem::file_size(from)) + "}");
  // Equal bytes mean the sound is copied as it is, not re-encoded.
  EXPECT_EQ(on_disk("sounds/creak.wav"), *read_file(from)) << "the extension is lower-cased";
  EXPECT_TRUE(std::count(hooks.game->sound_names.begin(), hooks.game->sound_names.end(), "creak") == 1);
  // Again under the same name: the file is replaced, the list keeps one entry.
  ok("import_sound", R"({"path": ")" + from + R"(", "name": "creak", "url": "  "})");
  // The second call also passed a url of two spaces, which counts as not given; a real url is
  // refused.
  EXPECT_EQ(std::count(hooks.game->sound_names.begin(), hooks.game->sound_names.end(), "creak"), 1);
  // A path inside the project is found there first.
  EXPECT_NE(text(ok("import_sound", R"({"path": "incoming/bell.ogg"})")).find(R"("path":"sounds/bell.ogg")"),
            std::string::npos);
}

TEST_F(SoundImport, Refusals) {
  write("incoming/notes.txt", "not a sound");
  // These 19 bytes start like a wav file but do not decode; the size is checked in the reply
  // below.
  write("incoming/broken.wav", "RIFF but not really");
  // The bad name and bad bus_hint cases use bell.ogg, a good file, so the refusal can come from
  // nothing else. Bus hints are case-sensitive: "Music" is refused although music is allowed.
  const struct {
    std::string args, error;
  } cases[] = {
      {R"({"url": "https://example.com/a.wav"})",
       "url download is not supported; download the file locally, then import_sound with path"},
      {R"({})", R"(give "path" to a wav, ogg, mp3 or flac file (download first; url is not supported))"},
      {R"({"path": 3})", R"(give "path" to a wav, ogg, mp3 or flac file (download first; url is not supported))"},
      {R"({"path": "   "})", R"(give "path")"},
      {R"({"path": ")" + outside.string() + R"("})", outside.string() + ": not a file"},
      // A folder inside the project is looked for again against the working folder.
      {R"({"path": "incoming"})", "incoming: No such file or directory"},
      {R"({"path": "incoming/notes.txt"})", "only wav, ogg, mp3, flac are supported, not txt"},
      {R"({"path": "incoming/bell.ogg", "name": "a b"})", "name must be letters, digits, _ or -"},
      {R"({"path": "incoming/bell.ogg", "bus_hint": "Music"})", "bus_hint must be ui, sfx or music, not Music"},
  };
  for (const auto& c : cases) EXPECT_EQ(failed("import_sound", c.args), c.error) << c.args;
  // Checks just the start, the path as it was given; the reason after the colon is not pinned.
  EXPECT_EQ(failed("import_sound", R"({"path": "incoming/missing.wav"})").rfind("incoming/missing.wav: ", 0), 0u);
  // A file that does not decode is still copied; its error is the game's.
  const json::Value broken = ok("import_sound", R"({"path": "incoming/broken.wav"})");
  // The import itself succeeds, so the reply is an ordinary one; bus_hint is absent because none
  // was given.
  EXPECT_EQ(text(broken), R"({"name":"broken","path":"sounds/broken.wav","size":19})");
  EXPECT_EQ(on_disk("sounds/broken.wav"), "RIFF but not really");
  // The copied file does not join the game's sound names, as it could not be loaded.
  EXPECT_EQ(std::count(hooks.game->sound_names.begin(), hooks.game->sound_names.end(), "broken"), 0);
}

TEST_F(SoundImport, LibrariesAreTheSameEightRowsWhateverIsAsked) {
  const json::Value a = ok("sound_libraries");
  // An unknown argument is accepted and changes nothing in the answer.
  EXPECT_EQ(text(a), text(ok("sound_libraries", R"({"anything": 1})")));
  // Must hold before rows 1 and 7 are indexed below; 7 is the last of eight.
  ASSERT_EQ(a.find("libraries")->size(), 8u);
  EXPECT_EQ(text(*a.find("libraries")->items()[1].find("license")), R"("Mixed; filter CC0")");
  EXPECT_EQ(text(*a.find("libraries")->items()[7].find("best_for")),
            R"("Basic consistent UI clicks when you want a pack, not quality")");
}

}  // namespace
}  // namespace hv::play::testing

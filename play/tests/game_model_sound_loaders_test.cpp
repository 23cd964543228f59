// The model and sound loaders through small project folders.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>

#include "audio/engine/audio_engine.h"
#include "engine/anim/model_playback.h"
#include "engine/core/engine.h"
#include "engine/game_ui/screen_reader.h"
#include "json/text/reader.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/game/screen_loader.h"
#include "play/tests/game_fixture.h"
#include "play/tests/sound_files.h"

namespace hv::play {
namespace {

using testing::make_png;
using testing::ProjectTest;
using testing::write_sound;

// Writes the lowest byte first whatever the machine's own order is, as GLB and WAV both require: 2
// becomes 02 00 00 00.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A model of one triangle and three materials; the first two name
// themselves and use the one PNG image as colour and as normal map. With
// `animated`, one clip moves the node. The JSON part and the binary part.
struct ModelParts {
  // The two parts are kept apart so that a test can write them as a `.gltf` with its `.bin`, or
  // have `make_glb` join them.
  std::string json, bin;
};
// The binary part is built first because the JSON needs its offsets and sizes. Its layout is 36
// bytes of positions, 8 of indices, the PNG, zeros up to a multiple of 4, then 8 bytes of key
// times and 24 of key values.
ModelParts make_model(bool triangles, bool animated = false, std::string_view buffer_uri = {}) {
  std::string bin;
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  bin.append(reinterpret_cast<const char*>(positions), sizeof positions);
  // Only the first three indices are used. The fourth fills 6 bytes up to 8, so the image starts
  // at 36 + 8 = 44, the offset written in the JSON.
  const uint16_t indices[4] = {0, 1, 2, 0};
  bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
  const std::string png = make_png(2, 2);
  bin += png;
  while (bin.size() % 4) bin.push_back('\0');
  // Taken after the padding, since the floats that follow must start at a multiple of 4 and the
  // PNG can have any length.
  const std::size_t keys_at = bin.size();
  // Two keys, at 0 and 1 seconds: the node moves from the origin to y = 1.
  const float times[2] = {0, 1};
  const float moves[6] = {0, 0, 0, 0, 1, 0};
  bin.append(reinterpret_cast<const char*>(times), sizeof times);
  bin.append(reinterpret_cast<const char*>(moves), sizeof moves);
  // Mode 4 means triangles and mode 0 means points. The points variant is a readable model that
  // has nothing to draw as triangles.
  const std::string prims = triangles ? R"("indices": 1, "mode": 4)" : R"("mode": 0)";
  // Without an address the key is left out altogether; in a GLB that is how the first buffer
  // refers to the binary chunk.
  const std::string uri = buffer_uri.empty() ? "" : R"("uri": ")" + std::string(buffer_uri) + R"(", )";
  // Only this block depends on `animated`. The key data and its accessors 2 and 3 are written in
  // either case, so the offsets do not change.
  const std::string animation =
      animated ? R"(, "animations": [{"samplers": [{"input": 2, "output": 3}],
                   "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}])"
               : "";
  // The mesh uses material 2, the one without a name, so its name has to come from its index.
  // Image 0 serves as colour for `leaf` and as normal map for `bark`.
  std::string json = R"({"asset": {"version": "2.0"},
    "buffers": [{)" + uri + R"("byteLength": )" + std::to_string(bin.size()) + R"(}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                    {"buffer": 0, "byteOffset": 36, "byteLength": 6},
                    {"buffer": 0, "byteOffset": 44, "byteLength": )" + std::to_string(png.size()) + R"(},
                    {"buffer": 0, "byteOffset": )" + std::to_string(keys_at) + R"(, "byteLength": 8},
                    {"buffer": 0, "byteOffset": )" + std::to_string(keys_at + 8) + R"(, "byteLength": 24}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                   "min": [0, 0, 0], "max": [1, 1, 0]},
                  {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
                  {"bufferView": 3, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
                  {"bufferView": 4, "componentType": 5126, "count": 2, "type": "VEC3"}],
    "images": [{"bufferView": 2, "mimeType": "image/png"}],
    "textures": [{"source": 0}],
    "materials": [{"name": "leaf", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
                  {"name": "bark", "normalTexture": {"index": 0}},
                  {}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "material": 2, )" + prims + R"(}]}],
    "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0)" + animation + "}";
  return {std::move(json), std::move(bin)};
}

// The model as one GLB file.
std::string make_glb(bool triangles, bool animated = false) {
  // The default empty address is what ties the buffer to the binary chunk written below.
  ModelParts parts = make_model(triangles, animated);
  std::string& json = parts.json;
  const std::string& bin = parts.bin;
  while (json.size() % 4) json.push_back(' ');
  std::string out = "glTF";
  put_u32(out, 2);
  // The total counts the 12-byte file header and an 8-byte header for each of the two chunks. It
  // is right only because the JSON has been padded with spaces before this point. The binary part
  // is already a multiple of 4, as its last 32 bytes follow a padded offset.
  put_u32(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put_u32(out, static_cast<uint32_t>(json.size()));
  out += "JSON";
  out += json;
  put_u32(out, static_cast<uint32_t>(bin.size()));
  // The length is given because the chunk type ends in a zero byte, which a plain C string would
  // lose.
  out.append("BIN\0", 4);
  out += bin;
  return out;
}

// A mono 16-bit WAV of `frames` silent frames.
std::string make_wav(uint32_t frames) {
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: the header has 44 bytes, so 36 remain, plus 2
  // bytes for each frame.
  put_u32(out, 36 + frames * 2);
  out += "WAVEfmt ";
  put_u32(out, 16);
  // Format 1 is plain PCM, followed by one channel. The explicit length keeps the zero bytes in
  // the string.
  out += std::string("\x01\x00\x01\x00", 4);
  put_u32(out, 44100);
  // Bytes per second: 44100 frames of 2 bytes. The next field repeats the 2 bytes per frame and
  // adds the 16 bits per sample.
  put_u32(out, 88200);
  out += std::string("\x02\x00\x10\x00", 4);
  out += "data";
  put_u32(out, frames * 2);
  out += std::string(frames * 2, '\0');
  return out;
}

// A small valid description, for tests where only the model's name matters.
constexpr std::string_view kTree = R"({"parts": [{"shape": "cube"}]})";

// Holds an engine world and a game on the project folder, with helpers to read the outcome. The
// screen, language and input tests further down derive from it for the same set-up.
class ModelSoundLoaders : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    game.emplace(project);
  }
  // Leaves an empty log behind, so the next call shows only what later loads reported.
  std::vector<std::string> take_errors() { return std::exchange(game->script_host.error_log, {}); }
  // Asks the engine's name table, which keeps the mesh of a deleted file. The game's `model_list`
  // does not, so the two can differ after a reload.
  bool has_mesh(std::string_view name) const { return world.engine.asset_names.find_mesh(name).has_value(); }

  testing::World world;
  std::optional<Game> game;
};

TEST_F(ModelSoundLoaders, JsonModelsByStemAndBundle) {
  write("models/a/stone.json", kTree);
  write("models/b/stone.json", R"({"parts": [{"shape": "sphere"}, {"shape": "cube"}]})");
  write("models.json", "{\n  \"bush\": {\"parts\": [{\"shape\": \"cone\"}]},\n  \"bad\": {\"parts\": 3}\n}\n");
  write("models/broken.json", "{");
  game->load_models(world.engine);
  const std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("models/broken.json: ")) << errors[0];
  EXPECT_NE(errors[0].find(" at line "), std::string::npos) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("models.json (bad, line 3): ")) << errors[1];
  EXPECT_EQ(errors[1].find(" at line "), std::string::npos) << errors[1];
  EXPECT_TRUE(has_mesh("stone"));
  EXPECT_TRUE(has_mesh("bush"));
  ASSERT_TRUE(game->model_maps.files.contains("stone"));
  // Two parts mean that `models/b/stone.json` was kept, since the file in `a` has only one.
  EXPECT_EQ(game->model_maps.files.at("stone").parts.size(), 2u);  // the later file wins
  // The bundle's label is stored for an entry that loaded without error, too.
  EXPECT_EQ(game->model_maps.bundle_labels.at("bush"), "models.json (bush, line 2)");

  // Cleared each load: a deleted file's model leaves the table.
  std::filesystem::remove(project / "models.json");
  game->load_models(world.engine);
  // Throws away whatever the second load logged, as `broken.json` is still in the folder. Only the
  // table matters from here on.
  take_errors();
  EXPECT_FALSE(game->model_maps.files.contains("bush"));
  EXPECT_TRUE(game->model_maps.files.contains("stone"));
}

TEST_F(ModelSoundLoaders, ImportedModelNamesAndRefusals) {
  // A JSON description takes its name before any imported file does, so `tree.glb` is the one
  // refused.
  write("models/tree.json", kTree);
  write("models/tree.glb", make_glb(true));
  // Valid JSON, but without a mesh. It fails and so does not take the name `boat`.
  write("models/boat.gltf", "{\"asset\": {\"version\": \"2.0\"}}");
  write("models/boat.glb", make_glb(true));
  write("models/cube.glb", make_glb(true));
  write("models/my boat.glb", make_glb(true));
  // 64 characters is the longest name allowed; the next file has one more and is refused.
  write("models/" + std::string(64, 'x') + ".glb", make_glb(true));
  write("models/" + std::string(65, 'y') + ".glb", make_glb(true));
  write("models/flat.glb", make_glb(false));
  game->load_models(world.engine);
  const std::string name_rule = " cannot be a model name; use letters, digits, _ or - and not a shape name";
  EXPECT_EQ(take_errors(), (std::vector<std::string>{
                               "models/boat.gltf: model \"boat\" has no triangles",
                               "models/cube.glb: \"cube\"" + name_rule,
                               "models/flat.glb: model \"flat\" has no triangles",
                               "models/my boat.glb: \"my boat\"" + name_rule,
                               "models/tree.glb: another model is already named \"tree\"",
                               "models/" + std::string(65, 'y') + ".glb: \"" + std::string(65, 'y') + "\"" + name_rule,
                           }));
  // boat.gltf failed, so the later boat.glb is the model boat.
  EXPECT_EQ(game->model_list, (std::vector<std::string>{"boat", std::string(64, 'x')}));
  // Checked before any texture or material is made.
  EXPECT_FALSE(world.engine.assets.textures.contains("flat#0"));
  EXPECT_FALSE(world.engine.asset_names.materials.find("flat/leaf"));
}

TEST_F(ModelSoundLoaders, GltfBeforeGlbAndTheAnimatedModelTable) {
  // The address names a file beside the `.gltf`, so this model loads only if its buffer is found
  // relative to the model's own folder.
  const ModelParts boat = make_model(true, false, "boat.bin");
  write("models/boat.gltf", boat.json);
  write("models/boat.bin", boat.bin);
  write("models/boat.glb", make_glb(true));
  write("models/walker.glb", make_glb(true, true));
  game->load_models(world.engine);
  // By path alone `boat.glb` would come before `boat.gltf`. That the GLB is the refused one shows
  // that the kind of file decides the order.
  EXPECT_EQ(take_errors(), std::vector<std::string>{"models/boat.glb: another model is already named \"boat\""});
  EXPECT_EQ(game->model_list, (std::vector<std::string>{"boat", "walker"}));
  EXPECT_TRUE(has_mesh("boat"));
  // A reference, so the checks after each later load see the current table and not a copy of the
  // first.
  auto& animated = world.engine.playback.models;
  EXPECT_FALSE(animated.contains("boat"));
  ASSERT_TRUE(animated.contains("walker"));
  const engine::AnimatedModel& walker = animated.at("walker");
  EXPECT_EQ(walker.mesh_id, *world.engine.asset_names.find_mesh("walker"));
  // The list holds the materials the mesh uses, not all that the file defines: just the unnamed
  // third one, called by its index 2.
  EXPECT_EQ(walker.material_ids, std::vector<uint32_t>{*world.engine.asset_names.materials.find("walker/2")});
  EXPECT_EQ(walker.model->clips.size(), 1u);

  // Imported again without its animations: out of the table.
  write("models/walker.glb", make_glb(true));
  game->load_models(world.engine);
  EXPECT_FALSE(animated.contains("walker"));
  // Deleted: the table entry and the mesh stay; the model list forgets it.
  write("models/walker.glb", make_glb(true, true));
  game->load_models(world.engine);
  ASSERT_TRUE(animated.contains("walker"));
  std::filesystem::remove(project / "models/walker.glb");
  game->load_models(world.engine);
  // `boat.glb` still claims a name that is taken, yet none of the three loads since the first has
  // logged it again.
  EXPECT_TRUE(take_errors().empty());
  EXPECT_TRUE(animated.contains("walker"));
  EXPECT_TRUE(has_mesh("walker"));
  // The list is built anew by each load, so it follows the folder, while the engine's tables keep
  // what they once got.
  EXPECT_EQ(game->model_list, std::vector<std::string>{"boat"});
}

TEST_F(ModelSoundLoaders, AModelFileOverTheLimitIsRefusedUnread) {
  write("models/huge.glb", "");
  // Grows the empty file to one byte over the limit without writing any content. Zeros are not a
  // GLB, so the message about the size shows that this check comes before the parsing.
  std::filesystem::resize_file(project / "models/huge.glb", uint64_t{536870912} + 1);
  game->load_models(world.engine);
  EXPECT_EQ(take_errors(), std::vector<std::string>{"models/huge.glb: model file is over 536870912 bytes"});
  EXPECT_TRUE(game->model_list.empty());
}

TEST_F(ModelSoundLoaders, ImportedTexturesAndMaterials) {
  write("models/oak.glb", make_glb(true));
  game->load_models(world.engine);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(game->model_list, std::vector<std::string>{"oak"});
  EXPECT_TRUE(has_mesh("oak"));
  // Textures are named after the model and the image's index. One image used both as colour and as
  // normal map is registered twice, with `-data` for the second use, because a texture is either
  // colour or data.
  EXPECT_TRUE(world.engine.assets.textures.contains("oak#0"));
  EXPECT_TRUE(world.engine.assets.textures.contains("oak#0-data"));
  EXPECT_EQ(world.engine.assets.textures.size(), 2u);
  // A material without a name goes by its index in the file, here 2.
  for (std::string_view m : {"oak/leaf", "oak/bark", "oak/2"})
    EXPECT_TRUE(world.engine.asset_names.materials.find(m)) << m;
  EXPECT_FALSE(world.engine.playback.models.contains("oak"));  // no animations
}

TEST_F(ModelSoundLoaders, StarterLoadsItsModel) {
  write("materials/bark.json", R"({"color": "#6b4a2b"})");
  write("models/tree.json", R"({"parts": [{"shape": "cylinder", "material": "bark"}, {"shape": "sphere", "color": "#4f8a4b"}]})");
  // Materials are loaded before models because the model refers to `bark` by name.
  game->load_materials(world.engine);
  game->load_models(world.engine);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_TRUE(has_mesh("tree"));
}

// A valid sound description, shared by the tests that need a sound without a recording.
constexpr std::string_view kClick = R"({"wave": "triangle", "freq": 660, "duration": 0.12, "volume": 0.5})";

TEST_F(ModelSoundLoaders, SoundsFromDescriptionsAndFiles) {
  // The description and the recording below share the stem `click`. That is allowed and gives one
  // sound, not an error about a taken name.
  write("sounds/ui/click.json", kClick);
  write("sounds/click.wav", make_wav(441));
  write("sounds/beep.wav", make_wav(100));
  write("sounds/broken.json", "{");
  // The extension picks this file as a recording; it fails only when its content is decoded.
  write("sounds/noise.ogg", "not an ogg file");
  write("sounds.json", "{\n  \"bad\": {\"wave\": 3}\n}\n");
  game->load_sounds(world.engine);
  // The order is description files, then the bundle, then recordings, so `noise.ogg` comes last
  // although its path sorts before `sounds.json`.
  const std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 3u) << errors[0];
  EXPECT_TRUE(errors[0].starts_with("sounds/broken.json: ")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("sounds.json (bad, line 2): ")) << errors[1];
  EXPECT_EQ(errors[1].find(" at line "), std::string::npos) << errors[1];
  EXPECT_TRUE(errors[2].starts_with("sounds/noise.ogg: ")) << errors[2];
  EXPECT_EQ(game->sound_names, (std::vector<std::string>{"beep", "click"}));
  // The engine and the game keep separate lists of names, and both must leave out the failed
  // sounds.
  EXPECT_EQ(world.engine.audio.sound_names(), (std::vector<std::string>{"beep", "click"}));
}

TEST_F(ModelSoundLoaders, RecordingsExtensionByExtensionTheLaterWinning) {
  constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16, kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  // Each pair's earlier kind lies where the path order would read it last,
  // so only the kinds' order decides; each kind has a rate of its own.
  write("sounds/a.json", kClick);
  // For example, by path `z/b.wav` comes after `b.ogg` and would leave 22050 for `b`. Reading all
  // WAV files before the Ogg files leaves 44100.
  write_sound(project / "sounds/z/a.wav", kWav, 22050);
  write_sound(project / "sounds/z/b.wav", kWav, 22050);
  write_sound(project / "sounds/b.ogg", kOgg, 44100);
  write_sound(project / "sounds/z/c.ogg", kOgg, 44100);
  write_sound(project / "sounds/c.mp3", kMp3, 32000);
  write_sound(project / "sounds/z/d.mp3", kMp3, 32000);
  write_sound(project / "sounds/d.flac", kFlac, 16000);
  game->load_sounds(world.engine);
  EXPECT_EQ(take_errors(), std::vector<std::string>{});
  // Eight files share four names, two files to a name, and no clash is reported.
  EXPECT_EQ(game->sound_names, (std::vector<std::string>{"a", "b", "c", "d"}));
  const audio::AudioEngine& audio = world.engine.audio;
  // The lookup with `at` throws for an unknown name, so a sound that was not loaded fails the test
  // instead of giving some other sound's rate.
  auto rate_of = [&](const std::string& name) { return audio.sounds[audio.sound_index.at(name)].sample_rate; };
  EXPECT_EQ(rate_of("a"), 22050u) << "a recording after the description";
  EXPECT_EQ(rate_of("b"), 44100u) << "Ogg after WAV";
  EXPECT_EQ(rate_of("c"), 32000u) << "MP3 after Ogg";
  EXPECT_EQ(rate_of("d"), 16000u) << "FLAC after MP3";
}

TEST_F(ModelSoundLoaders, ASoundThatDoesNotRenderIsNamedByItsLabel) {
  write("sounds/ui/beep.json", kClick);
  write("sounds.json", std::string("{\n  \"buzz\": ") + std::string(kClick) + "\n}\n");
  write_sound(project / "sounds/hum.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050);
  // One byte is less than any sound needs, so each of the three valid sources fails at the same
  // step, after it has been read.
  world.engine.audio.memory_limit = 1;
  game->load_sounds(world.engine);
  const std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 3u);
  // The label says where the sound comes from and the rest is the engine's message, which uses the
  // bare name. For the bundle entry the label includes its key and line.
  EXPECT_TRUE(errors[0].starts_with("sounds/ui/beep.json: sound memory is full: beep needs ")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("sounds.json (buzz, line 2): sound memory is full: buzz needs ")) << errors[1];
  EXPECT_TRUE(errors[2].starts_with("sounds/hum.wav: sound memory is full: hum needs ")) << errors[2];
  // A name is listed only once its sound is in the engine, so neither list has gained an entry.
  EXPECT_TRUE(game->sound_names.empty());
  EXPECT_TRUE(world.engine.audio.sound_names().empty());
}

}  // namespace
}  // namespace hv::play

namespace hv::play {
namespace {

// Adds nothing to its base; it gives the screen tests a suite name of their own.
class ScreenLoader : public ModelSoundLoaders {};

// The `@` at the start of the label marks a language key: the test below gets `shop.buy` back from
// `lang_keys`.
constexpr std::string_view kShop =
    R"({"panels": [{"type": "panel", "children": [{"type": "button", "id": "buy", "label": "@shop.buy"}]}]})";

TEST_F(ScreenLoader, BuiltInDialogueAndKeepOrDrop) {
  // The project has no `ui` folder at this point, so whatever is found afterwards is built in.
  game->load_screens(world.engine);
  EXPECT_TRUE(take_errors().empty());
  ASSERT_EQ(world.engine.ui.screen_names(), std::vector<std::string>{"dialogue"});
  const engine::ScreenDef& dialogue = *world.engine.ui.screens.at("dialogue");
  EXPECT_TRUE(dialogue.modal);
  EXPECT_EQ(dialogue.layer, 50);
  ASSERT_EQ(dialogue.panels.size(), 1u);
  std::vector<std::string> ids;
  // The walk goes down into the list's template as well, which is how `choice` gets into the
  // result ahead of `next`.
  dialogue.panels[0].button_ids(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"choice", "next"}));
  // `std::get` throws if the widget is of another type, so each of these lines also checks the
  // kind of widget.
  const auto& panel = std::get<engine::PanelDef>(dialogue.panels[0].def);
  EXPECT_EQ(panel.anchor, engine::Anchor::Bottom);
  EXPECT_EQ(panel.offset, (std::array<float, 2>{0, -24}));
  EXPECT_EQ(panel.width, 640.0f);
  ASSERT_EQ(panel.children.size(), 1u);
  ASSERT_EQ(panel.children[0].kind(), engine::Widget::Column);
  const auto& column = std::get<engine::Widget::Column>(panel.children[0].def).children;
  ASSERT_EQ(column.size(), 4u);
  const auto& speaker = std::get<engine::TextDef>(column[0].def);
  EXPECT_EQ(speaker.text, "{dialogue.speaker}");
  EXPECT_EQ(speaker.weight, engine::TextWeight::Semibold);
  EXPECT_EQ(speaker.size, 15.0f);
  // Visibility follows a value by its path, so the speaker line is hidden while there is no
  // speaker. The text line below has no condition at all.
  EXPECT_EQ(speaker.visible, "dialogue.speaker");
  const auto& line = std::get<engine::TextDef>(column[1].def);
  EXPECT_EQ(line.text, "{dialogue.text}");
  EXPECT_TRUE(line.wrap);
  EXPECT_FALSE(line.visible);
  const auto& choices = std::get<engine::ListDef>(column[2].def);
  EXPECT_EQ(choices.items, "dialogue.choices");
  const auto& choice = std::get<engine::ButtonDef>(choices.item_template->def);
  EXPECT_EQ(choice.id, "choice");
  EXPECT_EQ(choice.label, "{item.text}");
  const auto& next = std::get<engine::ButtonDef>(column[3].def);
  EXPECT_EQ(next.label, "Continue");
  EXPECT_TRUE(next.primary);
  // The `!` turns the condition round: the button to go on shows only when there are no choices to
  // pick from.
  EXPECT_EQ(next.visible, "!dialogue.choices");

  write("ui/shop.json", kShop);
  game->load_screens(world.engine);
  // The screen has to be open here so that the end of the test can show that dropping it also
  // closes it.
  ASSERT_TRUE(world.engine.ui.open_screen("shop"));
  // Keeps the pointer itself. After the broken load the comparison then asks for the very same
  // object, not for an equal one.
  const auto first = world.engine.ui.screens.at("shop");
  std::vector<std::string> keys;
  engine::lang_keys(first->panels[0], keys);
  EXPECT_EQ(keys, std::vector<std::string>{"shop.buy"});

  // A text widget is valid inside a panel but not at the top level, so the JSON parses and the
  // screen rules refuse it.
  write("ui/shop.json", R"({"panels": [{"type": "text", "text": "x"}]})");
  game->load_screens(world.engine);
  EXPECT_EQ(take_errors(), std::vector<std::string>{"ui/shop.json: \"panels\" may only hold panel widgets"});
  EXPECT_EQ(world.engine.ui.screens.at("shop"), first);  // the last good one stays

  std::filesystem::remove(project / "ui/shop.json");
  // A deleted file is handled differently from a broken one: its screen goes, and it is closed if
  // it was open.
  game->load_screens(world.engine);
  EXPECT_FALSE(world.engine.ui.screens.contains("shop"));
  EXPECT_FALSE(world.engine.ui.is_open("shop"));
}

TEST_F(ScreenLoader, ReaderRefusals) {
  const std::string png = make_png(2, 2);
  // Both names get the same PNG bytes, so `logo.JPG` is refused for its extension alone, and
  // `logo.PNG` shows that upper case is accepted.
  write("logo.PNG", png);
  write("logo.JPG", png);
  const struct {
    std::string_view text;
    std::string error;  // empty: the screen reads
  } cases[] = {
      {R"({"panels": []})", ""},
      {R"({})", "missing field `panels`"},
      {R"({"panels": [{"type": "panel", "children": [{"type": "grid", "columns": 0}, {"type": "text", "text": "a", "size": 0}]}]})",
       "grid: \"columns\" must be at least 1"},
      {R"({"panels": [{"type": "panel", "children": [{"type": "text", "text": "a", "size": 0}]}]})",
       "text: \"size\" must be above 0"},
      {R"({"panels": [{"type": "panel", "children": [{"type": "text", "text": "a", "size": 0.01}]}]})", ""},
      {R"({"panels": [{"type": "panel", "children": [{"type": "list", "items": "x", "template": {"type": "button", "id": "", "label": "a"}}]}]})",
       "button: \"id\" is empty"},
      {R"({"panels": [{"type": "panel", "children": [{"type": "stack"}]}]})", "unknown variant `stack`"},
      {R"({"panels": [{"type": "panel", "children": [{"type": "text", "text": "a", "color": "orange"}]}]})",
       "color \"orange\" is not text, muted, faint, accent, danger, warning, success or #rrggbb"},
      {R"({"panels": [{"type": "panel", "children": [{"type": "text", "text": "a", "colour": "text"}]}]})", "colour"},
      {R"({"panels": [{"type": "panel", "children": [{"type": "image", "src": "logo.PNG"}]}]})", ""},
      {R"({"panels": [{"type": "panel", "children": [{"type": "image", "src": "logo.JPG"}]}]})",
       "image \"logo.JPG\": only PNG files work"},
  };
  for (const auto& c : cases) {
    // A new count for each case, so images read by earlier cases do not use up the budget.
    uint64_t used = 0;
    auto read = engine::read_screen_defs("ui/x.json", c.text, project_screen_images(project, used));
    if (c.error.empty()) {
      EXPECT_TRUE(read) << c.text << ": " << read.error().text();
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_NE(read.error().text().find(c.error), std::string::npos) << read.error().text();
      // The name passed in as the first argument heads each message; no file `ui/x.json` needs to
      // exist.
      EXPECT_TRUE(read.error().text().starts_with("ui/x.json: ")) << read.error().text();
    }
  }
}

TEST_F(ScreenLoader, ImageBytesCap) {
  write("big.png", make_png(2, 2));
  // A 2 by 2 image takes 2 * 2 * 4 = 16 bytes once unpacked, and this leaves room for 15.
  uint64_t used = kScreenImageBytes - 15;
  // The loader works on `used` itself, not on a copy, which is why setting the variable further
  // down changes the outcome of the next call.
  auto loader = project_screen_images(project, used);
  auto refused = loader("big.png");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "big.png: UI images would use more than 256 MB");
  // Exactly 16 bytes are left. Reaching the limit is allowed, and the count then stands on it.
  used = kScreenImageBytes - 16;
  EXPECT_TRUE(loader("big.png"));
  EXPECT_EQ(used, kScreenImageBytes);

  // An image whose header alone says it would not fit is refused before
  // any pixel is unpacked (this one has no pixels at all).
  std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x06\0\0\0\0\0\0\0", 33);
  // Each side is 0x4e20 = 20000 pixels, so the image would unpack to 20000 * 20000 * 4 = 1.6
  // billion bytes, far more than 256 MB, from a file of 33 bytes.
  write("huge.png", header);
  used = 0;
  auto huge = loader("huge.png");
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "huge.png: UI images would use more than 256 MB");
  // A refused image is not counted, so it takes no room from the images after it.
  EXPECT_EQ(used, 0u);
}

}  // namespace
}  // namespace hv::play

namespace hv::play {
namespace {

// No language file exists when a test starts; each test writes the ones it needs under `lang`.
class LanguageLoader : public ModelSoundLoaders {};

TEST_F(LanguageLoader, DefaultCurrentAndLastGood) {
  write("lang/en.json", R"({"menu": {"start": "Start"}})");
  write("lang/de.json", R"({"menu": {"start": "Los"}})");
  write("lang/fr.json", R"({"menu": {"start": "Go"}})");
  // Set to something other than English, so that the default and the current language can be told
  // apart below.
  game->manifest.language = "de";
  game->load_languages(world.engine);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(world.engine.language.current, "en");  // en exists
  EXPECT_EQ(world.engine.language.default_code, "de");
  // Nested objects become one flat table whose keys are joined by dots: `start` inside `menu` is
  // `menu.start`.
  EXPECT_EQ(world.engine.language.texts->at("de").at("menu.start"), "Los");
  // The UI has a language state of its own, and it must be given the table of the same load.
  EXPECT_EQ(world.engine.ui.language.texts, world.engine.language.texts);

  world.engine.language.current = "fr";
  // A number is neither a text nor a group of texts, so the file is refused although its JSON is
  // valid.
  write("lang/fr.json", R"({"menu": 3})");
  game->load_languages(world.engine);
  const std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("lang/fr.json: ")) << errors[0];
  EXPECT_EQ(world.engine.language.texts->at("fr").at("menu.start"), "Go");  // the last good texts
  // The player's language does not change because of a broken file, since its last good texts can
  // still be shown.
  EXPECT_EQ(world.engine.language.current, "fr");

  std::filesystem::remove(project / "lang/fr.json");
  // With the file gone its texts go too, and the current language falls back to the default, `de`,
  // although English is there.
  game->load_languages(world.engine);
  EXPECT_FALSE(world.engine.language.texts->contains("fr"));
  EXPECT_EQ(world.engine.language.current, "de");  // gone: the default
}

TEST_F(LanguageLoader, AWholeLoadStartsFromEnglish) {
  write("scenes/main.json", "{}");
  // `current_before` is put into the engine just before the load, and differs from the expected
  // `current` in each case, so a load that left it alone would fail.
  const struct {
    std::string_view manifest;
    std::vector<std::string> files;
    std::string current_before;
    std::string default_code, current;
  } cases[] = {
      // English exists: a whole load ends on it, whatever was current.
      {R"({"language": "de"})", {"en", "de"}, "de", "de", "en"},
      // No English: the default language.
      {R"({"language": "de"})", {"de", "fr"}, "fr", "de", "de"},
      // No default named and no English file: English all the same.
      {"{}", {"fr"}, "fr", "en", "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    // Clears the files of the case before; an English file left over would change the result of
    // the cases without one.
    std::filesystem::remove_all(project / "lang");
    for (const std::string& code : c.files) write("lang/" + code + ".json", R"({"k": "v"})");
    write("game.json", c.manifest);
    // The manifest is read when the project is opened, so each case needs a new game after
    // `game.json` has been written. The world is kept from case to case.
    game.emplace(std::move(*open_project(project)));
    world.engine.language.current = c.current_before;
    game->load_project(world.engine, world.exchange);
    EXPECT_EQ(take_errors(), std::vector<std::string>{});
    EXPECT_EQ(world.engine.language.default_code, c.default_code);
    EXPECT_EQ(world.engine.language.current, c.current);
    // The UI's own copy of the current language must follow the engine's.
    EXPECT_EQ(world.engine.ui.language.current, c.current);
  }
}

// input.json through the game: a link is refused and, then only, the
// player's saved bindings are not put back.
class InputMapLoader : public ModelSoundLoaders {};

TEST_F(InputMapLoader, InputJsonThroughALinkKeepsTheMapAsItIs) {
  // Stands for a binding the player saved earlier: `jump` on the key j, where the default map has
  // it on space.
  game->script_host.state->write()->settings.values.insert_or_assign("bindings", *json::parse(R"({"jump": ["j"]})"));
  game->load_input_map(world.engine);
  EXPECT_EQ(take_errors(), std::vector<std::string>{});
  // There is no `input.json` yet. That is no error, and the saved bindings are still laid over the
  // map.
  EXPECT_EQ(world.engine.input.action_map.find_action("jump")->front().text, "j");

  write("elsewhere.json", R"({"actions": {"leap": ["space"]}})");
  std::filesystem::create_symlink(project / "elsewhere.json", project / "input.json");
  // Puts the defaults back, because the first load left j on `jump` and the last check could not
  // tell whether the second load had applied it again.
  world.engine.input.action_map = engine::default_input_map();
  game->load_input_map(world.engine);
  const std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("link"), std::string::npos) << errors[0];
  // The file behind the link is valid and defines `leap`, so its absence shows that the content
  // was not used.
  EXPECT_FALSE(world.engine.input.action_map.find_action("leap"));
  EXPECT_EQ(world.engine.input.action_map.find_action("jump")->front().text, "space") << "bindings not applied";
}

}  // namespace
}  // namespace hv::play

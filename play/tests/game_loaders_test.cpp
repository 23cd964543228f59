// The settings, audio, texture and material loaders, and PNG textures.

#include <gtest/gtest.h>

#include <cmath>

#include "audio/engine/audio_engine.h"
#include "audio/engine/gain.h"
#include "engine/assets/textures.h"
#include "play/game/game.h"
#include "json/text/reader.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::make_png;
using testing::ProjectTest;

// Each test writes files into the project folder, calls one loader of `game` with `world.engine`,
// and then reads the result from two places: the engine state in `world` and the error log of the
// script host.
class Loaders : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // The base set-up must have run first, because the game is built on `project`, which comes
    // from the base class. The optional delays the construction until then.
    game.emplace(project);
  }
  // Swaps the log with an empty one, so a call returns just what was logged since the call before.
  // Tests that load twice rely on this to tell the two loads apart.
  std::vector<std::string> take_errors() { return std::exchange(game->script_host.error_log, {}); }
  // The colour flag of the latest upload of each texture id.
  std::optional<engine::PendingTexture> upload_of(std::string_view name) {
    // The uploads carry ids, not names, so the name is turned into its id first. An unknown name
    // gives none, as does a known one without a waiting upload.
    auto it = world.engine.assets.textures.find(name);
    if (it == world.engine.assets.textures.end()) return std::nullopt;
    std::optional<engine::PendingTexture> last;
    // The scan goes on after a hit: a texture loaded twice has two entries, and the last one is
    // wanted.
    for (const engine::PendingTexture& t : world.engine.assets.texture_uploads)
      if (t.index == it->second) last = t;
    return last;
  }
  // Writes the stored value only. Nothing reaches the engine until the test calls `apply_setting`
  // with the same key.
  void set_setting(std::string_view key, json::Value value) {
    game->script_host.state->write()->settings.values.insert_or_assign(std::string(key), std::move(value));
  }

  testing::World world;
  std::optional<Game> game;
};

TEST_F(Loaders, TextureNamesAndColourSpaces) {
  write("textures/rock_normal.png", make_png(2, 2));
  write("textures/ui/Button_Normal.png", make_png(2, 2));
  write("textures/my tex.png", make_png(2, 2));
  write("textures/a.b.png", make_png(2, 2));
  write("textures/broken.png", "not a png");
  game->load_textures(world.engine);
  // The errors come in path order, not in the order of writing, and a refused file does not stop
  // the files after it.
  EXPECT_EQ(take_errors(), (std::vector<std::string>{
                               "textures/a.b.png: \"a.b\" cannot be a texture name; use letters, digits, - and _",
                               "textures/broken.png: not a PNG file (wrong signature)",
                               "textures/my tex.png: \"my tex\" cannot be a texture name; use letters, digits, - and _",
                           }));
  ASSERT_TRUE(upload_of("rock_normal"));
  // A name ending in `_normal` is loaded as data instead of colour. The ending is case-sensitive:
  // `Button_Normal` below stays a colour texture. Its folder `ui` is not part of the name.
  EXPECT_FALSE(upload_of("rock_normal")->color);
  ASSERT_TRUE(upload_of("Button_Normal"));
  EXPECT_TRUE(upload_of("Button_Normal")->color);
}

TEST_F(Loaders, TexturesAreNeverRemovedAndTheLaterFileWins) {
  // The two files share the stem `wood` and differ in the sample value, 10 or 20, so the first
  // byte of the upload tells which file was used.
  write("textures/a/wood.png", make_png(1, 1, PNG_COLOR_TYPE_RGBA, 8, 10));
  write("textures/b/wood.png", make_png(1, 1, PNG_COLOR_TYPE_RGBA, 8, 20));
  game->load_textures(world.engine);
  EXPECT_EQ(upload_of("wood")->image.pixels[0], 20);
  const uint32_t id = world.engine.assets.textures.at("wood");
  fs::remove_all(project / "textures");
  // Empties the queue between the loads; the id table is left alone, and it is what the second
  // load is checked against.
  world.engine.assets.texture_uploads.clear();
  game->load_textures(world.engine);
  // With the whole folder gone the name must still lead to the same id, and the missing folder is
  // no error.
  EXPECT_EQ(world.engine.assets.textures.at("wood"), id);
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(Loaders, APlayersTextureLimitRefusesWhatWouldPassIt) {
  write("textures/big.png", make_png(16, 16));
  // A 16 by 16 image takes 16 * 16 * 4 = 1024 bytes as RGBA, so this limit of 1023 is one byte
  // short.
  world.engine.assets.texture_limit = 16 * 16 * 4 - 1;
  game->load_textures(world.engine);
  EXPECT_EQ(take_errors(), std::vector<std::string>{
                               "textures/big.png: texture big: textures would use 0 MB; the limit on this PC is 0 MB"});
  // The limit is checked before the name is registered, so a refused texture leaves no id behind.
  EXPECT_FALSE(world.engine.assets.textures.contains("big"));
}

TEST_F(Loaders, MaterialsByStemWithTheirLabels) {
  write("materials/a/oak.json", R"({"color": [1, 0, 0]})");
  write("materials/b/oak.json", R"({"color": [0, 0, 1]})");
  write("materials/broken.json", R"({"color": )");
  write("materials.json", "{\n  \"x\": {\"roughness\": \"high\"}\n}");
  game->load_materials(world.engine);
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("materials/broken.json: ")) << errors[0];
  // A file of its own has no line in its label, so the reader's position stays in the message. For
  // the bundle entry below, the label already gives the line, and a second position must not
  // follow.
  EXPECT_NE(errors[0].find(" at line 1 column "), std::string::npos) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("materials.json (x, line 2): ")) << errors[1];
  EXPECT_EQ(errors[1].find(" at line "), std::string::npos) << errors[1];
  const std::optional<uint32_t> oak = world.engine.asset_names.materials.find("oak");
  ASSERT_TRUE(oak);
  // The name is the bare stem. The folder is not part of it, which is why the two `oak` files meet
  // under one name.
  EXPECT_FALSE(world.engine.asset_names.materials.find("a/oak"));
  EXPECT_EQ(world.engine.assets.materials[*oak].base_color[2], 1.0f);  // materials/b/oak.json, listed later
  // Nothing is removed: a material whose file is gone stays.
  fs::remove_all(project / "materials");
  game->load_materials(world.engine);
  EXPECT_TRUE(world.engine.asset_names.materials.find("oak"));
}

TEST_F(Loaders, AudioConfigKeptWhenBrokenClearedWhenDeleted) {
  write("audio.json", R"({"ducking": [{"bus": "music", "under": "voice"}]})");
  game->load_audio_config(world.engine);
  ASSERT_TRUE(take_errors().empty());
  ASSERT_EQ(world.engine.audio.ducking.size(), 1u);
  // Cut off in the middle of the array, so it cannot be parsed. The rule entered by the first load
  // must survive this.
  write("audio.json", R"({"ducking": [)");
  game->load_audio_config(world.engine);
  std::vector<std::string> errors = take_errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("audio.json: ")) << errors[0];
  EXPECT_EQ(world.engine.audio.ducking.size(), 1u);
  // A missing file counts as an empty configuration, not as a failure, so here the rules do go and
  // nothing is logged.
  fs::remove(project / "audio.json");
  game->load_audio_config(world.engine);
  EXPECT_TRUE(world.engine.audio.ducking.empty());
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(Loaders, WindowSettingsBecomeWindowChanges) {
  // A case names one field of `change` and leaves the others at their defaults. Comparing all
  // three fields therefore also checks that a setting does not touch the other two.
  struct Case {
    const char* key;
    std::optional<const char*> value;  // JSON text; none: absent
    engine::WindowChange change;
  };
  // An absent value or one of the wrong form gives the default: vsync on, fullscreen off, 1600 by
  // 900. A window needs two whole numbers and further ones are ignored. 4294967297 is 2^32 + 1,
  // which becomes 1 in 32 bits.
  const Case cases[] = {
      {"vsync", std::nullopt, {.vsync = true}},
      {"vsync", "\"yes\"", {.vsync = true}},
      {"vsync", "false", {.vsync = false}},
      {"fullscreen", std::nullopt, {.fullscreen = false}},
      {"fullscreen", "true", {.fullscreen = true}},
      {"window", "[1920]", {.size = std::pair<uint32_t, uint32_t>{1600, 900}}},
      {"window", "[1920, 1080, 1]", {.size = std::pair<uint32_t, uint32_t>{1920, 1080}}},
      {"window", "[1920.5, 1080]", {.size = std::pair<uint32_t, uint32_t>{1600, 900}}},
      {"window", "[4294967297, 5]", {.size = std::pair<uint32_t, uint32_t>{1, 5}}},
  };
  for (const Case& c : cases) {
    // Drops the value of the case before; otherwise an absent case would still find it.
    game->script_host.state->write()->settings.values.clear();
    if (c.value) set_setting(c.key, *json::parse(*c.value));
    world.exchange.window_changes.clear();
    game->apply_setting(world.engine, world.exchange, c.key);
    ASSERT_EQ(world.exchange.window_changes.size(), 1u) << c.key;
    const engine::WindowChange& got = world.exchange.window_changes[0];
    EXPECT_EQ(got.size, c.change.size) << c.key << " " << c.value.value_or("-");
    EXPECT_EQ(got.fullscreen, c.change.fullscreen) << c.key;
    EXPECT_EQ(got.vsync, c.change.vsync) << c.key;
  }
  // Without a setting the manifest's window is the fallback.
  game->script_host.state->write()->settings.values.clear();
  // This size replaces the built-in 1600 by 900 only because the player's settings hold no window.
  game->manifest.window = std::array<uint32_t, 2>{800, 600};
  world.exchange.window_changes.clear();
  game->apply_setting(world.engine, world.exchange, "window");
  EXPECT_EQ(world.exchange.window_changes[0].size, (std::pair<uint32_t, uint32_t>{800, 600}));
}

TEST_F(Loaders, VolumesReachTheBuses) {
  set_setting("volume.music", json::Value(20));
  game->apply_setting(world.engine, world.exchange, "volume.music");
  // The bus stores 20 as given. The cap shows only in the decibel value below: 20 * log10(8) is
  // 18.0618, while 20 would give about 26.02.
  EXPECT_EQ(world.engine.audio.bus_volume(audio::Bus::Music), 20.0f);
  const float level = audio::gain_to_db(world.engine.audio.bus_volume(audio::Bus::Music) *
                                        world.engine.audio.duck_level(audio::Bus::Music));
  EXPECT_NEAR(level, 18.0618f, 0.001f);  // played at 8
  // A negative volume is raised to 0, which is silence.
  set_setting("volume.sfx", json::Value(-0.5));
  game->apply_setting(world.engine, world.exchange, "volume.sfx");
  EXPECT_EQ(world.engine.audio.bus_volume(audio::Bus::Sfx), 0.0f);
  game->apply_setting(world.engine, world.exchange, "volume.voice");  // absent: 1
  EXPECT_EQ(world.engine.audio.bus_volume(audio::Bus::Voice), 1.0f);
  set_setting("volume.drums", json::Value(0.5));
  game->apply_setting(world.engine, world.exchange, "volume.drums");  // no such bus: nothing
  EXPECT_TRUE(world.exchange.window_changes.empty());
}

TEST(PngTextures, DecodingWidensEveryFormatToRgba) {
  // Gives the first four bytes of the decoded image. A failed decode gives an empty vector, so the
  // comparison fails without reading a missing image.
  auto pixel = [](const std::string& png, bool color = true) {
    Result<engine::TextureImage> image = engine::decode_png_rgba(png, color);
    EXPECT_TRUE(image) << (image ? "" : image.error().message);
    return image ? std::vector<uint8_t>(image->image.pixels.begin(), image->image.pixels.begin() + 4)
                 : std::vector<uint8_t>{};
  };
  // 16-bit samples come down to one byte each. Below, a set 1-bit grey sample widens to 255,
  // formats without alpha get 255, and a palette image takes its alpha from the palette.
  EXPECT_EQ(pixel(make_png(1, 1, PNG_COLOR_TYPE_RGBA, 16, 0xAB)), (std::vector<uint8_t>{0xAB, 0xAB, 0xAB, 0xAB}));
  EXPECT_EQ(pixel(make_png(1, 1, PNG_COLOR_TYPE_GRAY, 1)), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(make_png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, 7)), (std::vector<uint8_t>{7, 7, 7, 7}));
  EXPECT_EQ(pixel(make_png(1, 1, PNG_COLOR_TYPE_RGB, 8, 9)), (std::vector<uint8_t>{9, 9, 9, 255}));
  EXPECT_EQ(pixel(make_png(1, 1, PNG_COLOR_TYPE_PALETTE, 8)), (std::vector<uint8_t>{40, 50, 60, 128}));
  // The colour flag is not found in the PNG; it is the caller's argument passed through.
  EXPECT_FALSE(engine::decode_png_rgba(make_png(1, 1), false)->color);
}

TEST(PngTextures, SidesAbove8192AreRefusedFromTheHeader) {
  EXPECT_TRUE(engine::decode_png_rgba(make_png(8192, 1), true));
  // Cut after the header: the size alone refuses it, no pixel is decoded.
  const std::string big = make_png(8193, 1).substr(0, 33);
  EXPECT_EQ(engine::decode_png_rgba(big, true).error().message, "texture is 8193x1; the limit is 8192");
}

TEST(PngTextures, RegisteringKeepsIdsAndTheTotalWithinTheLimit) {
  engine::Assets assets;
  // An image takes side * side * 4 bytes: 16 for side 2 and 64 for side 4. The totals below are
  // made of these two sizes.
  auto image = [](uint32_t side) {
    return engine::TextureImage{{side, side, std::vector<uint8_t>(size_t{side} * side * 4, 1)}, true};
  };
  EXPECT_EQ(*engine::load_texture(assets, "wall", image(2)), 0u);
  // Loading a name again keeps its id and replaces its share of the total: 16 goes out and 64
  // comes in, so the total is 64, not 80.
  EXPECT_EQ(*engine::load_texture(assets, "wall", image(4)), 0u);
  EXPECT_EQ(assets.texture_total, 64u);
  EXPECT_EQ(*engine::load_texture(assets, "floor", image(2)), 1u);
  assets.texture_limit = 64 + 16 + 16;
  EXPECT_EQ(*engine::load_texture(assets, "roof", image(2)), 2u);  // exactly the limit
  // The limit is 111, and `door` would bring the total from 96 to 112, one byte too many.
  assets.texture_limit = 64 + 16 + 16 + 15;
  Result<uint32_t> refused = engine::load_texture(assets, "door", image(2));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "texture door: textures would use 0 MB; the limit on this PC is 0 MB");
  EXPECT_EQ(assets.texture_total, 96u);
  // The uploads are `wall` twice, `floor` and `roof`. The refused `door` adds neither an upload
  // nor a name nor any bytes.
  EXPECT_EQ(assets.texture_uploads.size(), 4u);
  EXPECT_FALSE(assets.textures.contains("door"));
  EXPECT_EQ(engine::load_texture(assets, "empty", engine::TextureImage{}).error().message,
            "texture empty: texture has no pixels");
}

}  // namespace
}  // namespace hv::play

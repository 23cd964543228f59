// The launcher's pictures by key: the built-in copies in their formats and
// sizes, the override files beside the program (and what is not one), the
// placeholder, and where the painters place a picture.

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "player/hearth/hearth_images.h"
#include "player/tests/rect_corners.h"

namespace hv::player {
namespace {

using testing::corners;

bool is_png(std::string_view b) { return b.substr(0, 4) == "\x89PNG"; }
bool is_jpeg(std::string_view b) { return b.substr(0, 2) == "\xFF\xD8"; }

const char* kPeople[] = {"me", "nyx", "sol", "pip", "ash", "juno", "mara", "tamsin", "brindle", "kestrel"};
const char* kWorlds[] = {"skyreach", "ironvale", "hollow", "tide", "ember", "glass",
                         "last", "meadow", "river", "arena", "starlit", "deep"};

TEST(HearthImages, FortyNineBuiltInPictures) {
  EXPECT_EQ(builtin_image_keys().size(), 49u);
  struct Family {
    std::string prefix;
    std::vector<std::string> names;
    bool png;
    std::uint32_t min_w, max_w, min_h, max_h;
  };
  std::vector<std::string> people(std::begin(kPeople), std::end(kPeople));
  std::vector<std::string> worlds(std::begin(kWorlds), std::end(kWorlds));
  const Family families[] = {
      {"av/", people, true, 178, 304, 560, 586},   {"hd/", people, true, 256, 256, 256, 256},
      {"avatar/", {"you"}, true, 512, 512, 512, 512}, {"world/", worlds, false, 1280, 1280, 720, 720},
      {"thumb/", worlds, false, 768, 768, 432, 432}, {"logo/", {"mark-dark", "mark-light"}, true, 48, 48, 33, 33},
      {"logo/", {"lockup-dark", "lockup-light"}, true, 512, 512, 116, 116},
  };
  for (const Family& f : families)
    for (const std::string& name : f.names) {
      const std::string key = f.prefix + name;
      SCOPED_TRACE(key);
      const std::string_view bytes = builtin_image(key);
      ASSERT_FALSE(bytes.empty());
      EXPECT_TRUE(f.png ? is_png(bytes) : is_jpeg(bytes));
      const RgbaImage image = decode_image_bytes(bytes);
      EXPECT_GE(image.width, f.min_w);
      EXPECT_LE(image.width, f.max_w);
      EXPECT_GE(image.height, f.min_h);
      EXPECT_LE(image.height, f.max_h);
      EXPECT_EQ(image.pixels.size(), std::size_t{image.width} * image.height * 4);
    }
  EXPECT_TRUE(builtin_image("world/atlantis").empty());
  // The dark mark is not the light one.
  EXPECT_NE(decode_image_bytes(builtin_image("logo/mark-dark")).pixels,
            decode_image_bytes(builtin_image("logo/mark-light")).pixels);
}

TEST(HearthImages, StemsAndOverrideFiles) {
  for (int i = 0; i < 12; ++i) {
    char stem[4];
    std::snprintf(stem, sizeof stem, "g%02d", i + 1);
    EXPECT_EQ(world_art_stem(kWorlds[i]), std::string_view(stem)) << kWorlds[i];
  }
  EXPECT_FALSE(world_art_stem("atlantis"));
  struct Case {
    const char* key;
    std::optional<std::string> file;
  } cases[] = {
      {"av/juno", "assets/hearth/av/av-juno.png"},
      {"hd/juno", "assets/hearth/hd/hd-juno.png"},
      {"world/skyreach", "assets/hearth/worlds/g01.jpg"},
      {"thumb/ironvale", "assets/hearth/worlds/g02-s.jpg"},
      {"world/atlantis", std::nullopt},
      {"thumb/atlantis", std::nullopt},
      {"logo/mark-dark", "assets/hearth/logo/mark-dark-48.png"},
      {"logo/mark-light", "assets/hearth/logo/mark-light-48.png"},
      {"logo/lockup-dark", "assets/hearth/logo/lockup-dark.png"},
      {"logo/lockup-light", "assets/hearth/logo/lockup-light.png"},
      {"avatar/you", std::nullopt},
      {"logo/other", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto file = override_file(c.key);
    EXPECT_EQ(file.has_value(), c.file.has_value()) << c.key;
    if (file && c.file) { EXPECT_EQ(file->generic_string(), *c.file); }
  }
}

TEST(HearthImages, OverridesBesideTheProgram) {
  const std::filesystem::path exe = std::filesystem::temp_directory_path() / "hv-hearth-overrides";
  std::filesystem::remove_all(exe);
  // Without a folder: the built-in copy.
  EXPECT_EQ(image_for_key("world/skyreach", exe).width, 1280u);
  EXPECT_EQ(image_for_key("world/skyreach", std::nullopt).width, 1280u);
  // A picture of its own: the 256 × 256 head stands in for the world.
  ASSERT_TRUE(write_file_atomic(exe / "assets/hearth/worlds/g01.jpg", std::string(builtin_image("thumb/tide"))));
  EXPECT_EQ(image_for_key("world/skyreach", exe).width, 768u);
  // A corrupt override is the placeholder, not the built-in head.
  ASSERT_TRUE(write_file_atomic(exe / "assets/hearth/hd/hd-juno.png", "\x89PNG not really"));
  const RgbaImage corrupt = image_for_key("hd/juno", exe);
  EXPECT_EQ(corrupt.width, 4u);
  EXPECT_EQ(corrupt.pixels, placeholder_image().pixels);
  // A folder of the override's name is ignored.
  std::filesystem::create_directories(exe / "assets/hearth/av/av-juno.png");
  EXPECT_EQ(image_for_key("av/juno", exe).height, decode_image_bytes(builtin_image("av/juno")).height);
  // "avatar/you" has no override, even with a file of a likely name.
  ASSERT_TRUE(write_file_atomic(exe / "assets/hearth/avatar/you.png", "broken"));
  EXPECT_EQ(image_for_key("avatar/you", exe).width, 512u);
  // An unknown key never reads anything and is the placeholder.
  EXPECT_EQ(image_for_key("world/atlantis", exe).width, 4u);
  std::filesystem::remove_all(exe);
}

TEST(HearthImages, DecodingAndThePlaceholder) {
  const RgbaImage p = placeholder_image();
  ASSERT_EQ(p.pixels.size(), 64u);
  for (std::size_t i = 0; i < 64; i += 4) {
    EXPECT_EQ(p.pixels[i], 53);
    EXPECT_EQ(p.pixels[i + 1], 42);
    EXPECT_EQ(p.pixels[i + 2], 37);
    EXPECT_EQ(p.pixels[i + 3], 255);
  }
  for (std::string_view bad : {std::string_view{}, std::string_view("GIF89a"), std::string_view("\xFF\xD8\xFF garbage")})
    EXPECT_EQ(decode_image_bytes(bad).width, 4u);
  // JPEG comes out opaque RGBA.
  const RgbaImage world = decode_image_bytes(builtin_image("thumb/deep"));
  EXPECT_EQ(world.pixels[3], 255);
  // The figures stand on a transparent ground.
  const RgbaImage figure = decode_image_bytes(builtin_image("av/nyx"));
  EXPECT_EQ(figure.pixels[3], 0);
}

TEST(HearthImages, CoverCroppingAndStanding) {
  struct Case {
    float tw, th, w, h;
    UvRect uv;
  } cases[] = {
      {1280, 720, 100, 100, {{(1 - 0.5625f) / 2, 0}, {(1 - 0.5625f) / 2 + 0.5625f, 1}}},
      {256, 256, 200, 100, {{0, 0.25f}, {1, 0.75f}}},
      {256, 256, 100, 100, {{0, 0}, {1, 1}}},
      {400, 200, 100, 100, {{0.25f, 0}, {0.75f, 1}}},
      {100, 400, 100, 100, {{0, 0.375f}, {1, 0.625f}}},
      {1, 256, 100, 100, {{0, 0}, {1, 1}}},
      {256, 256, 1, 100, {{0, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    const UvRect uv = cover_uv(c.tw, c.th, c.w, c.h);
    EXPECT_NEAR(uv.min.x, c.uv.min.x, 1e-5);
    EXPECT_NEAR(uv.min.y, c.uv.min.y, 1e-5);
    EXPECT_NEAR(uv.max.x, c.uv.max.x, 1e-5);
    EXPECT_NEAR(uv.max.y, c.uv.max.y, 1e-5);
  }
  // The placeholder in a 48 × 92 rect: a 48 square on the bottom edge.
  EXPECT_EQ(corners(fit_bottom_rect(4, 4, {{10, 0}, {58, 92}})), corners({{10, 44}, {58, 92}}));
  // A tall figure is as high as the rect, centred.
  EXPECT_EQ(corners(fit_bottom_rect(200, 600, {{0, 0}, {100, 90}})), corners({{35, 0}, {65, 90}}));
  // No height to speak of: the aspect 0.45.
  EXPECT_EQ(corners(fit_bottom_rect(10, 1, {{0, 0}, {100, 100}})), corners({{27.5f, 0}, {72.5f, 100}}));
}

}  // namespace
}  // namespace hv::player

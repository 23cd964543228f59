/*
 * Pins engine helpers to worked values: a partial camera description applied to a Camera, key
 * state turned into camera movement, the key that tells whether terrain needs rebuilding, and
 * splat weights written as 16-bit PNG files. The camera and terrain tests compare plain values and
 * touch no files. The two tests that write images use a folder under the system's temporary
 * directory, with the process id in its name so that parallel runs stay apart, and empty it first
 * so that leftovers cannot sway the result.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/camera/camera_desc.h"
#include "engine/camera/fly_camera.h"
#include "engine/terrain/shape_key.h"
#include "engine/terrain/splat_images.h"

namespace hv::engine {
namespace {

// Radians per degree: descriptions give angles in degrees, while Camera keeps radians.
constexpr float kDeg = 0.017453292f;

TEST(CameraDesc, FieldsApplyInOrderAndLookAtWins) {
  struct Case {
    const char* what;
    CameraDesc desc;
    float yaw_deg, pitch_deg;
  };
  // With the eye at (0, 2, 0), a target at z = -10 is yaw 0, and positive yaw turns left: a target
  // at x = 10 gives atan2(-10, -0), which is -90 degrees.
  CameraDesc ahead;
  ahead.position = {{0, 2, 0}};
  ahead.look_at = {{0, 2, -10}};
  CameraDesc right = ahead;
  right.look_at = {{10, 2, 0}};
  CameraDesc above = ahead;
  above.look_at = {{0, 12, 0}};
  // yaw and look_at are both set, and the result is -90 rather than 45, so look_at has to take
  // effect after yaw.
  CameraDesc both;
  both.yaw = 45;
  both.position = {{0, 2, 0}};
  both.look_at = {{10, 2, 0}};
  const Case cases[] = {
      {"straight ahead", ahead, 0, 0},
      {"to the right", right, -90, 0},
      {"straight above: atan2 of -0 and -0", above, -180, 90},
      {"look_at overrides yaw", both, -90, 0},
  };
  for (const Case& c : cases) {
    Camera cam;
    apply_camera_desc(c.desc, cam);
    EXPECT_NEAR(cam.yaw, c.yaw_deg * kDeg, 1e-5f) << c.what;
    EXPECT_NEAR(cam.pitch, c.pitch_deg * kDeg, 1e-5f) << c.what;
  }
}

TEST(CameraDesc, ClampsAndLeavesAbsentFieldsAlone) {
  Camera cam;
  cam.yaw = 0.3f;
  cam.pitch = 0.2f;
  // A target at the eye gives a zero direction, which has no angles, so the earlier yaw and pitch
  // have to survive exactly.
  CameraDesc same_point;
  same_point.look_at = {{0, 2, 8}};  // the camera's own position
  apply_camera_desc(same_point, cam);
  EXPECT_EQ(cam.yaw, 0.3f);
  EXPECT_EQ(cam.pitch, 0.2f);
  // The same camera is used throughout, and each description changes only the fields it sets. A
  // field of view of 5 degrees rises to the lower limit of 10, and a negative speed becomes 0.
  CameraDesc narrow;
  narrow.fov = 5;
  narrow.speed = -3;
  apply_camera_desc(narrow, cam);
  EXPECT_NEAR(cam.fov, 10 * kDeg, 1e-6f);
  EXPECT_EQ(cam.speed, 0.0f);
  CameraDesc wide;
  wide.fov = 200;
  wide.walk = true;
  apply_camera_desc(wide, cam);
  EXPECT_NEAR(cam.fov, 150 * kDeg, 1e-6f);
  EXPECT_TRUE(cam.walk);
  EXPECT_TRUE(cam.fly) << "untouched";
}

TEST(FlyCamera, MovesAlongTheViewNoFasterOnDiagonalsAndFourTimesWithSprint) {
  struct Case {
    const char* what;
    std::vector<const char*> keys;
    Vec3 expected;  // after one second
  };
  // No case sets a speed, so these distances rest on Camera's default of 6 units a second. A
  // diagonal splits it: 6 / sqrt(2) is about 4.24 on each axis, and the length stays 6.
  const float s = 6;
  const Case cases[] = {
      {"forward", {"w"}, {0, 0, -s}},
      {"forward and right", {"w", "d"}, {s / std::sqrt(2.0f), 0, -s / std::sqrt(2.0f)}},
      {"forward and up", {"w", "e"}, {0, s / std::sqrt(2.0f), -s / std::sqrt(2.0f)}},
      {"sprint", {"w", "shift"}, {0, 0, -4 * s}},
  };
  for (const Case& c : cases) {
    Camera cam;
    cam.position = {};
    cam.pitch = 0;
    InputState input;
    for (const char* k : c.keys) input.key_event(*key_code_from_name(k), true);
    for (int i = 0; i < 60; ++i) apply_move_actions(cam, input, 1.0f / 60, false);
    EXPECT_NEAR(cam.position.x, c.expected.x, 1e-3f) << c.what;
    EXPECT_NEAR(cam.position.y, c.expected.y, 1e-3f) << c.what;
    EXPECT_NEAR(cam.position.z, c.expected.z, 1e-3f) << c.what;
  }
  Camera grounded;
  grounded.fly = false;
  InputState input;
  input.key_event(*key_code_from_name("w"), true);
  const Vec3 before = grounded.position;
  apply_move_actions(grounded, input, 1.0f / 60, false);
  EXPECT_EQ(grounded.position, before) << "a camera that does not fly does not move";
}

TEST(TerrainShapeKey, OnlyShapingFieldsChangeIt) {
  TerrainDesc a;
  TerrainDesc b = a;
  EXPECT_EQ(terrain_shape_key(a), terrain_shape_key(b));
  b.view = 900;
  b.stream_radius = 10;
  EXPECT_EQ(terrain_shape_key(a), terrain_shape_key(b)) << "how far it is drawn does not rebuild it";
  b.seed = 7;
  EXPECT_NE(terrain_shape_key(a), terrain_shape_key(b));
  TerrainDesc c = a;
  c.height = 161;
  EXPECT_NE(terrain_shape_key(a), terrain_shape_key(c));

  // What draws, colours or scatters on the land keeps it.
  struct Case {
    const char* what;
    void (*change)(TerrainDesc&);
    bool rebuilds;
  };
  const Case cases[] = {
      {"base", [](TerrainDesc& d) { d.base = 40; }, false},
      {"layers", [](TerrainDesc& d) { d.layers.push_back({}); }, false},
      {"scatter", [](TerrainDesc& d) { d.scatter.push_back({}); }, false},
      {"material", [](TerrainDesc& d) { d.material = "rock"; }, false},
      {"tile and detail", [](TerrainDesc& d) { d.tile = 64, d.detail = 4; }, false},
      {"water without rivers", [](TerrainDesc& d) { d.water = WaterDesc{12, std::nullopt}; }, false},
      {"-0 is not 0", [](TerrainDesc& d) { d.ruggedness = -0.0f; }, true},
      {"a feature", [](TerrainDesc& d) { d.features.push_back(feature::Hill{{0, 0}, 10, 5}); }, true},
      {"rivers", [](TerrainDesc& d) { d.rivers = RiversDesc{}; }, true},
      {"overview", [](TerrainDesc& d) { d.overview = 65; }, true},
      {"a splat file", [](TerrainDesc& d) { d.splat.push_back("s.png"); }, true},
      {"a points entry", [](TerrainDesc& d) { d.points.push_back({"p.csv", {}, 300, 0}); }, true},
      {"a points radius", [](TerrainDesc& d) { d.points.push_back({"p.csv", {}, 301, 0}); }, true},
  };
  // The baseline sets ruggedness to +0 so that the -0 case differs in the sign alone, and it
  // already holds a points entry, so adding an equal second one shows that duplicates count too.
  TerrainDesc zero;
  zero.ruggedness = 0;
  zero.points.push_back({"p.csv", {}, 300, 0});
  for (const Case& k : cases) {
    TerrainDesc changed = zero;
    k.change(changed);
    EXPECT_EQ(terrain_shape_key(zero) != terrain_shape_key(changed), k.rebuilds) << k.what;
  }

  // The water level counts only for a terrain with rivers.
  TerrainDesc wet = zero;
  wet.water = WaterDesc{5, std::nullopt};
  // wetter differs in level and colour. Without rivers neither matters; once both have equal
  // rivers the keys must part.
  TerrainDesc wetter = wet;
  wetter.water->level = 6;
  wetter.water->color = std::string("#112233");
  EXPECT_EQ(terrain_shape_key(wet), terrain_shape_key(wetter));
  wet.rivers = RiversDesc{};
  wetter.rivers = RiversDesc{};
  EXPECT_NE(terrain_shape_key(wet), terrain_shape_key(wetter));
  // -0 and 0 inside a feature differ too.
  TerrainDesc dip = zero, flat = zero;
  // -0 == 0 holds in floating point, so the key has to be built from something that keeps the
  // sign, not from value comparison.
  dip.features.push_back(feature::Hill{{0, 0}, 10, -0.0f});
  flat.features.push_back(feature::Hill{{0, 0}, 10, 0.0f});
  EXPECT_NE(terrain_shape_key(dip), terrain_shape_key(flat));
}

TEST(SplatImages, SamplesAreSixteenBitBigEndianWithFourLayersAFile) {
  SplatWeights w;
  w.width = 1;
  w.height = 1;
  // One pixel with eight weights, four to a file. Each is clamped to 0..1, scaled by 65535 and
  // rounded, high byte first: 0.5 gives 32767.5, stored as 0x8000, and 0.25 gives 16383.75, stored
  // as 0x4000. 2 becomes 0xffff, while -1 and NaN become 0.
  w.weights = {0, 0.5f, 1, 2, -1, 0.25f, 1, std::nanf("")};
  EXPECT_EQ(splat_file_samples(w, 0), (std::vector<uint8_t>{0, 0, 0x80, 0x00, 0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(splat_file_samples(w, 1), (std::vector<uint8_t>{0, 0, 0x40, 0x00, 0xff, 0xff, 0, 0}));
  EXPECT_EQ(splat_file_samples(w, 2), std::vector<uint8_t>(8, 0)) << "past the eighth layer";
}

TEST(SplatImages, WritesOneRgba16FilePerPathMakingFolders) {
  const auto dir = std::filesystem::temp_directory_path() / ("hv-splat-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  auto w = std::make_shared<SplatWeights>();
  w->width = 3;
  w->height = 2;
  w->weights.assign(3 * 2 * 8, 0.5f);
  const std::vector<std::filesystem::path> paths = {dir / "terrain" / "main-splat-1.png",
                                                    dir / "terrain" / "main-splat-2.png"};
  ASSERT_TRUE(write_splat_images(w, paths));
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // The signature takes 8 bytes and the IHDR chunk 25, so more than 33 bytes makes the fixed
    // offsets below valid. PNG numbers are big-endian, so bytes 19 and 23 are the low bytes of
    // width and height.
    ASSERT_GT(bytes.size(), 33u) << p;
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8),
              (std::vector<unsigned char>{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}));
    // IHDR: width 3, height 2, 16 bits, colour type 6 (RGBA).
    EXPECT_EQ(bytes[19], 3);
    EXPECT_EQ(bytes[23], 2);
    EXPECT_EQ(bytes[24], 16);
    EXPECT_EQ(bytes[25], 6);
    EXPECT_FALSE(std::filesystem::exists(p.string() + ".tmp"));
  }
  // A path below a file cannot be made: the error names the path.
  const std::vector<std::filesystem::path> blocked = {paths[0] / "x.png"};
  const Status s = write_splat_images(w, blocked);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message.rfind(blocked[0].string() + ": ", 0), 0u) << s.error().message;
  std::filesystem::remove_all(dir);
}

TEST(SplatImages, AStaleTemporaryLinkIsNotWrittenThrough) {
  const auto dir = std::filesystem::temp_directory_path() / ("hv-splat-link-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "terrain");
  // The leftover link points to this file; opening the .tmp name for writing as it is would
  // overwrite the text in here.
  const auto outside = dir / "outside.txt";
  { std::ofstream(outside) << "keep"; }
  const auto path = dir / "terrain" / "main-splat-1.png";
  std::error_code ec;
  std::filesystem::create_symlink(outside, path.string() + ".tmp", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  auto w = std::make_shared<SplatWeights>();
  w->width = 2;
  w->height = 2;
  w->weights.assign(2 * 2 * 8, 0.25f);
  const std::vector<std::filesystem::path> paths = {path};
  ASSERT_TRUE(write_splat_images(w, paths));
  std::ifstream kept(outside);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "keep");
  // symlink_status does not follow links, so this also fails if the link itself was moved to the
  // final name.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
  std::ifstream png(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(png)), {});
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes[1], 'P');
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hv::engine

// The sculpted land's OpenEXR image: what the file holds, that the
// heightmap reader reads it back sample for sample, its note of the water
// dug into the heights, and its failures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/terrain/exr_bytes.h"
#include "engine/terrain/image_export.h"
#include "engine/terrain/heightmap_read.h"
#include "engine/terrain/water_note.h"
#include "platform/fs/files.h"

namespace hv::engine {
namespace {

namespace fs = std::filesystem;

// Uneven heights with a sea floor below the base, so that no sample can
// match by chance or lose its sign.
HeightGrid island(uint32_t n) {
  HeightGrid g;
  g.samples = n;
  g.spacing = 2;
  // Rows follow z, with x running fastest, so the sample at (x, z) is heights[z * n + x]. The two
  // axes use different waves, so an image with rows and columns swapped would not match.
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x) g.heights.push_back(40.0f * std::sin(0.21f * x) * std::cos(0.13f * z) - 7.5f);
  return g;
}

// Gives each test a folder named after it, so tests of this fixture that run side by side do not
// share files.
class HeightmapExr : public ::testing::Test {
 protected:
  void SetUp() override {
    project = fs::temp_directory_path() /
              ("hv_exr_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run may have left; otherwise the check that no file exists could
    // fail on an old one.
    fs::remove_all(project);
    fs::create_directories(project);
  }
  void TearDown() override { fs::remove_all(project); }
  fs::path project;
};

TEST_F(HeightmapExr, ReadsBackSampleForSample) {
  // 37 lines: two whole blocks of 16 and a short one.
  const HeightGrid land = island(37);
  // SetUp makes the project folder but not terrain inside it, so the export must also succeed when
  // the parent folder is absent.
  ASSERT_TRUE(export_heightmap_exr(project / "terrain" / "level2-sculpt.exr", land, write_file_atomic));
  // The 100 handed to the reader must not scale the heights, which are compared with the originals
  // exactly.
  Result<HeightmapGrid> back = read_heightmap(project, "terrain/level2-sculpt.exr", 100);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->n, 37u);
  ASSERT_EQ(back->heights.size(), land.heights.size());
  // Exact equality is right here: the channel stores 32-bit floats and ZIP loses nothing. ASSERT
  // stops at the first mismatch instead of printing up to 37 * 37 = 1369 of them.
  for (size_t i = 0; i < land.heights.size(); ++i) ASSERT_EQ(back->heights[i], land.heights[i]) << i;
  // At x = 0 the sine is 0, which leaves the offset of -7.5.
  EXPECT_LT(back->heights[0], 0.0f) << "heights below the base stay negative";
}

TEST_F(HeightmapExr, OneFloatChannelYInTheLayerHeightZipOverScanLines) {
  Result<std::string> bytes = heightmap_exr_bytes(island(20));
  ASSERT_TRUE(bytes) << bytes.error().message;
  // The version field: format 2, neither tiled (bit 9) nor multi-part (bit 12).
  ASSERT_GE(bytes->size(), 8u);
  // The version field follows the four bytes of the magic number. It is copied out because the
  // string's data at that place need not be aligned for a uint32_t.
  uint32_t version = 0;
  std::memcpy(&version, bytes->data() + 4, 4);
  EXPECT_EQ(version & 0xff, 2u);
  // The mask joins both bits: 0x200 is bit 9 and 0x1000 is bit 12.
  EXPECT_EQ(version & 0x1200u, 0u);
  auto file = ExrBytes::read(*bytes);
  ASSERT_TRUE(file) << file.error().message;
  // The context belongs to file, and the channel list fetched below is owned by the context, so
  // file has to stay alive through the checks.
  exr_context_t context = (*file)->context();
  int parts = 0;
  ASSERT_EQ(exr_get_count(context, &parts), EXR_ERR_SUCCESS);
  EXPECT_EQ(parts, 1);
  const exr_attr_chlist_t* channels = nullptr;
  ASSERT_EQ(exr_get_channels(context, 0, &channels), EXR_ERR_SUCCESS);
  ASSERT_EQ(channels->num_channels, 1);
  // The layer is the part of the channel name before the dot.
  EXPECT_EQ(std::string(channels->entries[0].name.str, channels->entries[0].name.length), "height.Y");
  EXPECT_EQ(channels->entries[0].pixel_type, EXR_PIXEL_FLOAT);
  exr_compression_t compression;
  ASSERT_EQ(exr_get_compression(context, 0, &compression), EXR_ERR_SUCCESS);
  EXPECT_EQ(compression, EXR_COMPRESSION_ZIP);
  int32_t lines = 0;
  ASSERT_EQ(exr_get_scanlines_per_chunk(context, 0, &lines), EXR_ERR_SUCCESS);
  // ZIP packs blocks of 16 lines, so these 20 lines take one full block and one of 4.
  EXPECT_EQ(lines, 16);
  exr_lineorder_t order;
  ASSERT_EQ(exr_get_lineorder(context, 0, &order), EXR_ERR_SUCCESS);
  EXPECT_EQ(order, EXR_LINEORDER_INCREASING_Y);
  exr_attr_box2i_t window;
  ASSERT_EQ(exr_get_data_window(context, 0, &window), EXR_ERR_SUCCESS);
  // Both ends of a data window are inclusive, hence the + 1: 20 columns run from 0 to 19 when the
  // window starts at 0.
  EXPECT_EQ(window.max.x - window.min.x + 1, 20);
  EXPECT_EQ(window.max.y - window.min.y + 1, 20);
}

TEST_F(HeightmapExr, FailuresNameThePath) {
  const fs::path path = project / "terrain" / "a-sculpt.exr";
  HeightGrid broken = island(4);
  // Leaves 15 heights for a grid that claims 4 x 4 = 16.
  broken.heights.pop_back();
  EXPECT_EQ(export_heightmap_exr(path, broken, write_file_atomic).error().message,
            path.string() + ": the heights hold 15 samples, not 4 x 4");
  // Stands in for the real writer and fails each time. Its message has no path, so the path in the
  // error below must come from the export.
  const ImageFileWrite full_disk = [](const fs::path&, std::string_view) -> Status {
    return fail("No space left on device");
  };
  EXPECT_EQ(export_heightmap_exr(path, island(4), full_disk).error().message,
            path.string() + ": No space left on device");
  // Covers both failures above: neither leaves a file behind.
  EXPECT_FALSE(fs::exists(path));
}

// The note of the water dug into the heights rides in the image; it gives
// the water back only for land that asks for the same water.
TEST_F(HeightmapExr, TheWaterNoteReadsBackForTheSameWaterOnly) {
  // desc is what the land asks for and water is what was dug for it. The note ties the two
  // together, so the water can be given back when the same request returns.
  TerrainDesc desc;
  desc.size = 40;
  desc.features = {feature::Lake{{-3, 4}, 5, 2}};
  WaterFeatures water;
  water.lakes = {{-3, 4, 5, -0.3f}};
  // Values such as 0.1 and -0.7 have no exact binary form, so the equality checks below hold only
  // if the note keeps enough digits to restore the same floats.
  water.rivers = {{{{-10, 0.25f, 1}, {0.1f, -0.7f, 2.5f}}, 4.5f}};
  // The box around the river's points, widened by its 4.5 on each side: x from -10 - 4.5 = -14.5
  // to 0.1 + 4.5 = 4.6, z from 1 - 4.5 = -3.5 to 2.5 + 4.5 = 7.
  water.river_bounds = {{-14.5f, -3.5f, 4.6f, 7}};
  const std::string note = water_note(desc, water);

  ASSERT_TRUE(export_heightmap_exr(project / "noted.exr", island(8), write_file_atomic, note));
  Result<HeightmapGrid> back = read_heightmap(project, "noted.exr", 1);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->water_note, note);
  const std::optional<WaterFeatures> noted = noted_water(back->water_note, desc);
  ASSERT_TRUE(noted);
  EXPECT_EQ(noted->lakes, water.lakes);
  EXPECT_EQ(noted->rivers, water.rivers);
  EXPECT_EQ(noted->river_bounds, water.river_bounds);
  // An image exported without a note still reads back, with an empty one.
  ASSERT_TRUE(export_heightmap_exr(project / "plain.exr", island(8), write_file_atomic));
  EXPECT_EQ(read_heightmap(project, "plain.exr", 1)->water_note, "");

  // The heightmap's name, overview, splat and points files are not the water's.
  TerrainDesc renamed = desc;
  renamed.heightmap = "terrain/main-sculpt.exr";
  renamed.splat = {"terrain/main-splat-1.png"};
  EXPECT_TRUE(noted_water(note, renamed));

  // Each variant changes one thing in desc, so a refusal can be put down to that change.
  TerrainDesc deeper = desc;
  deeper.features = {feature::Lake{{-3, 4}, 5, 3}};
  TerrainDesc with_rivers = desc;
  with_rivers.rivers = RiversDesc{2, 3, 1};
  TerrainDesc larger = desc;
  larger.size = 80;
  for (const auto& [what, other] : {std::pair{"a deeper lake", deeper}, {"generated rivers", with_rivers},
                                    {"larger land", larger}})
    EXPECT_FALSE(noted_water(note, other)) << what;
  std::string other_shape = note;
  // 9 is the length of the searched text, so this replaces the first character of the shape's
  // value. The note stays well-formed JSON but no longer matches desc.
  other_shape.replace(other_shape.find("\"shape\":\"") + 9, 1, "x");
  // From no text at all, through wrong JSON types and another shape, to a note cut short by one
  // character: each must give no water rather than part of it.
  for (const std::string& broken : {std::string(), std::string("{"), std::string("[]"), std::string("{\"shape\": 3}"),
                                    other_shape, note.substr(0, note.size() - 1)})
    EXPECT_FALSE(noted_water(broken, desc)) << broken;
}

}  // namespace
}  // namespace hv::engine

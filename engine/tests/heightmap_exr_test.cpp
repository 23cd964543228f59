// The sculpted land's OpenEXR image: what the file holds, that the
// heightmap reader reads it back sample for sample, and its failures.

#include <gtest/gtest.h>
#include <tinyexr.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/terrain/image_export.h"
#include "engine/terrain/heightmap_read.h"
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
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x) g.heights.push_back(40.0f * std::sin(0.21f * x) * std::cos(0.13f * z) - 7.5f);
  return g;
}

class HeightmapExr : public ::testing::Test {
 protected:
  void SetUp() override {
    project = fs::temp_directory_path() /
              ("hv_exr_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(project);
    fs::create_directories(project);
  }
  void TearDown() override { fs::remove_all(project); }
  fs::path project;
};

TEST_F(HeightmapExr, ReadsBackSampleForSample) {
  // 37 lines: two whole blocks of 16 and a short one.
  const HeightGrid land = island(37);
  ASSERT_TRUE(export_heightmap_exr(project / "terrain" / "level2-sculpt.exr", land, write_file_atomic));
  Result<HeightmapGrid> back = read_heightmap(project, "terrain/level2-sculpt.exr", 100);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->n, 37u);
  ASSERT_EQ(back->heights.size(), land.heights.size());
  for (size_t i = 0; i < land.heights.size(); ++i) ASSERT_EQ(back->heights[i], land.heights[i]) << i;
  EXPECT_LT(back->heights[0], 0.0f) << "heights below the base stay negative";
}

TEST_F(HeightmapExr, OneFloatChannelYInTheLayerHeightZipOverScanLines) {
  Result<std::string> bytes = heightmap_exr_bytes(island(20));
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
  EXRVersion version;
  ASSERT_EQ(ParseEXRVersionFromMemory(&version, data, bytes->size()), TINYEXR_SUCCESS);
  EXPECT_FALSE(version.multipart);
  EXPECT_FALSE(version.tiled);
  EXRHeader header;
  InitEXRHeader(&header);
  const char* err = nullptr;
  ASSERT_EQ(ParseEXRHeaderFromMemory(&header, &version, data, bytes->size(), &err), TINYEXR_SUCCESS);
  EXPECT_EQ(header.num_channels, 1);
  EXPECT_STREQ(header.channels[0].name, "height.Y");
  EXPECT_EQ(header.pixel_types[0], TINYEXR_PIXELTYPE_FLOAT);
  EXPECT_EQ(header.compression_type, TINYEXR_COMPRESSIONTYPE_ZIP);
  EXPECT_EQ(header.line_order, 0);
  EXPECT_EQ(header.data_window.max_x - header.data_window.min_x + 1, 20);
  EXPECT_EQ(header.data_window.max_y - header.data_window.min_y + 1, 20);
  FreeEXRHeader(&header);
}

TEST_F(HeightmapExr, FailuresNameThePath) {
  const fs::path path = project / "terrain" / "a-sculpt.exr";
  HeightGrid broken = island(4);
  broken.heights.pop_back();
  EXPECT_EQ(export_heightmap_exr(path, broken, write_file_atomic).error().message,
            path.string() + ": the heights hold 15 samples, not 4 x 4");
  const ImageFileWrite full_disk = [](const fs::path&, std::string_view) -> Status {
    return fail("No space left on device");
  };
  EXPECT_EQ(export_heightmap_exr(path, island(4), full_disk).error().message,
            path.string() + ": No space left on device");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace hv::engine

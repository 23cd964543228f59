// Textures prepared for upload: the check, the channel conversions, the
// packed mip chain and the colour grid for global illumination.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/assets/mip_levels.h"
#include "engine/assets/texture_prep.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// Fills the pixels from a seeded generator, so the same size and seed give the same bytes on each
// run and a failure can be repeated. Each draw is 32 bits wide and the cast keeps its low 8.
// Widening width to size_t first keeps the byte count out of 32-bit arithmetic.
TextureImage image_of(uint32_t width, uint32_t height, bool color, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  TextureImage t{{width, height, std::vector<uint8_t>(size_t{width} * height * 4)}, color};
  for (uint8_t& b : t.image.pixels) b = static_cast<uint8_t>(rng());
  return t;
}

// Cuts one level out of the packed chain by its byte offset and its length of width * height * 4.
// The result is a copy, so it can be compared after the texture is gone. The level index is not
// checked and must be below levels.size().
std::vector<uint8_t> level_bytes(const PreparedTexture& t, size_t level) {
  const MipLevel& l = t.levels[level];
  const auto at = t.bytes.begin() + static_cast<std::ptrdiff_t>(l.offset);
  return {at, at + static_cast<std::ptrdiff_t>(size_t{l.width} * l.height * 4)};
}

TEST(TexelChannels, DecodeAndEncodeFollowTheSrgbCurveAndRoundTripEveryCode) {
  // 128 / 255 is about 0.502, and ((0.502 + 0.055) / 1.055) ^ 2.4 gives 0.21586. As data the same
  // code is just divided by 255.
  EXPECT_NEAR(decode_channel(128, true), 0.2158605, 1e-6);
  EXPECT_FLOAT_EQ(decode_channel(128, false), 128.0f / 255.0f);
  EXPECT_NEAR(decode_channel(10, true), 10.0 / 255.0 / 12.92, 1e-7) << "the straight part below 0.04045";
  // Going through float must not shift a single code. An encode that cut off the fraction instead
  // of rounding could lose one whenever the decoded value came back a hair too small.
  for (int i = 0; i < 256; ++i) {
    const auto byte = static_cast<uint8_t>(i);
    EXPECT_EQ(encode_channel(decode_channel(byte, true), true), byte);
    EXPECT_EQ(encode_channel(decode_channel(byte, false), false), byte);
  }
  // Values outside 0 to 1 stop at the ends, and NaN becomes 0. NaN needs its own check because it
  // compares false with everything, and turning it into an integer is undefined in C++.
  EXPECT_EQ(encode_channel(-1.0f, true), 0);
  EXPECT_EQ(encode_channel(7.0f, true), 255);
  EXPECT_EQ(encode_channel(std::nanf(""), true), 0);
  EXPECT_EQ(encode_channel(-0.5f, false), 0);
  EXPECT_EQ(encode_channel(2.0f, false), 255);
}

TEST(TexelChannels, BlackAndWhiteAverageTo188InColourAnd128InDataAndAlpha) {
  // The left column is black with alpha 0 and the right column white with alpha 255, so each
  // channel averages two 0s and two 255s.
  const std::vector<uint8_t> src{0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255};
  std::vector<uint8_t> colour(4), data(4);
  downsample_level(src, 2, 2, colour, 1, 1, channel_codes(true), nullptr);
  downsample_level(src, 2, 2, data, 1, 1, channel_codes(false), nullptr);
  // Half the light is 0.5, which the sRGB curve writes as 0.7354, and 0.7354 * 255 = 187.5 rounds
  // to 188. Alpha is averaged on its codes even in a colour texture: 127.5 rounds up to 128.
  EXPECT_EQ(colour, (std::vector<uint8_t>{188, 188, 188, 128}));
  EXPECT_EQ(data, (std::vector<uint8_t>{128, 128, 128, 128}));
}

TEST(TextureCheck, RefusesEmptyOversizedAndMisSizedImagesWithTheirTexts) {
  struct Case {
    uint32_t width, height;
    size_t bytes;
    const char* error;  // empty: accepted
  };
  // Each refused row breaks one rule. The sizes with a zero side need 0 bytes and have 0, so the
  // byte count alone would let them through, and 8193 x 1 brings exactly the bytes it needs. 15
  // and 25 are one short and one over, so the count must match exactly.
  const Case cases[] = {
      {1, 1, 4, ""},
      {0, 5, 0, "texture has no pixels"},
      {5, 0, 0, "texture has no pixels"},
      {8193, 1, 8193 * 4, "texture is 8193x1; the limit is 8192"},
      {2, 2, 15, "texture is 2x2 so it needs 16 bytes, but has 15"},
      {3, 2, 25, "texture is 3x2 so it needs 24 bytes, but has 25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " with " << c.bytes);
    const TextureImage t{{c.width, c.height, std::vector<uint8_t>(c.bytes, 7)}, true};
    // The same image goes through the bare check, the chain builder and the full preparation,
    // which must all refuse it with the same text.
    const Status checked = validate_texture_pixels(t.image);
    const Result<MipChain> chain = build_mip_chain(t, nullptr);
    const Result<PreparedTexture> prepared = prepare_texture(t, nullptr);
    if (*c.error == '\0') {
      EXPECT_TRUE(checked);
      EXPECT_TRUE(chain);
      EXPECT_TRUE(prepared);
      continue;
    }
    // ASSERT rather than EXPECT, so that the test ends here instead of asking a successful result
    // for its error.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, c.error);
    ASSERT_FALSE(chain) << "no chain";
    EXPECT_EQ(chain.error().message, c.error);
    ASSERT_FALSE(prepared) << "no texture";
    EXPECT_EQ(prepared.error().message, c.error);
  }
}

TEST(TextureCheck, TheSideLimitIs8192InclusiveWhateverTheBytesSay) {
  // The check by sizes alone, so the largest image needs no memory.
  struct Case {
    uint32_t width, height;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {8192, 8192, ""},
      {8192, 1, ""},
      {1, 8192, ""},
      {8193, 8192, "texture is 8193x8192; the limit is 8192"},
      {8192, 8193, "texture is 8192x8193; the limit is 8192"},
      {8193, 1, "texture is 8193x1; the limit is 8192"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    const uint64_t needed = uint64_t{c.width} * c.height * 4;
    // The same number is given for both byte counts, so they agree and the sides alone decide the
    // outcome.
    const Status checked = validate_texture_size(c.width, c.height, needed, needed);
    if (*c.error == '\0') {
      EXPECT_TRUE(checked);
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, c.error);
  }
}

TEST(PrepareTexture, LevelsAndGridsOfTheEdgeSizes) {
  struct Case {
    uint32_t width, height;
    std::vector<std::pair<uint32_t, uint32_t>> levels;
    uint32_t grid_width, grid_height;
  };
  // Each level halves both sides, rounding down but not below 1, until both are 1: the height 10
  // goes 5, 2, 1 and then stays while the width goes on from 12. The grid takes the image's own
  // side up to 32, so 100 x 10 gives 32 x 10.
  const Case cases[] = {
      {1, 1, {{1, 1}}, 1, 1},
      {5, 3, {{5, 3}, {2, 1}, {1, 1}}, 5, 3},
      {1, 8, {{1, 8}, {1, 4}, {1, 2}, {1, 1}}, 1, 8},
      {100, 10, {{100, 10}, {50, 5}, {25, 2}, {12, 1}, {6, 1}, {3, 1}, {1, 1}}, 32, 10},
      {64, 40, {{64, 40}, {32, 20}, {16, 10}, {8, 5}, {4, 2}, {2, 1}, {1, 1}}, 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    const TextureImage in = image_of(c.width, c.height, true);
    Result<PreparedTexture> t = prepare_texture(in, nullptr);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->levels.size(), c.levels.size());
    // Adds up where each level should start. For 5 x 3 level 0 takes 60 bytes, so level 1 starts
    // at 60, level 2 at 68, and the whole is 72 bytes long.
    uint64_t offset = 0;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(t->levels[i], (MipLevel{c.levels[i].first, c.levels[i].second, offset})) << "level " << i;
      offset += uint64_t{c.levels[i].first} * c.levels[i].second * 4;
    }
    EXPECT_EQ(t->bytes.size(), offset) << "the levels packed back to back";
    EXPECT_EQ(level_bytes(*t, 0), in.image.pixels) << "level 0 unchanged";
    EXPECT_EQ(t->width, c.width);
    EXPECT_EQ(t->height, c.height);
    EXPECT_TRUE(t->color);
    ASSERT_TRUE(t->albedo_grid);
    EXPECT_EQ(t->albedo_grid->width, c.grid_width);
    EXPECT_EQ(t->albedo_grid->height, c.grid_height);
    EXPECT_EQ(t->albedo_grid->cells.size(), size_t{c.grid_width} * c.grid_height);
  }
}

TEST(PrepareTexture, OddSidesRepeatTheirLastRowAndColumn) {
  // Data bytes 10x + 50y tell which source texels a level averaged.
  TextureImage in{{5, 3, std::vector<uint8_t>(5 * 3 * 4)}, false};
  // The largest value is 10 * 4 + 50 * 2 = 140, so nothing wraps in a byte. The averages expected
  // below are whole numbers, so rounding cannot hide a wrongly chosen texel. Column 4 and row 2 go
  // unread in level 1, as 5 x 3 halves to 2 x 1.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      for (uint32_t c = 0; c < 4; ++c) in.image.pixels[(y * 5 + x) * 4 + c] = static_cast<uint8_t>(10 * x + 50 * y);
  Result<PreparedTexture> t = prepare_texture(in, nullptr);
  ASSERT_TRUE(t);
  // (1, 0) of 2 x 1: columns 2 and 3 of rows 0 and 1, (20 + 30 + 70 + 80) / 4.
  EXPECT_EQ(level_bytes(*t, 1), (std::vector<uint8_t>{30, 30, 30, 30, 50, 50, 50, 50}));
  // 1 x 1: columns 0 and 1 of row 0, the row read twice.
  EXPECT_EQ(level_bytes(*t, 2), (std::vector<uint8_t>{40, 40, 40, 40}));

  // 3 x 1 halves from columns 0 and 1; the third is not read.
  TextureImage three{{3, 1, {0, 0, 0, 0, 255, 255, 255, 255, 9, 9, 9, 9}}, true};
  // With a height of 1 the single row counts twice, so the average is again half black and half
  // white.
  t = prepare_texture(three, nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(level_bytes(*t, 1), (std::vector<uint8_t>{188, 188, 188, 128}));
}

TEST(PrepareTexture, GridCellsAverageLinearColourAndMapColumnsByIntegerScaling) {
  // Mid grey: the grid holds light, not code / 255.
  TextureImage grey{{1, 1, {128, 128, 128, 0}}, true};
  Result<PreparedTexture> t = prepare_texture(grey, nullptr);
  ASSERT_TRUE(t);
  // Alpha is 0 in this texel, yet each value in the cell is the grey. So a cell holds no alpha,
  // and alpha does not weigh the colour.
  for (float v : t->albedo_grid->cells[0]) EXPECT_NEAR(v, 0.216, 0.001);
  grey.color = false;
  t = prepare_texture(grey, nullptr);
  ASSERT_TRUE(t);
  for (float v : t->albedo_grid->cells[0]) EXPECT_NEAR(v, 128.0 / 255.0, 1e-6);

  // 100 x 10 data: column x lands in cell x * 32 / 100; red says the column.
  TextureImage wide{{100, 10, std::vector<uint8_t>(100 * 10 * 4)}, false};
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 100; ++x) {
      // Red reaches 99 and green 180, so both fit a byte, and each channel can be checked against
      // its own axis.
      uint8_t* p = &wide.image.pixels[(y * 100 + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(20 * y);
    }
  t = prepare_texture(wide, nullptr);
  ASSERT_TRUE(t);
  const AlbedoGrid& g = *t->albedo_grid;
  ASSERT_EQ(g.width, 32u);
  ASSERT_EQ(g.height, 10u);
  for (uint32_t cell = 0; cell < 32; ++cell) {
    // Works out the cell's mean by the same integer division. Cell 0 takes columns 0 to 3, mean
    // 1.5, and cell 1 takes columns 4 to 6, mean 5. With 100 columns for 32 cells none is empty,
    // so count is not 0.
    double sum = 0, count = 0;
    for (uint32_t x = 0; x < 100; ++x)
      if (x * 32 / 100 == cell) sum += x, ++count;
    for (uint32_t row = 0; row < 10; ++row) {
      EXPECT_NEAR(g.cells[row * 32 + cell][0], sum / count / 255.0, 1e-5) << "cell " << cell;
      // Ten rows fit within the limit of 32, so each image row has a grid row to itself and its
      // green comes through unaveraged.
      EXPECT_NEAR(g.cells[row * 32 + cell][1], 20.0 * row / 255.0, 1e-6);
    }
  }
}

TEST(PrepareTexture, GridRowsTakeTheImageRowsThatScaleIntoThem) {
  // 300 rows into 32 cells: row y lands in cell y * 32 / 300; green says the row.
  TextureImage tall{{2, 300, std::vector<uint8_t>(2 * 300 * 4)}, false};
  // A row is two texels, 8 bytes, with green at bytes 1 and 5. Row numbers above 255 wrap, and the
  // expected sum below wraps them the same way: cell 27 takes rows 254 to 262, whose codes are
  // 254, 255 and 0 to 6.
  for (uint32_t y = 0; y < 300; ++y) tall.image.pixels[y * 8 + 1] = tall.image.pixels[y * 8 + 5] = static_cast<uint8_t>(y % 256);
  WorkerPool pool(3, "halvern-test-");
  Result<PreparedTexture> t = prepare_texture(tall, &pool);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->albedo_grid->height, 32u);
  for (uint32_t cell = 0; cell < 32; ++cell) {
    double sum = 0, count = 0;
    for (uint32_t y = 0; y < 300; ++y)
      if (y * 32 / 300 == cell) sum += y % 256, ++count;
    // The grid is 2 cells wide, so cell * 2 is the first cell of each grid row.
    EXPECT_NEAR(t->albedo_grid->cells[cell * 2][1], sum / count / 255.0, 1e-5) << "row " << cell;
  }
}

TEST(PrepareTexture, LevelsMadeOnThePoolEqualTheSerialOnesByteForByte) {
  WorkerPool pool(4, "halvern-test-");
  for (bool color : {true, false}) {
    // One size is odd on both sides, one is a single row, and one is far taller than wide, so that
    // work shared out among threads meets uneven and very small pieces.
    for (auto [w, h] : {std::pair{257u, 129u}, std::pair{64u, 1u}, std::pair{3u, 300u}}) {
      SCOPED_TRACE(::testing::Message() << w << "x" << h << (color ? " colour" : " data"));
      const TextureImage in = image_of(w, h, color, w * h);
      Result<PreparedTexture> serial = prepare_texture(in, nullptr);
      Result<PreparedTexture> parallel = prepare_texture(in, &pool);
      ASSERT_TRUE(serial);
      ASSERT_TRUE(parallel);
      EXPECT_EQ(serial->bytes, parallel->bytes);
      // The floats are compared exactly. A float sum depends on the order of its additions, so the
      // way work is split over the pool must not change how a cell is summed.
      EXPECT_EQ(serial->albedo_grid->cells, parallel->albedo_grid->cells);
      // The prepared texture's levels are build_mip_chain's, on the pool too.
      Result<MipChain> chain = build_mip_chain(in, &pool);
      ASSERT_TRUE(chain);
      EXPECT_EQ(chain->bytes, parallel->bytes);
      EXPECT_EQ(chain->levels, parallel->levels);
      // Each level is downsample_level of the one before, nothing else.
      for (size_t i = 1; i < serial->levels.size(); ++i) {
        const MipLevel &from = serial->levels[i - 1], &to = serial->levels[i];
        // downsample_level writes into a buffer the caller has sized. Its source here is the
        // finished bytes of the level before, so each level starts from rounded codes and not from
        // floats carried along.
        std::vector<uint8_t> expected(size_t{to.width} * to.height * 4, 0);
        downsample_level(level_bytes(*serial, i - 1), from.width, from.height, expected, to.width, to.height,
                         channel_codes(color), nullptr);
        EXPECT_EQ(level_bytes(*parallel, i), expected) << "level " << i;
      }
    }
  }
}

}  // namespace
}  // namespace hv::engine

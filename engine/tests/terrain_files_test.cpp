// The terrain's files and its build job: heightmap images (PNG, OpenEXR),
// tiles stitched or streamed, points files, splat maps, the one result of a
// build and its installation.

#include <gtest/gtest.h>
#include <unistd.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/terrain/detail_stream.h"
#include "engine/tests/exr_fixture.h"
#include "engine/terrain/heightmap_read.h"
#include "engine/terrain/heightmap_tiles.h"
#include "engine/terrain/points_import.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_build.h"
#include "engine/terrain/terrain_edit.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

namespace fs = std::filesystem;

// A project folder of its own, removed afterwards; the process id keeps
// tests that ctest runs side by side out of each other's folders.
struct TempProject {
  fs::path root;
  explicit TempProject(const char* name)
      : root(fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))) {
    // Clears what an earlier run with the same process id may have left, so a test starts from an
    // empty folder and a stale tile can't be counted into a grid.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the test process.
  ~TempProject() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Writes `body` as it is and replaces a file of that name; tests use this to swap a tile for one
  // of another size. Binary mode keeps image bytes and the \r\n of CSV texts unchanged.
  void text(const std::string& name, const std::string& body) const {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << body;
  }
};

// A libpng writer that appends to `out`.
png_structp png_writer_into(std::string& out, png_infop& info) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  info = png_create_info_struct(png);
  // The writer keeps the address of `out`, so the caller's string must stay in place until the
  // write struct is destroyed. The lambda captures nothing because libpng takes a plain function
  // pointer; it gets the string back through the io pointer.
  png_set_write_fn(
      png, &out, [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      nullptr);
  return png;
}

// A PNG of `channels` channels and `depth` bits, samples row by row.
std::string png_bytes(uint32_t w, uint32_t h, int channels, int depth, const std::vector<uint16_t>& samples) {
  // Expects `samples` to hold w * h * channels values and `depth` to be 8 or 16, since the row
  // buffer counts whole bytes per sample.
  std::string out;
  png_infop info = nullptr;
  png_structp png = png_writer_into(out, info);
  // Indexed by the channel count itself; slot 0 is there so that 1 to 4 need no offset.
  const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
  png_set_IHDR(png, info, w, h, depth, types[channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t per_row = size_t{w} * channels;
  std::vector<uint8_t> row(per_row * (depth / 8));
  for (uint32_t r = 0; r < h; ++r) {
    for (size_t i = 0; i < per_row; ++i) {
      const uint16_t v = samples[r * per_row + i];
      if (depth == 16) {
        // PNG stores 16-bit samples with the high byte first, so 32768 goes out as 0x80, 0x00
        // whatever the byte order of the machine.
        row[2 * i] = static_cast<uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(v);
      } else {
        // At 8 bits the low byte is what gets written, so values for such an image have to lie
        // within 0 to 255.
        row[i] = static_cast<uint8_t>(v);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A square image of one value, so a test can check a single sample and know the rest. The side is
// widened to size_t before it is squared.
std::string grey_png(uint32_t side, int depth, uint16_t value) {
  return png_bytes(side, side, 1, depth, std::vector<uint16_t>(size_t{side} * side, value));
}

// A single-part scan-line EXR with the named channels of `type`, each
// plane given as floats.
std::string exr_bytes(int w, int h, const std::vector<std::string>& names, const std::vector<std::vector<float>>& planes,
                      Imf::PixelType type = Imf::FLOAT) {
  return exr_fixture::exr_file({{.width = w, .height = h, .names = names, .planes = planes, .type = type}});
}

// The headers of a multi-part EXR of `parts` 2 x 2 parts with one float
// channel "Y", and no pixel data at all: a reader that checks the headers
// first refuses too many parts before it looks for pixels.
std::string multipart_exr_headers(int parts) {
  // The length is given because the literal holds zero bytes; built from the pointer alone, the
  // string would stop after 6 of the 8.
  std::string out("\x76\x2f\x31\x01\x02\x10\x00\x00", 8);
  auto raw = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  // One header attribute: name and type, both zero-terminated, then the value's size in 4 bytes,
  // then the value. The size is copied in the machine's byte order, which matches the format's on
  // a little-endian machine.
  auto attr = [&](const std::string& name, const std::string& type, const std::string& value) {
    out += name + '\0' + type + '\0';
    const int32_t size = static_cast<int32_t>(value.size());
    raw(&size, 4);
    out += value;
  };
  auto ints = [](std::initializer_list<int32_t> v) {
    std::string s;
    for (int32_t i : v) s.append(reinterpret_cast<const char*>(&i), 4);
    return s;
  };
  const float one = 1;
  const std::string one_f(reinterpret_cast<const char*>(&one), 4);
  for (int i = 0; i < parts; ++i) {
    // The explicit length 2 keeps the zero that ends the channel name.
    std::string channel("Y\0", 2);
    // After the name come the pixel type, four zero bytes and the sampling rates 1 and 1; the last
    // zero byte closes the channel list.
    channel += ints({2}) + std::string(4, '\0') + ints({1, 1}) + std::string(1, '\0');
    attr("channels", "chlist", channel);
    attr("compression", "compression", std::string(1, '\0'));
    // A box2i names its first and last pixel, both included, so 0 to 1 is two pixels across.
    attr("dataWindow", "box2i", ints({0, 0, 1, 1}));
    attr("displayWindow", "box2i", ints({0, 0, 1, 1}));
    attr("lineOrder", "lineOrder", std::string(1, '\0'));
    attr("pixelAspectRatio", "float", one_f);
    attr("screenWindowCenter", "v2f", std::string(8, '\0'));
    attr("screenWindowWidth", "float", one_f);
    // Parts of a multi-part file need names that differ, so the index goes into the name: part0,
    // part1 and so on.
    attr("name", "string", "part" + std::to_string(i));
    attr("type", "string", "scanlineimage");
    // Uncompressed scan lines come one to a chunk, so a part two lines high has 2 chunks.
    attr("chunkCount", "int", ints({2}));
    // An empty attribute name ends the header of this part.
    out += '\0';
  }
  // An empty header after the last part ends the list of headers.
  out += '\0';
  return out;
}

// A 2 x 1 palette PNG of red and half-transparent green.
std::string palette_png() {
  std::string out;
  png_infop info = nullptr;
  png_structp png = png_writer_into(out, info);
  png_set_IHDR(png, info, 2, 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[2] = {{255, 0, 0}, {0, 255, 0}};
  png_set_PLTE(png, info, colours, 2);
  // One alpha value per palette entry: 51 / 255 = 0.2 is what the reader should give for green.
  png_byte alpha[2] = {255, 51};
  png_set_tRNS(png, info, alpha, 2, nullptr);
  png_write_info(png, info);
  // The row holds palette indices, not colours: pixel 0 takes entry 0 (red), pixel 1 entry 1
  // (green).
  png_byte row[2] = {0, 1};
  png_write_row(png, row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(HeightmapRead, ExrLayersAndPaletteExpansion) {
  // Five parts are one over the limit. As no pixels follow the headers, a reader that went for the
  // pixels first would fail with a different message.
  const Result<HeightmapGrid> five = decode_heightmap("m.exr", multipart_exr_headers(5), 1);
  ASSERT_FALSE(five);
  EXPECT_EQ(five.error().message, "m.exr: 5 layers; a heightmap has at most 4");

  const Result<ImageSamples> pal = decode_png_samples("p.png", palette_png());
  ASSERT_TRUE(pal) << pal.error().message;
  EXPECT_EQ(pal->channels, 4u);
  // Two pixels of four channels: opaque red, then green with alpha 0.2. The palette is resolved
  // and the transparency becomes a fourth channel.
  EXPECT_EQ(pal->samples, (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 0.2f}));
}

TEST(HeightmapRead, PngDepthsChannelsAndLimits) {
  // 16-bit grey: 65535 is the full scale, 0 nothing, 32768 about half.
  struct Case {
    int depth;
    uint16_t value;
    float expected;
  };
  // The last argument of decode_heightmap is the height of a full-scale sample. At 8 bits, 51 /
  // 255 * 40 = 8; at 16 bits, 32768 / 65535 * 40 is a little over 20.
  for (const Case& c : {Case{16, 65535, 40}, Case{16, 0, 0}, Case{16, 32768, 40 * 32768.0f / 65535}, Case{8, 255, 40},
                        Case{8, 51, 8}}) {
    const Result<HeightmapGrid> g = decode_heightmap("h.png", grey_png(4, c.depth, c.value), 40);
    ASSERT_TRUE(g) << g.error().message;
    EXPECT_EQ(g->n, 4u);
    // Index 5 is row 1, column 1 of the 4 x 4 image, a sample away from the border.
    EXPECT_FLOAT_EQ(g->heights[5], c.expected) << c.depth << " bits, " << c.value;
  }
  // RGBA uses its red samples only.
  std::vector<uint16_t> rgba;
  // Red at 255 with height 2 gives 2.0, while green and blue would give 0 and alpha about 0.13, so
  // a wrong channel or an average shows. The upper-case extension in "h.PNG" has to be accepted
  // too.
  for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), {255, 0, 0, 17});
  const Result<HeightmapGrid> red = decode_heightmap("h.PNG", png_bytes(2, 2, 4, 8, rgba), 2);
  ASSERT_TRUE(red) << red.error().message;
  EXPECT_EQ(red->heights, std::vector<float>(4, 2.0f));

  struct Refusal {
    std::string name;
    std::string bytes;
    std::string message;
  };
  // The first three carry a valid PNG under a name that is refused, so the name alone decides.
  // "terrain/.png" counts as a name without an extension.
  const Refusal refusals[] = {
      {"terrain/height.tif", grey_png(4, 8, 0), "terrain/height.tif: heightmaps must be .png or .exr"},
      {"terrain/height", grey_png(4, 8, 0), "terrain/height: heightmaps must be .png or .exr"},
      {"terrain/.png", grey_png(4, 8, 0), "terrain/.png: heightmaps must be .png or .exr"},
      {"h.png", png_bytes(512, 256, 1, 8, std::vector<uint16_t>(512 * 256)),
       "h.png: heightmap must be square, not 512x256"},
      {"h.png", grey_png(1, 8, 0), "h.png: heightmap must be 2 to 4097 pixels across"},
      {"h.png", png_bytes(8193, 1, 1, 8, std::vector<uint16_t>(8193)), "h.png: image is 8193x1; the most is 8192 per side"},
  };
  // The whole text is compared, because the file name in front and the sizes behind it are what a
  // user gets to correct the input by.
  for (const Refusal& r : refusals) {
    const Result<HeightmapGrid> g = decode_heightmap(r.name, r.bytes, 1);
    ASSERT_FALSE(g) << r.message;
    EXPECT_EQ(g.error().message, r.message);
  }
  // Just the file name in front is checked; the wording after it is left open.
  EXPECT_TRUE(decode_heightmap("h.png", "not a png", 1).error().message.starts_with("h.png: "));

  // Samples of any PNG: 16-bit values over 65535, channels kept together.
  const Result<ImageSamples> rgb = decode_png_samples("s.png", png_bytes(1, 1, 3, 16, {65535, 0, 32768}));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->channels, 3u);
  // Without a height factor the samples run from 0 to 1, in the order the pixel stores them.
  EXPECT_EQ(rgb->samples, (std::vector<float>{1, 0, 32768.0f / 65535}));
}

TEST(HeightmapRead, ExrChannelChoiceAndHeaderChecks) {
  // A different constant for each plane, so the height that comes back tells which channel was
  // read.
  const std::vector<float> ones(4, 1), twos(4, 2), threes(4, 3), minus(4, -7.5f);
  struct Case {
    std::vector<std::string> names;
    float expected;
  };
  // With B, G, R, A holding 1, 2, 3 and -7.5, the answer 3 is R. With R = 1 and Y = 2 the answer 2
  // shows that Y goes before R. A lone channel is taken whatever its name.
  const Case cases[] = {
      {{"B", "G", "R", "A"}, 3},
      {{"R", "Y"}, 2},
      {{"height"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<float>> planes;
    const std::vector<float>* pick[] = {&ones, &twos, &threes, &minus};
    for (size_t i = 0; i < c.names.size(); ++i) planes.push_back(*pick[c.names.size() == 4 ? i : i]);
    if (c.names.size() == 4) planes = {ones, twos, threes, minus};
    if (c.names.size() == 2) planes = {ones, twos};
    // The full-scale height of 100 must have no effect here: EXR samples are heights already, so 3
    // stays 3 and doesn't become 300.
    const Result<HeightmapGrid> g = decode_heightmap("h.exr", exr_bytes(2, 2, c.names, planes), 100);
    ASSERT_TRUE(g) << g.error().message;
    EXPECT_EQ(g->heights[0], c.expected) << c.names[0];
  }
  // Negative values stay, unscaled; half floats are widened.
  Result<HeightmapGrid> neg = decode_heightmap("h.exr", exr_bytes(2, 2, {"Y"}, {minus}, Imf::HALF), 100);
  ASSERT_TRUE(neg) << neg.error().message;
  // -7.5 is exact as a half float, so plain equality holds. Scaling would give -750 and clamping
  // 0.
  EXPECT_EQ(neg->heights, minus);
  // Five channels are refused from the header.
  const std::vector<std::vector<float>> five(5, ones);
  // The planes are all well-formed, which leaves the number of channels as the one reason to
  // refuse.
  const Result<HeightmapGrid> many = decode_heightmap("h.exr", exr_bytes(2, 2, {"A", "B", "C", "D", "E"}, five), 1);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message, "h.exr: 5 channels; a heightmap has at most 4");
  const Result<HeightmapGrid> wide = decode_heightmap("h.exr", exr_bytes(4, 2, {"Y"}, {std::vector<float>(8)}), 1);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().message, "h.exr: heightmap must be square, not 4x2");
}

TEST(HeightmapRead, ExrTilesOffsetWindowsIntegersAndTheFirstLayerThatReads) {
  using exr_fixture::ExrPart;
  using exr_fixture::exr_file;
  // Tiles of 3 x 2 over a 5 x 5 window that starts at (-3, -3): every
  // sample lands in its place.
  std::vector<float> ramp;
  // Values climb from -3 to 9 in steps of 0.5, each of them different and exact in a float, so one
  // sample out of place breaks the comparison.
  for (int i = 0; i < 25; ++i) ramp.push_back(0.5f * static_cast<float>(i) - 3);
  // With 3 x 2 tiles over 5 x 5 pixels, the right-hand tiles are cut to 2 columns and the bottom
  // ones to 1 row. Each compression has to cope with these partial tiles.
  for (Imf::Compression compression : {Imf::NO_COMPRESSION, Imf::ZIP_COMPRESSION, Imf::PIZ_COMPRESSION}) {
    const std::string tiled = exr_file({{.width = 5, .height = 5, .origin = -3, .names = {"Y"}, .planes = {ramp},
                                         .compression = compression, .tile_w = 3, .tile_h = 2}});
    const Result<HeightmapGrid> g = decode_heightmap("t.exr", tiled, 1);
    ASSERT_TRUE(g) << compression << ": " << g.error().message;
    EXPECT_EQ(g->n, 5u);
    EXPECT_EQ(g->heights, ramp) << compression;
    // The same plane as scan lines, with the same shifted window, must give the same grid; a
    // failure here alone points away from the tile handling.
    const std::string lines = exr_file({{.width = 5, .height = 5, .origin = -3, .names = {"Y"}, .planes = {ramp},
                                         .compression = compression}});
    const Result<HeightmapGrid> l = decode_heightmap("l.exr", lines, 1);
    ASSERT_TRUE(l) << compression << ": " << l.error().message;
    EXPECT_EQ(l->heights, ramp) << compression;
  }
  // 32-bit unsigned integers become their float values.
  const Result<HeightmapGrid> counts = decode_heightmap(
      "u.exr", exr_file({{.names = {"Y"}, .planes = {{0, 7, 4096, 16777216}}, .type = Imf::UINT}}), 1);
  ASSERT_TRUE(counts) << counts.error().message;
  // 16777216 is 2^24, the end of the range in which a float holds each whole number exactly, so
  // the comparison needs no tolerance.
  EXPECT_EQ(counts->heights, (std::vector<float>{0, 7, 4096, 16777216}));

  // A layer the decoder cannot read is passed over for the next; the first
  // that reads decides, its shape included.
  const ExrPart halved{.width = 4, .height = 4, .names = {"Y"}, .planes = {std::vector<float>(8, 1)}, .x_sampling = 2};
  const ExrPart fives{.width = 3, .height = 3, .names = {"Y"}, .planes = {std::vector<float>(9, 5)}};
  const ExrPart wide{.width = 4, .height = 2, .names = {"R"}, .planes = {std::vector<float>(8, 2)}};
  // The subsampled layer comes first; a result of 3 x 3 fives can come from the second layer
  // alone.
  const Result<HeightmapGrid> second = decode_heightmap("m.exr", exr_file({halved, fives}), 1);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->n, 3u);
  EXPECT_EQ(second->heights, std::vector<float>(9, 5));
  struct Refusal {
    std::vector<ExrPart> parts;
    std::string message;
  };
  // In the first case the 4 x 2 layer decodes, so its shape is the verdict and the good 3 x 3
  // layer behind it isn't tried. In the second no layer reads, and the decoder's reason is
  // reported.
  const Refusal refusals[] = {
      {{halved, wide, fives}, "m.exr: heightmap must be square, not 4x2"},
      {{halved, halved}, "m.exr: subsampled channels are not read"},
  };
  for (const Refusal& r : refusals) {
    const Result<HeightmapGrid> g = decode_heightmap("m.exr", exr_file(r.parts), 1);
    ASSERT_FALSE(g) << r.message;
    EXPECT_EQ(g.error().message, r.message);
  }
}

TEST(HeightmapTiles, NamesCountsAndOverview) {
  EXPECT_EQ(expand_tile_name("h_{x}_{y}.png", 3, 12), "h_3_12.png");
  EXPECT_EQ(tile_size_message("a", 3, "b", 4), "tile a is 3 pixels across, tile b is 4");
  // 65 x 65 tiles of 1009: C = 65520, k0 = 16 divides it: every 16th sample.
  const std::vector<uint64_t> every = overview_index_map(65520, 4097);
  // 65520 / 16 = 4095 steps, which makes 4096 samples: one fewer than the overview allows, but
  // evenly spaced and still ending on the last sample, 65520.
  ASSERT_EQ(every.size(), 4096u);
  EXPECT_EQ(every[1], 16u);
  EXPECT_EQ(every.back(), 65520u);
  // 4099 cells: k0 = 2, neither 2 nor 3 divides 4099 (= 4099 is prime):
  // the nearest samples of exactly `overview` points.
  const std::vector<uint64_t> nearest = overview_index_map(4099, 4097);
  // With no even step available, the map uses the full 4097 points and rounds each to the nearest
  // sample. The first and last stay on the land's edges.
  ASSERT_EQ(nearest.size(), 4097u);
  EXPECT_EQ(nearest.back(), 4099u);
  EXPECT_EQ(nearest[2048], 2050u);  // 2048 * 4099 / 4096 = 2049.5: half away from zero
  // Batches: bounded by 1 GiB of samples and by the workers.
  EXPECT_EQ(tile_batch_size(1009, 8), 8u);
  // 8192 x 8192 floats take 256 MiB, so 4 tiles fill the 1 GiB although 64 workers are there.
  EXPECT_EQ(tile_batch_size(8192, 64), 4u);
  // A single tile of this size takes about 1.5 GiB, over the bound by itself; the batch still
  // holds one, or the build could not go on.
  EXPECT_EQ(tile_batch_size(20000, 8), 1u);
}

TEST(HeightmapTiles, SquareGridMissingTilesStitchingAndStreaming) {
  TempProject p("hv_heightmap_tiles");
  WorkerPool pool(3);
  // Writes over an existing tile, which lets the steps below change one tile and ask again. At 16
  // bits, 65535 becomes the full height of 10 and 0 stays 0.
  auto tile = [&](int x, int y, uint32_t side, uint16_t value) {
    p.text("t/h_" + std::to_string(x) + "_" + std::to_string(y) + ".png", grey_png(side, 16, value));
  };
  // The land is 100 m across and 10 m high at full scale. The default overview of 4097 is far
  // above these small grids, so they are stitched unless a test passes less.
  auto land = [&](const char* name, uint64_t overview = 4097) {
    return heights_from_heightmap(p.root, name, 100, 10, overview, pool);
  };
  EXPECT_EQ(land("t/h_{x}.png").error().message, "t/h_{x}.png: a tiled heightmap needs both {x} and {y}");
  // An empty folder is reported through tile (0, 0), the one a grid can't do without.
  EXPECT_EQ(land("t/h_{x}_{y}.png").error().message, "no tile t/h_0_0.png");
  tile(0, 0, 5, 0);
  tile(1, 0, 5, 65535);
  tile(0, 1, 5, 0);
  tile(1, 1, 5, 65535);
  tile(2, 0, 5, 0);
  // Tile (2, 0) makes the first row 3 long while the first column has 2, so the grid is refused
  // for its shape before any gap inside it matters.
  EXPECT_EQ(land("t/h_{x}_{y}.png").error().message,
            "t/h_{x}_{y}.png: tiles must make a square grid, found 3 across and 2 down");
  fs::remove(p.root / "t/h_2_0.png");
  fs::remove(p.root / "t/h_1_1.png");
  // The path exists but isn't a regular file, so a bare existence test would take it for a tile.
  fs::create_directories(p.root / "t/h_1_1.png");  // a folder is no tile
  EXPECT_EQ(land("t/h_{x}_{y}.png").error().message, "missing tile t/h_1_1.png");
  // Removes the folder, which is empty; while it stood there the next tile could not be written
  // under that name.
  fs::remove(p.root / "t/h_1_1.png");
  tile(1, 1, 7, 0);
  EXPECT_EQ(land("t/h_{x}_{y}.png").error().message, "tile t/h_1_1.png is 7 pixels across, tile t/h_0_0.png is 5");
  tile(1, 1, 5, 65535);

  // Odd sides share an edge: t = 4, F = 9; the right-hand tiles win column 4.
  Result<HeightmapLand> stitched = land("t/h_{x}_{y}.png");
  ASSERT_TRUE(stitched) << stitched.error().message;
  EXPECT_FALSE(stitched->tiles);
  // Two tiles of 5 that share one line of samples: 2 * 4 + 1 = 9, and 8 gaps over 100 m make the
  // spacing 12.5.
  EXPECT_EQ(stitched->grid.samples, 9u);
  EXPECT_EQ(stitched->grid.spacing, 100.0f / 8);
  // Column 3 still belongs to the left tile (0). Column 4 is the shared edge, where the right
  // tile's 65535 gives 10; if the left tile won, it would be 0.
  EXPECT_EQ(stitched->grid.heights[3], 0.0f);
  EXPECT_EQ(stitched->grid.heights[4], 10.0f);
  EXPECT_EQ(stitched->grid.heights[8 * 9 + 8], 10.0f);

  // More samples than the overview: streamed through an overview of every
  // 2nd sample (C = 8, k0 = ceil(8 / 4) = 2 divides 8), tiles handed on.
  Result<HeightmapLand> streamed = land("t/h_{x}_{y}.png", 5);
  ASSERT_TRUE(streamed) << streamed.error().message;
  ASSERT_TRUE(streamed->tiles);
  EXPECT_EQ(streamed->grid.samples, 5u);
  EXPECT_EQ(streamed->grid.spacing, 25.0f);
  // Every row takes the full columns 0, 2, 4, 6 and 8. The first two lie in the left tiles (0);
  // column 4 is already the shared edge (10).
  EXPECT_EQ(streamed->grid.heights, (std::vector<float>{0, 0, 10, 10, 10, 0, 0, 10, 10, 10, 0, 0, 10, 10, 10,
                                                        0, 0, 10, 10, 10, 0, 0, 10, 10, 10}));
  // The layout describes the full land, not the overview: 9 samples at 12.5 m here, against 5 at
  // 25 m in the grid. The lowest and highest are heights in metres, after scaling.
  const TileSetLayout& l = streamed->tiles->layout;
  EXPECT_EQ(l.tiles_per_side, 2u);
  EXPECT_EQ(l.tile_side, 5u);
  EXPECT_EQ(l.tile_step, 4u);
  EXPECT_EQ(l.full_side, 9u);
  EXPECT_EQ(l.lowest, 0.0f);
  EXPECT_EQ(l.highest, 10.0f);
  EXPECT_EQ(l.full_spacing, 12.5f);
  EXPECT_EQ(streamed->tiles->names.size(), 4u);

  // Even sides sit side by side; a single file spans `size` over n - 1.
  TempProject q("hv_heightmap_tiles_even");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) q.text("e_" + std::to_string(x) + "_" + std::to_string(y) + ".png", grey_png(4, 8, 0));
  Result<HeightmapLand> even = heights_from_heightmap(q.root, "e_{x}_{y}.png", 100, 10, 4097, pool);
  ASSERT_TRUE(even);
  // 4 + 4 = 8: with even sides no line of samples is shared, so none is dropped.
  EXPECT_EQ(even->grid.samples, 8u);
  Result<HeightmapLand> single = heights_from_heightmap(q.root, "e_0_0.png", 30, 10, 4097, pool);
  ASSERT_TRUE(single);
  // 30 m over the 3 gaps between 4 samples.
  EXPECT_EQ(single->grid.spacing, 10.0f);
  EXPECT_EQ(heights_from_heightmap(q.root, "../e.png", 30, 10, 4097, pool).error().message,
            "\"../e.png\" must be a path inside the project folder");
}

TEST(PointsFiles, CsvReading) {
  // Columns are found by name in any case and order, quoted or not, and an unknown one is ignored.
  // The blank line adds no point. Z stands before y here, so reading by position would swap 3 and
  // 4.
  const Result<std::vector<FilePoint>> a = parse_points_csv(
      "\"X\",Species,SCALE,rotation_deg,extra,Z,y\r\n"
      "\"12.5\",oak,2,90,ignored,3,4\n"
      "\n"
      "1,\"pine\",1,0,,0,2\n");
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_EQ(a->size(), 2u);
  EXPECT_EQ((*a)[0].x, 12.5f);
  EXPECT_EQ((*a)[0].y, 4.0f);
  EXPECT_EQ((*a)[0].species, "oak");
  EXPECT_EQ((*a)[1].species, "pine");

  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"\n  \r\n", "the file is empty"},
      {"x,y,z,rotation_deg,species\n", "the header has no scale column"},
      {"x,y,z,rotation_deg,scale,species\n\n1,2,3\n", "line 3: too few columns"},
      {"x,y,z,rotation_deg,scale,species\n1,2,3,4,5\n", "line 2: too few columns"},
      {"x,y,z,rotation_deg,scale,species\n1,two,3,4,5,a\n", "line 2: y is not a number: two"},
      {"x,y,z,rotation_deg,scale,species\n1,2,3,4,1e39,a\n", "line 2: scale is not a number: 1e39"},
      {"x,y,z,rotation_deg,scale,species\n1,2,3,4,-inf,a\n", "line 2: scale is not a number: -inf"},
      {"x,y,z,rotation_deg,scale,species\nnan,2,3,4,5,a\n", "line 2: x is not a number: nan"},
      {"x,y,z,rotation_deg,scale,species\n1,2,3,-NaN,5,a\n", "line 2: rotation_deg is not a number: -NaN"},
      {"x,y,z,rotation_deg,scale,species\n1,2,\"nan(1)\",4,5,a\n", "line 2: z is not a number: nan(1)"},
  };
  for (const Case& c : cases) {
    const Result<std::vector<FilePoint>> r = parse_points_csv(c.text);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
  // A header with no rows is a valid file of no points, unlike a file with no header, which is an
  // error.
  const Result<std::vector<FilePoint>> header_only = parse_points_csv("x,y,z,rotation_deg,scale,species\n");
  ASSERT_TRUE(header_only);
  EXPECT_TRUE(header_only->empty());
}

TEST(PointsFiles, JsonReading) {
  const Result<std::vector<FilePoint>> a = parse_points_json(
      R"({"points": [{"species": 7, "x": 1, "y": 2, "z": 3, "rotation_deg": 0, "scale": 1}]})");
  ASSERT_TRUE(a) << a.error().message;
  // A number is taken as a species name and turned into text; the `true` below is not.
  EXPECT_EQ((*a)[0].species, "7");
  struct Case {
    const char* text;
    const char* message;
  };
  // The species is looked at before the numbers, so an entry that isn't an object at all is
  // reported as lacking a species. An absent number and one too large for a float give the same
  // message, and the index says which entry.
  const Case cases[] = {
      {R"([1])", R"(expected { "points": [ ... ] })"},
      {R"({"points": {}})", R"(expected { "points": [ ... ] })"},
      {R"({"points": [5]})", "points[0]: species must be text"},
      {R"({"points": [{"species": true}]})", "points[0]: species must be text"},
      {R"({"points": [{"species": "a", "x": 1e40, "y": 0, "z": 0, "rotation_deg": 0, "scale": 1}]})",
       "points[0]: x must be a number"},
      {R"({"points": [{"species": "a", "x": 1, "y": 0, "z": 0, "rotation_deg": 0}]})",
       "points[0]: scale must be a number"},
  };
  for (const Case& c : cases) {
    const Result<std::vector<FilePoint>> r = parse_points_json(c.text);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
}

// A plane that slopes along z alone, so that matching heights can tell which way a file's y runs.
// For 1000 m the spacing is 10: row 0 (z = -500) has height 0, row 50 has 50, row 100 has 100.
HeightGrid tilted_land(float size) {
  // 1000 m across, rising along +z: height = z / 10 + 50.
  HeightGrid g;
  g.samples = 101;
  g.spacing = size / 100;
  g.heights.resize(101 * 101);
  for (uint32_t r = 0; r < 101; ++r)
    for (uint32_t c = 0; c < 101; ++c)
      g.heights[r * 101 + c] = (static_cast<float>(r) * g.spacing - size / 2) / 10 + 50;
  return g;
}

TEST(PointsFiles, OrientationPlacementAndCells) {
  const HeightGrid land = tilted_land(1000);
  // Heights that follow the file's y as world +z, 20 m lower (another sea level).
  std::vector<FilePoint> same;
  // File y from 0 to 980 maps to z from -500 to 480. The land there is z / 10 + 50 and the points
  // say z / 10 + 30: the gap is constant, so the direction must be judged by how heights change,
  // not by how close they are.
  for (int i = 0; i < 50; ++i) {
    const float fy = static_cast<float>(i) * 20;
    same.push_back({static_cast<float>(i) * 3, fy, (fy - 500) / 10 + 30, 90, 0, "oak"});
  }
  // A negative scale, kept on purpose among the accepted points: the point stays and its scale is
  // raised to 0.001.
  same.push_back({0, 0, 0, 0, -2, "pine"});
  same.push_back({1001, 5, 0, 0, 1, "oak"});  // beyond the land: dropped
  const Result<PointsLayer> a = place_points(same, land, "p.csv");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->y_along_z);
  // The 50 points of the slope and the pine. The point at x = 1001 is past the 1000 m and leaves
  // no instance.
  ASSERT_EQ(a->instances.size(), 51u);
  EXPECT_EQ(a->species, (std::vector<std::string>{"oak", "pine"}));
  // The angle changes to radians and takes its sign from the direction of y: negative when y runs
  // along z, positive in the mirrored file below.
  EXPECT_FLOAT_EQ(a->instances[0].yaw, -90 * 0.017453292f);
  // These points came with scale 0, which is raised to the same smallest scale as the negative
  // one.
  EXPECT_EQ(a->instances[0].scale, 0.001f);
  const PointInstance& corner = a->instances[50];
  EXPECT_EQ(corner.x, -500.0f);
  EXPECT_EQ(corner.z, -500.0f);
  EXPECT_EQ(corner.species, 1u);
  EXPECT_EQ(corner.scale, 0.001f);
  EXPECT_FLOAT_EQ(corner.y, 0);
  const auto cell = a->cells.find(PointCell{-16, -16});
  ASSERT_NE(cell, a->cells.end());
  // The cells list indices into `instances`. 0 and 50 both come from file (0, 0); instance 1, at
  // (-497, -480), already falls into another cell.
  EXPECT_EQ(cell->second, (std::vector<uint32_t>{0, 50}));

  // The same file with its y mirrored reads the other way.
  std::vector<FilePoint> mirrored = same;
  // Just y is turned round; the heights stay with their points, so they now fall as y grows and
  // match the land when y runs against z.
  for (FilePoint& p : mirrored) p.y = 1000 - p.y;
  // Replaces the point beyond the land, so all 52 are kept this time.
  mirrored.back() = {0, 0, 0, 0, 1, "birch"};  // file (0, 0): world (-500, 500) when mirrored
  const Result<PointsLayer> b = place_points(mirrored, land, "p.csv");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->y_along_z);
  EXPECT_FLOAT_EQ(b->instances[0].yaw, 90 * 0.017453292f);
  // Instance 51 is the birch: file y = 0 lands on z = +500 here, where the first file put it on
  // -500.
  ASSERT_EQ(b->instances.size(), 52u);
  EXPECT_EQ(b->instances[51].x, -500.0f);
  EXPECT_EQ(b->instances[51].z, 500.0f);
  // No points: mirrored, empty.
  const Result<PointsLayer> none = place_points({}, land, "p.csv");
  ASSERT_TRUE(none);
  // With no heights to compare there is nothing to decide by, and the mirrored reading is the
  // default.
  EXPECT_FALSE(none->y_along_z);
  EXPECT_TRUE(none->instances.empty());
}

TEST(PointsFiles, ImportNamesTheFile) {
  TempProject p("hv_points_import");
  const HeightGrid land = tilted_land(1000);
  // The upper-case extension must be recognised as CSV.
  p.text("v/a.CSV", "x,y,z,rotation_deg,scale,species\n1,2,3,4,5,oak\n");
  p.text("v/b.txt", "x");
  p.text("v/c.json", "{");
  EXPECT_TRUE(import_points({"v/a.CSV"}, p.root, land));
  EXPECT_EQ(import_points({"v/b.txt"}, p.root, land).error().message, "v/b.txt: points files must be .csv or .json");
  // The parser's and the system's own words are left open here and for the absent file below; the
  // name in front is the rule.
  EXPECT_TRUE(import_points({"v/c.json"}, p.root, land).error().message.starts_with("v/c.json: "));
  EXPECT_TRUE(import_points({"v/none.csv"}, p.root, land).error().message.starts_with("v/none.csv: "));
  EXPECT_EQ(import_points({"/abs.csv"}, p.root, land).error().message,
            "\"/abs.csv\" must be a path inside the project folder");
}

// A heightmap the build cannot take is named by its path: the project
// folder joined with the name the scene gives, tiles included. A name the
// project refuses is quoted as written.
TEST(TerrainBuildJob, HeightmapFailuresNameTheFileByItsPath) {
  TempProject p("hv_terrain_heightmap_paths");
  WorkerPool pool(2);
  p.text("terrain/h.png", png_bytes(8, 4, 1, 8, std::vector<uint16_t>(32)));
  p.text("terrain/h.tif", grey_png(4, 8, 0));
  p.text("terrain/one.png", grey_png(1, 8, 0));
  p.text("terrain/t_0_0.png", grey_png(5, 8, 0));
  // The one bad tile of the four. Its message has to carry the expanded name t_1_0.png, not the
  // pattern with {x} and {y}.
  p.text("terrain/t_1_0.png", png_bytes(8, 4, 1, 8, std::vector<uint16_t>(32)));
  p.text("terrain/t_0_1.png", grey_png(5, 8, 0));
  p.text("terrain/t_1_1.png", grey_png(5, 8, 0));
  // Messages start with the real folder, which differs from run to run, so the expected texts are
  // put together from it.
  const std::string terrain = (p.root / "terrain").string();
  struct Case {
    std::string heightmap;
    std::string message;  // the whole message, or its start when it ends in ": "
  };
  // "terrain/./h.png" keeps its "./": the name is joined to the folder as written and isn't
  // tidied. The name that leaves the project isn't joined at all.
  const Case cases[] = {
      {"terrain/h.png", terrain + "/h.png: heightmap must be square, not 8x4"},
      {"terrain/./h.png", terrain + "/./h.png: heightmap must be square, not 8x4"},
      {"terrain/h.tif", terrain + "/h.tif: heightmaps must be .png or .exr"},
      {"terrain/one.png", terrain + "/one.png: heightmap must be 2 to 4097 pixels across"},
      {"terrain/gone.png", terrain + "/gone.png: "},
      {"terrain/t_{x}_{y}.png", terrain + "/t_1_0.png: heightmap must be square, not 8x4"},
      {"../h.png", "\"../h.png\" must be a path inside the project folder"},
  };
  for (const Case& c : cases) {
    TerrainDesc d;
    d.size = 64;
    d.heightmap = c.heightmap;
    const TerrainBuildResult r = build_terrain(d, p.root, pool);
    ASSERT_FALSE(r) << c.heightmap;
    // An entry that ends in ": " stands for a message whose tail comes from the system, so just
    // its start is compared.
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().message;
    } else {
      EXPECT_EQ(r.error().message, c.message);
    }
  }
}

TEST(TerrainBuildJob, SplatMapsPointsAndRefusals) {
  TempProject p("hv_terrain_build_job");
  WorkerPool pool(2);
  TerrainDesc d;
  d.size = 64;
  d.erosion = 0;
  p.text("grey.png", png_bytes(2, 2, 1, 8, {255, 0, 0, 0}));
  // Four pixels of three channels make 12 samples; 51 / 255 = 0.2.
  p.text("rgb.png", png_bytes(2, 2, 3, 8, std::vector<uint16_t>(12, 51)));
  p.text("small.png", png_bytes(1, 1, 4, 8, {1, 2, 3, 4}));
  d.splat = {"rgb.png", "grey.png"};
  TerrainBuildResult r = build_terrain(d, p.root, pool);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_TRUE(r->splat);
  EXPECT_EQ(r->splat->width, 2u);
  // Each map gives four weights per pixel, in the order of the list, so pixel 0 has eight: 0.2,
  // 0.2, 0.2 and 0 for the absent alpha, then 1 from the grey map with 0 for its three absent
  // channels.
  EXPECT_EQ(std::vector<float>(r->splat->weights.begin(), r->splat->weights.begin() + 8),
            (std::vector<float>{0.2f, 0.2f, 0.2f, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(r->points_layers.empty());
  EXPECT_TRUE(r->collider);

  // The first map sets the size; later ones are measured against it and not resampled.
  d.splat = {"rgb.png", "small.png"};
  EXPECT_EQ(build_terrain(d, p.root, pool).error().message, "splat: small.png is 1x1, the first splat map is 2x2");
  d.splat = {"gone.png"};
  const std::string gone = build_terrain(d, p.root, pool).error().message;
  EXPECT_TRUE(gone.starts_with("splat: " + (p.root / "gone.png").string() + ": ")) << gone;
  // The description is reused from step to step, so a refused setting must be taken out or the
  // next build would fail for the old reason.
  d.splat.clear();

  // Points files run together; the first failure ends the build.
  p.text("a.csv", "x,y,z,rotation_deg,scale,species\n1,2,3,4,5,oak\n");
  // The same file named twice makes two layers; they are not merged.
  d.points = {{"a.csv"}, {"a.csv"}};
  r = build_terrain(d, p.root, pool);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->points_layers.size(), 2u);
  EXPECT_EQ(r->points_layers[1].instances.size(), 1u);
  // The two good files before it don't save the build: one unreadable points file and there is no
  // result.
  d.points.push_back({"b.csv"});
  EXPECT_TRUE(build_terrain(d, p.root, pool).error().message.starts_with("b.csv: "));
  d.points.clear();

  // Streamed tiles take no features or rivers; within the overview they do.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) p.text("h_" + std::to_string(x) + "_" + std::to_string(y) + ".png", grey_png(5, 8, 0));
  d.heightmap = "h_{x}_{y}.png";
  d.features.push_back(feature::Hill{{0, 0}, 10, 5});
  // Two tiles of 5 make 9 samples, more than 5, so the land would be streamed and the hill has no
  // full grid to be cut into.
  d.overview = 5;
  EXPECT_EQ(build_terrain(d, p.root, pool).error().message,
            "features and rivers do not work on a heightmap split into tiles; cut them into the tiles");
  d.overview = 4097;
  r = build_terrain(d, p.root, pool);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(r->tiles);
  // Index 4 * 9 + 4 is the middle of the 9 x 9 grid, the hill's centre at (0, 0). The tiles are
  // all 0, so a height above 0 comes from the hill.
  EXPECT_GT(r->heightfield->heights[4 * 9 + 4], 0.0f);
  // A heightmap with erosion set is not eroded.
  d.features.clear();
  // The hill had to go first: with flat tiles and no features, any height other than 0 would come
  // from erosion.
  d.erosion = 1;
  r = build_terrain(d, p.root, pool);
  ASSERT_TRUE(r);
  for (float h : r->heightfield->heights) ASSERT_EQ(h, 0.0f);

  // Nothing the job meets ends the process: a grid too large to allocate
  // is a failure text.
  TerrainDesc huge;
  // 65536 / 0.001 is some 65 million samples per side, or about 17 petabytes of floats. The
  // allocation can't succeed, and the job must hand that back as an error rather than let it
  // escape.
  huge.size = 65536;
  huge.spacing = 0.001f;
  EXPECT_FALSE(build_terrain(huge, p.root, pool));
}

TEST(TerrainBuildJob, SendsOnceAndADroppedReceiverDropsTheResult) {
  TerrainDesc d;
  d.size = 32;
  d.erosion = 0;
  auto results = std::make_shared<Channel<TerrainBuildResult>>();
  // Called directly, the job runs on this thread, so its result is in the channel when the call
  // returns and no waiting is needed.
  TerrainBuilder::run({results, d, {}});
  EXPECT_EQ(results->size(), 1u);
  ASSERT_TRUE(results->try_recv().value());
  d.heightmap = "missing.png";
  TerrainBuilder::run({results, d, {}});
  // A failed build is sent like a good one, as a single result; whoever waits learns of it the
  // same way.
  ASSERT_EQ(results->size(), 1u);
  EXPECT_EQ(results->try_recv()->error().message, "missing.png: No such file or directory");
  // Once the channel is closed the job can't deliver. It must end quietly, and nothing may be
  // queued.
  results->close();
  TerrainBuilder::run({results, d, {}});
  EXPECT_EQ(results->size(), 0u);
  // A receiver that is gone: the job ends without a word.
  std::weak_ptr<Channel<TerrainBuildResult>> gone = std::make_shared<Channel<TerrainBuildResult>>();
  TerrainBuilder::run({gone, d, {}});
  EXPECT_TRUE(gone.expired());
  // Asked between steps, a build nobody waits for stops.
  int asked = 0;
  // The absent heightmap must go, or the build would fail because of it and not because it was
  // stopped.
  d.heightmap.reset();
  // The callback answers true the second time, so the build passes one check and stops at the
  // next. A count of exactly 2 shows that it didn't carry on and ask again.
  EXPECT_FALSE(build_terrain(d, {}, global_pool(), [&] { return ++asked == 2; }));
  EXPECT_EQ(asked, 2);
}

TEST(TerrainInstall, FailuresSuccessAndBudgets) {
  constexpr uint64_t MiB = uint64_t{1} << 20, GiB = uint64_t{1} << 30;
  // The budgets read the memory query's answer as it comes: the total
  // decides, not what is free, and a total of 0 is as good as no answer.
  struct Budget {
    const char* what;
    std::optional<SystemMemory> memory;
    uint64_t undo_mib, detail_mib;
  };
  // The undo budget is 1/64 of the total, held between 64 and 1024 MiB; the detail budget is 1/16,
  // held between 256 and 4096. For 12 GiB that is 192 and 768. For 2 GiB it would be 32 and 128,
  // so the floors apply; for 128 GiB 2048 and 8192, so the ceilings do.
  const Budget budgets[] = {
      {"2 GiB: the floors", SystemMemory{2 * GiB, 1 * GiB}, 64, 256},
      {"8 GiB, 1 free", SystemMemory{8 * GiB, 1 * GiB}, 128, 512},
      {"12 GiB, 12 free", SystemMemory{12 * GiB, 12 * GiB}, 192, 768},
      {"128 GiB: the ceilings", SystemMemory{128 * GiB, 100 * GiB}, 1024, 4096},
      {"no answer", std::nullopt, 256, 512},
      {"a total of 0", SystemMemory{0, 8 * GiB}, 256, 512},
  };
  for (const Budget& b : budgets) {
    EXPECT_EQ(terrain_undo_budget(b.memory), b.undo_mib * MiB) << b.what;
    EXPECT_EQ(terrain_detail_budget(b.memory), b.detail_mib * MiB) << b.what;
  }

  Terrain t;
  // Started 30 ms in the past, so the measured build time has a known lower bound without a sleep.
  const auto started = std::chrono::steady_clock::now() - std::chrono::milliseconds(30);
  Terrain::install_build(t, "k", started, fail("no tile h_0_0.png"));
  EXPECT_EQ(t.messages, (std::vector<std::string>{"terrain: no tile h_0_0.png"}));
  EXPECT_GE(t.build_ms, 30.0f);
  // A failed build leaves the terrain as it was, with no key, heights or new generation; just the
  // message and the time are recorded.
  EXPECT_EQ(t.generation, 0u);
  EXPECT_TRUE(t.built_key.empty());
  EXPECT_FALSE(t.heights);

  WorkerPool pool(2);
  TerrainDesc d;
  d.size = 64;
  d.erosion = 0;
  d.features.push_back(feature::Lake{{0, 0}, 10, 2});
  TerrainBuildResult built = build_terrain(d, {}, pool);
  ASSERT_TRUE(built);
  // The message of the failed build is still there and would hide whether the good one added any.
  t.messages.clear();
  Terrain::install_build(t, "key", std::chrono::steady_clock::now(), std::move(built));
  EXPECT_TRUE(t.messages.empty());
  EXPECT_EQ(t.built_key, "key");
  EXPECT_EQ(t.generation, 1u);
  ASSERT_TRUE(t.heights);
  EXPECT_TRUE(t.collider);
  ASSERT_TRUE(t.water);
  EXPECT_EQ(t.water->lakes.size(), 1u);
  EXPECT_FALSE(t.detail.tiles);
  // Computed from this machine's memory on both sides, so the check holds whatever the machine
  // has.
  EXPECT_EQ(t.undo.budget, terrain_undo_budget(system_memory()));

  // A job that ends without sending: "terrain builder stopped".
  Terrain w;
  auto results = std::make_shared<Channel<TerrainBuildResult>>();
  w.build = PendingTerrainBuild{"k", std::chrono::steady_clock::now(), results};
  w.building = true;
  // Closes the channel from another thread with nothing sent, as a job that died would, possibly
  // while wait_ready is already waiting.
  std::thread ender([results] { results->close(); });
  TerrainBuilder::wait_ready(w);
  // The thread must be joined before its object is destroyed, or the process is terminated.
  ender.join();
  EXPECT_EQ(w.messages, (std::vector<std::string>{"terrain: terrain builder stopped"}));
  // The pending build is cleared as well as the flag; if it stayed, the terrain would go on
  // waiting for a channel that has nothing to give.
  EXPECT_FALSE(w.build);
  EXPECT_FALSE(w.building);
}

}  // namespace
}  // namespace hv::engine

namespace hv::engine {
namespace {

// Four by four tiles of 5 samples (the land 160 m across, tiles 40 m wide
// and 10 m between samples), streamed around the camera.
class DetailStreaming : public ::testing::Test {
 protected:
  // All 16 tiles are at full scale, so any loaded sample reads as 10 m and the tests can be about
  // which tiles are loaded.
  DetailStreaming() : p("hv_detail_streaming") {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        p.text("d/h_" + std::to_string(x) + "_" + std::to_string(y) + ".png", grey_png(5, 16, 65535));
  }
  // Takes the budget in tiles, which keeps the tests free of byte counts. An ASSERT in here ends
  // just this helper, not the test that called it.
  void install(uint64_t budget_tiles, uint32_t jobs) {
    // 4 * 4 + 1 = 17 samples per side are more than the overview of 5, so the land comes back with
    // its tiles to stream.
    Result<HeightmapLand> land = heights_from_heightmap(p.root, "d/h_{x}_{y}.png", 160, 10, 5, pool);
    ASSERT_TRUE(land && land->tiles);
    TerrainDesc desc;
    desc.stream_radius = 50;
    t.desc = desc;
    TerrainBuild build;
    build.heightfield = std::make_shared<const HeightGrid>(land->grid);
    build.tiles = land->tiles;
    Terrain::install_build(t, "key", std::chrono::steady_clock::now(), std::move(build));
    ASSERT_TRUE(t.detail.snapshot);
    // The cost of a tile is worked out from the installed snapshot, so the budget can be set only
    // after install_build.
    t.detail.budget_bytes = budget_tiles * detail_tile_cost(*t.detail.snapshot);
    t.detail.loading_jobs = jobs;
  }
  // Passes at (x, z) until no job is out.
  void settle(float x, float z) {
    stream_detail_tiles(t, x, z);
    // Results are taken in by further passes, so the loop has to go on calling and not merely
    // wait. It gives up after 2000 rounds, about 4 s, so a stuck job makes a test fail instead of
    // hang.
    for (int i = 0; i < 2000 && !t.detail.loading.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // The job limit has to hold between any two passes, not just after the first.
      EXPECT_LE(t.detail.loading.size(), t.detail.loading_jobs);
      stream_detail_tiles(t, x, z);
    }
  }
  // Keys number the tiles row by row, y * 4 + x: tile (3, 0) is 3 and tile (0, 1) is 4.
  std::set<uint64_t> loaded() const {
    std::set<uint64_t> keys;
    for (const auto& [key, tile] : t.detail.snapshot->loaded) keys.insert(key);
    return keys;
  }
  // Members are destroyed in reverse order, so the terrain and the pool are gone before the folder
  // with the tiles is removed.
  TempProject p;
  WorkerPool pool{2};
  Terrain t;
};

TEST_F(DetailStreaming, NearestFirstWithinTheJobLimitAndTheBudget) {
  // Budget for all 16 tiles, so the limit of two jobs is what holds requests back.
  install(16, 2);
  // From the corner (-80, -80) with radius 50: (0, 0) at 0 m, then (1, 0)
  // and (0, 1) at 40 m in row order; (1, 1) lies 56 m away.
  stream_detail_tiles(t, -80, -80);
  // One pass sends out two of the three tiles in range. (0, 1) is as near as (1, 0) but comes
  // later in row order, so it waits for a free job.
  EXPECT_EQ(t.detail.loading, (std::set<std::pair<uint64_t, uint64_t>>{{0, 0}, {1, 0}}));
  EXPECT_EQ(t.detail.skipped, 0u);  // the job limit, not the budget
  // Held across the loading to show that a pass puts a new snapshot in place instead of changing
  // the one others may be reading.
  const std::shared_ptr<const DetailTiles> before = t.detail.snapshot;
  settle(-80, -80);
  EXPECT_EQ(loaded(), (std::set<uint64_t>{0, 1, 4}));
  EXPECT_NE(t.detail.snapshot, before);
  EXPECT_TRUE(before->loaded.empty());  // an older holder's set is unchanged
  EXPECT_EQ(t.status.detail_tiles, 3u);
  ASSERT_TRUE(t.pending_rebuild);
  // The area to rebuild covers the tiles that came in: columns 0 and 1, 40 m each, from -80 to 0.
  EXPECT_FLOAT_EQ(t.pending_rebuild->x0, -80);
  EXPECT_FLOAT_EQ(t.pending_rebuild->x1, -0);
  // The detail heights answer where all four samples are loaded.
  ASSERT_TRUE(t.detail.snapshot->sample(-75, -75));
  EXPECT_FLOAT_EQ(*t.detail.snapshot->sample(-75, -75), 10);
  EXPECT_TRUE(t.detail.snapshot->tile_at(-75, -75));
  // (30, 30) is on the land but in tile (2, 2), which was not loaded.
  EXPECT_FALSE(t.detail.snapshot->tile_at(30, 30));
  // Far away everything goes; the camera outside the grid asks for nothing.
  const uint64_t generation = t.detail.generation;
  settle(500, 500);
  EXPECT_TRUE(loaded().empty());
  // The three tiles leave in a single change, so the generation goes up by one and not by three.
  EXPECT_EQ(t.detail.generation, generation + 1);
  EXPECT_TRUE(t.detail.loading.empty());
}

TEST_F(DetailStreaming, ABudgetOfTwoTilesHoldsTwoAndCountsTheRestSkipped) {
  install(2, 4);
  settle(-80, -80);
  // Tiles 1 and 4 are equally far away; row order gives the last place to 1, and 4 is counted as
  // skipped.
  EXPECT_EQ(loaded(), (std::set<uint64_t>{0, 1}));
  EXPECT_EQ(t.detail.skipped, 1u);
  EXPECT_EQ(t.status.detail_skipped, 1u);
  // The status is in units of 1048576 bytes: two tiles at 225 bytes each.
  EXPECT_FLOAT_EQ(t.status.detail_mb, 2 * 225.0f / 1048576);
}

TEST_F(DetailStreaming, AFailingTileIsReportedOnceAndNeverAskedForAgain) {
  install(16, 4);
  // Replaced after the install, so the layout still expects 5 and the mismatch turns up when the
  // tile is loaded.
  p.text("d/h_3_0.png", grey_png(7, 16, 0));  // changed since the build
  settle(80, -80);
  EXPECT_EQ(t.messages, (std::vector<std::string>{"terrain tile: d/h_3_0.png: 7 pixels across, the other tiles are 5"}));
  EXPECT_TRUE(t.detail.failed.contains({3, 0}));
  // Going away and coming back makes tile (3, 0) wanted once more. If the failure weren't
  // remembered, it would be loaded again and reported a second time.
  settle(500, 500);
  settle(80, -80);
  EXPECT_EQ(t.messages.size(), 1u);
  EXPECT_FALSE(loaded().contains(3));
}

TEST_F(DetailStreaming, AResultForATileTheCameraLeftIsDropped) {
  install(16, 1);
  stream_detail_tiles(t, -80, -80);
  ASSERT_EQ(t.detail.loading.size(), 1u);
  // Waits for the result without making a pass, since a pass from the old place would take the
  // tile in.
  for (int i = 0; i < 2000 && t.detail.results->size() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  t.detail.loading_jobs = 0;  // no new requests meanwhile
  stream_detail_tiles(t, 500, 500);
  EXPECT_TRUE(loaded().empty());
  // The job is struck off though its tile was dropped; left in the set, it would take up a place
  // under the job limit for good.
  EXPECT_TRUE(t.detail.loading.empty());
  // Being dropped is not a failure. If it were noted as one, the tile would not be asked for again
  // when the camera returns.
  EXPECT_TRUE(t.detail.failed.empty());
}

}  // namespace
}  // namespace hv::engine

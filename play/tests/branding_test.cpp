// The game icon, screen images, table references and translation keys: the
// checks a project load hands out, and the icon images of an export.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "play/branding/icon.h"
#include "play/branding/png_codec.h"
#include "play/branding/screen_images.h"
#include "play/branding/table_reference.h"
#include "play/branding/translation_keys.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// Gives a test an empty project folder under the system's temporary folder. The process id in the
// name keeps test programs that run side by side apart, while the tests inside one program share
// the path and depend on SetUp and TearDown clearing it between them.
class TempProject : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-branding-" + std::to_string(::getpid()));
    // An earlier run that was killed may have left files under the same process id, and they would
    // break the cases that expect a file to be missing.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Callers pass paths such as "art/cut.png" without making "art" first, so the write has to
  // create parent folders. A failed ASSERT_TRUE ends only this helper; the calling test is marked
  // as failed but runs on.
  void put(const std::string& rel, std::string_view bytes) { ASSERT_TRUE(write_file_atomic(dir_ / rel, bytes)); }
  fs::path dir_;
};

// An RGBA image whose pixel (x, y) is (x, y, x ^ y, 255).
std::string pattern(std::uint32_t w, std::uint32_t h) {
  // Widening w first makes the whole product a std::size_t instead of a 32-bit one. The casts
  // below keep the low byte of each value, so the pattern repeats every 256 pixels in a 1024-pixel
  // icon. Pixel (3, 5) is 3, 5, 6, 255.
  std::string p(std::size_t{w} * h * 4, '\0');
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      char* o = p.data() + (std::size_t{y} * w + x) * 4;
      o[0] = static_cast<char>(x);
      o[1] = static_cast<char>(y);
      o[2] = static_cast<char>(x ^ y);
      o[3] = '\xFF';
    }
  return p;
}

std::string rgba_png(std::uint32_t w, std::uint32_t h) { return *encode_png_rgba(pattern(w, h), w, h); }

// The write callback that raw_png hands to libpng. The io pointer is raw_png's output string, and
// libpng may call this many times for one image, so the bytes are added at the end.
void append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// A string needs no flushing, but the callback must exist: given a null one, libpng falls back to
// its own flush, which treats the io pointer as a FILE*.
void flush(png_structp) {}

// A PNG of any colour type and depth; `rows` holds the packed samples.
std::string raw_png(std::uint32_t w, std::uint32_t h, int color_type, int depth, const std::string& rows,
                    const std::vector<png_color>& palette = {}) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With null error handlers, libpng reports an error by jumping back here, where setjmp then
  // returns non-zero. Both structs are created before this point so that the branch can free them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng failed";
    return {};
  }
  png_set_write_fn(png, &out, append, flush);
  png_set_IHDR(png, info, w, h, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A palette image needs its PLTE chunk ahead of the pixel data, so this has to come between
  // png_set_IHDR and png_write_info. The other colour types leave the palette empty.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  // The row length comes from the data, so `rows` must hold exactly h rows of equal size. For 16
  // by 16 pixels, 16-bit RGB gives 1536 / 16 = 96 bytes a row and a 4-bit palette 128 / 16 = 8.
  const std::size_t stride = rows.size() / h;
  for (std::uint32_t y = 0; y < h; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(rows.data() + y * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Returns the pixel's four bytes R, G, B, A as a string, so that a test can compare it with a
// literal. The side serves as the row length, which holds only because the image is square.
std::string pixel(const SquareImage& img, std::uint32_t x, std::uint32_t y) {
  return img.pixels.substr((std::size_t{y} * img.side + x) * 4, 4);
}

// ---- The icon ----------------------------------------------------------------

TEST_F(TempProject, IconSidesFrom16To1024AreAcceptedOthersRefused) {
  // An empty error marks a size that must load. The accepted cases sit exactly on both limits and
  // the refused ones a single pixel beyond them.
  struct Case {
    std::uint32_t w, h;
    std::string error;
  } cases[] = {
      {16, 16, ""},
      {1024, 1024, ""},
      {15, 15, "is 15 pixels; use 16 to 1024 (256 or more looks sharp everywhere)"},
      {1025, 1025, "is 1025 pixels; use 16 to 1024 (256 or more looks sharp everywhere)"},
      {64, 32, "must be square, but it is 64 by 32 pixels"},
      {8, 4, "must be square, but it is 8 by 4 pixels"},  // the square rule first
  };
  for (const auto& c : cases) {
    put("icon.png", rgba_png(c.w, c.h));
    auto icon = load_icon_png(dir_, "icon.png");
    if (c.error.empty()) {
      ASSERT_TRUE(icon) << icon.error().message;
      EXPECT_EQ(icon->side, c.w);
      EXPECT_EQ(icon->pixels, pattern(c.w, c.h));
    } else {
      ASSERT_FALSE(icon);
      EXPECT_EQ(icon.error().message, "game.json: icon \"icon.png\": " + c.error);
    }
  }
}

TEST_F(TempProject, IconFilesThatCannotBeReadSayWhy) {
  std::string png = rgba_png(32, 32);
  // The closing IEND chunk takes only 12 of the 30 bytes removed, so the cut reaches into the
  // chunk before it.
  put("art/cut.png", png.substr(0, png.size() - 30));  // header fine, pixels cut
  put("art/text.png", "not an image at all");
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"../icon.png", "game.json: icon: \"../icon.png\" must be a path inside the project folder"},
      {"art/none.png", "game.json: icon \"art/none.png\": No such file or directory"},
      {"art/text.png", "game.json: icon \"art/text.png\": not a PNG the engine can read (not a PNG file (wrong "
                       "signature))"},
      {"art", "game.json: icon \"art\": "},
  };
  for (const auto& c : cases) {
    auto icon = load_icon_png(dir_, c.path);
    ASSERT_FALSE(icon) << c.path;
    // Only the start is compared because the case for the folder "art" lists the message up to the
    // reason and leaves the reason itself open.
    EXPECT_TRUE(icon.error().message.starts_with(c.error)) << icon.error().message;
  }
  // A failure inside the pixel data is the decoder's own text.
  auto cut = load_icon_png(dir_, "art/cut.png");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message.starts_with("game.json: icon \"art/cut.png\": ")) << cut.error().message;
  // The wrong signature above is wrapped in "not a PNG the engine can read". Damage found later,
  // while decoding, must come without that wrapper.
  EXPECT_EQ(cut.error().message.find("not a PNG the engine can read"), std::string::npos) << cut.error().message;
}

TEST_F(TempProject, IconsOfEveryPngKindLoadAsEightBitRgba) {
  // The smallest side an icon may have, which keeps the hand-made sample data short.
  const std::uint32_t n = 16;
  // 16-bit RGB: the high byte of each sample stays.
  std::string rgb16;
  for (std::uint32_t i = 0; i < n * n; ++i) rgb16 += std::string("\x12\x34\x56\x78\x9A\xBC", 6);
  // Palette, 4 bits: alternating entries 1 and 2.
  std::string pal4;
  // One byte holds two pixels with the left one in the high half, so 0x12 is entry 1 and then
  // entry 2, and half as many bytes as pixels are enough. Entry 1 is 10, 20, 30 (0A 14 1E) and
  // entry 2 is 200, 100, 50 (C8 64 32).
  for (std::uint32_t i = 0; i < n * n / 2; ++i) pal4 += '\x12';
  // Gray, and gray with alpha.
  std::string gray(n * n, '\x40');
  std::string gray_alpha;
  for (std::uint32_t i = 0; i < n * n; ++i) gray_alpha += std::string("\x50\x80", 2);
  // Two neighbouring pixels are checked because the palette image differs between them; swapped
  // halves of a byte would show up here. Kinds without alpha must come out with alpha FF.
  struct Case {
    std::string name, png, first_pixel, second_pixel;
  } cases[] = {
      {"rgb16", raw_png(n, n, PNG_COLOR_TYPE_RGB, 16, rgb16), "\x12\x56\x9A\xFF", "\x12\x56\x9A\xFF"},
      {"palette", raw_png(n, n, PNG_COLOR_TYPE_PALETTE, 4, pal4, {{0, 0, 0}, {10, 20, 30}, {200, 100, 50}}),
       "\x0A\x14\x1E\xFF", "\xC8\x64\x32\xFF"},
      {"gray", raw_png(n, n, PNG_COLOR_TYPE_GRAY, 8, gray), "\x40\x40\x40\xFF", "\x40\x40\x40\xFF"},
      {"gray_alpha", raw_png(n, n, PNG_COLOR_TYPE_GRAY_ALPHA, 8, gray_alpha), "\x50\x50\x50\x80",
       "\x50\x50\x50\x80"},
  };
  for (const auto& c : cases) {
    put(c.name + ".png", c.png);
    auto icon = load_icon_png(dir_, c.name + ".png");
    ASSERT_TRUE(icon) << c.name << ": " << icon.error().message;
    EXPECT_EQ(icon->pixels.size(), n * n * 4u) << c.name;
    EXPECT_EQ(pixel(*icon, 0, 0), c.first_pixel) << c.name;
    EXPECT_EQ(pixel(*icon, 1, 0), c.second_pixel) << c.name;
  }
}

TEST(IconResize, TransparentPixelsAddNoColourAndAlphaAverages) {
  // The length is given because the data contains zero bytes, at which a string built from the
  // bare literal would end. Only the first pixel is opaque, so its red must survive undiluted by
  // the blue and green of the clear ones.
  SquareImage img{std::string("\xFF\x00\x00\xFF"
                              "\x00\x00\xFF\x00"
                              "\x00\x00\xFF\x00"
                              "\x00\xFF\x00\x00",
                              16),
                  2};
  SquareImage one = resize_square_rgba(img, 1);
  EXPECT_EQ(one.side, 1u);
  EXPECT_EQ(one.pixels, std::string("\xFF\x00\x00\x40", 4));  // alpha (255 + 2) / 4
  SquareImage clear{std::string(4 * 4 * 4, '\0'), 4};
  for (std::size_t i = 0; i < clear.pixels.size(); i += 4) clear.pixels[i] = '\x77';  // colour but no alpha
  // With every alpha zero the colour weights add up to zero and there is no average to divide out.
  // The result must be all zero bytes, without a trace of the hidden 0x77.
  EXPECT_EQ(resize_square_rgba(clear, 2).pixels, std::string(2 * 2 * 4, '\0'));
  // Colours weigh by alpha and round: (200*255 + 100*51 + 153) / 306 = 183.
  SquareImage mixed{std::string("\xC8\x00\x00\xFF"
                                "\x64\x00\x00\x33",
                                8) +
                        std::string(8, '\0'),
                    2};
  // Clear pixels have no weight in the colour but still count for alpha, which divides by all four
  // pixels: (255 + 51 + 2) / 4 = 77, or 0x4D. The colour 183 is 0xB7.
  EXPECT_EQ(resize_square_rgba(mixed, 1).pixels, std::string("\xB7\x00\x00\x4D", 4));
}

TEST(IconResize, BoxesFollowTheFloorRuleWhenShrinkingAndEnlarging) {
  // Three columns to two: boxes [0, 1) and [1, 3).
  SquareImage three{std::string(), 3};
  // The columns are red 0, 60 and 120 and all rows are alike, so averaging rows changes nothing
  // and each result shows which columns went into it.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) three.pixels += std::string({static_cast<char>(x * 60), 0, 0, '\xFF'});
  // Column i of the result starts at source column floor(i * 3 / 2), and the next column's start
  // is its end.
  SquareImage two = resize_square_rgba(three, 2);
  EXPECT_EQ(pixel(two, 0, 0), std::string("\x00\x00\x00\xFF", 4));
  EXPECT_EQ(pixel(two, 1, 0), std::string("\x5A\x00\x00\xFF", 4));  // (60 + 120) / 2
  // Enlarging copies each source pixel into its block.
  SquareImage big = resize_square_rgba(three, 6);
  EXPECT_EQ(pixel(big, 5, 5), std::string("\x78\x00\x00\xFF", 4));
  // By the same rule column 2 starts at floor(2 * 3 / 6) = 1 and would also end at floor(3 * 3 /
  // 6) = 1. An empty box must still take the pixel it starts at, here red 60 (0x3C).
  EXPECT_EQ(pixel(big, 2, 0), std::string("\x3C\x00\x00\xFF", 4));
}

TEST(IconImages, SizesUpToTheIconsOwnSideAtMost256) {
  // A size larger than the icon is left out rather than enlarged: side 100 stops at 64, and 200
  // has 128 but not 256.
  struct Case {
    std::uint32_t side;
    std::vector<std::uint32_t> sizes;
  } cases[] = {
      {16, {16}},
      {100, {16, 24, 32, 48, 64}},
      {200, {16, 24, 32, 48, 64, 128}},
      {256, {16, 24, 32, 48, 64, 128, 256}},
      {1024, {16, 24, 32, 48, 64, 128, 256}},
  };
  for (const auto& c : cases) {
    SquareImage img{pattern(c.side, c.side), c.side};
    auto images = make_icon_images(img);
    ASSERT_TRUE(images);
    std::vector<std::uint32_t> sizes;
    for (const IconImage& i : *images) {
      sizes.push_back(i.size);
      auto decoded = read_png_image(i.png);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->width, i.size);
      EXPECT_EQ(decoded->height, i.size);
      // Every size must equal a resize straight from the full icon. Shrinking step by step from
      // the next larger image would round more than once and could give other bytes.
      EXPECT_EQ(decoded->pixels, resize_square_rgba(img, i.size).pixels);
    }
    EXPECT_EQ(sizes, c.sizes) << c.side;
  }
}

// ---- Screen images ---------------------------------------------------------

TEST_F(TempProject, ScreenImagesNeedPngNamesAndStayWithinTheBudget) {
  put("ui/Logo.PNG", rgba_png(8, 4));
  put("ui/logo.jpg", "jpeg");
  put("ui/bad.png", "nope");
  // The running sum of decoded bytes, which load_screen_image raises as images load. It counts
  // width * height * 4, so the 8 by 4 logo costs 128 whatever the size of its file.
  std::uint64_t total = 0;
  auto logo = load_screen_image(dir_, total, "ui/Logo.PNG");
  ASSERT_TRUE(logo) << logo.error().message;
  EXPECT_EQ(logo->width, 8u);
  EXPECT_EQ(logo->height, 4u);
  EXPECT_EQ(logo->pixels, pattern(8, 4));
  EXPECT_EQ(total, 8u * 4 * 4);
  auto again = load_screen_image(dir_, total, "ui/Logo.PNG");
  ASSERT_TRUE(again);
  EXPECT_NE(again->number, logo->number);  // every decoded image has its own number

  // The name is judged before the disk is touched: three of these files do not exist and still get
  // this message. Only the last extension counts, upper or lower case, and a bare "png" has none.
  for (std::string name : {"ui/logo.jpg", "png", "", "ui/logo.png.txt"}) {
    auto r = load_screen_image(dir_, total, name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, "only PNG files work");
  }
  EXPECT_EQ(load_screen_image(dir_, total, "../x.png").error().message,
            "\"../x.png\" must be a path inside the project folder");
  EXPECT_EQ(load_screen_image(dir_, total, "ui/none.png").error().message, "No such file or directory");
  EXPECT_EQ(load_screen_image(dir_, total, "ui/bad.png").error().message, "not a PNG file (wrong signature)");

  // Exactly at the budget loads; one more image is refused and costs nothing.
  total = kScreenImageBudget - 8 * 4 * 4;
  ASSERT_TRUE(load_screen_image(dir_, total, "ui/Logo.PNG"));
  EXPECT_EQ(total, kScreenImageBudget);
  auto over = load_screen_image(dir_, total, "ui/Logo.PNG");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "ui/Logo.PNG: UI images would use more than 256 MB");
  EXPECT_EQ(total, kScreenImageBudget);
}

// ---- Table references and translation keys ---------------------------------

engine::Language languages() {
  // English is the default with three keys. German lacks two of them and has one of its own;
  // French has all three, one with an empty text, and one more.
  engine::Language lang;
  lang.default_code = "en";
  lang.texts = std::make_shared<const engine::LanguageTexts>(engine::LanguageTexts{
      {"en", {{"menu.play", "Play"}, {"menu.quit", "Quit"}, {"title", "Game"}}},
      {"de", {{"menu.play", "Spielen"}, {"extra", "x"}}},
      {"fr", {{"menu.play", ""}, {"menu.quit", "Quitter"}, {"title", "Jeu"}, {"more", "plus"}}},
  });
  return lang;
}

TEST(TranslationKeys, MissingKeysAreTheDefaultsThatALanguageLacks) {
  engine::Language lang = languages();
  // The keys are expected in ascending order. German's own "extra" is not reported, since only the
  // default language's keys are looked for.
  EXPECT_EQ(missing_translation_keys(lang, "de"), (std::vector<std::string>{"menu.quit", "title"}));
  EXPECT_TRUE(missing_translation_keys(lang, "fr").empty());  // an empty text still counts
  EXPECT_TRUE(missing_translation_keys(lang, "en").empty());
  EXPECT_TRUE(missing_translation_keys(lang, "es").empty());  // no file: not reported here
  EXPECT_TRUE(has_translation_key(lang, "title"));
  // The key exists in German alone, and a key counts only when the default language has it.
  EXPECT_FALSE(has_translation_key(lang, "extra"));
  lang.default_code = "es";  // a default language without a file
  EXPECT_TRUE(missing_translation_keys(lang, "de").empty());
  EXPECT_FALSE(has_translation_key(lang, "title"));
}

TEST_F(TempProject, TableReferencesNameWhatTheProjectLoaded) {
  // These eight bytes hold no image data at all, so the check can read no further than the
  // signature. The four bytes of short.png end too early for that, while text.png is long enough
  // and simply differs.
  put("art/sig.png", std::string("\x89PNG\r\n\x1a\n", 8));  // the signature alone passes
  put("art/short.png", "\x89PNG");
  put("art/text.png", "hello, world");
  // In order: the loaded models, the loaded sounds, the languages and the project folder in which
  // image paths are looked up.
  TableReferenceSources sources{{"tree"}, {"click"}, languages(), dir_};
  auto check = make_table_reference_check(sources);
  using K = engine::AssetKind;
  struct Case {
    K kind;
    std::string text;
    std::optional<std::string> message;
  } cases[] = {
      {K::Model, "tree", std::nullopt},
      {K::Model, "rock", "model \"rock\" is not loaded"},
      {K::Sound, "click", std::nullopt},
      {K::Sound, "boom", "sound \"boom\" is not loaded"},
      {K::Image, "art/sig.png", std::nullopt},
      {K::Image, "art/short.png", "image \"art/short.png\": unexpected end of file"},
      {K::Image, "art/text.png", "image \"art/text.png\": not a PNG file"},
      {K::Image, "art/none.png", "image \"art/none.png\": No such file or directory"},
      {K::Image, "../x.png", "image \"../x.png\": \"../x.png\" must be a path inside the project folder"},
      {K::Text, "menu.quit", std::nullopt},
      {K::Text, "menu.exit", "key \"menu.exit\" is not in lang/en.json"},
  };
  for (const auto& c : cases) {
    Status checked = check(c.kind, c.text);
    // Turns the outcome into an optional message, so that passing and failing cases share one
    // comparison and an unexpected message is printed in full.
    EXPECT_EQ(checked ? std::nullopt : std::optional<std::string>(checked.error().message), c.message) << c.text;
  }
}

}  // namespace
}  // namespace hv::play

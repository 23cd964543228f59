// The window's output rules: the cursor pictures by scale, which picture or
// system cursor a kind shows, and which links may open.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "shell/app/cursor_images.h"
#include "shell/app/window_output.h"

namespace hv::shell {
namespace {

using K = ui::CursorKind;

// The factor is rounded up to a whole scale and held to 1 through 4: 1.25 gives 2, 2.5 gives 3,
// 6.0 gives 4. A hair above a whole number does not count, so 1.005 stays at 1. Zero, negative and
// NaN factors give 1, while infinity gives 4.
TEST(CursorImages, ScaleFollowsTheWindowScaleRoundedUp) {
  const struct {
    float factor;
    std::uint32_t scale;
  } cases[] = {
      {1.0f, 1}, {1.005f, 1}, {1.25f, 2}, {2.0f, 2}, {2.5f, 3}, {3.5f, 4}, {6.0f, 4}, {0.5f, 1}, {0.0f, 1},
      {-2.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}, {std::numeric_limits<float>::infinity(), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(cursor_scale(c.factor), c.scale) << c.factor;
}

// Several kinds share one picture: EResize, WResize and EwResize all give 8. None gives no number
// at all, which differs from Default's picture 0. Picture 16 belongs to no kind in this table.
TEST(CursorImages, EveryKindShowsItsPicture) {
  const struct {
    K kind;
    std::optional<std::uint8_t> image;
  } cases[] = {
      {K::Default, 0},     {K::None, std::nullopt}, {K::ContextMenu, 19}, {K::Help, 20},       {K::Pointer, 1},
      {K::Progress, 22},   {K::Wait, 23},           {K::Cell, 6},         {K::Crosshair, 5},   {K::Text, 4},
      {K::VerticalText, 4}, {K::Alias, 18},         {K::Copy, 17},        {K::Move, 7},        {K::NoDrop, 21},
      {K::NotAllowed, 21}, {K::Grab, 2},            {K::Grabbing, 3},     {K::AllScroll, 7},   {K::EwResize, 8},
      {K::NeswResize, 11}, {K::NwseResize, 10},     {K::NsResize, 9},     {K::EResize, 8},     {K::SeResize, 10},
      {K::SResize, 9},     {K::SwResize, 11},       {K::WResize, 8},      {K::NwResize, 10},   {K::NResize, 9},
      {K::NeResize, 11},   {K::ColResize, 12},      {K::RowResize, 13},   {K::ZoomIn, 14},     {K::ZoomOut, 15},
  };
  // A kind added to the enum without a row here fails the test. Only the counts are compared, so
  // each row has to name a different kind.
  ASSERT_EQ(std::size(cases), std::size_t{ui::kCursorKindCount});
  for (const auto& c : cases) EXPECT_EQ(cursor_image_number(c.kind), c.image) << int(c.kind);
  // A value equal to the count lies just past the range and must give no number.
  EXPECT_FALSE(cursor_image_number(static_cast<K>(ui::kCursorKindCount)));
}

// Pixels are four bytes each, row after row without padding, with alpha last: in a picture 32
// wide, (3, 3) reads byte (3 * 32 + 3) * 4 + 3 = 399. Nothing checks the range, so x and y must
// lie inside the picture.
std::uint8_t alpha_at(const CursorImage& image, std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint8_t>((*image.pixels)[(std::size_t{y} * image.width + x) * 4 + 3]);
}

// Counts pixels that are at least about half opaque, stepping from one alpha byte to the next. The
// cast matters: where char is signed, no byte would ever exceed 127 without it.
std::size_t solid_pixels(const CursorImage& image) {
  std::size_t n = 0;
  for (std::size_t i = 3; i < image.pixels->size(); i += 4) n += static_cast<std::uint8_t>((*image.pixels)[i]) > 127;
  return n;
}

TEST(CursorImages, EveryPictureIsDrawnAtEveryScaleWithItsHotSpotOnIt) {
  // Indexed by picture number, in pixels of the 32 x 32 picture. Picture 16's {4, 28} becomes (12,
  // 84) at scale 3.
  const std::pair<std::uint16_t, std::uint16_t> hot[kCursorImageCount] = {
      {3, 3},   {12, 3},  {17, 16}, {17, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16},
      {16, 16}, {16, 16}, {13, 13}, {13, 13}, {4, 28},  {3, 3},   {3, 3},   {3, 3},   {3, 3},   {3, 3},   {3, 3},   {16, 16},
  };
  std::set<std::string> distinct;
  for (std::uint8_t n = 0; n < kCursorImageCount; ++n) {
    std::size_t solid_at_1 = 0;
    // Scale 1 has to come first, since the larger scales are measured against its solid count.
    for (std::uint32_t s = 1; s <= 4; ++s) {
      SCOPED_TRACE(::testing::Message() << "picture " << int(n) << " scale " << s);
      const std::optional<CursorImage> image = draw_cursor_image(n, s);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, 32 * s);
      EXPECT_EQ(image->height, 32 * s);
      // This stops the test on a wrong size, because the alpha reads below index the buffer
      // unchecked.
      ASSERT_EQ(image->pixels->size(), std::size_t{image->width} * image->height * 4);
      EXPECT_EQ(image->hot_x, hot[n].first * s);
      EXPECT_EQ(image->hot_y, hot[n].second * s);
      EXPECT_GT(alpha_at(*image, image->hot_x, image->hot_y), 0) << "the hot spot is on the picture";
      EXPECT_EQ(alpha_at(*image, image->width - 1, 0), 0) << "the corner stays clear";
      // The same picture, only larger: four times the area at twice the side.
      const std::size_t solid = solid_pixels(*image);
      if (s == 1) {
        solid_at_1 = solid;
        EXPECT_GT(solid, 20u);
        // Pictures are compared at scale 1 only.
        distinct.insert(*image->pixels);
      } else {
        // With 100 solid pixels at scale 1, scale 3 should have about 900, and 720 to 1080 passes.
        // The slack leaves room for edges that fall differently on the finer grid.
        EXPECT_NEAR(double(solid) / (solid_at_1 * s * s), 1.0, 0.2);
      }
    }
  }
  EXPECT_EQ(distinct.size(), std::size_t{kCursorImageCount}) << "every picture is its own";
}

// Picture numbers end one below the count, and scales run from 1 to 4; these are the nearest
// values outside.
TEST(CursorImages, OutsideTheSetNothingIsDrawn) {
  EXPECT_FALSE(draw_cursor_image(kCursorImageCount, 1));
  EXPECT_FALSE(draw_cursor_image(0, 0));
  EXPECT_FALSE(draw_cursor_image(0, 5));
}

// The comparisons are of the pixel pointers, not the bytes, so a second drawing with equal
// contents would still fail.
TEST(CursorImages, ThePictureOfAKindAndScaleIsDrawnOnce) {
  CursorImageCache cache;
  const std::optional<CursorImage> text = cache.image_for(K::Text, 1.0f);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->width, 32);
  // Kinds and scale factors that come to the same picture share its pixels.
  EXPECT_EQ(cache.image_for(K::Text, 1.0f)->pixels, text->pixels);
  // VerticalText has the same picture number as Text, and 0.75 rounds up to scale 1.
  EXPECT_EQ(cache.image_for(K::VerticalText, 0.75f)->pixels, text->pixels);
  const std::optional<CursorImage> large = cache.image_for(K::Text, 1.25f);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width, 64);
  EXPECT_NE(large->pixels, text->pixels);
  // Both 1.25 and 2.0 come to scale 2, so they share one drawing.
  EXPECT_EQ(cache.image_for(K::Text, 2.0f)->pixels, large->pixels);
  EXPECT_FALSE(cache.image_for(K::None, 1.0f));
}

// Kinds without a system shape of their own, such as Copy or ZoomIn, fall back to the arrow, and
// one-sided resizes use the two-way cursor of their axis. None has no row here.
TEST(WindowOutput, SystemCursorsStandInForEveryKind) {
  const struct {
    K kind;
    SDL_SystemCursor cursor;
  } cases[] = {
      {K::Default, SDL_SYSTEM_CURSOR_ARROW},       {K::ContextMenu, SDL_SYSTEM_CURSOR_ARROW},
      {K::Cell, SDL_SYSTEM_CURSOR_ARROW},          {K::Alias, SDL_SYSTEM_CURSOR_ARROW},
      {K::Copy, SDL_SYSTEM_CURSOR_ARROW},          {K::ZoomIn, SDL_SYSTEM_CURSOR_ARROW},
      {K::ZoomOut, SDL_SYSTEM_CURSOR_ARROW},       {K::Help, SDL_SYSTEM_CURSOR_ARROW},
      {K::Pointer, SDL_SYSTEM_CURSOR_HAND},        {K::Progress, SDL_SYSTEM_CURSOR_WAITARROW},
      {K::Wait, SDL_SYSTEM_CURSOR_WAIT},           {K::Crosshair, SDL_SYSTEM_CURSOR_CROSSHAIR},
      {K::Text, SDL_SYSTEM_CURSOR_IBEAM},          {K::VerticalText, SDL_SYSTEM_CURSOR_IBEAM},
      {K::Move, SDL_SYSTEM_CURSOR_SIZEALL},        {K::Grab, SDL_SYSTEM_CURSOR_SIZEALL},
      {K::Grabbing, SDL_SYSTEM_CURSOR_SIZEALL},    {K::AllScroll, SDL_SYSTEM_CURSOR_SIZEALL},
      {K::NoDrop, SDL_SYSTEM_CURSOR_NO},           {K::NotAllowed, SDL_SYSTEM_CURSOR_NO},
      {K::EwResize, SDL_SYSTEM_CURSOR_SIZEWE},     {K::EResize, SDL_SYSTEM_CURSOR_SIZEWE},
      {K::WResize, SDL_SYSTEM_CURSOR_SIZEWE},      {K::ColResize, SDL_SYSTEM_CURSOR_SIZEWE},
      {K::NsResize, SDL_SYSTEM_CURSOR_SIZENS},     {K::NResize, SDL_SYSTEM_CURSOR_SIZENS},
      {K::SResize, SDL_SYSTEM_CURSOR_SIZENS},      {K::RowResize, SDL_SYSTEM_CURSOR_SIZENS},
      {K::NeswResize, SDL_SYSTEM_CURSOR_SIZENESW}, {K::NeResize, SDL_SYSTEM_CURSOR_SIZENESW},
      {K::SwResize, SDL_SYSTEM_CURSOR_SIZENESW},   {K::NwseResize, SDL_SYSTEM_CURSOR_SIZENWSE},
      {K::NwResize, SDL_SYSTEM_CURSOR_SIZENWSE},   {K::SeResize, SDL_SYSTEM_CURSOR_SIZENWSE},
  };
  for (const auto& c : cases) EXPECT_EQ(system_cursor_for(c.kind), int(c.cursor)) << int(c.kind);
}

// A link opens only with http or https, in any letter case, followed by two slashes and a host. A
// space or line break refuses it even after a good host, and so do paths, other schemes and empty
// text.
TEST(WindowOutput, OnlyWebLinksOpen) {
  const struct {
    const char* text;
    bool opens;
  } cases[] = {
      {"https://example.com", true},
      {"http://example.com/a?b=c#d", true},
      {"HTTPS://Example.com/", true},
      {"https://example.com:8443/path", true},
      {"http://[::1]:8080/", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https:example.com", false},
      {"http://exa mple.com", false},
      {"https://example.com/\n--flag", false},
      {"file:///home/user/game.desktop", false},
      {"/usr/bin/xterm", false},
      {"./run.sh", false},
      {"C:\\Windows\\system32\\calc.exe", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/file", false},
      {"mailto:someone@example.com", false},
      {"steam://run/1", false},
      {"httpx://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(link_may_open(c.text), c.opens) << c.text;
}

}  // namespace
}  // namespace hv::shell

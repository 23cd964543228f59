// The texture path's arithmetic without a device: the prepared texture's
// check and its texts, the level a size limit starts at, the levels it
// drops, and the per-frame byte budget.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/texture_prep.h"
#include "render/scene/texture_uploads.h"

namespace hv::render {
namespace {

// Prepares small textures in memory and tests what is decided about them before an upload: whether
// sizes, levels and bytes agree, at which level a size limit starts, what is left when larger
// levels go, and whether the bytes still fit the frame's budget. The helper fills its images with
// a repeating pattern, i * 7 modulo 256, so bytes taken from a wrong offset can be told apart. If
// the preparation fails, the helper records that and returns an empty texture, so no caller reads
// a result that is not there.
engine::PreparedTexture prepared_texture_of(uint32_t width, uint32_t height, bool color = true) {
  engine::TextureImage image{{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0)}, color};
  for (size_t i = 0; i < image.image.pixels.size(); ++i) image.image.pixels[i] = static_cast<uint8_t>(i * 7);
  auto made = engine::prepare_texture(image, nullptr);
  EXPECT_TRUE(made);
  return made ? std::move(*made) : engine::PreparedTexture{};
}

TEST(TextureUploads, APreparedTextureIsCheckedAgainstItsOwnSizes) {
  struct Case {
    const char* what;
    std::function<void(engine::PreparedTexture&)> spoil;
    std::string text;  // empty: accepted
  };
  // A 4x2 texture has the levels 4x2, 2x1 and 1x1 at four bytes a pixel: 32 + 8 + 4 = 44 bytes. A
  // width of 0 or 9000 no longer fits the levels either, yet the expected texts speak of the size,
  // so the size has to be checked before the chain.
  const std::vector<Case> cases{
      {"as prepared", [](engine::PreparedTexture&) {}, ""},
      {"no width", [](engine::PreparedTexture& t) { t.width = 0; }, "texture has no pixels"},
      {"no levels", [](engine::PreparedTexture& t) { t.levels.clear(); },
       "texture is 4x2 but its mip levels do not halve to 1x1"},
      {"a byte short", [](engine::PreparedTexture& t) { t.bytes.pop_back(); },
       "texture is 4x2 so it needs 44 bytes, but has 43"},
      {"a byte over", [](engine::PreparedTexture& t) { t.bytes.push_back(0); },
       "texture is 4x2 so it needs 44 bytes, but has 45"},
      {"too wide", [](engine::PreparedTexture& t) { t.width = 9000; }, "texture is 9000x2; the limit is 8192"},
      {"a level missing", [](engine::PreparedTexture& t) { t.levels.pop_back(); },
       "texture is 4x2 but its mip levels do not halve to 1x1"},
      {"a level moved", [](engine::PreparedTexture& t) { t.levels[1].offset += 4; },
       "texture is 4x2 but its mip levels do not halve to 1x1"},
      {"a level of the wrong size", [](engine::PreparedTexture& t) { t.levels[1].width = 1; },
       "texture is 4x2 but its mip levels do not halve to 1x1"},
      {"a level past 1x1", [](engine::PreparedTexture& t) { t.levels.push_back({1, 1, 44}); },
       "texture is 4x2 but its mip levels do not halve to 1x1"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, because spoil changes the texture in place.
    engine::PreparedTexture t = prepared_texture_of(4, 2);
    ASSERT_EQ(t.bytes.size(), 44u);
    c.spoil(t);
    const RenderStatus checked = check_prepared_texture(t);
    if (c.text.empty()) {
      EXPECT_TRUE(checked) << c.what << ": " << checked.error().text;
      continue;
    }
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error().kind, RenderErrorKind::Resource) << c.what;
    EXPECT_EQ(checked.error().text, c.text) << c.what;
  }
}

TEST(TextureUploads, TheFirstLevelWithinTheLimit) {
  struct Case {
    uint32_t width, height, limit;
    size_t level;
  };
  // 16x8 has the levels 16x8, 8x4, 4x2, 2x1 and 1x1, numbered 0 to 4, and the longer side has to
  // be within the limit: 15 gives level 1, 4 gives level 2. For 1x8 and a limit of 2 that is 1x2,
  // level 2. No level is within 0, and then the last one is the answer.
  for (const Case c : {Case{16, 8, 16, 0}, Case{16, 8, 15, 1}, Case{16, 8, 8, 1}, Case{16, 8, 4, 2},
                       Case{16, 8, 1, 4}, Case{1, 8, 2, 2}, Case{16, 8, 0, 4}, Case{1, 1, 0, 0}}) {
    const engine::PreparedTexture t = prepared_texture_of(c.width, c.height);
    EXPECT_EQ(first_level_within(t.levels, c.limit), c.level) << c.width << "x" << c.height << " within " << c.limit;
  }
}

TEST(TextureUploads, DroppingLevelsKeepsTheSmallerOnesAndTheirBytes) {
  const engine::PreparedTexture whole = prepared_texture_of(8, 4);
  engine::PreparedTexture t = whole;
  drop_larger_levels(t, 2);  // 8x4, 4x2 go; 2x1, 1x1 stay
  ASSERT_EQ(t.levels.size(), 2u);
  EXPECT_EQ(t.width, 2u);
  EXPECT_EQ(t.height, 1u);
  // The offsets count from the start of the shortened bytes: 2x1 moves to 0, and 1x1 follows after
  // its 2 * 4 = 8 bytes.
  EXPECT_EQ(t.levels[0], (engine::MipLevel{2, 1, 0}));
  EXPECT_EQ(t.levels[1], (engine::MipLevel{1, 1, 8}));
  // The two larger levels took 128 + 32 = 160 bytes, so what must remain is the old tail from
  // there on, 12 bytes long.
  const auto from = whole.bytes.begin() + static_cast<std::ptrdiff_t>(whole.levels[2].offset);
  EXPECT_EQ(t.bytes, std::vector<uint8_t>(from, whole.bytes.end()));
  EXPECT_TRUE(check_prepared_texture(t)) << "what is left is a whole chain";

  engine::PreparedTexture same = whole;
  // Dropping no levels has to leave the texture as it was.
  drop_larger_levels(same, 0);
  EXPECT_EQ(same.bytes, whole.bytes);
  EXPECT_EQ(same.levels, whole.levels);
}

TEST(TextureUploads, TheBudgetLetsTheFirstUploadOfAFrameGoHoweverLarge) {
  constexpr uint64_t MiB = 1ull << 20;
  struct Case {
    uint64_t uploaded, bytes, budget;
    bool fits;
  };
  // With nothing uploaded yet, 200 MiB pass a budget of 64 MiB. After that the sum counts: 24 + 40
  // MiB fill the budget exactly and fit, one byte more does not. 1 + UINT64_MAX would wrap round
  // to 0 and seem to fit, so the check must not rest on a plain sum. An empty upload is refused
  // too once the frame is over its budget.
  for (const Case c : {Case{0, 200 * MiB, 64 * MiB, true}, Case{200 * MiB, 1, 64 * MiB, false},
                       Case{40 * MiB, 40 * MiB, 64 * MiB, false}, Case{24 * MiB, 40 * MiB, 64 * MiB, true},
                       Case{24 * MiB, 40 * MiB + 1, 64 * MiB, false}, Case{1, UINT64_MAX, UINT64_MAX, false},
                       Case{UINT64_MAX - 1, 1, UINT64_MAX, true}, Case{0, 0, 0, true}, Case{1, 0, 0, false}}) {
    EXPECT_EQ(upload_fits(c.uploaded, c.bytes, c.budget), c.fits)
        << c.uploaded << " uploaded, " << c.bytes << " more, budget " << c.budget;
  }
}

}  // namespace
}  // namespace hv::render

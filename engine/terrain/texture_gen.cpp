/*
 * Paints a square texture from a JSON description and loads it into the assets, with a normal map
 * if asked for. The description is checked in full before any pixel is made. Each pixel's pattern
 * then yields a palette position, a height and a brightness; the first and last become colour at
 * once, while heights are collected for the whole image. The normal map needs a second pass
 * because it reads neighbours on all sides. Both images are complete before the first is loaded.
 */
#include "engine/terrain/texture_gen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/desc/color_form.h"
#include "engine/desc/number_forms.h"
#include "engine/math/color.h"
#include "engine/math/scalar.h"
#include "json/read/read.h"
#include "json/text/numbers.h"

namespace hv::engine {
namespace {

struct TextureGen {
  std::string pattern = "checker";
  uint32_t size = 256;
  std::vector<Color> colors;
  float scale = 8;
  float gap = 0.06f;
  float variation = 0.15f;
  float roughness = 0.1f;
  uint32_t seed = 1;
  bool normal = false;
  float normal_strength = 2;
};

json::Form<TextureGen> texture_gen_form() {
  static const json::Form<TextureGen> form = json::record<TextureGen>(
      "TextureGen", {
                        {"pattern", &TextureGen::pattern},
                        {"size", &TextureGen::size},
                        {"colors", &TextureGen::colors, json::sequence(color_form())},
                        {"scale", &TextureGen::scale},
                        {"gap", &TextureGen::gap},
                        {"variation", &TextureGen::variation},
                        {"roughness", &TextureGen::roughness},
                        {"seed", &TextureGen::seed},
                        {"normal", &TextureGen::normal},
                        {"normal_strength", &TextureGen::normal_strength},
                    });
  return form;
}

// The order must match kPatterns, because a row's index there is cast straight to this type.
enum class Pattern : uint8_t { Checker, Stripes, Bricks, Tiles, Planks, Grid, Dots, Noise, Marble, Wood, Gradient };

struct PatternRow {
  std::string_view name;
  uint32_t color0, color1;  // sRGB bytes
};
constexpr std::array<PatternRow, 11> kPatterns{{
    {"checker", 0xFFFFFF, 0x808080},
    {"stripes", 0xFFFFFF, 0x808080},
    {"bricks", 0x9A4B32, 0xC9C2B4},
    {"tiles", 0xE8E4DC, 0x6B6660},
    {"planks", 0xA0703F, 0x5C3A1E},
    {"grid", 0x2B2B2E, 0x7C5CFF},
    {"dots", 0xE8E4DC, 0x3D3A36},
    {"noise", 0x3D3A36, 0xB8B0A4},
    {"marble", 0xF2EFE9, 0x6F6B66},
    {"wood", 0xA0703F, 0x5C3A1E},
    {"gradient", 0xFFFFFF, 0x808080},
}};


// Gives linear values, since palette colours are blended and brightened in linear light and turned
// back to sRGB only when a pixel is written.
Vec3 from_bytes(uint32_t rgb) {
  auto ch = [](uint32_t b) { return srgb_to_linear(static_cast<float>(b & 0xFF) / 255.0f); };
  return {ch(rgb >> 16), ch(rgb >> 8), ch(rgb)};
}

uint8_t byte_of(float v) { return static_cast<uint8_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f)); }

// Mixes the bits with wrapping unsigned arithmetic. The low 24 bits are combined with a 17-bit
// shift, so the result cannot pass 0xFFFFFF and the quotient lies in 0 to 1, both ends included.
float hash01(uint32_t k) {
  uint32_t h = k;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  return static_cast<float>((h & 0xFFFFFFu) ^ (h >> 15)) / 16777215.0f;
}

float fraction(float v) { return v - std::floor(v); }
// The second remainder brings negative values into range: -1 with p = 4 gives -1, then 3. p must
// not be 0.
uint32_t wrap_index(int64_t v, uint32_t p) { return static_cast<uint32_t>(((v % p) + p) % p); }
int32_t floor_int(float v) { return static_cast<int32_t>(std::floor(v)); }

bool good_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::string number_text(float v) { return json::format_plain(v); }

}  // namespace

// Sums octaves of smoothed lattice noise, each with twice the frequency and half the weight of the
// one before, and divides by the total weight to stay within 0 to 1. It repeats every `period`
// units in x and y. `octaves` must be at least 1, or the division is 0 by 0.
float tiling_noise(float x, float y, uint32_t period, uint32_t seed, int octaves) {
  uint32_t s = seed * 0xCB1AB31Fu;
  float a = 0.5f, f = 1, sum = 0, total = 0;
  for (int o = 0; o < octaves; ++o) {
    // The period in lattice cells grows with the frequency, so each octave closes at the same
    // place: period 8 gives 8, 16, 32 cells.
    uint32_t p = period * static_cast<uint32_t>(std::trunc(f));
    if (p == 0) p = 1;
    const int32_t ix = floor_int(x * f), iy = floor_int(y * f);
    const float tx = x * f - static_cast<float>(ix), ty = y * f - static_cast<float>(iy);
    // These weights have zero slope at both ends, so no creases show along the lattice lines.
    const float wx = tx * tx * (3 - 2 * tx), wy = ty * ty * (3 - 2 * ty);
    // In the last cell the right or lower corner wraps to 0, which joins the opposite edges.
    const uint32_t x0 = wrap_index(ix, p), x1 = wrap_index(int64_t{ix} + 1, p), y0 = wrap_index(iy, p),
                   y1 = wrap_index(int64_t{iy} + 1, p);
    auto c = [&](uint32_t X, uint32_t Y) { return hash01((X * 0x8DA6B343u ^ s) ^ (Y * 0xD8163841u)); };
    const float value = mix(mix(c(x0, y0), c(x1, y0), wx), mix(c(x0, y1), c(x1, y1), wx), wy);
    sum += value * a;
    total += a;
    a *= 0.5f;
    f *= 2;
    // Gives each octave other lattice values, so the octaves do not repeat one another at a
    // smaller size.
    s += 0xCB1AB31Fu;
  }
  return sum / total;
}

Result<GeneratedTexture> generate_texture(std::string_view name, Assets& assets, const json::Value& description) {
  if (!good_name(name)) return fail(std::string(name) + " cannot be a texture name; use letters, digits, - and _");
  const std::string prefix = "texture " + std::string(name) + ": ";
  Result<TextureGen> read = json::read<TextureGen>(description, texture_gen_form());
  if (!read) return fail(prefix + read.error().message);
  const TextureGen& g = *read;
  // One past the last row stands for a pattern not found.
  std::size_t pi = kPatterns.size();
  for (std::size_t i = 0; i < kPatterns.size(); ++i)
    if (kPatterns[i].name == g.pattern) pi = i;
  if (pi == kPatterns.size()) {
    std::string list;
    for (const PatternRow& p : kPatterns) list += (list.empty() ? "" : ", ") + std::string(p.name);
    return fail(prefix + "unknown pattern " + g.pattern + "; use " + list);
  }
  if (g.size < 8 || g.size > 2048) return fail(prefix + "size " + std::to_string(g.size) + " is not 8 to 2048");
  // Negated so that NaN is refused as well.
  if (!(g.scale > 0 && g.scale <= 512)) return fail(prefix + "scale " + number_text(g.scale) + " is not above 0 and at most 512");
  std::vector<Vec3> palette;
  for (const Color& c : g.colors) {
    Result<Vec3> v = resolve_color(c);
    if (!v) return fail(prefix + v.error().message);
    palette.push_back(*v);
  }
  if (palette.empty()) palette = {from_bytes(kPatterns[pi].color0), from_bytes(kPatterns[pi].color1)};

  const auto pattern = static_cast<Pattern>(pi);
  const uint32_t n = g.size;
  const float nf = static_cast<float>(n);
  // The noise period must be a whole number of at least 1, so a scale of 0.4 gives 1.
  const uint32_t S = static_cast<uint32_t>(std::max(std::round(g.scale), 1.0f));
  const float Sf = static_cast<float>(S);
  // The grain gets a seed of its own, apart from the pattern's noise.
  const uint32_t gs = g.seed ^ 0x51EDu;
  const uint32_t k1 = g.seed * 0xCB1AB31Fu, k2 = k1 ^ 0xE89B89C7u;
  const float scale = g.scale, gap = g.gap;

  GeneratedTexture out;
  out.color.color = true;
  out.color.image.width = out.color.image.height = n;
  out.color.image.pixels.resize(std::size_t{n} * n * 4);
  std::vector<float> height(std::size_t{n} * n);
  for (uint32_t y = 0; y < n; ++y) {
    // Samples at the pixel centre: with 256 rows, row 0 lies at 0.5 / 256.
    const float v = (static_cast<float>(y) + 0.5f) / nf;
    const float sv = scale * v;
    const int32_t r = floor_int(sv);
    const float fy = sv - static_cast<float>(r);
    const float dy = std::min(fy, 1 - fy);
    // Distance to the nearest row edge, measured in gaps. Below 0.5 is joint, so a gap of 0.06
    // takes 0.03 of the row on each side.
    const float ey = dy / gap;
    // Shifts every odd row of bricks by half a brick.
    const float ob = std::fmod(static_cast<float>(r), 2.0f) != 0 ? 0.5f : 0.0f;
    // Planks get a shift drawn from the row number instead, the same along the whole row.
    const float op = hash01(static_cast<uint32_t>(r) * 0x8DA6B343u ^ k2);
    const uint32_t rk = static_cast<uint32_t>(r) * 0xD8163841u ^ k1;
    for (uint32_t x = 0; x < n; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / nf;
      // Centred on zero, so roughness 0.1 moves brightness by at most 0.05 either way.
      const float grain = (tiling_noise(64 * u, 64 * v, 64, gs, 3) - 0.5f) * g.roughness;
      // t is the place along the palette, h the height and b the brightness. The gradient uses
      // these values unchanged, running down the image with v.
      float t = v, h = 0.5f, b = 1;
      switch (pattern) {
        case Pattern::Checker:
          // The parity of column plus row: column 3 in row 2 gives 5, so t is 1.
          t = static_cast<float>(wrap_index(int64_t{floor_int(scale * u)} + r, 2));
          break;
        case Pattern::Stripes:
          // Twice the scale gives one light and one dark stripe per unit, so scale 8 makes 16
          // stripes.
          t = static_cast<float>(wrap_index(floor_int(2 * scale * u), 2));
          break;
        case Pattern::Gradient:
          break;
        case Pattern::Grid: {
          const float fx = fraction(scale * u);
          const float d = std::min(std::min(fx, 1 - fx), dy);
          if (d < gap / 2) {
            t = 1, h = 0;
          } else {
            t = 0, h = 1;
          }
          break;
        }
        case Pattern::Dots: {
          const float dx = fraction(scale * u) - 0.5f;
          const float d = std::sqrt(dx * dx + (fy - 0.5f) * (fy - 0.5f));
          if (d < 0.3f) {
            // The height follows a half sphere: 1 at the centre, 0.8 at d = 0.18 and 0 at the rim.
            t = 1, h = std::sqrt(1 - (d / 0.3f) * (d / 0.3f));
          } else {
            t = 0, h = 0;
          }
          break;
        }
        case Pattern::Noise:
          t = h = tiling_noise(scale * u, sv, S, g.seed, 5);
          break;
        case Pattern::Marble: {
          const float m = tiling_noise(scale * u, sv, S, g.seed, 5);
          // The noise bends otherwise straight bands. Moving the sine into 0 to 1 on the next line
          // also keeps pow from getting a negative base.
          const float w = std::sin(std::numbers::pi_v<float> * (6 * m + Sf * u));
          h = 0.5f * w + 0.5f;
          t = std::pow(h, 0.6f);
          break;
        }
        case Pattern::Wood: {
          const float w = tiling_noise(0.5f * scale * u, 4 * sv, S, g.seed, 3);
          const float q = 3 * (2 * w + Sf * v);
          // q is never negative, so trunc acts as floor here. The fraction climbs and drops back
          // at each ring: 0.25 gives t = 0.125 and h = 0.925.
          const float fq = q - std::trunc(q);
          t = std::pow(fq, 1.5f);
          h = 1 - 0.3f * fq;
          break;
        }
        case Pattern::Tiles:
        case Pattern::Bricks:
        case Pattern::Planks: {
          // Cells across the image, against `scale` rows down it. Scale 8 gives 8 tiles, 4 bricks
          // or 2 planks a row; the lower bound of 1 keeps small scales from making a cell wider
          // than the image.
          const float A = pattern == Pattern::Tiles    ? scale
                          : pattern == Pattern::Bricks ? std::max(scale / 2, 1.0f)
                                                       : std::max(scale / 4, 1.0f);
          const float o = pattern == Pattern::Tiles ? 0.0f : pattern == Pattern::Bricks ? ob : op;
          const float cx = o + A * u;
          const int32_t c = floor_int(cx);
          const float fx = cx - static_cast<float>(c);
          const uint32_t C = static_cast<uint32_t>(std::max(std::round(A), 1.0f));
          const float ex = std::min(fx, 1 - fx) / (scale * gap / A);
          const float e = std::min(ex, ey);
          if (e < 0.5f) {
            t = 1, h = 0, b = 1;
          } else {
            // The column wraps so that a brick cut by the right edge has the same shade as its
            // other half on the left. With 4 bricks shifted by 0.5, column 4 becomes column 0.
            const float shade = hash01(wrap_index(c, C) * 0x8DA6B343u ^ rk) - 0.5f;
            float grain2 = 0;
            if (pattern == Pattern::Planks)
              grain2 = (tiling_noise(8 * A * u, sv, static_cast<uint32_t>(std::trunc(8 * A)), g.seed, 2) - 0.5f) * 0.3f;
            t = 0;
            // Rounds the edge of the face: the height is 0.6 at e = 0.5, 0.8 at 0.875 and 1 from e
            // = 2 on.
            h = 0.6f + 0.4f * std::sqrt(std::clamp((e - 0.5f) / 1.5f, 0.0f, 1.0f));
            // The shade lies within half a unit of zero, so variation 0.15 alone gives 0.925 to
            // 1.075.
            b = 1 + g.variation * shade + grain2;
          }
          break;
        }
      }
      Vec3 colour = palette[0];
      if (palette.size() >= 2) {
        const float p = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(palette.size() - 1);
        // Stopping at the last pair keeps i + 1 in range. With 3 colours, t = 0.75 gives p = 1.5,
        // halfway between colours 1 and 2, and t = 1 gives i = 1 with fr = 1, the last colour
        // itself.
        const std::size_t i = std::min(static_cast<std::size_t>(std::floor(p)), palette.size() - 2);
        const float fr = p - static_cast<float>(i);
        colour = palette[i] * (1 - fr) + palette[i + 1] * fr;
      }
      const float m = std::max(grain + b, 0.0f);
      uint8_t* px = &out.color.image.pixels[(std::size_t{y} * n + x) * 4];
      px[0] = linear_to_srgb8(colour.x * m);
      px[1] = linear_to_srgb8(colour.y * m);
      px[2] = linear_to_srgb8(colour.z * m);
      px[3] = 255;
      height[std::size_t{y} * n + x] = std::clamp(h + 0.3f * grain, 0.0f, 1.0f);
    }
  }
  if (g.normal) {
    TextureImage normal;
    normal.color = false;
    normal.image.width = normal.image.height = n;
    normal.image.pixels.resize(std::size_t{n} * n * 4);
    // Neighbouring pixels lie closer together in a larger image and differ less in height, so the
    // factor grows with the size and slopes look alike at 256 and 512.
    const float kf = g.normal_strength * nf / 256;
    // Wraps at the edges so the normals tile too. Callers add n - 1 to step back, because the
    // unsigned index cannot go below 0.
    auto H = [&](uint32_t x, uint32_t y) { return height[std::size_t{y % n} * n + x % n]; };
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        const float nx = -kf * (H(x + 1, y) - H(x + n - 1, y)) / 2;
        // The sign is opposite to nx because rows run down the image while the map's y points up.
        const float ny = kf * (H(x, y + 1) - H(x, y + n - 1)) / 2;
        const float s = 1 / std::sqrt(nx * nx + ny * ny + 1);
        uint8_t* px = &normal.image.pixels[(std::size_t{y} * n + x) * 4];
        // Moves -1 to 1 into 0 to 1, so flat ground comes out as 128, 128, 255.
        px[0] = byte_of(0.5f * nx * s + 0.5f);
        px[1] = byte_of(0.5f * ny * s + 0.5f);
        px[2] = byte_of(0.5f * s + 0.5f);
        px[3] = 255;
      }
    out.normal = std::move(normal);
  }
  if (Result<uint32_t> id = load_texture(assets, name, out.color); !id) return fail(std::move(id.error().message));
  if (out.normal)
    if (Result<uint32_t> id = load_texture(assets, std::string(name) + "_normal", *out.normal); !id)
      return fail(std::move(id.error().message));
  return out;
}

}  // namespace hv::engine

// Makes the launcher's built-in pictures when the program is built: people
// as standing figures and round heads, worlds as painted landscapes, and
// the brand mark and lockup from the kit's mark and the text face. Writes
// one bundle: a count, then per picture its key (u16 length), its size
// (u32) and its encoded file (PNG or JPEG), little-endian.
//
//   hearth-art <bundle> <text face>

#include <stb/stb_image_write.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/mark/mark_bitmaps.h"

namespace {

struct Colour {
  float r, g, b, a = 1;
};

// t is clamped, so callers may pass a weight past 1: landscape's v * 1.4f reaches the low sky
// colour at v of about 0.71 and stays there. Alpha is mixed too.
Colour mix(Colour a, Colour b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The picture the painters draw on, with rows from the top and four floats a pixel. set and get
// index without a bounds check, so x and y must lie inside; blend does check.
struct Canvas {
  int w, h;
  std::vector<float> px;  // straight RGBA, 0..1
  Canvas(int w_, int h_, Colour fill = {0, 0, 0, 0}) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_ * 4) {
    for (int i = 0; i < w * h; ++i) set(i % w, i / w, fill);
  }
  void set(int x, int y, Colour c) {
    float* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  }
  Colour get(int x, int y) const {
    const float* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Source-over with coverage.
  void blend(int x, int y, Colour c, float coverage) {
    if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0) return;
    const Colour d = get(x, y);
    const float a = c.a * std::min(coverage, 1.0f);
    // The colours are straight, so the sum is divided by the new alpha. White at half coverage on
    // a transparent pixel gives a and out_a of 0.5 and each channel 1 * 0.5 / 0.5 = 1, so a soft
    // edge stays white and does not turn grey.
    const float out_a = a + d.a * (1 - a);
    if (out_a <= 0) return;
    auto ch = [&](float s, float t) { return (s * a + t * d.a * (1 - a)) / out_a; };
    set(x, y, {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), out_a});
  }
  // A filled shape by its signed distance (negative inside), antialiased.
  template <class Distance>
  void shape(Colour c, float x0, float y0, float x1, float y1, Distance&& distance) {
    // Distance is taken at the pixel's centre: an edge through the centre covers half the pixel,
    // half a pixel inside covers it fully, half a pixel outside leaves it alone. The box is
    // widened a little for that soft edge and cut to the canvas, so shapes may run over its sides.
    for (int y = std::max(0, int(y0) - 1); y < std::min(h, int(y1) + 2); ++y)
      for (int x = std::max(0, int(x0) - 1); x < std::min(w, int(x1) + 2); ++x)
        blend(x, y, c, 0.5f - distance(x + 0.5f, y + 0.5f));
  }
  void circle(Colour c, float cx, float cy, float r) {
    shape(c, cx - r, cy - r, cx + r, cy + r, [&](float x, float y) { return std::hypot(x - cx, y - cy) - r; });
  }
  void rounded(Colour c, float x0, float y0, float x1, float y1, float r) {
    shape(c, x0, y0, x1, y1, [&](float x, float y) {
      // qx and qy tell how far the point lies past an inner box that is r smaller on each side.
      // For a box 20 wide and high with r 4, the middle of the right edge gives qx = 10 - 6 = 4
      // and qy = 0 - 6 = -6, so the result is 4 + 0 - 4 = 0, on the outline.
      const float qx = std::abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - r);
      const float qy = std::abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - r);
      return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
    });
  }
  std::vector<std::uint8_t> bytes(int channels) const {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(w) * h * channels);
    for (int i = 0; i < w * h; ++i)
      for (int k = 0; k < channels; ++k)
        out.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(px[i * 4 + k], 0.0f, 1.0f) * 255)));
    return out;
  }
};

// Depends on the bytes of the name alone, so a name gets the same picture in each build. The
// product wraps at 32 bits, and unsigned char keeps bytes above 127 from being sign-extended.
std::uint32_t hash(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

// t goes once round the colour wheel: 0 is red, 1/3 green, 2/3 blue and 1 red again. A lower s
// lifts the weak channels towards v; with the defaults red comes out as 0.85, 0.3825, 0.3825.
Colour hue(float t, float s = 0.55f, float v = 0.85f) {
  const float r = std::clamp(std::abs(t * 6 - 3) - 1, 0.0f, 1.0f);
  const float g = std::clamp(2 - std::abs(t * 6 - 2), 0.0f, 1.0f);
  const float b = std::clamp(2 - std::abs(t * 6 - 4), 0.0f, 1.0f);
  auto k = [&](float c) { return v * (1 - s + s * c); };
  return {k(r), k(g), k(b)};
}

struct Person {
  Colour skin, hair, top, legs;
};

Person person_of(const std::string& name) {
  const std::uint32_t h = hash(name);
  const Colour skins[] = {{0.96f, 0.80f, 0.68f}, {0.85f, 0.64f, 0.48f}, {0.62f, 0.43f, 0.30f}, {0.42f, 0.28f, 0.20f}};
  // Separate bits of the hash choose separate parts: the lowest two the skin, 4 to 11 the hair, 12
  // to 19 the top and 20 to 27 the legs. figure and head both come here, so a name keeps its
  // colours in both pictures.
  return {skins[h % 4], hue((h >> 4 & 255) / 255.0f, 0.6f, 0.45f), hue((h >> 12 & 255) / 255.0f),
          hue((h >> 20 & 255) / 255.0f, 0.35f, 0.35f)};
}

// A standing figure filling the canvas, feet at the bottom.
Canvas figure(const std::string& name, int w, int h) {
  Canvas c(w, h);
  const Person p = person_of(name);
  const float cx = w / 2.0f, head = w * 0.2f;
  const float head_y = head + 8;
  // The order of drawing is the order of the layers. The legs start at 0.52 h and the body, drawn
  // after them, ends at 0.58 h, so it hides their rounded tops; the hair follows the skin to cover
  // the top of the head.
  c.rounded(p.legs, cx - w * 0.2f, h * 0.52f, cx - 4, h - 2.0f, 10);
  c.rounded(p.legs, cx + 4, h * 0.52f, cx + w * 0.2f, h - 2.0f, 10);
  c.rounded(p.top, cx - w * 0.3f, head_y + head * 1.1f, cx + w * 0.3f, h * 0.58f, 24);
  c.rounded(p.top, cx - w * 0.42f, head_y + head * 1.3f, cx - w * 0.28f, h * 0.5f, 12);
  c.rounded(p.top, cx + w * 0.28f, head_y + head * 1.3f, cx + w * 0.42f, h * 0.5f, 12);
  c.circle(p.skin, cx, head_y + head * 0.15f, head);
  c.rounded(p.hair, cx - head * 1.02f, head_y - head * 0.95f, cx + head * 1.02f, head_y - head * 0.1f, head * 0.5f);
  return c;
}

// A head and shoulders on a soft backdrop.
Canvas head(const std::string& name, int side) {
  const Person p = person_of(name);
  const Colour back = mix(p.top, {1, 1, 1}, 0.6f);
  Canvas c(side, side, back);
  const float s = static_cast<float>(side);
  // The shoulders run on to 1.2 s with a corner radius of 0.2 s, so the lower corners begin to
  // round just at the bottom edge, where the canvas cuts them off.
  c.rounded(p.top, s * 0.18f, s * 0.72f, s * 0.82f, s * 1.2f, s * 0.2f);
  c.circle(p.skin, s / 2, s * 0.45f, s * 0.22f);
  c.rounded(p.hair, s * 0.27f, s * 0.2f, s * 0.73f, s * 0.36f, s * 0.1f);
  return c;
}

// Sky, sun, two ridges of hills and water or ground, by the world's seed.
Canvas landscape(const std::string& world, int w, int h) {
  // Each byte of the seed has a use: the lowest sets the hue that sky and hills derive from, the
  // next two shift the ridge waves, and the highest places the sun.
  const std::uint32_t seed = hash(world);
  const float t = (seed & 255) / 255.0f;
  const Colour sky_top = hue(t, 0.5f, 0.55f), sky_low = hue(std::fmod(t + 0.1f, 1.0f), 0.35f, 0.95f);
  const Colour far = hue(std::fmod(t + 0.5f, 1.0f), 0.35f, 0.55f), near = hue(std::fmod(t + 0.55f, 1.0f), 0.5f, 0.3f);
  Canvas c(w, h, sky_top);
  const float a = (seed >> 8 & 255) / 40.0f, b = (seed >> 16 & 255) / 40.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
      Colour px = mix(sky_top, sky_low, v * 1.4f);
      const float ridge1 = 0.55f + 0.08f * std::sin(u * 7 + a) + 0.04f * std::sin(u * 19 + b);
      const float ridge2 = 0.7f + 0.06f * std::sin(u * 5 + b) + 0.03f * std::sin(u * 23 + a);
      // v grows downwards, so a pixel below a ridge line is land. The near hills are tested last
      // and win where both lines are passed.
      if (v > ridge1) px = mix(far, sky_low, (v - ridge1) * 0.5f);
      if (v > ridge2) px = mix(near, far, (1 - v) * 0.6f);
      c.set(x, y, px);
    }
  // The sun reaches down to about 0.32 h and the far ridge rises no higher than 0.55 - 0.12 = 0.43
  // h, so drawing it last does not put it over the hills.
  c.circle({1, 0.95f, 0.8f, 0.9f}, w * (0.2f + 0.6f * ((seed >> 24) / 255.0f)), h * 0.25f, h * 0.07f);
  return c;
}

// The mark in its box, transparent around it.
Canvas mark(int w, int h, bool dark) {
  const std::vector<std::uint8_t> rgba =
      hv::ui::render_mark_rgba(w, h, dark ? hv::ui::MarkStyle::OnDark : hv::ui::MarkStyle::OnLight);
  Canvas c(w, h);
  for (int i = 0; i < w * h; ++i)
    c.set(i % w, i / w, {rgba[i * 4] / 255.0f, rgba[i * 4 + 1] / 255.0f, rgba[i * 4 + 2] / 255.0f, rgba[i * 4 + 3] / 255.0f});
  return c;
}

// The mark and "Halvern Rire" beside it in the text face.
Canvas lockup(const std::vector<unsigned char>& face, bool dark) {
  const int w = 512, h = 116;
  Canvas c(w, h);
  const Canvas m = mark(160, 110, dark);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      const Colour px = m.get(x, y);
      // The pixel's alpha goes in as coverage with an opaque colour, so it counts once. The 3 rows
      // centre the 110 high mark in 116.
      c.blend(x, y + 3, {px.r, px.g, px.b, 1}, px.a);
    }
  stbtt_fontinfo font;
  if (!stbtt_InitFont(&font, face.data(), stbtt_GetFontOffsetForIndex(face.data(), 0))) return c;
  const float scale = stbtt_ScaleForPixelHeight(&font, 64);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
  // descent is negative, so this puts the middle between ascent and descent on the canvas's
  // middle. With a scaled ascent of 50 and descent of -14 the baseline is 58 + 18 = 76, and the
  // line spans 26 to 90.
  const float baseline = h / 2.0f + (ascent + descent) * scale / 2;
  const Colour ink = dark ? Colour{0.93f, 0.96f, 0.99f} : Colour{0.06f, 0.11f, 0.17f};
  float pen = 176;
  const std::string text = "Halvern Rire";
  for (std::size_t i = 0; i < text.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&font, text[i], &advance, &bearing);
    int gw = 0, gh = 0, ox = 0, oy = 0;
    unsigned char* glyph = stbtt_GetCodepointBitmap(&font, scale, scale, text[i], &gw, &gh, &ox, &oy);
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x)
        c.blend(static_cast<int>(pen) + ox + x, static_cast<int>(baseline) + oy + y, ink, glyph[y * gw + x] / 255.0f);
    stbtt_FreeBitmap(glyph, nullptr);
    // pen keeps its fraction and only the drawing position is cut to whole pixels, so rounding
    // does not add up along the text.
    pen += advance * scale;
    if (i + 1 < text.size()) pen += stbtt_GetCodepointKernAdvance(&font, text[i], text[i + 1]) * scale;
  }
  return c;
}

void append(std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
  // Lowest byte first whatever the machine: 0x0102 in two bytes gives 02 01.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// stb may call this several times for one picture, so it appends to the vector behind context.
void to_vector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

std::vector<unsigned char> png(const Canvas& c) {
  std::vector<unsigned char> out;
  const std::vector<std::uint8_t> px = c.bytes(4);
  stbi_write_png_to_func(to_vector, &out, c.w, c.h, 4, px.data(), c.w * 4);
  return out;
}

std::vector<unsigned char> jpeg(const Canvas& c) {
  std::vector<unsigned char> out;
  const std::vector<std::uint8_t> px = c.bytes(3);
  stbi_write_jpg_to_func(to_vector, &out, c.w, c.h, 3, px.data(), 88);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hearth-art <bundle> <text face>\n");
    return 2;
  }
  std::ifstream face_file(argv[2], std::ios::binary);
  const std::vector<unsigned char> face((std::istreambuf_iterator<char>(face_file)), {});
  if (face.empty()) {
    std::fprintf(stderr, "hearth-art: cannot read the text face %s\n", argv[2]);
    return 1;
  }
  std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
  const char* people[] = {"me", "nyx", "sol", "pip", "ash", "juno", "mara", "tamsin", "brindle", "kestrel"};
  for (int i = 0; i < 10; ++i) {
    const int w = 178 + (i * 37) % 127, h = 560 + (i * 7) % 27;
    files.emplace_back(std::string("av/") + people[i], png(figure(people[i], w, h)));
  }
  for (const char* name : people) files.emplace_back(std::string("hd/") + name, png(head(name, 256)));
  files.emplace_back("avatar/you", png(head("you", 512)));
  const char* worlds[] = {"skyreach", "ironvale", "hollow", "tide",  "ember",   "glass",
                          "last",     "meadow",   "river",  "arena", "starlit", "deep"};
  for (const char* world : worlds) files.emplace_back(std::string("world/") + world, jpeg(landscape(world, 1280, 720)));
  for (const char* world : worlds) files.emplace_back(std::string("thumb/") + world, jpeg(landscape(world, 768, 432)));
  files.emplace_back("logo/mark-dark", png(mark(48, 33, true)));
  files.emplace_back("logo/mark-light", png(mark(48, 33, false)));
  files.emplace_back("logo/lockup-dark", png(lockup(face, true)));
  files.emplace_back("logo/lockup-light", png(lockup(face, false)));

  std::vector<unsigned char> bundle;
  append(bundle, static_cast<std::uint32_t>(files.size()), 4);
  for (const auto& [key, bytes] : files) {
    // An encoder that fails leaves its vector empty, so an empty file ends the run before anything
    // is written.
    if (bytes.empty()) {
      std::fprintf(stderr, "hearth-art: %s did not encode\n", key.c_str());
      return 1;
    }
    append(bundle, static_cast<std::uint32_t>(key.size()), 2);
    bundle.insert(bundle.end(), key.begin(), key.end());
    append(bundle, static_cast<std::uint32_t>(bytes.size()), 4);
    bundle.insert(bundle.end(), bytes.begin(), bytes.end());
  }
  // The bundle goes to a side file first, and the inner scope closes the stream before the rename,
  // so the old bundle stays in place until then.
  const std::string temp = std::string(argv[1]) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bundle.data()), static_cast<std::streamsize>(bundle.size()));
    if (!out) {
      std::fprintf(stderr, "hearth-art: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "hearth-art: cannot replace %s\n", argv[1]);
    return 1;
  }
  return 0;
}

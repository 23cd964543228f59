/*
 * Turns a picture key into a texture on screen: the key is tried as an override file beside the
 * executable, then in the bundle linked into the program, and the bytes are decoded to RGBA and
 * uploaded. load_logo_images ties these steps together and asks the window's image registry first,
 * so a kept texture costs no disk read or decoding. Failed lookups and decodes end in a
 * placeholder picture, not an error, and that picture is registered under the key like a real one.
 * The painters fetch their texture by key and differ in how they fit it: cropped to cover, or
 * whole and standing on the bottom edge.
 */
#include "player/hearth/hearth_images.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "asset/load/images.h"
#include "asset/load/png_rgba.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "ui/widgets/text_layout.h"

// The built-in pictures: one bundle made when the program is built.
extern "C" const unsigned char hv_hearth_art_data[];
extern "C" const unsigned long long hv_hearth_art_size;

namespace hv::player {

namespace {

// The largest picture a file may hold: a 4096 × 4096 RGBA image.
constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{4096} * 4096 * 4;

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kWorldStems = {{
    {"skyreach", "g01"}, {"ironvale", "g02"}, {"hollow", "g03"}, {"tide", "g04"},
    {"ember", "g05"},    {"glass", "g06"},    {"last", "g07"},   {"meadow", "g08"},
    {"river", "g09"},    {"arena", "g10"},    {"starlit", "g11"}, {"deep", "g12"},
}};

// The bundle: a count, then per picture a key length (u16), the key, a
// size (u32) and the file's bytes; little-endian.
struct Bundle {
  // Both members hold views into the linked array, which lives as long as the program, so no
  // picture bytes are copied. `keys` keeps the bundle's order; `files` is for lookup.
  std::vector<std::string_view> keys;
  std::map<std::string_view, std::string_view, std::less<>> files;
};

const Bundle& bundle() {
  // Parsed on the first call and kept for good, so the spans and views handed out from it stay
  // valid.
  static const Bundle read = [] {
    Bundle b;
    const std::string_view all(reinterpret_cast<const char*>(hv_hearth_art_data), hv_hearth_art_size);
    auto u = [&](std::size_t at, int bytes) {
      std::uint32_t v = 0;
      // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
      // otherwise spread ones into the higher bytes. Bytes 34 12 (hex) read as 0x1234. There is no
      // bounds check here, so callers test the range first.
      for (int i = 0; i < bytes; ++i) v |= std::uint32_t(static_cast<unsigned char>(all[at + i])) << (8 * i);
      return v;
    };
    if (all.size() < 4) return b;
    const std::uint32_t count = u(0, 4);
    std::size_t at = 4;
    // A bundle that ends early, or a length that runs past its end, stops the walk; the pictures
    // read before that point are kept.
    for (std::uint32_t i = 0; i < count && at + 2 <= all.size(); ++i) {
      const std::uint32_t key_len = u(at, 2);
      at += 2;
      // The 4 is the size field after the key, so this one test covers both reads below.
      if (at + key_len + 4 > all.size()) break;
      const std::string_view key = all.substr(at, key_len);
      at += key_len;
      const std::uint32_t size = u(at, 4);
      at += 4;
      if (at + size > all.size()) break;
      b.keys.push_back(key);
      // For a repeated key emplace keeps the first picture, while `keys` lists the key twice.
      b.files.emplace(key, all.substr(at, size));
      at += size;
    }
    return b;
  }();
  return read;
}

// substr stops at the end of a short text, which then compares unequal instead of being read past
// its end.
bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The exe's folder, looked up once.
const std::optional<std::filesystem::path>& exe_folder() {
  // A failed lookup is remembered as well; overrides are then skipped for the rest of the run.
  static const std::optional<std::filesystem::path> folder = []() -> std::optional<std::filesystem::path> {
    auto exe = program_path();
    if (!exe) return std::nullopt;
    return exe->parent_path();
  }();
  return folder;
}

}  // namespace

RgbaImage placeholder_image() {
  RgbaImage image{4, 4, {}};
  for (int i = 0; i < 16; ++i) image.pixels.insert(image.pixels.end(), {53, 42, 37, 255});
  return image;
}

RgbaImage decode_image_bytes(std::string_view bytes) {
  if (starts(bytes, "\x89PNG")) {
    // The limit is 4096 × 4096 × 4 = 67,108,864 bytes.
    auto png = asset::decode_png_rgba8(bytes, kMaxPixelBytes);
    if (!png || png->width == 0 || png->height == 0) return placeholder_image();
    return {png->width, png->height, std::move(png->pixels)};
  }
  if (starts(bytes, "\xFF\xD8")) {
    // The budget is made anew for each picture, so a large JPEG leaves no less for the next one.
    asset::gltf::MemoryBudget budget{kMaxPixelBytes * 2};
    auto jpeg = asset::decode_jpeg(bytes, budget);
    if (!jpeg || jpeg->width == 0 || jpeg->height == 0) return placeholder_image();
    // The decoded image is moved from here, so size and pixels are taken from the converted one.
    asset::ImportedImage rgba = asset::convert_to_rgba8(std::move(*jpeg));
    return {rgba.width, rgba.height, std::move(rgba.pixels)};
  }
  return placeholder_image();
}

std::optional<std::string_view> world_art_stem(std::string_view world_id) {
  for (const auto& [id, stem] : kWorldStems)
    if (id == world_id) return stem;
  return std::nullopt;
}

std::optional<std::filesystem::path> override_file(std::string_view key) {
  const std::filesystem::path folder = "assets/hearth";
  // "av/juno" becomes assets/hearth/av/av-juno.png; the "hd/" keys follow the same pattern.
  if (starts(key, "av/")) return folder / "av" / ("av-" + std::string(key.substr(3)) + ".png");
  if (starts(key, "hd/")) return folder / "hd" / ("hd-" + std::string(key.substr(3)) + ".png");
  if (starts(key, "world/") || starts(key, "thumb/")) {
    const bool thumb = starts(key, "thumb/");
    // Both prefixes are six characters long. "world/skyreach" gives worlds/g01.jpg and
    // "thumb/skyreach" gives worlds/g01-s.jpg; a world outside the table has no override.
    const auto stem = world_art_stem(key.substr(thumb ? 6 : 6));
    if (!stem) return std::nullopt;
    return folder / "worlds" / (std::string(*stem) + (thumb ? "-s.jpg" : ".jpg"));
  }
  static constexpr std::pair<std::string_view, std::string_view> kLogos[] = {
      {"logo/mark-dark", "mark-dark-48.png"},
      {"logo/mark-light", "mark-light-48.png"},
      {"logo/lockup-dark", "lockup-dark.png"},
      {"logo/lockup-light", "lockup-light.png"},
  };
  for (const auto& [logo, file] : kLogos)
    if (key == logo) return folder / "logo" / file;
  return std::nullopt;
}

std::span<const std::string_view> builtin_image_keys() { return bundle().keys; }

std::string_view builtin_image(std::string_view key) {
  const auto& files = bundle().files;
  const auto it = files.find(key);
  return it == files.end() ? std::string_view{} : it->second;
}

RgbaImage image_for_key(std::string_view key, const std::optional<std::filesystem::path>& exe_dir) {
  if (const auto file = override_file(key); file && exe_dir) {
    const std::filesystem::path path = *exe_dir / *file;
    // With the error_code overload a file system error does not throw; it counts as no override,
    // and the built-in copy is used.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      // A file that is there but does not read falls back to the built-in
      // copy; one that reads but does not decode is the placeholder.
      if (auto bytes = read_file(path)) return decode_image_bytes(*bytes);
    }
  }
  const std::string_view builtin = builtin_image(key);
  if (builtin.empty()) return placeholder_image();
  return decode_image_bytes(builtin);
}

LauncherTexture load_logo_images(std::string_view key) {
  ImageRegistry* registry = image_registry();
  if (!registry) return {};
  // find and texture must be given the same name, or the picture would be decoded again on each
  // call.
  const std::string name = "hearth-" + std::string(key);
  if (auto kept = registry->find(name)) return *kept;
  const RgbaImage image = image_for_key(key, exe_folder());
  return registry->texture(name, image.width, image.height, image.pixels);
}

// Compares the two aspect ratios and trims the texture on the axis where it has too much. A size
// too small to divide by gives the whole texture.
UvRect cover_uv(float tw, float th, float w, float h) {
  if (tw < 2 || th < 2 || w <= 1 || h <= 1) return {};
  const float d = w / h, c = tw / th;
  if (d < c) {
    // The texture is the wider one, so its sides are trimmed: 200 × 100 in a square has d / c =
    // 0.5 and shows u from 0.25 to 0.75.
    const float u0 = (1 - d / c) / 2;
    return {{u0, 0}, {u0 + d / c, 1}};
  }
  // Here top and bottom are trimmed: a square texture in 200 × 100 shows v from 0.25 to 0.75.
  // Equal ratios give v0 = 0, the whole picture.
  const float v0 = (1 - c / d) / 2;
  return {{0, v0}, {1, v0 + c / d}};
}

// Keeps the whole picture and its proportions, centred sideways, with any spare height above it. A
// 100 × 200 picture in a 150 × 200 rectangle is drawn 100 × 200; in one 80 wide it is drawn 80 ×
// 160, leaving 40 free at the top.
ui::Rect fit_bottom_rect(float tw, float th, const ui::Rect& rect) {
  const float a = th > 1 ? tw / th : 0.45f;
  const float w = rect.width(), h = rect.height();
  const float drawn_w = std::min(w, h * a);
  const float drawn_h = w < h * a ? w / std::max(a, 0.01f) : h;
  const float cx = rect.centre().x;
  return {{cx - drawn_w / 2, rect.max.y - drawn_h}, {cx + drawn_w / 2, rect.max.y}};
}

void round_image(ImDrawList* painter, std::string_view key, const ui::Rect& rect) {
  const LauncherTexture t = load_logo_images(key);
  if (!t.id) return;
  const UvRect uv = cover_uv(static_cast<float>(t.width), static_cast<float>(t.height), rect.width(), rect.height());
  // Half the shorter side in whole pixels, so a square becomes a circle and a longer rectangle a
  // capsule: 41 × 41 gives 20.
  const float radius = std::floor(std::clamp(std::min(rect.width(), rect.height()) / 2, 0.0f, 255.0f));
  painter->AddImageRounded(t.id, rect.min, rect.max, uv.min, uv.max, IM_COL32_WHITE, radius);
}

void fit_image_bottom(ImDrawList* painter, std::string_view key, const ui::Rect& rect, ui::Rgba tint) {
  const LauncherTexture t = load_logo_images(key);
  if (!t.id) return;
  const ui::Rect r = fit_bottom_rect(static_cast<float>(t.width), static_cast<float>(t.height), rect);
  painter->AddImage(t.id, r.min, r.max, {0, 0}, {1, 1}, ui::premultiplied_col32(tint));
}

float logo_mark(ImDrawList* painter, bool dark, float left, float centre_y) {
  const LauncherTexture t = load_logo_images(dark ? "logo/mark-dark" : "logo/mark-light");
  // Worked out before the texture is tested, because the caller gets a right edge even when
  // nothing is drawn. A 96 × 48 mark is 40 wide; the max keeps a height of 0 from being divided
  // by.
  const float w = 20.0f * static_cast<float>(t.width) / std::max(static_cast<float>(t.height), 1.0f);
  if (t.id) painter->AddImage(t.id, {left, centre_y - 10}, {left + w, centre_y + 10}, {0, 0}, {1, 1}, IM_COL32_WHITE);
  return left + w;
}

// Draws into the current ImGui window's list, so a window must be open, unlike the painters that
// are handed a list.
void logo_lockup(bool dark, float left, float centre_y, float height) {
  const LauncherTexture t = load_logo_images(dark ? "logo/lockup-dark" : "logo/lockup-light");
  if (!t.id) return;
  const float w = height * static_cast<float>(t.width) / std::max(static_cast<float>(t.height), 1.0f);
  ImGui::GetWindowDrawList()->AddImage(t.id, {left, centre_y - height / 2}, {left + w, centre_y + height / 2}, {0, 0},
                                       {1, 1}, IM_COL32_WHITE);
}

}  // namespace hv::player

#include "player/window/still_lists.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "player/hearth/launcher_images.h"

namespace hv::player {

namespace {

// Below this a list costs the driver about what its picture's quad would.
constexpr int kFewestTriangles = 64;
// Pictures held at most, in framebuffers' worth of pixels: windows seldom
// overlap much, and past this the lists are drawn as they are.
constexpr double kMostFramebuffers = 3;

bool same_command(const ImDrawCmd& a, const ImDrawCmd& b) {
  return a.ClipRect.x == b.ClipRect.x && a.ClipRect.y == b.ClipRect.y && a.ClipRect.z == b.ClipRect.z &&
         a.ClipRect.w == b.ClipRect.w && a.TextureId == b.TextureId && a.VtxOffset == b.VtxOffset &&
         a.IdxOffset == b.IdxOffset && a.ElemCount == b.ElemCount && a.UserCallback == b.UserCallback &&
         a.UserCallbackData == b.UserCallbackData;
}

template <class T>
bool same_items(const std::vector<T>& kept, const ImVector<T>& now) {
  return kept.size() == static_cast<std::size_t>(now.Size) &&
         (kept.empty() || std::memcmp(kept.data(), now.Data, kept.size() * sizeof(T)) == 0);
}

}  // namespace

struct StillLists::Kept {
  std::string owner;
  int occurrence = 0;
  // The list as it came the last time.
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
  std::vector<ImDrawCmd> commands;
  float scale = 0;
  // Its picture, painted from exactly that list; `painted` false when the
  // list changed since. An empty box: nothing of it is inside the window.
  ImTextureID texture = nullptr;
  int x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool painted = false;
  bool seen = false;

  bool same_as(const ImDrawList& list, float now_scale) const {
    if (now_scale != scale || commands.size() != static_cast<std::size_t>(list.CmdBuffer.Size)) return false;
    for (std::size_t i = 0; i < commands.size(); ++i)
      if (!same_command(commands[i], list.CmdBuffer[static_cast<int>(i)])) return false;
    return same_items(indices, list.IdxBuffer) && same_items(vertices, list.VtxBuffer);
  }
  void keep(const ImDrawList& list, float now_scale) {
    vertices.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
    indices.assign(list.IdxBuffer.begin(), list.IdxBuffer.end());
    commands.assign(list.CmdBuffer.begin(), list.CmdBuffer.end());
    scale = now_scale;
    painted = false;
  }
  double area() const { return double(width) * double(height); }
};

// The frame goes to the renderer as one list, so that its vertices are
// sent in one go and the state changes only where the blending does.
class StillLists::Frame {
 public:
  explicit Frame(ImDrawCallback premultiplied) : premultiplied_(premultiplied) {}

  void append(const ImDrawList& list) {
    straight();
    const int vertices = out.VtxBuffer.Size, indices = out.IdxBuffer.Size;
    grow(out.VtxBuffer, list.VtxBuffer);
    grow(out.IdxBuffer, list.IdxBuffer);
    for (ImDrawCmd c : list.CmdBuffer) {
      c.VtxOffset += static_cast<unsigned>(vertices);
      c.IdxOffset += static_cast<unsigned>(indices);
      out.CmdBuffer.push_back(c);
      if (c.UserCallback == premultiplied_) premultiplied_on_ = true;
      if (c.UserCallback == ImDrawCallback_ResetRenderState) premultiplied_on_ = false;
    }
  }
  void picture(ImTextureID texture, ImVec2 min, ImVec2 max) {
    if (!premultiplied_on_) command(premultiplied_);
    premultiplied_on_ = true;
    ImDrawCmd c;
    c.ClipRect = {min.x, min.y, max.x, max.y};
    c.TextureId = texture;
    c.VtxOffset = static_cast<unsigned>(out.VtxBuffer.Size);
    c.IdxOffset = static_cast<unsigned>(out.IdxBuffer.Size);
    c.ElemCount = 6;
    out.CmdBuffer.push_back(c);
    // The picture's rows run from the bottom.
    const ImU32 white = IM_COL32_WHITE;
    out.VtxBuffer.push_back({min, {0, 1}, white});
    out.VtxBuffer.push_back({{max.x, min.y}, {1, 1}, white});
    out.VtxBuffer.push_back({max, {1, 0}, white});
    out.VtxBuffer.push_back({{min.x, max.y}, {0, 0}, white});
    for (ImDrawIdx i : {0, 1, 2, 0, 2, 3}) out.IdxBuffer.push_back(i);
  }
  void finish() { straight(); }

  ImDrawList out{nullptr};

 private:
  template <class T>
  static void grow(ImVector<T>& to, const ImVector<T>& from) {
    const int at = to.Size;
    to.resize(at + from.Size);
    if (from.Size) std::memcpy(to.Data + at, from.Data, static_cast<std::size_t>(from.Size) * sizeof(T));
  }
  void command(ImDrawCallback callback) {
    ImDrawCmd c;
    c.UserCallback = callback;
    c.IdxOffset = static_cast<unsigned>(out.IdxBuffer.Size);
    out.CmdBuffer.push_back(c);
  }
  void straight() {
    if (premultiplied_on_) command(ImDrawCallback_ResetRenderState);
    premultiplied_on_ = false;
  }

  ImDrawCallback premultiplied_;
  bool premultiplied_on_ = false;
};

StillLists::StillLists(TextureMaker& maker, bool paint) : maker_(maker), paint_(paint), data_(std::make_unique<ImDrawData>()) {}

StillLists::~StillLists() {
  for (const auto& kept : kept_)
    if (kept->texture) maker_.release_texture(kept->texture);
}

std::size_t StillLists::pictures() const {
  return static_cast<std::size_t>(
      std::count_if(kept_.begin(), kept_.end(), [](const auto& k) { return k->texture != nullptr; }));
}

bool StillLists::paint(Kept& kept, const ImDrawList& list, float scale, int fb_width, int fb_height) {
  // The whole pixels the list can touch: around its vertices, within its
  // clip rectangles and the framebuffer.
  ImVec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
  for (const ImDrawVert& v : list.VtxBuffer) {
    lo = {std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y)};
    hi = {std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y)};
  }
  ImVec4 clip{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const ImDrawCmd& c : list.CmdBuffer) {
    if (c.UserCallback || c.ElemCount == 0) continue;
    clip = {std::min(clip.x, c.ClipRect.x), std::min(clip.y, c.ClipRect.y), std::max(clip.z, c.ClipRect.z),
            std::max(clip.w, c.ClipRect.w)};
  }
  const auto pixel_floor = [&](float a, float b) { return static_cast<int>(std::floor(std::max(a, b) * scale)); };
  const auto pixel_ceil = [&](float a, float b) { return static_cast<int>(std::ceil(std::min(a, b) * scale)); };
  const int x0 = std::max(pixel_floor(lo.x, clip.x), 0), y0 = std::max(pixel_floor(lo.y, clip.y), 0);
  const int x1 = std::min(pixel_ceil(hi.x, clip.z), fb_width), y1 = std::min(pixel_ceil(hi.y, clip.w), fb_height);
  if (x1 <= x0 || y1 <= y0) {
    if (kept.texture) maker_.release_texture(kept.texture);
    kept.texture = nullptr;
    kept.width = kept.height = 0;
    kept.painted = true;
    return true;
  }
  const auto w = static_cast<std::uint32_t>(x1 - x0), h = static_cast<std::uint32_t>(y1 - y0);
  double held = 0;
  for (const auto& k : kept_)
    if (k.get() != &kept) held += k->area();
  if (held + double(w) * h > kMostFramebuffers * double(fb_width) * fb_height) return false;

  const ImVec2 origin{static_cast<float>(x0) / scale, static_cast<float>(y0) / scale};
  if (kept.texture && kept.width == w && kept.height == h) {
    if (!maker_.repaint_texture(kept.texture, w, h, list, origin, scale)) return false;
  } else {
    if (kept.texture) maker_.release_texture(kept.texture);
    kept.texture = maker_.paint_texture(w, h, list, origin, scale);
    kept.width = kept.texture ? w : 0;
    kept.height = kept.texture ? h : 0;
    if (!kept.texture) return false;
  }
  kept.x = x0, kept.y = y0;
  kept.painted = true;
  ++counts_.painted;

  return true;
}

const ImDrawData& StillLists::shown(const ImDrawData& drawn) {
  counts_ = {};
  for (const auto& kept : kept_) kept->seen = false;
  const ImDrawCallback premultiplied = maker_.premultiplied_blending();
  const float scale = drawn.FramebufferScale.x > 0 ? drawn.FramebufferScale.x : 1;
  const int fb_width = static_cast<int>(drawn.DisplaySize.x * scale);
  const int fb_height = static_cast<int>(drawn.DisplaySize.y * scale);
  // Pictures stand in pixels of the framebuffer from its corner.
  const bool can_paint = paint_ && premultiplied && drawn.DisplayPos.x == 0 && drawn.DisplayPos.y == 0 &&
                         drawn.FramebufferScale.x == drawn.FramebufferScale.y;
  if (!frame_) frame_ = std::make_unique<Frame>(premultiplied);
  Frame& frame = *frame_;
  frame.out.CmdBuffer.resize(0);
  frame.out.VtxBuffer.resize(0);
  frame.out.IdxBuffer.resize(0);

  for (int n = 0; n < drawn.CmdListsCount; ++n) {
    const ImDrawList& list = *drawn.CmdLists[n];
    ++counts_.lists;
    const char* owner = list._OwnerName ? list._OwnerName : "";
    int occurrence = 0;
    for (int m = 0; m < n; ++m)
      if (std::strcmp(drawn.CmdLists[m]->_OwnerName ? drawn.CmdLists[m]->_OwnerName : "", owner) == 0) ++occurrence;
    // Only callbacks whose effect a picture keeps: the blending of painted
    // pictures and the reset after it.
    const bool plain = std::all_of(list.CmdBuffer.begin(), list.CmdBuffer.end(), [&](const ImDrawCmd& c) {
      return !c.UserCallback || c.UserCallback == premultiplied || c.UserCallback == ImDrawCallback_ResetRenderState;
    });
    if (!can_paint || !plain || list.IdxBuffer.Size < kFewestTriangles * 3) {
      frame.append(list);
      continue;
    }
    auto it = std::find_if(kept_.begin(), kept_.end(),
                           [&](const auto& k) { return k->occurrence == occurrence && k->owner == owner; });
    if (it == kept_.end()) {
      kept_.push_back(std::make_unique<Kept>());
      it = kept_.end() - 1;
      (*it)->owner = owner;
      (*it)->occurrence = occurrence;
    }
    Kept& kept = **it;
    kept.seen = true;
    if (!kept.same_as(list, scale)) {
      kept.keep(list, scale);
      frame.append(list);
      continue;
    }
    if (!kept.painted && !paint(kept, list, scale, fb_width, fb_height)) {
      frame.append(list);
      continue;
    }
    ++counts_.from_pictures;
    if (kept.texture)
      frame.picture(kept.texture, {static_cast<float>(kept.x) / scale, static_cast<float>(kept.y) / scale},
                    {static_cast<float>(kept.x + static_cast<int>(kept.width)) / scale,
                     static_cast<float>(kept.y + static_cast<int>(kept.height)) / scale});
  }
  frame.finish();
  // A window gone takes its picture with it.
  std::erase_if(kept_, [&](const auto& k) {
    if (k->seen) return false;
    if (k->texture) maker_.release_texture(k->texture);
    k->texture = nullptr;
    return true;
  });

  *data_ = drawn;
  list_ = &frame.out;
  data_->CmdLists = &list_;
  data_->CmdListsCount = 1;
  data_->TotalVtxCount = frame.out.VtxBuffer.Size;
  data_->TotalIdxCount = frame.out.IdxBuffer.Size;
  for (const ImDrawCmd& c : frame.out.CmdBuffer) counts_.draw_calls += c.UserCallback == nullptr && c.ElemCount > 0;
  counts_.vertices = data_->TotalVtxCount;
  return *data_;
}

}  // namespace hv::player

#pragma once
// A UI context with no window and no GPU: passes run on the CPU and tests
// read the toolkit's answers and the draw lists it builds.

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/kit/kit.h"

namespace hv::ui::test {

class HeadlessUi {
 public:
  explicit HeadlessUi(const Theme& theme = dark_theme(), bool install = true) {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = {1280, 720};
    io.DeltaTime = 1.0f / 60;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    if (install) install_ui_style(theme);
  }
  ~HeadlessUi() {
    ImGui::SetCurrentContext(ctx_);
    if (ImGui::GetCurrentContext()->WithinFrameScope) ImGui::EndFrame();
    release_ui_style();
    ImGui::DestroyContext(ctx_);
  }
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  void mouse(float x, float y, bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {x, y};
    io.MouseDown[0] = down;
  }

  // A click as a person makes it: over the point, pressed, released, with
  // one frame for each.
  template <class Frame>
  void click(ImVec2 at, Frame&& frame) {
    mouse(at.x, at.y, false);
    frame();
    mouse(at.x, at.y, true);
    frame();
    mouse(at.x, at.y, false);
    frame();
  }

  // Keys by the toolkit's own key numbers.
  void key(ImGuiKey key, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = down;
  }

  // One pass: a full-screen, undecorated window for the body to lay out in.
  template <class Body>
  void pass(Body&& body, float dt = 1.0f / 60) {
    ImGui::GetIO().DeltaTime = dt;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
    ImGui::Render();
  }

  // A pass whose body places its own windows.
  template <class Body>
  void bare_pass(Body&& body, float dt = 1.0f / 60) {
    ImGui::GetIO().DeltaTime = dt;
    ImGui::NewFrame();
    body();
    ImGui::Render();
  }

  ImGuiContext* context() const { return ctx_; }

 private:
  ImGuiContext* ctx_;
};

// Every vertex colour the pass drew, for looking a fill or a text up.
inline bool drew_colour(ImU32 colour) {
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return false;
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == colour) return true;
  return false;
}

// The box around every vertex of `colour` the pass drew; empty (min above
// max) when none was.
inline ImRect drawn_bounds(ImU32 colour) {
  ImRect box(ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f));
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return box;
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == colour) box.Add(v.pos);
  return box;
}

// A Theme whose 68 colours all differ, so that a test can tell which role
// painted what.
inline Theme distinct_theme() {
  Theme t = dark_theme();
  Rgba* colours = reinterpret_cast<Rgba*>(&t);
  for (int i = 0; i < kThemeColourCount; ++i)
    colours[i] = {static_cast<uint8_t>(20 + i * 3), static_cast<uint8_t>(230 - i * 3), static_cast<uint8_t>(i * 5),
                  255};
  return t;
}

}  // namespace hv::ui::test

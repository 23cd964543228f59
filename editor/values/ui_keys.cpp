#include "editor/values/ui_keys.h"

#include <imgui.h>

namespace hv::editor {

bool take_key(engine::KeyCode code, Modifiers want) {
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl != want.ctrl || io.KeyShift != want.shift || io.KeyAlt != want.alt) return false;
  if (!ImGui::IsKeyPressed(code, false)) return false;
  // Not 0, which reads as pressed, and below the repeat delay.
  io.KeysDownDuration[code] = 1e-4f;
  return true;
}

}  // namespace hv::editor

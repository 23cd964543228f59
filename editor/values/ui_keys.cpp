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

void take_all_keys() {
  ImGuiIO& io = ImGui::GetIO();
  for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
    if (io.KeysDown[k]) io.KeysDownDuration[k] = 1e-4f;
  io.InputQueueCharacters.resize(0);
}

}  // namespace hv::editor

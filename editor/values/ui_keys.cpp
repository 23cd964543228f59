/*
 * Consumes keys by rewriting ImGui's per-key held times, so that a key still down no longer counts
 * as newly pressed for code that runs later in the frame.
 */
#include "editor/values/ui_keys.h"

#include <imgui.h>

#include "ui/input/input_queue.h"

namespace hv::editor {

int take_key(engine::KeyCode code, Modifiers want) {
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl != want.ctrl || io.KeyShift != want.shift || io.KeyAlt != want.alt) return 0;
  const int presses = ui::key_presses(code, false);
  if (presses == 0) return 0;
  // Not 0, which reads as pressed, and below the repeat delay.
  io.KeysDownDuration[code] = 1e-4f;
  return presses;
}

void take_all_keys() {
  ImGuiIO& io = ImGui::GetIO();
  for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k)
    if (io.KeysDown[k]) io.KeysDownDuration[k] = 1e-4f;
  // Typed characters sit in a queue of their own, which the held times don't affect.
  io.InputQueueCharacters.resize(0);
}

}  // namespace hv::editor

#pragma once
// Key presses of the frame as the editor's panels take them: a press with
// exactly the given modifiers, consumed so that nothing later in the frame
// sees it. How many: one, unless the panel counts the key's presses
// (`ui::count_presses`) and quick taps of it came at once.

#include "engine/input_names/input_names.h"

namespace hv::editor {

struct Modifiers {
  bool ctrl = false, shift = false, alt = false;
};

int take_key(engine::KeyCode code, Modifiers want);

// Every key of the frame consumed: no press, repeat or typed text reaches
// anything later in the frame. For a dialog that holds the keyboard over
// views that read keys without asking the toolkit whose turn it is.
void take_all_keys();

inline constexpr engine::KeyCode letter(char c) {
  return static_cast<engine::KeyCode>(engine::keys::kA + (c - 'A'));
}

}  // namespace hv::editor

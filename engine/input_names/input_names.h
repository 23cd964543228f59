#pragma once
// Layer 0 of the engine: input names, read by the action map, the input
// state, the input commands and scripts.
//
// How games, players and commands write one input: "space", "w", "f5",
// "mouse:left", "pad:south". Each name is parsed once into a BoundInput
// that carries its kind and code, so reading an action every tick compares
// numbers, not texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hv::engine {

// The window layer's physical key code (SDL2's scancode; every named key
// fits a byte, and keys without a name enter the input state all the same).
using KeyCode = uint8_t;
// Left 0, right 1, middle 2, back 3, forward 4, any other button n + 5.
using MouseCode = uint16_t;
// South 0, east 1, west 2, north 3, lb, rb, lt, rt, start, select, ls, rs,
// up, down, left, right (15).
using PadCode = uint8_t;

inline constexpr MouseCode kMouseLeft = 0;
inline constexpr MouseCode kMouseRight = 1;
inline constexpr MouseCode kMouseMiddle = 2;
inline constexpr PadCode kPadLeftTrigger = 6;
inline constexpr PadCode kPadRightTrigger = 7;

// The physical keys that have names, by their code.
namespace keys {
inline constexpr KeyCode kA = 4;  // to kZ = 29 in alphabet order
inline constexpr KeyCode kZ = 29;
inline constexpr KeyCode k1 = 30;  // to k9 = 38, then k0
inline constexpr KeyCode k0 = 39;
inline constexpr KeyCode kEnter = 40;
inline constexpr KeyCode kEscape = 41;
inline constexpr KeyCode kBackspace = 42;
inline constexpr KeyCode kTab = 43;
inline constexpr KeyCode kSpace = 44;
inline constexpr KeyCode kF1 = 58;  // to kF12 = 69
inline constexpr KeyCode kF12 = 69;
inline constexpr KeyCode kRight = 79;
inline constexpr KeyCode kLeft = 80;
inline constexpr KeyCode kDown = 81;
inline constexpr KeyCode kUp = 82;
inline constexpr KeyCode kCtrl = 224;
inline constexpr KeyCode kShift = 225;
inline constexpr KeyCode kAlt = 226;
inline constexpr KeyCode kControlRight = 228;
inline constexpr KeyCode kShiftRight = 229;
inline constexpr KeyCode kAltRight = 230;  // has no name
}  // namespace keys

// A mouse button as the window layer or a command gives it: a kind from 0
// to 5 (left, right, middle, back, forward, other) and, for other, the
// window layer's button number.
struct MouseButton {
  uint8_t kind = 0;
  uint32_t number = 0;
  bool operator==(const MouseButton&) const = default;
};
inline constexpr uint8_t kMouseOther = 5;

// The code of a button: the kind for 0 to 4, else number + 5 up to 65535.
MouseCode mouse_code(MouseButton button);

enum class InputKind : uint8_t { Key = 0, Mouse = 1, Pad = 2 };

// One parsed input name.
struct BoundInput {
  std::string text;  // the name as normalized: trimmed, ASCII lower case
  InputKind kind = InputKind::Key;
  uint8_t code = 0;          // key code or pad code
  MouseCode mouse_code = 0;  // for Mouse only
  bool operator==(const BoundInput&) const = default;
};

// Unicode white space off both ends, ASCII letters to lower case.
std::string normalize_input_name(std::string_view name);

// "mouse:<button>", "pad:<button>" or a key name; none for anything else.
std::optional<BoundInput> parse_input_name(std::string_view name);

// Letters, digits, f1 to f12, the arrows and the named keys, with the
// prefixes "key" (keyw), "digit" (digit5) and "arrow" (arrowleft).
std::optional<KeyCode> key_code_from_name(std::string_view name);
// The one name of a key that has names ("shiftright", "f5", "a"); none for
// the others.
std::optional<std::string_view> key_code_name(KeyCode key);

// "left", "right" or "middle".
std::optional<MouseCode> mouse_button_from_name(std::string_view name);
// "pad:south" ... "pad:right", prefix included.
std::optional<PadCode> pad_input_from_name(std::string_view name);
// "south" ... "right", without the prefix; none past the sixteen buttons.
std::optional<std::string_view> pad_button_name(PadCode code);

}  // namespace hv::engine

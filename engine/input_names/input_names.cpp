#include "platform/text/ascii_case.h"
#include "engine/input_names/input_names.h"

#include <algorithm>
#include <array>

#include "platform/text/white_space.h"

namespace hv::engine {
namespace {

struct NamedKey {
  std::string_view name;
  KeyCode code;
};

// Every name of a key that is not a letter, a digit or a function key.
constexpr NamedKey kNamedKeys[] = {
    {"up", keys::kUp},           {"down", keys::kDown},
    {"left", keys::kLeft},       {"right", keys::kRight},
    {"esc", keys::kEscape},      {"escape", keys::kEscape},
    {"tab", keys::kTab},         {"space", keys::kSpace},
    {"enter", keys::kEnter},     {"return", keys::kEnter},
    {"backspace", keys::kBackspace},
    {"shift", keys::kShift},     {"shiftleft", keys::kShift},
    {"shiftright", keys::kShiftRight},
    {"ctrl", keys::kCtrl},       {"control", keys::kCtrl},
    {"controlleft", keys::kCtrl}, {"controlright", keys::kControlRight},
    {"alt", keys::kAlt},         {"altleft", keys::kAlt},
};

// The canonical name of each named key, the first name above for it
// except Escape, which is written out.
constexpr NamedKey kCanonical[] = {
    {"up", keys::kUp},       {"down", keys::kDown},           {"left", keys::kLeft},
    {"right", keys::kRight}, {"escape", keys::kEscape},       {"tab", keys::kTab},
    {"space", keys::kSpace}, {"enter", keys::kEnter},         {"backspace", keys::kBackspace},
    {"shift", keys::kShift}, {"shiftright", keys::kShiftRight}, {"ctrl", keys::kCtrl},
    {"controlright", keys::kControlRight}, {"alt", keys::kAlt},
};

constexpr std::array<std::string_view, 16> kPadButtons = {
    "south", "east", "west", "north", "lb", "rb", "lt", "rt",
    "start", "select", "ls", "rs", "up", "down", "left", "right"};

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kFunctionNames[] = {"f1", "f2", "f3", "f4", "f5",  "f6",
                                               "f7", "f8", "f9", "f10", "f11", "f12"};

KeyCode digit_code(char d) { return d == '0' ? keys::k0 : static_cast<KeyCode>(keys::k1 + (d - '1')); }

// "f" and a decimal number from 1 to 12, which may begin with one "+" and
// have leading zeros. False when the rest is no number at all; a number out
// of range names no key (`key` stays empty).
bool function_key(std::string_view n, std::optional<KeyCode>& key) {
  if (n.size() < 2 || n[0] != 'f') return false;
  std::string_view digits = n.substr(1);
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  unsigned value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 12) return true;
  }
  if (value >= 1) key = static_cast<KeyCode>(keys::kF1 + value - 1);
  return true;
}

}  // namespace

MouseCode mouse_code(MouseButton button) {
  if (button.kind < kMouseOther) return button.kind;
  return static_cast<MouseCode>(std::min<uint64_t>(uint64_t{button.number} + 5, 65535));
}

std::string normalize_input_name(std::string_view name) {
  return ascii_lower(trim_white_space(name));
}

std::optional<KeyCode> key_code_from_name(std::string_view raw) {
  const std::string name = normalize_input_name(raw);
  std::string_view n = name;
  if (n.size() == 4 && n.starts_with("key")) {
    n.remove_prefix(3);
  } else if (n.size() == 6 && n.starts_with("digit")) {
    n.remove_prefix(5);
  } else if (n.size() >= 5 && n.starts_with("arrow")) {
    n.remove_prefix(5);
  }
  if (n.size() == 1) {
    if (const size_t at = kLetters.find(n[0]); at != std::string_view::npos)
      return static_cast<KeyCode>(keys::kA + at);
    if (kDigits.find(n[0]) != std::string_view::npos) return digit_code(n[0]);
  }
  if (std::optional<KeyCode> f; function_key(n, f)) return f;
  for (const NamedKey& k : kNamedKeys)
    if (k.name == n) return k.code;
  return std::nullopt;
}

std::optional<std::string_view> key_code_name(KeyCode key) {
  if (key >= keys::kA && key <= keys::kZ) return kLetters.substr(key - keys::kA, 1);
  if (key == keys::k0) return kDigits.substr(0, 1);
  if (key >= keys::k1 && key < keys::k0) return kDigits.substr(key - keys::k1 + 1, 1);
  if (key >= keys::kF1 && key <= keys::kF12) return kFunctionNames[key - keys::kF1];
  for (const NamedKey& k : kCanonical)
    if (k.code == key) return k.name;
  return std::nullopt;
}

std::optional<MouseCode> mouse_button_from_name(std::string_view raw) {
  const std::string name = normalize_input_name(raw);
  if (name == "left") return kMouseLeft;
  if (name == "right") return kMouseRight;
  if (name == "middle") return kMouseMiddle;
  return std::nullopt;
}

std::optional<PadCode> pad_input_from_name(std::string_view raw) {
  const std::string name = normalize_input_name(raw);
  const std::string_view n = name;
  if (!n.starts_with("pad:")) return std::nullopt;
  for (size_t i = 0; i < kPadButtons.size(); ++i)
    if (kPadButtons[i] == n.substr(4)) return static_cast<PadCode>(i);
  return std::nullopt;
}

std::optional<std::string_view> pad_button_name(PadCode code) {
  if (code >= kPadButtons.size()) return std::nullopt;
  return kPadButtons[code];
}

std::optional<BoundInput> parse_input_name(std::string_view raw) {
  BoundInput out;
  out.text = normalize_input_name(raw);
  const std::string_view n = out.text;
  if (n.size() >= 6 && n.starts_with("mouse:")) {
    const std::optional<MouseCode> button = mouse_button_from_name(n.substr(6));
    if (!button) return std::nullopt;
    out.kind = InputKind::Mouse;
    out.mouse_code = *button;
  } else if (n.size() >= 4 && n.starts_with("pad:")) {
    const std::optional<PadCode> pad = pad_input_from_name(n);
    if (!pad) return std::nullopt;
    out.kind = InputKind::Pad;
    out.code = *pad;
  } else {
    const std::optional<KeyCode> key = key_code_from_name(n);
    if (!key) return std::nullopt;
    out.code = *key;
  }
  return out;
}

}  // namespace hv::engine

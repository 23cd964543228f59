// Input names: the parser every binding goes through, key names with their
// prefixes and number rules, mouse and pad names, and the canonical key
// names that round-trip. Key codes are the window layer's scancodes.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/input_names/input_names.h"

namespace hv::engine {
namespace {

// Runs tables of names through the parsers for keys, mouse buttons and pad buttons and compares
// the codes they give; an empty optional means that the name stands for nothing. The key tests go
// both ways, from name to code and from code back to the canonical name. parse_input_name brings
// the parsers together: a "mouse:" or "pad:" prefix picks the kind, and a text without one is
// tried as a key. Key codes are compared with SDL's own constants, so the two numberings cannot
// drift apart unnoticed.
TEST(InputNames, KeyCodesAreTheWindowLayersScancodes) {
  struct Case {
    const char* name;
    SDL_Scancode code;
  };
  const Case cases[] = {
      {"a", SDL_SCANCODE_A},         {"z", SDL_SCANCODE_Z},           {"1", SDL_SCANCODE_1},
      {"9", SDL_SCANCODE_9},         {"0", SDL_SCANCODE_0},           {"f1", SDL_SCANCODE_F1},
      {"f12", SDL_SCANCODE_F12},     {"up", SDL_SCANCODE_UP},         {"down", SDL_SCANCODE_DOWN},
      {"left", SDL_SCANCODE_LEFT},   {"right", SDL_SCANCODE_RIGHT},   {"escape", SDL_SCANCODE_ESCAPE},
      {"tab", SDL_SCANCODE_TAB},     {"space", SDL_SCANCODE_SPACE},   {"enter", SDL_SCANCODE_RETURN},
      {"backspace", SDL_SCANCODE_BACKSPACE}, {"shift", SDL_SCANCODE_LSHIFT},
      {"shiftright", SDL_SCANCODE_RSHIFT},   {"ctrl", SDL_SCANCODE_LCTRL},
      {"controlright", SDL_SCANCODE_RCTRL},  {"alt", SDL_SCANCODE_LALT},
  };
  // A name that is not known gives an empty optional, which equals no code, so a missing name
  // fails here as well.
  for (const Case& c : cases) EXPECT_EQ(key_code_from_name(c.name), static_cast<KeyCode>(c.code)) << c.name;
  // The right Alt key has a code but no name, so its constant is compared directly.
  EXPECT_EQ(keys::kAltRight, SDL_SCANCODE_RALT);
}

TEST(InputNames, KeyNamesPrefixesAndNumbers) {
  struct Case {
    const char* name;
    std::optional<const char*> same_as;  // none: names no key
  };
  // A prefix comes off and the rest is looked up as a name of its own, which is why "arrowtab" is
  // tab. After "f" comes a number from 1 to 12 that may have a plus sign and leading zeros:
  // "f+012" is f12. A number too long for an integer names no key instead of wrapping round to a
  // valid one.
  const Case cases[] = {
      {" Space\t", "space"},  {"\u3000w\u00a0", "w"},  // Unicode white space around
      {"keyw", "w"},          {"W", "w"},              {"KeyQ", "q"},
      {"keyww", std::nullopt},  // "key" comes off a 4-byte name only
      {"digit5", "5"},        {"Digit0", "0"},         {"digit55", std::nullopt},
      {"arrowup", "up"},      {"ArrowLeft", "left"},   {"arrowtab", "tab"},
      {"arrow", std::nullopt},
      {"f", "f"},             {"F1", "f1"},            {"f05", "f5"},
      {"f+5", "f5"},          {"f+012", "f12"},        {"f13", std::nullopt},
      {"f0", std::nullopt},   {"f+", std::nullopt},    {"f-1", std::nullopt},
      {"f99999999999999999999999", std::nullopt},
      {"esc", "escape"},      {"return", "enter"},     {"shiftleft", "shift"},
      {"control", "ctrl"},    {"controlleft", "ctrl"}, {"altleft", "alt"},
      {"altright", std::nullopt}, {"delete", std::nullopt}, {"", std::nullopt},
      {"   ", std::nullopt},  {"ÿ", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.same_as) {
      // Without this check a misspelt reference name would go unnoticed: both lookups would be
      // empty and compare equal.
      ASSERT_TRUE(key_code_from_name(*c.same_as)) << *c.same_as;
      EXPECT_EQ(key_code_from_name(c.name), key_code_from_name(*c.same_as)) << c.name;
    } else {
      EXPECT_EQ(key_code_from_name(c.name), std::nullopt) << c.name;
    }
  }
  EXPECT_NE(key_code_from_name("shift"), key_code_from_name("shiftright"))
      << "a binding to shift does not react to the right Shift key";
}

// Walks the codes 0 to 255, and each one that has a name must parse back to the same code. The
// count afterwards catches a name that was dropped, which the loop alone would skip over.
TEST(InputNames, CanonicalKeyNamesRoundTrip) {
  int named = 0;
  for (int code = 0; code < 256; ++code) {
    const std::optional<std::string_view> name = key_code_name(static_cast<KeyCode>(code));
    if (!name) continue;
    ++named;
    EXPECT_EQ(key_code_from_name(*name), code) << *name;
  }
  // 26 letters, 10 digits, 12 function keys and 14 others: four arrows, escape, tab, space, enter,
  // backspace, both shifts, both ctrls and the left alt.
  EXPECT_EQ(named, 26 + 10 + 12 + 14);
  // An alias is lost on the way through the code: "esc" goes in and "escape" comes out.
  EXPECT_EQ(key_code_name(*key_code_from_name("esc")), "escape");
  EXPECT_EQ(key_code_name(*key_code_from_name("return")), "enter");
  EXPECT_EQ(key_code_name(*key_code_from_name("control")), "ctrl");
  EXPECT_EQ(key_code_name(*key_code_from_name("shiftright")), "shiftright");
  EXPECT_EQ(key_code_name(keys::kAltRight), std::nullopt);
  EXPECT_EQ(key_code_name(0), std::nullopt);
}

// Compares the whole BoundInput. The third member holds the key or pad code and the fourth the
// mouse button, with 0 in the one not used. pad:south has code 0 as well, so the kind must be read
// before the codes.
TEST(InputNames, ParsedOnceIntoKindAndCode) {
  struct Case {
    const char* name;
    std::optional<BoundInput> expected;
  };
  // The stored name is trimmed and in lower case, but a space inside it stays, as in "mouse:
  // middle". The part after "mouse:" may have spaces around it; the part after "pad:" may not.
  const Case cases[] = {
      {" Space ", BoundInput{"space", InputKind::Key, keys::kSpace, 0}},
      {"mouse:left", BoundInput{"mouse:left", InputKind::Mouse, 0, kMouseLeft}},
      {"Mouse:Right", BoundInput{"mouse:right", InputKind::Mouse, 0, kMouseRight}},
      {"mouse: middle", BoundInput{"mouse: middle", InputKind::Mouse, 0, kMouseMiddle}},
      {"PAD:South", BoundInput{"pad:south", InputKind::Pad, 0, 0}},
      {"pad:right", BoundInput{"pad:right", InputKind::Pad, 15, 0}},
      {"pad:lt", BoundInput{"pad:lt", InputKind::Pad, kPadLeftTrigger, 0}},
      {"mouse:back", std::nullopt},
      {"mouse:", std::nullopt},
      {"mouse", std::nullopt},  // tried as a key name
      {"pad: south", std::nullopt},
      {"pad:left_x", std::nullopt},  // an axis, not a button
      {"pad:", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_input_name(c.name), c.expected) << c.name;
}

// The mouse parser takes the bare button name and refuses the "mouse:" prefix, while the pad
// parser requires its prefix.
TEST(InputNames, MouseAndPadButtons) {
  EXPECT_EQ(mouse_button_from_name(" LEFT "), kMouseLeft);
  EXPECT_EQ(mouse_button_from_name("middle"), kMouseMiddle);
  EXPECT_EQ(mouse_button_from_name("mouse:left"), std::nullopt);
  EXPECT_EQ(mouse_button_from_name("back"), std::nullopt);
  // The position in this list is the pad code, so the order matters: south is 0, lt is 6, rt is 7
  // and right is 15.
  const char* pads[] = {"south", "east", "west", "north", "lb", "rb", "lt", "rt",
                        "start", "select", "ls", "rs", "up", "down", "left", "right"};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pad_input_from_name(std::string("pad:") + pads[i]), i) << pads[i];
  EXPECT_EQ(pad_input_from_name("south"), std::nullopt) << "the prefix is part of the name";

  struct Code {
    MouseButton button;
    MouseCode code;
  };
  // For button 5 the second number is added to 5 and the sum stops at 65535: 5 + 7 gives 12, 5 +
  // 65529 gives 65534, and 70000 gives 65535. Cut to 16 bits instead, 70005 would become 4469 and
  // clash with another button.
  const Code codes[] = {{{0, 0}, 0},         {{4, 0}, 4},         {{5, 0}, 5},        {{5, 7}, 12},
                        {{5, 65529}, 65534}, {{5, 65530}, 65535}, {{5, 70000}, 65535}};
  for (const Code& c : codes) EXPECT_EQ(mouse_code(c.button), c.code) << c.button.number;
}

}  // namespace
}  // namespace hv::engine

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/tests/headless_pass.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/value_fields.h"

namespace hv::ui {
namespace {

using test::drew_colour;
using test::HeadlessUi;

TEST(DragVec3, FieldWidthsShareTheAreaDownToTheMinimum) {
  EXPECT_FLOAT_EQ(vec3_field_width(100, 8), 28);
  EXPECT_FLOAT_EQ(vec3_field_width(60, 8), 24);
}

// Drags from one point to another over a few passes.
template <class Draw>
void drag(HeadlessUi& ui, ImVec2 from, ImVec2 to, Draw&& draw) {
  // Far enough in time from an earlier click not to make a double click.
  ui.mouse(from.x, from.y);
  ui.pass(draw, 0.5f);
  ui.mouse(from.x, from.y, true);
  ui.pass(draw);
  for (int i = 1; i <= 4; ++i) {
    ui.mouse(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4, true);
    ui.pass(draw);
  }
  ui.mouse(to.x, to.y, false);
  ui.pass(draw);
}

TEST(DragVec3, ChangesOnlyTheDraggedAxisAndPaintsTheStripes) {
  HeadlessUi ui;
  float v[3] = {1, 2, 3};
  bool any = false;
  // The area is 1240 wide (the window's padding of 20 on each side).
  const float w = vec3_field_width(1240, 8);
  const float z_left = 20 + 2 * (w + 8);
  drag(ui, {z_left + 40, 33}, {z_left + 140, 33}, [&] { any |= drag_vec3("Position", v, 0.05f); });
  EXPECT_TRUE(any);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_GT(v[2], 3);
  const Theme t = dark_theme();
  for (Rgba axis : {t.axis_x, t.axis_y, t.axis_z}) EXPECT_TRUE(drew_colour(col32(axis)));
}

// A row of fields keeps its height while one of them is open as text: the
// rows below it stay where they were, so a quick click on one of them made
// just then lands where it was aimed. Beside the fields is a label cell as
// tall as the row, the fields centred on it, as the inspector lays out its
// rows, roomy (32) or not (26).
TEST(DragVec3, TheRowBelowStaysPutWhileAFieldIsOpenAsText) {
  struct Case {
    float row;
    int opened;  // 0 to 2: x, y, z
  };
  for (const Case c : {Case{26, 0}, Case{26, 2}, Case{32, 0}, Case{32, 1}, Case{32, 2}}) {
    SCOPED_TRACE("row " + std::to_string(int(c.row)) + ", field " + std::to_string(c.opened) + " opened");
    HeadlessUi ui;
    ImGui::GetIO().ConfigDragClickToInputText = true;
    float v[3] = {2.117f, 0.5f, 4.253f}, below[3] = {0, 0, 0};
    ImVec2 field[3];
    float below_top = 0;
    const auto row = [&](const char* name, float* values) {
      ImGui::Dummy({76, c.row});
      ImGui::SameLine(0, 0);
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (c.row - 26) / 2);
      drag_vec3(name, values, 0.05f);
    };
    const auto draw = [&] {
      row("Position", v);
      const ImVec2 z0 = ImGui::GetItemRectMin(), z1 = ImGui::GetItemRectMax();
      const float step = z1.x - z0.x + ImGui::GetStyle().ItemSpacing.x;
      for (int i = 0; i < 3; ++i) field[i] = {(z0.x + z1.x) / 2 - step * float(2 - i), (z0.y + z1.y) / 2};
      row("Rotation", below);
      below_top = ImGui::GetItemRectMin().y;
    };
    ui.pass(draw, 0.5f);
    const float closed_top = below_top;
    ui.click(field[c.opened], [&] { ui.pass(draw); });
    ui.pass(draw);
    ASSERT_TRUE(ImGui::TempInputIsActive(ImGui::GetCurrentContext()->ActiveId)) << "the click opens the text";
    EXPECT_EQ(below_top, closed_top);
  }
}

// A negative zero (a turn undone to nothing) shows as 0, not "-0", and is
// no change.
TEST(DragVec3, ANegativeZeroShowsAsZero) {
  HeadlessUi ui;
  float v[3] = {-0.0f, 2, 3};
  bool changed = true;
  ui.pass([&] { changed = drag_vec3("Rotation", v, 0.05f); });
  EXPECT_FALSE(changed);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_FALSE(std::signbit(v[0]));
}

// A number opened as text and left as it opened shows its value as the
// caller changes it from elsewhere, and letting it go leaves that value;
// typed into, the typed number is the value, and Escape goes back to the
// caller's new value rather than to the one the text opened with.
TEST(DragField, AnOpenNumberNotTypedIntoFollowsItsValue) {
  struct Case {
    const char* typed;
    ImGuiKey let_go;
    float after;
  };
  for (const Case& c : {Case{"", ImGuiKey_Enter, 8}, Case{"", ImGuiKey_Escape, 8}, Case{"4", ImGuiKey_Enter, 4},
                        Case{"4", ImGuiKey_Escape, 8}}) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    HeadlessUi ui;
    ImGui::GetIO().ConfigDragClickToInputText = true;
    float v = 2;
    ImVec2 at;
    const auto draw = [&] {
      drag_field("X", v, 0.05f);
      at = {(ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
            (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2};
    };
    ui.pass(draw, 0.5f);
    ui.click(at, [&] { ui.pass(draw); });
    ui.pass(draw);
    ASSERT_TRUE(ImGui::TempInputIsActive(ImGui::GetActiveID()));
    ImGui::GetIO().AddInputCharactersUTF8(c.typed);
    ui.pass(draw);
    v = 8;
    ui.pass(draw);
    ui.pass(draw);
    EXPECT_EQ(v, *c.typed ? 4 : 8) << "the open text keeps the typed number, else shows the new value";
    ui.key(c.let_go, true);
    ui.pass(draw);
    ui.key(c.let_go, false);
    ui.pass(draw);
    EXPECT_EQ(ImGui::GetActiveID(), 0u) << "the field let go";
    EXPECT_EQ(v, c.after);
  }
}

TEST(DragField, ARangeHoldsTheValue) {
  HeadlessUi ui;
  float v = 0.5f;
  drag(ui, {60, 33}, {900, 33}, [&] { drag_field("Strength", v, 0.05f, std::pair{0.0f, 1.0f}); });
  EXPECT_EQ(v, 1.0f);
  drag(ui, {60, 33}, {0, 33}, [&] { drag_field("Strength", v, 0.05f, std::pair{0.0f, 1.0f}); });
  EXPECT_EQ(v, 0.0f);
}

// A number typed or pasted into the field (after a double click opens it
// as text) is read as a person means it: a decimal comma is a decimal
// point. The clipboard itself is left as it was.
TEST(DragField, ATypedNumberIsReadAsWritten) {
  const struct {
    const char* typed;
    bool pasted;
    float read;
    bool key_a_frame = false;  // typed a character a frame, applied as it goes
  } cases[] = {{"12.5", false, 12.5f}, {"12,5", false, 12.5f}, {"-0,25", false, -0.25f},
               {"7", false, 7.0f},     {"12,5", true, 12.5f},  {"3.75", true, 3.75f},
               // Beyond what a value holds: the field keeps what it had.
               {"1e39", false, 1.0f},  {"-1e39", true, 1.0f},  {"inf", false, 1.0f},
               {"nan", false, 1.0f},   {"1e39", false, 1.0f, true}};
  static std::string clipboard;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.pasted ? ", pasted" : "") + (c.key_a_frame ? ", a key a frame" : ""));
    HeadlessUi ui;
    ImGuiIO& io = ImGui::GetIO();
    clipboard = c.typed;
    io.GetClipboardTextFn = [](void*) { return clipboard.c_str(); };
    float v = 1.0f;
    auto draw = [&] { drag_field("Scale", v, 0.05f); };
    ui.pass(draw, 0.5f);
    ui.click({60, 33}, [&] { ui.pass(draw); });
    ui.click({60, 33}, [&] { ui.pass(draw); });
    ASSERT_TRUE(ImGui::TempInputIsActive(ImGui::GetCurrentContext()->ActiveId)) << "the double click opens the text";
    if (c.pasted) {
      io.KeyCtrl = true;
      ui.key(ImGuiKey_V, true);
      ui.pass(draw);
      ui.key(ImGuiKey_V, false);
      io.KeyCtrl = false;
    } else if (c.key_a_frame) {
      for (const char* ch = c.typed; *ch; ++ch) {
        io.AddInputCharacter(static_cast<unsigned>(*ch));
        ui.pass(draw);
      }
    } else {
      io.AddInputCharactersUTF8(c.typed);
    }
    ui.pass(draw);
    EXPECT_EQ(clipboard, c.typed);
    ui.key(ImGuiKey_Enter, true);
    ui.pass(draw);
    ui.key(ImGuiKey_Enter, false);
    ui.pass(draw);
    EXPECT_FLOAT_EQ(v, c.read);
  }
}

// A whole number's field (a tag up to 4294967295) reads and takes every
// digit: a float's 24 bits made 123456789 into 123456792.
TEST(WholeField, ATypedWholeNumberIsKeptToTheLastDigit) {
  for (const char* typed : {"123456789", "16777217", "4294967295", "7"}) {
    SCOPED_TRACE(typed);
    HeadlessUi ui;
    double v = 1;
    auto draw = [&] { whole_field("Tag", v, 1, {0, 4294967295.0}); };
    ui.pass(draw, 0.5f);
    ui.click({60, 33}, [&] { ui.pass(draw); });
    ui.click({60, 33}, [&] { ui.pass(draw); });
    ASSERT_TRUE(ImGui::TempInputIsActive(ImGui::GetCurrentContext()->ActiveId)) << "the double click opens the text";
    ImGui::GetIO().AddInputCharactersUTF8(typed);
    ui.pass(draw);
    ui.key(ImGuiKey_Enter, true);
    ui.pass(draw);
    ui.key(ImGuiKey_Enter, false);
    ui.pass(draw);
    EXPECT_EQ(v, std::stod(typed));
  }
}

// The field applies its text as it is typed; a text that is no number (the
// toolkit's own undo emptying it, a lone minus, an exponent not yet written)
// puts back the value from before the typing, so that the value never keeps
// a number the field no longer shows, and Enter leaves that value.
TEST(DragField, ATextThatIsNoNumberHoldsTheValueFromBeforeTheTyping) {
  enum Step { Type9, TypeMinus, Type1e, Type1e2, TypeMinus3, TypePlus1, Undo, Backspace };
  const struct {
    const char* name;
    std::vector<Step> steps;
    float open, entered;
  } cases[] = {
      {"9, then undo empties it", {Type9, Undo}, 4, 4},
      {"9, then Backspace empties it", {Type9, Backspace}, 4, 4},
      {"a lone minus", {TypeMinus}, 4, 4},
      {"-3, then Backspace leaves the minus", {TypeMinus3, Backspace}, 4, 4},
      {"an exponent without its digits", {Type1e}, 4, 4},
      {"9, then an exponent without its digits", {Type9, Type1e}, 4, 4},
      // Numbers still apply as they are typed.
      {"an exponent with its digits", {Type1e2}, 100, 100},
      {"-3", {TypeMinus3}, -3, -3},
      {"the toolkit's add", {TypePlus1}, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessUi ui;
    ImGuiIO& io = ImGui::GetIO();
    float v = 4.0f;
    auto draw = [&] { drag_field("Position X", v, 0.05f); };
    const auto press = [&](ImGuiKey key, bool ctrl) {
      io.KeyCtrl = ctrl;
      ui.key(key, true);
      ui.pass(draw);
      ui.key(key, false);
      io.KeyCtrl = false;
      ui.pass(draw);
    };
    const auto type = [&](const char* text) {
      for (const char* ch = text; *ch; ++ch) {
        io.AddInputCharacter(static_cast<unsigned>(*ch));
        ui.pass(draw);
      }
      // A pause: the toolkit's undo takes back what was typed in one go.
      ui.pass(draw, 0.5f);
    };
    ui.pass(draw, 0.5f);
    ui.click({60, 33}, [&] { ui.pass(draw); });
    ui.click({60, 33}, [&] { ui.pass(draw); });
    ASSERT_TRUE(ImGui::TempInputIsActive(ImGui::GetCurrentContext()->ActiveId)) << "the double click opens the text";
    for (const Step step : c.steps) {
      switch (step) {
        case Type9: type("9"); break;
        case TypeMinus: type("-"); break;
        case Type1e: type("1e"); break;
        case Type1e2: type("1e2"); break;
        case TypeMinus3: type("-3"); break;
        case TypePlus1: type("+1"); break;
        case Undo: press(ImGuiKey_Z, true); break;
        case Backspace: press(ImGuiKey_Backspace, false); break;
      }
    }
    EXPECT_FLOAT_EQ(v, c.open) << "while the text is open";
    press(ImGuiKey_Enter, false);
    EXPECT_EQ(ImGui::GetActiveID(), 0u) << "Enter closes the text";
    EXPECT_FLOAT_EQ(v, c.entered) << "after Enter";
  }
}

TEST(ToggleSwitch, FlipsOncePerClickAndTheKnobSlides) {
  HeadlessUi ui;
  bool on = false;
  std::vector<bool> changed;
  auto draw = [&] { changed.push_back(toggle_switch(on, "Shadows").changed); };
  ui.mouse(30, 30);
  ui.pass(draw);
  ui.mouse(30, 30, true);
  ui.pass(draw);
  ui.mouse(30, 30, false);
  ui.pass(draw);
  ui.pass(draw);
  EXPECT_TRUE(on);
  EXPECT_EQ(changed, (std::vector<bool>{false, false, true, false}));
  // One frame after the flip the knob is between its ends: its fill is a mix.
  const Theme t = dark_theme();
  EXPECT_FALSE(drew_colour(col32(t.base)));
  for (int i = 0; i < 10; ++i) ui.pass(draw);
  EXPECT_TRUE(drew_colour(col32(t.base)));
  EXPECT_TRUE(drew_colour(col32(t.text)));
}

TEST(ToggleSwitch, MixRoundsEveryChannel) {
  EXPECT_EQ(mix_colour({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f), (Rgba{128, 128, 128, 128}));
  EXPECT_EQ(mix_colour({10, 20, 30, 255}, {10, 20, 30, 255}, 0.3f), (Rgba{10, 20, 30, 255}));
}

TEST(SegmentedText, ClickingTheSelectedSegmentChangesNothing) {
  HeadlessUi ui;
  int index = 0;
  std::vector<bool> results;
  auto draw = [&] { results.push_back(segmented_text(index, "Local", "World")); };
  auto click = [&](float x) {
    ui.mouse(x, 33);
    ui.pass(draw);
    ui.mouse(x, 33, true);
    ui.pass(draw);
    ui.mouse(x, 33, false);
    ui.pass(draw);
  };
  click(26);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(std::count(results.begin(), results.end(), true), 0);
  const float first = text_size("Local", kit_font(FontFamily::FiraMedium, 12)).x + 20;
  click(22 + first + 5);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), true), 1);
}

TEST(SegmentedText, TwoAreasDoNotShareState) {
  HeadlessUi ui;
  int a = 0, b = 0;
  auto draw = [&] {
    ImGui::PushID("first");
    segmented_text(a, "On", "Off");
    ImGui::PopID();
    ImGui::PushID("second");
    segmented_text(b, "On", "Off");
    ImGui::PopID();
  };
  const float first = text_size("On", kit_font(FontFamily::FiraMedium, 12)).x + 20;
  ui.mouse(22 + first + 5, 33);
  ui.pass(draw);
  ui.mouse(22 + first + 5, 33, true);
  ui.pass(draw);
  ui.mouse(22 + first + 5, 33, false);
  ui.pass(draw);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace hv::ui

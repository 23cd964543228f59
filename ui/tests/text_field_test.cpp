#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "ui/input/input_queue.h"
#include "ui/tests/headless_pass.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {
namespace {

using test::drawn_bounds;
using test::drew_colour;
using test::HeadlessUi;

// Fields start at the pass window's padding; tests place the pointer
// relative to the rectangle the field answers.
TEST(TextField, LeastHeightsAndMargins) {
  HeadlessUi ui;
  struct Case {
    const char* name;
    TextField field;
    float height;
  };
  const Case cases[] = {
      {"single line", {.width = 200.0f}, 24},
      {"large", {.width = 200.0f, .large = true}, 40},
      {"three rows: 8 above and below", {.width = 200.0f, .rows = 3}, 3 * 13 + 16},
      {"three rows frameless: no margin", {.width = 200.0f, .rows = 3, .frameless = true}, 3 * 13},
      {"large three rows", {.width = 200.0f, .rows = 3, .large = true}, 3 * 16 + 16},
      {"two rows frameless stays at the least height", {.width = 200.0f, .rows = 2, .frameless = true}, 26},
  };
  for (const Case& c : cases) {
    std::string text;
    Response r;
    ui.pass([&] { r = text_field(text, c.field).response; });
    EXPECT_FLOAT_EQ(r.rect.height(), c.height) << c.name;
    EXPECT_FLOAT_EQ(r.rect.width(), 200) << c.name;
  }
}

TEST(TextField, TextStartsAfterTheIconMargin) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  struct Case {
    TextField field;
    float left;
  };
  const Case cases[] = {
      {{.width = 300.0f}, 8},
      {{.width = 300.0f, .frameless = true}, 0},
      {{.width = 300.0f, .glyph = icon_glyph(0xE8B6), .style = IconStyle::Outlined}, 32},
  };
  for (const Case& c : cases) {
    std::string text = "Hello";
    Response r;
    ui.pass([&] { r = text_field(text, c.field).response; });
    const ImRect ink = drawn_bounds(col32(t.text));
    EXPECT_NEAR(ink.Min.x - r.rect.min.x, c.left, 2.0f) << c.left;
  }
}

TEST(TextField, BorderByPrecedence) {
  const Theme t = test::distinct_theme();
  struct Case {
    const char* name;
    bool error, focus, hover;
    Rgba border;
  };
  const Case cases[] = {
      {"rest", false, false, false, t.field_border},
      {"hovered", false, false, true, t.border_strong},
      {"focused", false, true, false, t.faint},
      {"focused and hovered", false, true, true, t.faint},
      {"error wins over focus", true, true, true, t.danger},
      {"error at rest", true, false, false, t.danger},
  };
  for (const Case& c : cases) {
    HeadlessUi fresh(test::distinct_theme());
    std::string text = "x";
    const TextField field{.width = 200.0f, .id_text = std::string("halvern-test-field"), .error = c.error};
    Response r;
    fresh.mouse(-100, -100);
    fresh.pass([&] { r = text_field(text, field).response; });
    if (c.focus) {
      fresh.mouse(r.rect.centre().x, r.rect.centre().y, true);
      fresh.pass([&] { r = text_field(text, field).response; });
      fresh.mouse(r.rect.centre().x, r.rect.centre().y, false);
      fresh.pass([&] { r = text_field(text, field).response; });
      ASSERT_TRUE(r.focused) << c.name;
    }
    fresh.mouse(c.hover ? r.rect.centre().x : -100, c.hover ? r.rect.centre().y : -100);
    fresh.pass([&] { r = text_field(text, field).response; });
    for (Rgba other : {t.field_border, t.border_strong, t.faint, t.danger})
      EXPECT_EQ(drew_colour(col32(other)), other == c.border) << c.name;
    EXPECT_TRUE(drew_colour(col32(t.field_bg))) << c.name;
  }
}

TEST(TextField, CaptionAndClearButtonNeverTogether) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  const TextField field{.width = 260.0f,
                        .hint = "Search",
                        .caption = std::string("Ctrl K"),
                        .id_text = std::string("halvern-test-search"),
                        .clear_button = true};
  std::string text;
  Response r;
  ui.mouse(-100, -100);
  ui.pass([&] { r = text_field(text, field).response; });
  // Empty and unfocused: the hint and the caption's outline, no clear glyph.
  EXPECT_TRUE(drew_colour(col32(t.border)));
  const ImRect caption = drawn_bounds(col32(t.border));
  EXPECT_NEAR(caption.Max.x, r.rect.max.x - 8, 1.0f);
  EXPECT_TRUE(drew_colour(col32(t.faint)));

  text = "abc";
  ui.pass([&] { r = text_field(text, field).response; });
  EXPECT_FALSE(drew_colour(col32(t.border))) << "caption shown beside the clear button";
  const ImRect clear = drawn_bounds(col32(t.faint));
  EXPECT_NEAR((clear.Min.x + clear.Max.x) * 0.5f, r.rect.max.x - 20, 2.0f);

  // Clicking the clear button empties the text and focuses the field.
  ui.mouse(r.rect.max.x - 20, r.rect.centre().y, true);
  ui.pass([&] { r = text_field(text, field).response; });
  ui.mouse(r.rect.max.x - 20, r.rect.centre().y, false);
  ui.pass([&] { r = text_field(text, field).response; });
  EXPECT_EQ(text, "");
  ui.pass([&] { r = text_field(text, field).response; });
  ui.pass([&] { r = text_field(text, field).response; });
  EXPECT_TRUE(r.focused);
  // Focused and empty: no caption.
  EXPECT_FALSE(drew_colour(col32(t.border)));
}

TEST(TextField, CaptionGoesWhenTheFieldGainsFocus) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  const TextField field{.width = 260.0f, .caption = std::string("Ctrl K"), .id_text = std::string("halvern-test-c")};
  std::string text;
  Response r;
  ui.pass([&] { r = text_field(text, field).response; });
  EXPECT_TRUE(drew_colour(col32(t.border)));
  ui.mouse(r.rect.min.x + 20, r.rect.centre().y, true);
  ui.pass([&] { r = text_field(text, field).response; });
  ui.mouse(r.rect.min.x + 20, r.rect.centre().y, false);
  ui.pass([&] { r = text_field(text, field).response; });
  EXPECT_TRUE(r.focused);
  EXPECT_FALSE(drew_colour(col32(t.border)));
}

TEST(TextField, PasswordMasksWhileTheCallerKeepsTheText) {
  HeadlessUi ui(test::distinct_theme());
  const Theme t = ui_theme();
  std::string text = "WWWWWW";
  ui.pass([&] { text_field(text, {.width = 300.0f, .password = true}); });
  const float masked = drawn_bounds(col32(t.text)).GetWidth();
  ui.pass([&] { text_field(text, {.width = 300.0f}); });
  const float plain = drawn_bounds(col32(t.text)).GetWidth();
  EXPECT_EQ(text, "WWWWWW");
  EXPECT_GT(masked, 0);
  EXPECT_LT(masked, plain * 0.8f);
}

TEST(TextField, TypingReachesTheCallersText) {
  HeadlessUi ui;
  const TextField field{.width = 200.0f, .id_text = std::string("halvern-test-typing")};
  std::string text;
  Response r;
  ui.pass([&] { r = text_field(text, field).response; });
  ui.mouse(r.rect.centre().x, r.rect.centre().y, true);
  ui.pass([&] { r = text_field(text, field).response; });
  ui.mouse(r.rect.centre().x, r.rect.centre().y, false);
  ui.pass([&] { r = text_field(text, field).response; });
  ImGui::GetIO().AddInputCharactersUTF8("a long enough text to grow the buffer");
  ui.pass([&] { r = text_field(text, field).response; });
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(text, "a long enough text to grow the buffer");
}

// Two named fields in a form's rows, each row pushing its label first: what
// is typed into one lands in it alone, whichever is clicked. A label that is
// its field's name in other letter case ("Company", "...-company") once gave
// the pair one edit, as their names' hashes cancelled out.
TEST(TextField, TypingIntoOneOfTwoFieldsLeavesTheOtherAlone) {
  struct Case {
    const char* labels[2];
    const char* names[2];
  };
  const Case cases[] = {
      {{"Version", "Company"}, {"halvern-editor-project-version", "halvern-editor-project-company"}},
      {{"Red", "Tan"}, {"halvern-test-colour-red", "halvern-test-colour-tan"}},
      {{"Row", "Row"}, {"halvern-test-left", "halvern-test-right"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0]);
    HeadlessUi ui;
    std::string texts[2];
    Response r[2];
    const auto body = [&] {
      for (int i = 0; i < 2; ++i) {
        ImGui::PushID(c.labels[i]);
        r[i] = text_field(texts[i], {.width = 200.0f, .id_text = std::string(c.names[i])}).response;
        ImGui::PopID();
      }
    };
    ui.pass(body);
    EXPECT_NE(r[0].id, r[1].id);
    const char* typed[2] = {"Q", "R"};
    for (int i = 0; i < 2; ++i) {
      ui.click(r[i].rect.centre(), [&] { ui.pass(body); });
      ImGui::GetIO().AddInputCharactersUTF8(typed[i]);
      ui.pass(body);
      ui.pass(body);
      EXPECT_TRUE(r[i].focused) << c.labels[i];
      EXPECT_FALSE(r[1 - i].focused) << c.labels[1 - i];
    }
    EXPECT_EQ(texts[0], "Q");
    EXPECT_EQ(texts[1], "R");
  }
}

// The caller shows its own text in the field with the keyboard only when it
// changed it: a second quick tap of Backspace, which the field's copy takes
// before it draws, is no change of the caller's and is not put back, in one
// line or in several; a message sent (the text emptied) shows at once.
TEST(TextField, TheCallersTextReplacesTheFieldsOnlyWhenTheCallerChangedIt) {
  // The toolkit's text edit's own number for Backspace.
  constexpr int kEditBackspace = 0x200009;
  for (const int rows : {1, 3}) {
    SCOPED_TRACE(rows);
    HeadlessUi ui;
    const TextField field{.width = 300.0f, .id_text = std::string("halvern-test-replace"), .rows = rows};
    std::string text;
    Response r;
    const auto body = [&] { r = text_field(text, field).response; };
    ui.pass(body);
    ui.click(r.rect.centre(), [&] { ui.pass(body); });
    ImGui::GetIO().AddInputCharactersUTF8("abcdef");
    ui.pass(body);
    ASSERT_EQ(text, "abcdef");
    const auto replaced_before_drawing = [&] {
      const bool replaced = replace_text_of_active_field(r.id, text);
      body();
      return replaced;
    };
    ImGuiInputTextState* state = ImGui::GetInputTextState(r.id);
    ASSERT_TRUE(state);
    state->OnKeyPressed(kEditBackspace);
    bool replaced = true;
    ui.pass([&] { replaced = replaced_before_drawing(); });
    EXPECT_FALSE(replaced);
    EXPECT_EQ(text, "abcde");
    text.clear();
    ui.pass([&] { replaced = replaced_before_drawing(); });
    EXPECT_TRUE(replaced);
    ui.pass(body);
    EXPECT_EQ(text, "");
  }
}

// An open field whose text the person has not changed shows its caller's
// text as the caller changes it from elsewhere (another person's edit), and
// Enter or Escape then leaves that text; typed into, the field keeps what
// was typed and gives it back to the caller, and Escape goes back to the
// caller's new text.
TEST(TextField, AnOpenFieldNotTypedIntoFollowsItsCallersText) {
  struct Case {
    int rows;
    const char* typed;  // before the caller's change; empty for none
    ImGuiKey let_go;
    const char* after;  // the caller's text once the field let go
  };
  const Case cases[] = {
      {1, "", ImGuiKey_Enter, "oak"},     {1, "", ImGuiKey_Escape, "oak"}, {3, "", ImGuiKey_Escape, "oak"},
      {1, "s", ImGuiKey_Enter, "trees"}, {1, "s", ImGuiKey_Escape, "oak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, typed \"" + c.typed + "\"");
    HeadlessUi ui;
    const TextField field{.width = 300.0f, .id_text = std::string("halvern-test-follow"), .rows = c.rows};
    std::string text = "tree";
    Response r;
    const auto body = [&] { r = text_field(text, field).response; };
    ui.pass(body);
    ui.click(r.rect.centre(), [&] { ui.pass(body); });
    ImGui::GetIO().AddInputCharactersUTF8(c.typed);
    ui.pass(body);
    ASSERT_TRUE(r.focused);
    text = "oak";
    ui.pass(body);
    ui.pass(body);
    const ImGuiInputTextState* state = ImGui::GetInputTextState(r.id);
    ASSERT_TRUE(state);
    EXPECT_EQ(std::string(state->TextA.Data), *c.typed ? "trees" : "oak") << "what the open field shows";
    ui.key(c.let_go, true);
    ui.pass(body);
    ui.key(c.let_go, false);
    ui.pass(body);
    if (c.rows == 1) EXPECT_FALSE(r.focused);
    EXPECT_EQ(text, c.after);
  }
}

// A key held for two seconds acts in a field as often at four frames a
// second as at sixty: a press, then a repeat at each step of the rate after
// the delay. Backspace erases that many letters from the end, Ctrl+Backspace
// as many words, Shift+Left selects that many letters.
TEST(TextField, AHeldKeyActsAsOftenAtAnyFrameRate) {
  std::string words;
  for (int i = 0; i < 100; ++i) words += "ab ";
  struct Case {
    const char* name;
    ImGuiKey key;
    bool ctrl, shift;
    // How many times the key acted, from the text left and the letters
    // selected; -1 when the outcome is not of the key's kind.
    std::function<int(const std::string& text, std::size_t selected)> acted;
  };
  const auto erased_from_end = [&](const std::string& text, std::size_t per_press) {
    const std::size_t gone = words.size() - text.size();
    return words.starts_with(text) && gone % per_press == 0 ? int(gone / per_press) : -1;
  };
  const Case cases[] = {
      {"Backspace", ImGuiKey_Backspace, false, false,
       [&](const std::string& text, std::size_t) { return erased_from_end(text, 1); }},
      {"Ctrl+Backspace", ImGuiKey_Backspace, true, false,
       [&](const std::string& text, std::size_t) { return erased_from_end(text, 3); }},
      {"Shift+Left", ImGuiKey_LeftArrow, false, true,
       [&](const std::string& text, std::size_t selected) { return text == words ? int(selected) : -1; }},
  };
  for (const Case& c : cases) {
    for (const float dt : {1.0f / 60, 0.25f}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(dt) + " s a frame");
      HeadlessUi ui;
      const TextField field{.width = 400.0f, .id_text = std::string("halvern-test-held")};
      std::string text = words;
      Response r;
      // As the window's frame begins: the held keys' repeats, then the field.
      const auto body = [&] {
        repeat_keys_in_text_edit();
        r = text_field(text, field).response;
      };
      ui.pass(body);
      ui.click(r.rect.centre(), [&] { ui.pass(body); });
      ui.key(ImGuiKey_End, true);
      ui.pass(body);
      ui.key(ImGuiKey_End, false);
      ui.pass(body);
      ImGuiIO& io = ImGui::GetIO();
      io.KeyCtrl = c.ctrl;
      io.KeyShift = c.shift;
      ui.key(c.key, true);
      const int frames = int(std::lround(2.0f / dt));
      for (int i = 0; i <= frames; ++i) ui.pass(body, i == 0 ? 1.0f / 60 : dt);
      ui.key(c.key, false);
      io.KeyCtrl = io.KeyShift = false;
      ui.pass(body);
      const ImGuiInputTextState* state = ImGui::GetInputTextState(r.id);
      ASSERT_TRUE(state);
      const std::size_t selected = std::size_t(std::abs(state->Stb.select_end - state->Stb.select_start));
      const float held = float(frames) * dt;
      const int by_the_clock = 2 + int((held - io.KeyRepeatDelay) / io.KeyRepeatRate);
      // The clock's steps may fall a hair either side of a frame's end.
      EXPECT_NEAR(c.acted(text, selected), by_the_clock, 1) << text.size() << " letters left, " << selected
                                                            << " selected";
    }
  }
}

TEST(TextField, FocusChangesAndSubmitting) {
  HeadlessUi ui;
  const TextField field{.width = 200.0f, .id_text = std::string("halvern-test-submit")};
  std::string text;
  TextFieldResponse r;
  bool gained = false, lost = false, submitted = false;
  auto body = [&] {
    r = text_field(text, field);
    gained |= r.gained_focus;
    lost |= r.lost_focus;
    submitted |= r.submitted;
  };
  ui.pass(body);
  const ImVec2 at = r.response.rect.centre();
  ui.mouse(at.x, at.y, true);
  ui.pass(body);
  ui.mouse(at.x, at.y, false);
  ui.pass(body);
  EXPECT_TRUE(gained);
  EXPECT_FALSE(lost);
  ImGui::GetIO().AddInputCharactersUTF8("go");
  ui.pass(body);
  ui.key(ImGuiKey_Enter, true);
  ui.pass(body);
  ui.key(ImGuiKey_Enter, false);
  ui.pass(body);
  EXPECT_EQ(text, "go");
  EXPECT_TRUE(lost);
  EXPECT_TRUE(submitted);
  EXPECT_FALSE(r.response.focused);

  // Leaving by a click elsewhere is no submission.
  gained = lost = submitted = false;
  ui.mouse(at.x, at.y, true);
  ui.pass(body);
  ui.mouse(at.x, at.y, false);
  ui.pass(body);
  ui.mouse(at.x, at.y + 200, true);
  ui.pass(body);
  ui.mouse(at.x, at.y + 200, false);
  ui.pass(body);
  EXPECT_TRUE(gained);
  EXPECT_TRUE(lost);
  EXPECT_FALSE(submitted);
}

TEST(TextField, AClickOnItsIconOrCaptionGivesItTheKeyboard) {
  HeadlessUi ui;
  struct Case {
    const char* name;
    TextField field;
    float x;  // from the field's left edge; negative: from its right edge
  };
  const std::string search = icon_glyph(0xE8B6);
  const Case cases[] = {
      {"on the icon", {.width = 300.0f, .glyph = search, .style = IconStyle::Outlined}, 14},
      {"left of the icon", {.width = 300.0f, .glyph = search, .style = IconStyle::Outlined}, 3},
      {"on the caption", {.width = 300.0f, .caption = std::string("Ctrl K")}, -20},
      {"on the plain edge", {.width = 300.0f}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "tree";
    TextFieldResponse r;
    auto body = [&] { r = text_field(text, c.field); };
    ui.pass(body);
    const float x = c.x >= 0 ? r.response.rect.min.x + c.x : r.response.rect.max.x + c.x;
    const float y = r.response.rect.centre().y;
    ui.mouse(x, y, true);
    ui.pass(body);
    ui.mouse(x, y, false);
    ui.pass(body);
    // The keyboard moves in the next pass, and typing waits for it.
    EXPECT_TRUE(typing_held());
    ui.pass(body);
    ui.pass(body);
    EXPECT_TRUE(r.response.focused);
    ImGui::GetIO().AddInputCharactersUTF8("s");
    ui.pass(body);
    EXPECT_EQ(text, "trees") << "what was typed after the click went elsewhere, or replaced the text";
    // Away again, for the next case.
    ui.mouse(x, y + 300, true);
    ui.pass(body);
    ui.mouse(x, y + 300, false);
    ui.pass(body);
  }
}

// A click on the icon of a field that is then not drawn (its panel closed
// with the click) gives it nothing when it shows again later.
TEST(TextField, AClickOnItsIconIsForgottenWhenTheFieldIsNotDrawnAfterIt) {
  HeadlessUi ui;
  const TextField field{.width = 300.0f, .glyph = icon_glyph(0xE8B6), .style = IconStyle::Outlined,
                        .id_text = std::string("halvern-test-icon")};
  std::string text;
  TextFieldResponse r;
  bool shown = true;
  auto body = [&] {
    if (shown) r = text_field(text, field);
  };
  ui.pass(body);
  const ImVec2 icon{r.response.rect.min.x + 14, r.response.rect.centre().y};
  ui.mouse(icon.x, icon.y, true);
  ui.pass(body);
  ui.mouse(icon.x, icon.y, false);
  ui.pass(body);
  shown = false;
  for (int i = 0; i < 6; ++i) ui.pass(body);
  shown = true;
  ui.mouse(icon.x, icon.y + 300);
  for (int i = 0; i < 3; ++i) ui.pass(body);
  EXPECT_FALSE(r.response.focused);
}

// A focus asked for the next field goes to its edit, whatever it shows
// beside it (an icon, a caption); and the last item after the field, which
// callers place their controls by, is its edit.
TEST(TextField, AFocusAskedForTheNextFieldGoesToItsEdit) {
  HeadlessUi ui;
  const std::string search = icon_glyph(0xE8B6);
  const TextField fields[] = {
      {.width = 300.0f},
      {.width = 300.0f, .glyph = search, .style = IconStyle::Outlined},
      {.width = 300.0f, .caption = std::string("Ctrl K")},
  };
  for (const TextField& f : fields) {
    std::string text;
    TextFieldResponse r;
    bool ask = false;
    ImGuiID last = 0;
    auto body = [&] {
      if (std::exchange(ask, false)) focus_next_field(false);
      r = text_field(text, f);
      last = ImGui::GetItemID();
    };
    ui.pass(body);
    EXPECT_EQ(last, r.response.id);
    ask = true;
    for (int i = 0; i < 3; ++i) ui.pass(body);
    EXPECT_TRUE(r.response.focused) << f.glyph << f.caption.value_or("");
    ui.mouse(150, 400, true);
    ui.pass(body);
    ui.mouse(150, 400, false);
    ui.pass(body);
  }
}

TEST(CaptionText, BoxAroundTheTextFromTheRightEdge) {
  HeadlessUi ui;
  const ImVec2 size = text_size("Ctrl K", kit_font(FontFamily::Monospace, 11.5f));
  const Rect box = caption_text(nullptr, 300, 50, "Ctrl K", {}, {});
  EXPECT_FLOAT_EQ(box.max.x, 300);
  EXPECT_FLOAT_EQ(box.width(), size.x + 8);
  EXPECT_FLOAT_EQ(box.height(), size.y + 4);
  EXPECT_FLOAT_EQ(box.centre().y, 50);
}

}  // namespace
}  // namespace hv::ui

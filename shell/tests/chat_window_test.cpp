/*
 * Checks the cleaning of typed chat lines and drives the chat input through headless ImGui passes.
 * ChatRun keeps one UI context and one UiRootState for a whole test: type() and press() queue
 * input, pass() draws the root UI with it, and the test then reads state and out. The input opens
 * in the pass that sees the slash, and the tests run two more before they type into it; the slash
 * itself is not part of the text.
 */
#include <gtest/gtest.h>

#include "shell/ui_root/ui_root.h"
#include "ui/tests/headless_pass.h"

namespace hv::shell {
namespace {

using ui::test::HeadlessUi;

TEST(ChatMessage, CleansTheTypedLine) {
  // The literal with \x7f is split because a hex escape takes every hex digit after it and would
  // swallow the c. Control characters inside a line vanish without leaving a space, so a, tab, b
  // gives ab.
  const std::pair<std::string, std::string> cases[] = {
      {"  hello  ", "hello"},
      {"a\tb\x7f" "c", "abc"},
      {"\xC2\x85next", "next"},  // U+0085 is a control character
      {" \t \x01 ", ""},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& [typed, sent] : cases) EXPECT_EQ(clean_chat_message(typed), sent) << typed;
  const std::string long_line(300, 'x');
  EXPECT_EQ(clean_chat_message(long_line).size(), 200u);
  // Characters, not bytes: 250 two-byte letters keep 200 letters.
  std::string accents;
  for (int i = 0; i < 250; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(clean_chat_message(accents).size(), 400u);
}

struct ChatRun {
  HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  UiRootOutputs out;
  char other_field[64] = "";
  bool with_other_field = false;

  ChatRun() {
    in.overlay_mode = 2;
    in.chat_enabled = true;
  }
  // Each pass replaces out, so a sent message has to be read before the next one.
  void pass() {
    ui.bare_pass([&] {
      if (with_other_field) {
        ImGui::SetNextWindowPos({600, 400});
        ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration);
        ImGui::InputText("##name", other_field, sizeof other_field);
        ImGui::End();
      }
      out = draw_ui_root(in, state);
    });
  }
  // Takes each byte as one character code, so the text must be ASCII: a two-byte UTF-8 letter
  // would arrive as two characters.
  void type(const char* text) {
    for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned char>(*c));
    pass();
  }
  void press(ImGuiKey key) {
    ui.key(key, true);
    pass();
    ui.key(key, false);
    pass();
  }
};

TEST(ChatWindow, HiddenWithoutLinesUntilSlashOpensIt) {
  ChatRun run;
  run.pass();
  EXPECT_EQ(ImGui::FindWindowByName("##halvern-chat"), nullptr);
  run.type("/");
  EXPECT_TRUE(run.state.chat_input.open);
  run.pass();
  run.pass();
  EXPECT_NE(ImGui::FindWindowByName("##halvern-chat"), nullptr);
}

TEST(ChatWindow, EnterSendsTheCleanedLineAndCloses) {
  ChatRun run;
  run.in.chat_lines = {{"ada", "hi"}, {"", "Reconnected"}};
  run.pass();
  run.type("/");
  run.pass();
  run.pass();
  run.type("  hello there ");
  EXPECT_EQ(run.state.chat_input.text, "  hello there ");
  // Enter is pressed by hand rather than with press(), whose second pass for the release would
  // replace out and the message with it.
  run.ui.key(ImGuiKey_Enter, true);
  run.pass();
  run.ui.key(ImGuiKey_Enter, false);
  EXPECT_EQ(run.out.chat_message, "hello there");
  EXPECT_FALSE(run.state.chat_input.open);
  EXPECT_TRUE(run.state.chat_input.text.empty());
}

TEST(ChatWindow, BlankLinesSendNothingButClose) {
  ChatRun run;
  run.type("/");
  run.pass();
  run.pass();
  run.type("   ");
  run.ui.key(ImGuiKey_Enter, true);
  run.pass();
  run.ui.key(ImGuiKey_Enter, false);
  EXPECT_FALSE(run.out.chat_message);
  EXPECT_FALSE(run.state.chat_input.open);
}

TEST(ChatWindow, EscapeClosesAndDiscards) {
  ChatRun run;
  run.type("/");
  run.pass();
  run.pass();
  run.type("draft");
  run.press(ImGuiKey_Escape);
  EXPECT_FALSE(run.state.chat_input.open);
  EXPECT_TRUE(run.state.chat_input.text.empty());
  EXPECT_FALSE(run.out.chat_message);
}

TEST(ChatWindow, TheFieldHoldsAtMostTwoHundredCharacters) {
  ChatRun run;
  run.type("/");
  run.pass();
  run.pass();
  run.type(std::string(260, 'a').c_str());
  EXPECT_EQ(run.state.chat_input.text.size(), 200u);
}

TEST(ChatWindow, ASlashTypedIntoAnotherFieldDoesNotOpenIt) {
  ChatRun run;
  run.with_other_field = true;
  run.pass();
  // Click into the other field, then type a slash there.
  run.ui.mouse(640, 430);
  run.pass();
  run.ui.mouse(640, 430, true);
  run.pass();
  run.ui.mouse(640, 430, false);
  run.pass();
  // Without a focused field the slash would open the chat, and the test would say nothing about
  // typing elsewhere.
  ASSERT_NE(ImGui::GetCurrentContext()->ActiveId, 0u);
  run.type("/");
  EXPECT_FALSE(run.state.chat_input.open);
  EXPECT_STREQ(run.other_field, "/");
}

TEST(ChatWindow, DisabledChatDrawsNothingAndClosesTheInput) {
  ChatRun run;
  run.in.chat_lines = {{"ada", "hi"}};
  run.type("/");
  EXPECT_TRUE(run.state.chat_input.open);
  run.in.chat_enabled = false;
  run.pass();
  EXPECT_FALSE(run.state.chat_input.open);
  ImGuiWindow* w = ImGui::FindWindowByName("##halvern-chat");
  // ImGui keeps a window it has once drawn, so finding it by name is not enough; Active tells
  // whether the last pass drew it.
  EXPECT_TRUE(w == nullptr || !w->Active);
  run.type("/");
  EXPECT_FALSE(run.state.chat_input.open);
}

}  // namespace
}  // namespace hv::shell

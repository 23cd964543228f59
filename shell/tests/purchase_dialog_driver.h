#pragma once
// The window's UI root run headless around the purchase confirmation: each
// pass advances the toolkit's own clock by the time given, so the 0.6 s of
// arming pass without waiting; the pointer clicks the dialog's buttons and
// Escape is pressed and released; what the frame would send the simulation
// is kept in order.

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "shell/ui_root/ui_root.h"
#include "ui/tests/headless_pass.h"

namespace hv::shell {

// Decisions in a failed expectation, as words.
inline void PrintTo(const PurchaseDecision& d, std::ostream* out) {
  *out << (d.kind == PurchaseDecision::Kind::Buy ? "Buy " : "Cancel ") << d.id;
}

namespace test {

struct PurchaseDialogDriver {
  ui::test::HeadlessUi ui;
  UiRootState state;
  UiRootInputs in;
  UiRootOutputs out;
  // Drawn before the root in every pass: what lies under the backdrop.
  std::function<void()> beneath;
  // The decisions of every pass, and the messages they became.
  std::vector<PurchaseDecision> decisions;
  std::vector<engine::AppMessage> messages;

  PurchaseDialogDriver() { in.overlay_mode = 2; }

  void pass(float dt = 1.0f / 60) {
    ui.bare_pass(
        [&] {
          if (beneath) beneath();
          out = draw_ui_root(in, state);
        },
        dt);
    if (out.purchase_decision) decisions.push_back(*out.purchase_decision);
    for (engine::AppMessage& m : ui_root_messages(out)) messages.push_back(std::move(m));
  }
  ImGuiWindow* dialog() const { return ImGui::FindWindowByName("##halvern-purchase"); }
  // The buttons' centres: Buy then Cancel on the dialog's last row, inside
  // its 16-point margin.
  ImVec2 buy_at() const {
    const ImGuiWindow* w = dialog();
    return {w->Pos.x + 16 + 48, w->Pos.y + w->Size.y - 16 - 13};
  }
  ImVec2 cancel_at() const { return {buy_at().x + 96 + 8, buy_at().y}; }

  // Moves, presses and releases over three passes; the decisions they made.
  std::vector<PurchaseDecision> click(ImVec2 at) {
    const size_t before = decisions.size();
    for (const bool down : {false, true, false}) {
      ui.mouse(at.x, at.y, down);
      pass();
    }
    return {decisions.begin() + static_cast<std::ptrdiff_t>(before), decisions.end()};
  }
  // Escape down for one pass, then up; the decisions they made.
  std::vector<PurchaseDecision> escape() {
    const size_t before = decisions.size();
    for (const bool down : {true, false}) {
      ui.key(ImGuiKey_Escape, down);
      pass();
    }
    return {decisions.begin() + static_cast<std::ptrdiff_t>(before), decisions.end()};
  }
};

}  // namespace test
}  // namespace hv::shell

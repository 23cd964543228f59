/*
 * Reads the store's prompt from JSON, works out its rows and whether Buy may be pressed, and draws
 * it as a modal dialog over a dimmed backdrop. Drawing is done afresh each frame: arm_purchase
 * first updates the caller's PurchaseSeen, its answer goes through buy_enabled to the Buy button,
 * and a press comes back as a PurchaseDecision. PurchaseSeen is the only state these functions
 * carry between frames, so the caller has to pass the same one each time. Nothing here closes the
 * dialog; it stands for as long as the caller passes a prompt.
 */
#include "shell/ui_root/purchase_dialog.h"

#include <imgui_internal.h>

#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::shell {

namespace {

// A missing member, a negative number, a fraction or a string all read as 0.
uint64_t json_u64(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  return m && m->kind() == json::Kind::PosInt ? m->number().u : 0;
}

// No value for a missing or non-integer balance, which purchase_rows then shows as "Loading".
std::optional<int64_t> json_balance(const json::Value& v) {
  const json::Value* m = v.find("balance");
  if (!m || !m->is_integer()) return std::nullopt;
  const json::Number n = m->number();
  if (n.kind == json::Kind::NegInt) return n.i;
  // A balance above INT64_MAX is held at INT64_MAX; a plain cast would make it negative and so
  // block Buy.
  return n.u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(n.u);
}

// One line of the dialog: the label in a 120 x 24 cell, then the value.
void purchase_row(const PurchaseRow& row) {
  // The row's middle is 12 below its top, half the cell's 24, so the label and the value line up
  // in spite of their different font sizes.
  const ui::Theme t = ui::ui_theme();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::KitFont value_font = ui::kit_font(ui::FontFamily::Proportional, 12);
  const float mid = at.y + 12;
  ui::aligned_text(painter, at.x, mid, ui::Align::Left, row.label, ui::kit_font(ui::FontFamily::Proportional, 13),
                   ui::col32(t.muted));
  const ui::Rect value = ui::aligned_text(painter, at.x + 120 + ImGui::GetStyle().ItemSpacing.x, mid, ui::Align::Left,
                                          row.value, value_font, ui::col32(t.text));
  // The item runs from the label's left to the value's right edge; text painted through the draw
  // list does not move the cursor by itself.
  ImGui::Dummy({value.max.x - at.x, 24});
}

// balance - price in signed decimal, exact over the whole range of both.
std::string balance_after(int64_t balance, uint64_t price) {
  // Enough balance: both sides are unsigned here, so 100 - 30 gives "70" without a signed step
  // that could overflow.
  if (balance >= 0 && static_cast<uint64_t>(balance) >= price) return std::to_string(static_cast<uint64_t>(balance) - price);
  // The magnitude price - balance, with a negative balance's magnitude taken
  // without overflow.
  const uint64_t below = balance >= 0 ? 0 : static_cast<uint64_t>(-(balance + 1)) + 1;
  // Here the balance is below the price, so price - above cannot go under zero. Balance 3 and
  // price 10 give above 3, below 0 and "-7"; balance -5 and price 10 give above 0, below 5 and
  // "-15".
  const uint64_t above = balance >= 0 ? static_cast<uint64_t>(balance) : 0;
  const uint64_t magnitude = price - above;
  // With a negative balance the sum of both magnitudes can pass 64 bits; it is then held at
  // UINT64_MAX instead of wrapping round to a small debt.
  if (magnitude > UINT64_MAX - below) return "-" + std::to_string(UINT64_MAX);
  return "-" + std::to_string(magnitude + below);
}

// The false turns key repeat off: a held Escape counts once, when it goes down, and does not go on
// to cancel a prompt that follows.
bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

}  // namespace

// Anything but an object, null included, means no prompt. Within an object, missing amounts become
// 0 and a missing balance stays unknown.
std::optional<PurchasePrompt> purchase_prompt_from_json(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  PurchasePrompt p;
  p.balance = json_balance(v);
  p.id = json::string_member(v, "id");
  p.name = json::string_member(v, "name");
  p.kind = json::string_member(v, "kind");
  p.price_usd = json::string_member(v, "price_usd");
  // Set only by a string, since the dialog draws its error line whenever this holds a value.
  if (const json::Value* e = v.find("error"); e && e->is_string()) p.error = std::string(e->as_string());
  p.price = json_u64(v, "price");
  p.creator_gets = json_u64(v, "creator_gets");
  p.platform_gets = json_u64(v, "platform_gets");
  if (const json::Value* w = v.find("buying")) p.buying = w->as_bool();
  return p;
}

// Another id or price restarts the wait, so a click meant for the old offer does not buy the new
// one: shown at 10.0 and repriced at 10.5, a prompt arms at about 11.1, not 10.6. A change of
// balance, error or buying leaves the wait running. The any flag makes the very first prompt count
// as new even if its id is empty and its price 0.
bool arm_purchase(const PurchasePrompt& prompt, PurchaseSeen& seen, double now) {
  if (!seen.any || seen.id != prompt.id || seen.price != prompt.price) seen = {prompt.id, prompt.price, now, true};
  return now - seen.first_shown >= kPurchaseArmSeconds;
}

bool buy_enabled(const PurchasePrompt& prompt, bool armed) {
  // An unknown balance does not hold Buy back. The sign is tested before the cast because -1 as
  // unsigned would be the largest number there is and would afford any price.
  const bool affordable = !prompt.balance || (*prompt.balance >= 0 && static_cast<uint64_t>(*prompt.balance) >= prompt.price);
  return armed && !prompt.buying && affordable;
}

std::vector<PurchaseRow> purchase_rows(const PurchasePrompt& p) {
  std::vector<PurchaseRow> rows;
  rows.push_back({"Price", std::to_string(p.price) + " Davedi (" + p.price_usd + ")"});
  rows.push_back({"Creator Gets", std::to_string(p.creator_gets) + " Davedi"});
  rows.push_back({"Platform Gets", std::to_string(p.platform_gets) + " Davedi"});
  rows.push_back({"Your Davedi", p.balance ? std::to_string(*p.balance) : "Loading"});
  if (p.balance) rows.push_back({"After", balance_after(*p.balance, p.price)});
  return rows;
}

std::string purchase_kind_line(const PurchasePrompt& prompt) { return prompt.kind == "cosmetic" ? "Cosmetic" : "Pass"; }

// Call it inside an ImGui frame, once per frame while the prompt is up. It answers with at most
// one decision, in the frame of the press, and with none otherwise.
std::optional<PurchaseDecision> draw_purchase_confirmation(const PurchasePrompt& prompt, PurchaseSeen& seen) {
  const ui::Theme t = ui::ui_theme();
  const bool armed = arm_purchase(prompt, seen, ImGui::GetTime());
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImGuiWindowFlags area_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground;

  // The backdrop takes every click and drag over the window.
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##halvern-purchase-backdrop", nullptr, area_flags | ImGuiWindowFlags_NoNav);
  ui::float_in_front();
  const ui::Rect screen{vp->Pos, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}};
  // The response is dropped on purpose: a click beside the dialog is swallowed and does not
  // cancel.
  ui::interact_at(ImGui::GetID("backdrop"), screen, {.click = true, .drag = true, .enabled = true});
  ImGui::GetWindowDrawList()->AddRectFilled(screen.min, screen.max, IM_COL32(0, 0, 0, 140));
  ImGui::End();
  ImGui::PopStyleVar(2);

  // Placed by its own centre in every frame, so it stays centred when the main window is resized
  // or an error line makes it taller.
  ImGui::SetNextWindowPos(screen.centre(), ImGuiCond_Always, {0.5f, 0.5f});
  // The width is fixed at 352, which is 320 of content and 16 of padding on either side; the
  // height is free for AlwaysAutoResize to fit to the rows.
  ImGui::SetNextWindowSizeConstraints({320 + 32, 0}, {320 + 32, FLT_MAX});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::col32(t.base));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::col32(t.border));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {16, 16});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 4});
  ImGui::Begin("##halvern-purchase", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_AlwaysAutoResize);
  ui::float_in_front();
  // Takes the focus back whenever another window has it, so that keyboard navigation stays with
  // the dialog.
  if (!ImGui::IsWindowFocused()) ImGui::FocusWindow(ImGui::GetCurrentWindow());

  ImDrawList* painter = ImGui::GetWindowDrawList();
  // Paints the text at the cursor, then reserves its measured size so that the next line starts
  // below it.
  auto line = [&](std::string_view text, ui::KitFont font, ui::Rgba colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ui::text_size(text, font);
    ui::aligned_text(painter, at.x, at.y + size.y / 2, ui::Align::Left, text, font, ui::col32(colour));
    ImGui::Dummy(size);
  };
  line(prompt.name, ui::text_style_font(ui::TextStyle::Heading), t.text);
  line(purchase_kind_line(prompt), ui::text_style_font(ui::TextStyle::Small), t.muted);
  ImGui::Dummy({0, 8});
  for (const PurchaseRow& row : purchase_rows(prompt)) purchase_row(row);
  if (prompt.error) {
    ImGui::Dummy({0, 4});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The icon and the message share a middle 8 below the top of a 16 high line; the message
    // starts where the icon's measured right edge ends.
    const ui::Rect icon = ui::aligned_text(painter, at.x, at.y + 8, ui::Align::Left, ui::icon_glyph(0xF8B6),
                                           ui::kit_font(ui::FontFamily::MaterialIcons, 16), ui::col32(t.danger));
    const ui::Rect text = ui::aligned_text(painter, icon.max.x + ImGui::GetStyle().ItemSpacing.x, at.y + 8,
                                           ui::Align::Left, *prompt.error,
                                           ui::kit_font(ui::FontFamily::Proportional, 12), ui::col32(t.danger));
    ImGui::Dummy({text.max.x - at.x, 16});
  }
  ImGui::Dummy({0, 12});

  std::optional<PurchaseDecision> decision;
  // While a purchase is under way the label reads "Buying" and both buttons are disabled, so no
  // second answer can be given.
  const ui::Response buy = ui::text_button({.label = prompt.buying ? "Buying" : "Buy",
                                            .min_width = 96,
                                            .height = 26,
                                            .kind = ui::ButtonKind::Primary,
                                            .enabled = buy_enabled(prompt, armed)});
  // The decision carries the prompt's id, which tells the receiver which offer was answered.
  if (buy.clicked) decision = PurchaseDecision{PurchaseDecision::Kind::Buy, prompt.id};
  ImGui::SameLine(0, 8);
  const ui::Response cancel = ui::text_button(
      {.label = "Cancel", .min_width = 96, .height = 26, .kind = ui::ButtonKind::Secondary, .enabled = !prompt.buying});
  if (cancel.clicked && !decision) decision = PurchaseDecision{PurchaseDecision::Kind::Cancel, prompt.id};
  ImGui::End();
  // These counts match the four style variables and two colours pushed before Begin; a push added
  // there needs its pop here.
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);

  // Escape follows the Cancel button's rule and does nothing while buying. It works before the
  // prompt is armed, and a Buy click in the same frame wins over it.
  if (!decision && !prompt.buying && escape_pressed())
    decision = PurchaseDecision{PurchaseDecision::Kind::Cancel, prompt.id};
  return decision;
}

}  // namespace hv::shell

/*
 * Draws the account form in one of two shapes, picked by account_form: signing in or creating an
 * account, or finishing an account begun with Google. The fields edit AccountFlow in place, and
 * the buttons append bare AccountRequest values, so whoever handles a request finds its data in
 * the flow. That is why the handle is lowercased and the birthday texts are turned into birthdate
 * before a request that uses them is queued. Errors come back through auth_error, and its value
 * decides where in the form the message appears.
 */
#include "player/pages/me/account_form.h"

#include <imgui.h>

#include <algorithm>

#include "platform/text/lower_case.h"
#include "platform/text/white_space.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "player/pages/me/account_field.h"
#include "player/pages/me/account_rules.h"
#include "player/pages/me/birthday_picker.h"
#include "player/pages/me/google_mark.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

struct FormInk {
  Rgba primary, secondary, muted, link, error;
};

FormInk form_ink(bool dark) {
  if (dark) return {{238, 245, 252, 255}, {186, 202, 219, 255}, {138, 155, 176, 255}, {98, 213, 255, 255}, {255, 107, 107, 255}};
  return {{15, 28, 43, 255}, {61, 76, 94, 255}, {86, 102, 122, 255}, {10, 111, 158, 255}, {194, 58, 58, 255}};
}

ui::KitFont font(ui::FontFamily family, float size) { return ui::kit_font(family, size); }

// Called after each edit, so capitals do not stay in the box, and again before requests that may
// carry the handle.
void normalize_handle(AccountFlow& flow) { flow.handle = to_lowercase_text(flow.handle); }

// Keeps the birthday text when the picker's texts make a usable one.
bool take_birthdate(AccountFlow& flow) {
  auto date = parse_birthdate(flow);
  // Texts that make no date leave the earlier birthdate untouched, and the caller decides whether
  // that stops the request.
  if (!date) return false;
  flow.birthdate = std::move(*date);
  return true;
}

void mode_tabs(bool dark, AccountFlow& flow, bool busy, float width) {
  const FormInk ink = form_ink(dark);
  // Reserves the whole bar in the layout. The tabs are then placed by rectangle inside it and take
  // no further room.
  const ui::Response bar = ui::interact(ui::position_id("auth-tabs"), {width, 40}, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(bar.rect.min, bar.rect.max, paint_colour(dark ? Rgba{9, 16, 25, 255} : Rgba{255, 255, 255, 255}),
                         6);
  // A margin of 4 on each side: a bar of 360 leaves 352, so each tab is 176 wide.
  const ui::Rect inner = bar.rect.expanded(-4);
  const float half = inner.width() / 2;
  struct Tab {
    const char* label;
    bool mode;
  };
  for (const Tab tab : {Tab{"Sign in", false}, Tab{"Create account", true}}) {
    const float x0 = inner.min.x + (tab.mode ? half : 0);
    const ui::Rect rect{{x0, inner.min.y}, {x0 + half, inner.max.y}};
    ImGui::PushID("auth-tab");
    const ImGuiID id = ImGui::GetID(tab.label);
    ImGui::PopID();
    const ui::Response r = ui::interact_at(id, rect, {.click = !busy, .enabled = !busy});
    const bool selected = tab.mode == flow.sign_up_mode;
    if (selected)
      painter->AddRectFilled(rect.min, rect.max, paint_colour(dark ? Rgba{29, 44, 66, 255} : Rgba{227, 234, 242, 255}), 4);
    const ImVec2 c = rect.centre();
    ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, tab.label, font(ui::FontFamily::FiraMedium, 13),
                     paint_colour(selected ? ink.primary : ink.secondary));
    // A click on the tab already selected changes nothing and keeps its error. A real switch drops
    // the error, which belonged to the other mode.
    if (r.clicked && !busy && tab.mode != flow.sign_up_mode) {
      flow.sign_up_mode = tab.mode;
      flow.auth_error.clear();
    }
  }
}

void google_button(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, bool busy, float width) {
  const ui::Response r = ui::interact(ui::position_id("auth-google"), {width, 40}, {.click = !busy, .enabled = !busy});
  if (r.hovered) ui::request_cursor(busy ? ui::CursorKind::Default : ui::CursorKind::Pointer);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(r.rect.min, r.rect.max, paint_colour(dark ? Rgba{19, 19, 20, 255} : Rgba{255, 255, 255, 255}), 4);
  painter->AddRect(r.rect.min, r.rect.max,
                   paint_colour(dark ? Rgba{142, 145, 143, 255} : Rgba{116, 119, 117, 255}), 4, 0, 1);
  const float cy = r.rect.centre().y;
  google_mark(painter, {{r.rect.min.x + 12, cy - 10}, {r.rect.min.x + 32, cy + 10}});
  // The label fades to half opacity while busy; the frame and the mark stay as they are.
  const Rgba label_ink = busy ? (dark ? Rgba{114, 114, 114, 128} : Rgba{16, 16, 16, 128})
                              : (dark ? Rgba{227, 227, 227, 255} : Rgba{31, 31, 31, 255});
  ui::aligned_text(painter, r.rect.min.x + 42, cy, ui::Align::Left,
                   flow.sign_up_mode ? "Sign up with Google" : "Sign in with Google",
                   font(ui::FontFamily::FiraMedium, 14), paint_colour(label_ink));
  // A birthday that is already usable is kept for the request, but an incomplete one does not hold
  // Google sign-in back, since finish_step has its own picker.
  if (!r.clicked || busy) return;
  (void)take_birthdate(flow);
  normalize_handle(flow);
  requests.push_back(AccountRequest::StartGoogleSignIn);
}

void or_divider(bool dark, float width) {
  const FormInk ink = form_ink(dark);
  const ui::Response r = ui::interact(ui::position_id("auth-or"), {width, 16}, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 c = r.rect.centre();
  ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, "or", font(ui::FontFamily::Proportional, 12),
                   paint_colour(ink.muted));
  const ImU32 line = paint_colour(dark ? Rgba{28, 34, 38, 38} : Rgba{2, 7, 14, 46});
  // Gives the line the same fraction of a pixel wherever the row lands: 108.3 and 108.9 both
  // become 108.5, so it looks alike at any scroll position.
  const float y = std::floor(c.y) + 0.5f;
  // Both halves stop 16 short of the centre to leave room for the word.
  painter->AddLine({r.rect.min.x, y}, {c.x - 16, y}, line, 1);
  painter->AddLine({c.x + 16, y}, {r.rect.max.x, y}, line, 1);
}

void strength_meter(bool dark, std::string_view password) {
  const int n = password_strength(password);
  const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
  const ui::Response r = ui::interact(ui::position_id("auth-strength"), {w, 4}, {});
  // Four bars with three gaps of 4: at the full width of 360 each bar is 87 and the next starts 91
  // further on. In a very narrow column a bar keeps at least 4.
  const float s = std::max((w - 12) / 4, 4.0f);
  // Green holds for 3 and above, and the two tests below replace it for 1 and 2. At 0 the colour
  // is not used, because the loop then paints only the track.
  Rgba level = dark ? Rgba{94, 224, 138, 255} : Rgba{22, 128, 74, 255};
  if (n == 1) level = dark ? Rgba{255, 107, 107, 255} : Rgba{194, 58, 58, 255};
  if (n == 2) level = {248, 222, 115, 255};
  const Rgba track = dark ? Rgba{28, 34, 38, 38} : Rgba{2, 7, 14, 46};
  ImDrawList* painter = ImGui::GetWindowDrawList();
  for (int i = 0; i < 4; ++i) {
    const float x = r.rect.min.x + i * (s + 4);
    painter->AddRectFilled({x, r.rect.min.y}, {x + s, r.rect.max.y}, paint_colour(i < n ? level : track), 2);
  }
}

void muted_line(bool dark, std::string_view text) { text_label(styled_text(text, 12, 0, form_ink(dark).muted)); }

void finish_step(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, const AccountFormFrame& f) {
  const FormInk ink = form_ink(dark);
  text_label(styled_text("Finish creating your account", 18, 2, ink.primary));
  add_space(4);
  // The ids here end in "-finish", which keeps these editors apart from those of
  // sign_in_or_create, though both edit the same flow.
  field_caption_row(dark, "Handle", {}, f.width);
  (void)account_text_field(dark, flow.handle, {.id_text = "auth-handle-finish", .busy = f.busy, .width = f.width});
  normalize_handle(flow);
  field_caption_row(dark, "Display name", {}, f.width);
  (void)account_text_field(dark, flow.display_name,
                           {.id_text = "auth-display-finish", .hint = "How friends see you", .busy = f.busy, .width = f.width});
  field_caption_row(dark, "Birthday", {}, f.width);
  birthday_picker(dark, flow, f.busy, f.width);
  muted_line(dark, "Not shown on your profile.");
  // This step has no place beside a field for particular errors, so every message goes here.
  if (!flow.auth_error.empty()) form_error_line(dark, flow.auth_error);
  add_space(8);
  // Worked out after the fields and the picker, so an edit made in this frame already counts.
  const bool ready = finish_account_ready(flow, today_date());
  // The birthday is taken only after a click, as the last condition. If it makes no date, no
  // request is queued.
  if (themed_button(dark, {.width = f.width, .label = "Create account", .height = 40, .enabled = !f.busy && ready,
                           .variant = ButtonVariant::Primary})
          .clicked &&
      take_birthdate(flow)) {
    normalize_handle(flow);
    requests.push_back(AccountRequest::FinishGoogleAccount);
  }
  add_space(8);
  // A click while busy is ignored, so the grant is not dropped under a running request.
  if (themed_button(dark, {.width = f.width, .label = "Back to sign in", .height = 32, .variant = ButtonVariant::Quiet})
          .clicked &&
      !f.busy) {
    // Clearing this flag makes account_form draw the sign-in shape from the next frame on. The
    // pending grant goes with it, while the handle, display name and birthday typed so far stay in
    // the flow.
    flow.completing_google = false;
    flow.pending_grant.clear();
    flow.auth_error.clear();
    flow.sign_up_mode = false;
  }
}

void sign_in_or_create(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, const AccountFormFrame& f) {
  mode_tabs(dark, flow, f.busy, f.width);
  google_button(dark, flow, requests, f.busy, f.width);
  or_divider(dark, f.width);
  // Read after mode_tabs, so a tab clicked in this frame already decides which fields follow.
  const bool create = flow.sign_up_mode;
  // This error marks both the email and the password box and is written under the password, not at
  // the end of the form.
  const bool wrong = flow.auth_error == kWrongPassword;
  field_caption_row(dark, "Email", {}, f.width);
  (void)account_text_field(dark, flow.email,
                           {.id_text = "auth-email", .hint = "Email address", .error = wrong, .busy = f.busy, .width = f.width});
  field_caption_row(dark, "Password", create ? std::string_view{} : "Forgot password?", f.width);
  // The field was already drawn with the old setting when the click is reported, so the password
  // appears or hides in the next frame.
  if (account_text_field(dark, flow.password,
                         {.id_text = "auth-password", .hint = "Password", .password = true, .shown = flow.show_password,
                          .error = wrong, .busy = f.busy, .width = f.width}))
    flow.show_password = !flow.show_password;
  if (wrong) form_error_line(dark, kWrongPassword);
  if (create) {
    strength_meter(dark, flow.password);
    field_caption_row(dark, "Handle", {}, f.width);
    (void)account_text_field(dark, flow.handle, {.id_text = "auth-handle", .busy = f.busy, .width = f.width});
    normalize_handle(flow);
    field_caption_row(dark, "Display name", {}, f.width);
    (void)account_text_field(dark, flow.display_name,
                             {.id_text = "auth-display", .hint = "How friends see you", .busy = f.busy, .width = f.width});
    field_caption_row(dark, "Birthday", {}, f.width);
    birthday_picker(dark, flow, f.busy, f.width);
    muted_line(dark, "Not shown on your profile.");
    // The age error stands under the birthday it is about, and so only while creating an account.
    if (flow.auth_error == kUnderage) form_error_line(dark, kUnderage);
  }
  ButtonSpec main{.width = f.width, .height = 40, .variant = ButtonVariant::Primary};
  // Busy is tested first, so a running request locks the button in both modes, whatever the fields
  // hold.
  if (f.busy) {
    main.label = "Signing in\u2026";
    main.enabled = false;
  } else if (create) {
    main.label = "Create account";
    main.enabled = create_account_ready(flow, today_date());
  } else {
    main.label = "Sign in";
    main.enabled = sign_in_ready(flow);
  }
  if (themed_button(dark, main).clicked && main.enabled) {
    if (!create) {
      requests.push_back(AccountRequest::EmailSignIn);
    } else {
      // Handle and birthday are brought into their final form before the request is queued. A
      // birthday that makes no date stops the sign-up here.
      normalize_handle(flow);
      if (take_birthdate(flow)) requests.push_back(AccountRequest::SignUp);
    }
  }
  if (create) muted_line(dark, "By creating an account, you agree to the Terms and Privacy Policy.");
  // The two excluded errors have their places beside the fields above, and without the test a
  // wrong password would be shown twice. form_shows_error_line mirrors these conditions and has to
  // change along with them.
  if (!flow.auth_error.empty() && flow.auth_error != kWrongPassword && flow.auth_error != kUnderage)
    form_error_line(dark, flow.auth_error);
}

}  // namespace

// Takes a row of 20 with the caption at its left edge and the link text, if there is one, ending
// at its right edge.
void field_caption_row(bool dark, std::string_view caption, std::string_view link, float width) {
  const FormInk ink = form_ink(dark);
  const ui::Response r = ui::interact(ui::position_id("auth-caption"), {width, 20}, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float cy = r.rect.centre().y;
  const ui::KitFont medium = font(ui::FontFamily::FiraMedium, 13);
  ui::aligned_text(painter, r.rect.min.x, cy, ui::Align::Left, caption, medium, paint_colour(ink.secondary));
  if (!link.empty()) ui::aligned_text(painter, r.rect.max.x, cy, ui::Align::Right, link, medium, paint_colour(ink.link));
}

void form_error_line(bool dark, std::string_view message) {
  const FormInk ink = form_ink(dark);
  const float width = ImGui::GetContentRegionAvail().x;
  const ui::Response r = ui::interact(ui::position_id("auth-error"), {width, ImGui::GetFrameHeight()}, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float cy = r.rect.centre().y;
  // The returned rectangle tells where the icon ends, and the message starts 6 after that.
  const ui::Rect glyph = ui::aligned_text(painter, r.rect.min.x, cy, ui::Align::Left, ui::icon_glyph(0xF8B6),
                                          font(ui::FontFamily::MaterialIconsOutlined, 14), paint_colour(ink.error));
  // A message longer than the line (a request that got no answer names its
  // whole address) ends in "…", and the pointer resting on it shows it all.
  const ui::KitFont text_font = font(ui::FontFamily::Proportional, 12);
  // The message gets what the icon and the gap leave: in a row of 360 with an icon ending at 14,
  // that is 340.
  const std::string shown = ui::elide_text(message, text_font, r.rect.max.x - glyph.max.x - 6);
  ui::aligned_text(painter, glyph.max.x + 6, cy, ui::Align::Left, shown, text_font, paint_colour(ink.error));
  // A difference means the text was cut, so a message that fits gets no tooltip.
  if (shown != message) {
    // The launcher's windows have no padding of their own; the tooltip does.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8, 6});
    ui::show_tooltip(r, message);
    ImGui::PopStyleVar();
  }
}

bool form_shows_error_line(const AccountFlow& flow) {
  if (flow.auth_error.empty()) return false;
  // An error shows in every case but one: kUnderage in sign-in mode, where no birthday is on the
  // form. A wrong password while signing in gives true, and so does kUnderage once sign_up_mode is
  // set.
  return flow.completing_google || flow.sign_up_mode || flow.auth_error != kUnderage;
}

void account_form(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, const AccountFormFrame& frame) {
  if (frame.header) {
    const FormInk ink = form_ink(dark);
    // Drawn before the tabs, so after a click on one the title follows a frame later than the
    // fields.
    text_label(styled_text(flow.sign_up_mode ? "Join Halvern Rire" : "Sign in to play", 22, 2, ink.primary));
    text_label(styled_text("Ages 13 and up.", 14, 0, ink.muted));
    add_space(4);
  }
  // Finishing a Google account comes before the tabs' mode, which is left out of account until
  // completing_google is cleared.
  if (flow.completing_google)
    finish_step(dark, flow, requests, frame);
  else
    sign_in_or_create(dark, flow, requests, frame);
}

}  // namespace hv::player

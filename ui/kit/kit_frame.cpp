/*
 * Keeps what widgets tell the kit during a pass and answers the questions asked about it
 * afterwards, all in the current context's record. Most facts are stamped with the toolkit's frame
 * count, and a reader compares the stamp with the current count, so a fact expires by itself once
 * the next frame begins. Readers must therefore run after the widgets have drawn and before the
 * next frame starts. Flags and eased values carry no stamp and stay until changed. Without a
 * record the setters do nothing and the readers fall back to a default or to the toolkit's own
 * state.
 */
#include <algorithm>
#include <imgui_internal.h>

#include "ui/kit/kit.h"
#include "ui/kit/response.h"

namespace hv::ui {

namespace {

constexpr std::string_view kRoomyRowsFlag = "halvern-ui roomy rows";

// The toolkit's nine shapes in the window's cursor kinds.
CursorKind toolkit_cursor(ImGuiMouseCursor shape) {
  // The arrow, and any shape without a case here, becomes Default.
  switch (shape) {
    case ImGuiMouseCursor_None: return CursorKind::None;
    case ImGuiMouseCursor_TextInput: return CursorKind::Text;
    case ImGuiMouseCursor_ResizeAll: return CursorKind::Move;
    case ImGuiMouseCursor_ResizeNS: return CursorKind::NsResize;
    case ImGuiMouseCursor_ResizeEW: return CursorKind::EwResize;
    case ImGuiMouseCursor_ResizeNESW: return CursorKind::NeswResize;
    case ImGuiMouseCursor_ResizeNWSE: return CursorKind::NwseResize;
    case ImGuiMouseCursor_Hand: return CursorKind::Pointer;
    case ImGuiMouseCursor_NotAllowed: return CursorKind::NotAllowed;
    default: return CursorKind::Default;
  }
}

}  // namespace

ImGuiID ui_flag_id(std::string_view name) { return ImHashStr(name.data(), name.size()); }

void set_ui_flag(ImGuiID id, bool value) {
  if (KitRecord* record = kit_record()) record->flags[id] = {FlagValue::Type::Bool, value};
}

// An entry of the other type counts as absent, so it gives `fallback` rather than its value.
bool ui_flag(ImGuiID id, bool fallback) {
  const KitRecord* record = kit_record();
  if (!record) return fallback;
  const auto it = record->flags.find(id);
  return it != record->flags.end() && it->second.type == FlagValue::Type::Bool ? it->second.value : fallback;
}

void set_roomy_rows(bool value) {
  if (KitRecord* record = kit_record()) record->flags[ui_flag_id(kRoomyRowsFlag)] = {FlagValue::Type::RoomyRows, value};
}

bool roomy_rows() {
  const KitRecord* record = kit_record();
  if (!record) return false;
  const auto it = record->flags.find(ui_flag_id(kRoomyRowsFlag));
  return it != record->flags.end() && it->second.type == FlagValue::Type::RoomyRows && it->second.value;
}

// Until their owners set them, reduced motion reads as off and seam pills as on.
bool reduced_motion() { return ui_flag(ui_flag_id(kReducedMotionFlag), false); }
bool seam_pills() { return ui_flag(ui_flag_id(kSeamPillsFlag), true); }

// The last request in a pass wins, as each overwrites the one before.
void request_cursor(CursorKind kind) {
  KitRecord* record = kit_record();
  if (!record) return;
  record->cursor = kind;
  record->cursor_frame = ImGui::GetFrameCount();
}

CursorKind ui_cursor_request() {
  const KitRecord* record = kit_record();
  if (record && record->cursor_frame == ImGui::GetFrameCount()) return record->cursor;
  return toolkit_cursor(ImGui::GetMouseCursor());
}

void claim_typing(TypingOrder order) {
  KitRecord* record = kit_record();
  if (!record) return;
  record->typing_frame = ImGui::GetFrameCount();
  if (order == TypingOrder::TextFirst) record->typing_first_frame = ImGui::GetFrameCount();
  if (order == TypingOrder::InOrder) record->typing_in_order_frame = ImGui::GetFrameCount();
}

void count_presses(const CountedKeys& keys) {
  KitRecord* record = kit_record();
  if (!record) return;
  // The first call in a frame drops the keys of an earlier one; later calls add theirs, so several
  // widgets can count in one pass.
  if (record->counted_frame != ImGui::GetFrameCount()) {
    record->counted = {};
    record->counted_frame = ImGui::GetFrameCount();
  }
  record->counted |= keys;
}

CountedKeys counted_keys() {
  CountedKeys keys = text_edit_counted_keys();
  const KitRecord* record = kit_record();
  if (record && record->counted_frame == ImGui::GetFrameCount()) keys |= record->counted;
  return keys;
}

void count_clicks(const ImVec2& min, const ImVec2& max) {
  KitRecord* record = kit_record();
  if (!record) return;
  if (record->click_areas_frame != ImGui::GetFrameCount()) {
    record->click_areas.clear();
    record->click_areas_frame = ImGui::GetFrameCount();
  }
  record->click_areas.push_back({min.x, min.y, max.x, max.y});
}

std::vector<ClickArea> counted_click_areas() {
  const KitRecord* record = kit_record();
  if (record && record->click_areas_frame == ImGui::GetFrameCount()) return record->click_areas;
  return {};
}

// If `clicks_again` gives 2 in the frame of the press, that frame counts 2 and the frame of the
// release 1 more, 3 in all.
int click_count(const Response& button) {
  // The clicks after the press count in its frame, the press's own at its release.
  return (button.clicked ? 1 : 0) + (button.pressed ? clicks_again(ImGuiMouseButton_Left) : 0);
}

bool widget_took_keys() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const KitRecord* record = kit_record();
  return g && record && record->typing_frame == g->FrameCount;
}

bool typing_read_first() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const KitRecord* record = kit_record();
  // `widget_took_keys` must come first: it is false when the context or the record is null, which
  // keeps the dereferences after it from running.
  return widget_took_keys() && record->typing_first_frame == g->FrameCount;
}

bool typing_read_in_order() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const KitRecord* record = kit_record();
  return widget_took_keys() && record->typing_in_order_frame == g->FrameCount;
}

bool typing_wanted() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  // Compared with 1 because the toolkit holds -1 here while no field has asked, which would pass
  // as true.
  return g && (g->WantTextInputNextFrame == 1 || widget_took_keys());
}

void hold_typing_for_field() {
  // Between passes the count is still that of the pass just ended, so `typing_held` is true only
  // until the next frame begins.
  if (KitRecord* record = kit_record()) record->typing_hold_frame = ImGui::GetFrameCount();
}

void release_keyboard() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return;
  ImGui::ClearActiveID();
  // The field asked for typing while it drew in this pass; it no longer has it.
  g->WantTextInputNextFrame = 0;
  // -1 matches no frame, so `widget_took_keys` and the readers built on it turn false at once,
  // within the same frame.
  if (KitRecord* record = kit_record()) record->typing_frame = -1;
}

// Call between the window's Begin and End. The id is noted so that `in_front_of_panels` can tell
// this window from a panel later in the pass.
void float_in_front() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(window);
  KitRecord* record = kit_record();
  if (!record) return;
  if (record->floating_frame != ImGui::GetFrameCount()) {
    record->floating.clear();
    record->floating_frame = ImGui::GetFrameCount();
  }
  record->floating.push_back(window->ID);
}

void in_front_of_panels() {
  ImGuiWindow* self = ImGui::GetCurrentWindow();
  // To the very front first, then back behind the lowest floating window: panel, seam, pop-up,
  // dialog becomes panel, pop-up, dialog, seam, and then the first order again. With nothing
  // floating it stays in front.
  ImGui::BringWindowToDisplayFront(self);
  const KitRecord* record = kit_record();
  const bool floated_now = record && record->floating_frame == ImGui::GetFrameCount();
  constexpr ImGuiWindowFlags kOver = ImGuiWindowFlags_Popup | ImGuiWindowFlags_Modal | ImGuiWindowFlags_Tooltip;
  // The windows in display order, the back first: behind the first that floats.
  for (ImGuiWindow* w : GImGui->Windows) {
    // WasActive keeps in view a pop-up drawn in the last frame whose Begin has not yet come in
    // this one.
    if (w == self || !(w->Active || w->WasActive)) continue;
    const bool floats = (w->Flags & kOver) != 0 ||
                        (floated_now && std::find(record->floating.begin(), record->floating.end(), w->ID) !=
                                            record->floating.end());
    if (floats) {
      ImGui::BringWindowToDisplayBehind(self, w);
      // The move reorders the list being walked, so the loop must end here.
      return;
    }
  }
}

bool window_shown(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w && w->Active && !w->Hidden;
}

bool typing_held() {
  const KitRecord* record = kit_record();
  return record && record->typing_hold_frame == ImGui::GetFrameCount();
}

void set_animation_time(float seconds) {
  if (KitRecord* record = kit_record()) record->animation_seconds = seconds;
}

float animate_bool(ImGuiID id, bool value) {
  const float target = value ? 1.0f : 0.0f;
  KitRecord* record = kit_record();
  if (!record) return target;
  const float seconds = record->animation_seconds;
  const auto [it, added] = record->eased.try_emplace(id, target);
  // Storing the target even with animation off leaves no half-finished value to resume from when
  // it is turned on again.
  if (added || seconds <= 0) return it->second = target;
  // At the default 1/12 second and 60 frames a second the step is 0.2, so a full change takes five
  // frames. Each call takes a step, so asking twice for one id in a frame doubles its speed.
  const float step = ImGui::GetIO().DeltaTime / seconds;
  float& v = it->second;
  v = v < target ? std::min(v + step, target) : std::max(v - step, target);
  return v;
}

void record_sense(ImGuiID id, Sense sense) {
  if (KitRecord* record = kit_record()) record->senses[id] = sense;
}

}  // namespace hv::ui

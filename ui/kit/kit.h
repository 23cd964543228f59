#pragma once
// The kit's side of a UI context: the Theme and style it installs, the fonts
// widgets pick, per-frame flags, the cursor a pass asks for, and the record
// behind the context that holds them between frames.

#include <any>
#include <cstdint>
#include <imgui.h>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/fonts/font_atlas.h"
#include "ui/input/input_queue.h"
#include "ui/theme/theme.h"

namespace hv::ui {

enum class FontWeight : uint8_t { Regular = 0, Medium = 1, Semibold = 2, Display = 3 };
enum class IconStyle : uint8_t { Filled = 0, Outlined = 1, None = 2 };

// The cursor kinds the window knows, CSS cursor keywords in their order.
enum class CursorKind : uint8_t {
  Default, None, ContextMenu, Help, Pointer, Progress, Wait, Cell, Crosshair, Text, VerticalText, Alias,
  Copy, Move, NoDrop, NotAllowed, Grab, Grabbing, AllScroll, EwResize, NeswResize, NwseResize, NsResize,
  EResize, SeResize, SResize, SwResize, WResize, NwResize, NResize, NeResize, ColResize, RowResize, ZoomIn,
  ZoomOut,
};
inline constexpr int kCursorKindCount = 35;

// What a kit widget senses, recorded for the pass-end hook, which cannot ask
// the toolkit whether a hovered item takes clicks or drags.
struct Sense {
  bool click = false;
  bool drag = false;
  bool enabled = true;
};

// A flag value; roomy rows have a type of their own so that a plain bool
// under its id reads as absent.
struct FlagValue {
  enum class Type : uint8_t { Bool, RoomyRows } type = Type::Bool;
  bool value = false;
};

inline constexpr float kAnimationSeconds = 1.0f / 12;

// A widget's value kept between frames and the last frame a widget used it.
struct KitMemory {
  std::any value;
  int used_frame = 0;
};
// A value no widget used for this many frames is forgotten, as the toolkit
// forgets what it kept for windows it no longer draws.
inline constexpr int kKitMemoryFrames = 600;

// A picture of a UI context waiting to go to the UI renderer as the texture
// `number` (the toolkit's texture handle is the same number): straight-alpha
// RGBA rows from the top.
struct KitTextureUpload {
  uint64_t number = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// The kit's per-context record, reached through the context's io.UserData.
struct KitRecord {
  uint32_t tag = kTag;
  Theme theme = dark_theme();
  bool dark = true;
  FontDefinitions installed_fonts;
  FontSet fonts;
  // How many times the atlas was built from the kit's definitions.
  int atlas_builds = 0;
  ImGuiID hand_hook = 0;
  std::unordered_map<ImGuiID, FlagValue> flags;
  std::unordered_map<ImGuiID, Sense> senses;
  std::unordered_map<ImGuiID, float> eased;
  float animation_seconds = kAnimationSeconds;
  CursorKind cursor = CursorKind::Default;
  int cursor_frame = -1;
  // The last pass in which a widget of the kit's own took typed text, and
  // the last after which a field was to be given the keyboard.
  int typing_frame = -1;
  int typing_hold_frame = -1;
  // The last pass in which that widget applied typed text before its keys,
  // and the last in which it read them in order.
  int typing_first_frame = -1;
  int typing_in_order_frame = -1;
  // The keys whose presses widgets counted in the pass `counted_frame`.
  CountedKeys counted;
  int counted_frame = -1;
  // The areas whose clicks widgets counted in the pass `click_areas_frame`.
  std::vector<ClickArea> click_areas;
  int click_areas_frame = -1;
  // The scroll bars drawn with the kit's `scroll_bar` in the pass
  // `scroll_bars_frame`, each as its two corners.
  std::vector<std::pair<ImVec2, ImVec2>> scroll_bars;
  int scroll_bars_frame = -1;
  // The windows that floated in front in the pass `floating_frame`.
  std::vector<ImGuiID> floating;
  int floating_frame = -1;
  // A text field's focus asked for with its whole text selected: set by
  // the request, then the field drawn next, until it takes the keyboard.
  bool select_next_field = false;
  ImGuiID select_field = 0;
  // The text the field with the keyboard gave its caller when it last drew.
  ImGuiID written_field = 0;
  std::string written_text;
  // Seconds the pointer has stood still, up to the last pass, and when a
  // tooltip was last shown, for the tooltip's rest and grace.
  float pointer_rest_s = 0;
  double last_tooltip_time = -1e9;
  // Widgets' own values between frames, by id; never saved.
  std::unordered_map<ImGuiID, KitMemory> memory;
  // The context's pictures made into textures, by name, kept as long as the
  // context; the uploads of those made since the pass's output last took them.
  std::unordered_map<std::string, ImTextureID> textures;
  std::vector<KitTextureUpload> texture_uploads;
  // Pixels a point the glyphs are baked for.
  float font_density = 1;

  static constexpr uint32_t kTag = 0x4856554b;  // "HVUK"
};

// The record of the current context; none before installation.
KitRecord* kit_record();

// Installs fonts, Theme, style and the hand cursor hook into the current
// context. A repeated installation with the same faces leaves the atlas.
void install_ui_style(const Theme& theme);
// Ends the kit's record with the context; call before ImGui::DestroyContext.
void release_ui_style();

Theme ui_theme();

struct KitFont {
  ImFont* font = nullptr;
  float size = 0;
};
KitFont kit_font(FontFamily family, float size);
KitFont ui_font(float size, FontWeight weight);

// The toolkit's text styles: small 12 and body 13 proportional, button 13
// "fira-medium", heading 20 "fira-semibold", monospace 12.
enum class TextStyle : uint8_t { Small, Body, Button, Heading, Monospace };
KitFont text_style_font(TextStyle style);
FontFamily ui_font_family(FontWeight weight);
FontFamily icon_font_family(IconStyle style);

// A Theme colour at the toolkit's edge (straight alpha), optionally faded.
ImU32 col32(Rgba colour, float opacity = 1.0f);

// A premultiplied colour at the toolkit's edge (straight alpha).
ImU32 premultiplied_col32(Rgba colour);
// Every channel, alpha included, times `factor`, rounded: a premultiplied
// colour faded.
Rgba faded(Rgba colour, float factor);

// Flags written once a frame by their owner before the widgets that read them.
ImGuiID ui_flag_id(std::string_view name);
void set_ui_flag(ImGuiID id, bool value);
bool ui_flag(ImGuiID id, bool fallback);
void set_roomy_rows(bool value);
bool roomy_rows();
inline constexpr std::string_view kReducedMotionFlag = "halvern-ui reduced motion";
inline constexpr std::string_view kSeamPillsFlag = "halvern-ui seam pills";
bool reduced_motion();
bool seam_pills();

// The cursor asked for in this pass; a widget's request wins over the
// toolkit's own shape.
void request_cursor(CursorKind kind);
CursorKind ui_cursor_request();

// How a widget that takes typed characters itself reads a pass's typing and
// the presses of the keys it counts (`count_presses`): in no order it can
// promise; the text first, so that such a key pressed right after typing may
// come in the same pass, after the text; or as one list in the order they
// were made (`typed_steps`), so that a run of typing mixed with such keys
// comes in one pass.
enum class TypingOrder : uint8_t { Any, TextFirst, InOrder };
// Such a widget says so in each pass it has the keyboard, and how it reads.
void claim_typing(TypingOrder order = TypingOrder::Any);
// A widget that counts the presses of these keys itself (`key_presses`), not
// by the toolkit's test of a press, says so in each pass it reads them.
void count_presses(const CountedKeys& keys);
// After a pass: the keys whose presses were counted in it, by the widgets
// that said so and by the text field that has the keyboard.
CountedKeys counted_keys();
// A push button that acts once for each click, however quick (a game's
// screen button), says so in each pass with its area, and reads how many
// clicks reached it by `click_count`.
void count_clicks(const ImVec2& min, const ImVec2& max);
// After a pass: the areas whose clicks were counted in it.
std::vector<ClickArea> counted_click_areas();
struct Response;
// How many times a push button was clicked in this pass: its click, and
// in the frame of its press the quick clicks that came after it there.
int click_count(const Response& button);
// After a pass: whether typed text had a taker in it (a text field or a
// widget that claimed it), so the next pass may take a run of typing at once.
bool typing_wanted();
// After a pass: whether a widget of our own held the keyboard in it (the
// code editor, through `claim_typing`), rather than a text field.
bool widget_took_keys();
// After a pass: whether that widget applied typed text before its keys,
// and whether it read them in order.
bool typing_read_first();
bool typing_read_in_order();
// Between passes: a field asks for the keyboard as the next pass draws it
// (a find bar just opened, say). Typing that comes meanwhile waits for the
// field rather than going to what holds the keyboard now.
void hold_typing_for_field();
bool typing_held();
// After a window's End in a pass: whether the toolkit's window of that name
// was drawn in it and shown, not kept hidden while the toolkit measured it
// (as it does in the first frame of a pop-up or a window that sizes itself).
bool window_shown(const char* name);
// The field or widget that has the keyboard lets it go, as a click
// elsewhere makes it, from the next pass on: for a press that gives the
// keys to something outside the UI (the world's camera).
void release_keyboard();

// Called after its Begin by a window that floats over the panels (a
// palette, a pop-up, a dialog): it comes in front of every other window.
void float_in_front();
// The current window in front of the panels, behind what floats over them
// (the windows of float_in_front this pass, the toolkit's pop-ups): for a
// seam between panels, which must neither show over a dialog nor take its
// clicks.
void in_front_of_panels();

// The eased value of a bool under `id`: 0 off, 1 on, moving between them
// over the context's animation time; the first look at an id answers the
// value itself.
float animate_bool(ImGuiID id, bool value);
// The context's animation time; 0 ends every transition at once.
void set_animation_time(float seconds);

// A widget's value kept under `id` between frames, to change in place;
// none before it was stored, after it was forgotten, or when a value of
// another type is stored there. Looking a value up counts as using it.
template <class T>
T* kit_memory(ImGuiID id) {
  KitRecord* record = kit_record();
  if (!record) return nullptr;
  const auto it = record->memory.find(id);
  if (it == record->memory.end()) return nullptr;
  it->second.used_frame = ImGui::GetFrameCount();
  return std::any_cast<T>(&it->second.value);
}
// Stores `value` under `id` and answers where it is kept; none without
// the kit's record.
template <class T>
T* set_kit_memory(ImGuiID id, T value) {
  KitRecord* record = kit_record();
  if (!record) return nullptr;
  KitMemory& kept = record->memory[id];
  kept = {std::move(value), ImGui::GetFrameCount()};
  return std::any_cast<T>(&kept.value);
}

// A picture as a texture of the context, made once by its name: the first
// call queues its upload (straight-alpha RGBA rows, linear filtering in the
// renderer), later calls give the same handle. Null without the kit's record.
ImTextureID kit_texture(std::string_view name, uint32_t width, uint32_t height, std::span<const uint8_t> rgba);
// The uploads queued since the last call, for the pass's output.
std::vector<KitTextureUpload> take_kit_texture_uploads();

// Bakes the glyphs again for `density` pixels a point, so that text stays
// sharp where a point spans more than a pixel; text sizes stay in points.
// Outside a pass only; the atlas must then be sent to the renderer again.
void set_font_density(float density);

// Records what a widget senses, for the pass-end hand cursor hook.
void record_sense(ImGuiID id, Sense sense);

}  // namespace hv::ui

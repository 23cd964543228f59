#pragma once
// The texts and small rules of the editor's bars: the status bar's items,
// the agent's progress, the toolbar's undo tooltips, the title bar's scene
// label and whether the search box fits.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/chat/chat_session.h"

namespace hv::editor {

// "120 of 500 entities", "1 entity", "12 entities, 2 selected".
std::string world_item_text(size_t entities, uint64_t total, size_t selected);
// "m:ss ago" of whole seconds, 0 when the clock went backwards.
std::string age_text(std::chrono::nanoseconds elapsed);
// The agent's item: "Agent running: call 1 of 3, 1 subagent working, ...",
// "Agent: 3 changes to review"; empty when there is nothing to say.
std::string agent_item_text(const ChatSession& chat);
// Which call of the current batch runs: the calls past waiting (or whose
// entry is gone) and 1 while the picture before a call is awaited, held to 1..c.
size_t running_call_number(const ChatSession& chat);
// "8.3 ms frame" and its hover text "600 frames: 120 fps, p99 9.8 ms".
std::string frame_time_text(float frame_ms);
std::string frame_hover_text(uint64_t frames, float fps, float p99_ms);

// "Undo Move (Ctrl+Z)" with the newest entry's label, "Undo (Ctrl+Z)" without.
std::string history_tooltip(std::string_view verb, const std::optional<std::string>& label,
                            std::string_view shortcut);

// The part of a scene path after its last '/' or '\'.
std::string scene_file_label(std::string_view path);
// The room the search box may take: the strip's centre − 48 − x − 12.
float search_box_room(float strip_centre_x, float row_x);
inline constexpr float kSearchBoxLeast = 160, kSearchBoxMost = 330;

}  // namespace hv::editor

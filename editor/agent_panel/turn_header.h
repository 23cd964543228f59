#pragma once
// The top of the conversation: the turn's status line with its time and
// call count, Escape to stop a running turn, and the thin progress line
// of the batch of tool calls.

#include <chrono>
#include <optional>
#include <string>

#include "editor/agent_panel/panel_action.h"
#include "editor/chat/chat_clock.h"
#include "ui/theme/theme.h"

namespace hv::editor {

class ChatSession;

// Whole minutes, a colon and the seconds with two digits: 0:07, 12:30.
std::string clock_text(std::chrono::nanoseconds length);

// How much of the running batch is done: the calls before the current one.
float progress_fraction(const ChatSession& chat);
// "Call {} of {}" while a turn runs with calls in hand; none otherwise.
std::optional<std::string> call_count_text(const ChatSession& chat);
// Whether a call of the running batch waits for the user's answer.
bool batch_waits_for_user(const ChatSession& chat);
// Whether the transcript ends in an error entry.
bool ends_in_error(const ChatSession& chat);
// "Waiting for You" or "Running" during a turn; else "Stopped on an Error",
// "Ready" before any turn was timed, or "Done".
std::string_view turn_state_text(const ChatSession& chat, bool waiting, bool stopped_on_error);
// The time the line shows: since the turn began, or the last turn's length.
std::optional<std::chrono::nanoseconds> turn_time(const ChatSession& chat, ChatInstant now);

// The main view stores whether something else took Escape this frame; the
// tab's Escape shortcuts act only when it did not (and when none is stored).
void set_escape_taken(bool taken);
bool escape_free();
// An Escape press without modifiers this frame.
bool escape_pressed();

// The header row and, during a turn, the progress line. An Escape press
// while a turn runs and Escape is free appends Stop; answers whether it did.
bool draw_turn_header(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width,
                      ChatInstant now);

}  // namespace hv::editor

#pragma once
// Tool results: what every tool call ends in, for MCP clients and for the
// editor's chat. The MCP form is {"content": [blocks], "isError": bool} with
// text blocks and base64 PNG image blocks; the chat takes a flat form.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "editor/chat/call_plan.h"
#include "engine/commands/command_row.h"
#include "json/value/value.h"
#include "platform/text/base64.h"

namespace hv::play {

// One text block.
json::Value text_tool_result(std::string_view text, bool is_error);
// A string as its text, any other value as compact JSON; never an error.
json::Value value_tool_result(const json::Value& value);
// The picture first, then the note; never an error.
json::Value picture_tool_result(std::string_view png_bytes, std::string_view note);

// For a row that sends a picture back (screenshot, record): takes
// `max_size` out of the arguments (the game never sees it) and gives the
// picture size, the row's default when none is given, or the error result
// that ends the call before anything is sent. Other rows and none:
// nothing, arguments left alone.
std::expected<std::optional<std::uint32_t>, json::Value> take_picture_size(const engine::CommandRow* row,
                                                                           json::Value& args);

// Texts longer than this many characters are cut, with a note.
inline constexpr std::size_t kResultTextChars = 59800;

// The game's answer to a command as a tool result: the picture its row
// sends back (a screenshot, a recording's contact sheet), other answers as
// text; a command without a row answers as text.
json::Value reply_to_tool_result(const engine::CommandRow* row, const json::Value& reply, std::uint32_t picture_size);

using editor::ChatToolResult;

ChatToolResult chat_tool_result(const json::Value& result);
// A failed call's result: its text and no picture.
ChatToolResult chat_error(std::string text);

}  // namespace hv::play

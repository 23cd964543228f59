/*
 * Builds the result objects that tool calls end in, and flattens such an object into the editor
 * chat's form. For a command that sends a picture, take_picture_size runs before the command is
 * sent and reply_to_tool_result runs on the game's answer, with the size passed between them by
 * the caller. Failures are carried inside the result as text with isError set, not thrown. The
 * functions keep no state between calls.
 */
#include "play/mcp/tool_result.h"

#include <limits>

#include "json/text/writer.h"
#include "platform/text/utf8.h"
#include "play/mcp/pictures.h"

namespace hv::play {
namespace {

json::Value text_block(std::string_view text) {
  json::Value block = json::Value::object();
  block.set("type", "text");
  block.set("text", text);
  return block;
}

// Keeps the first `chars` Unicode characters; the number left out goes to
// `rest`.
std::string_view cut_to_chars(std::string_view text, std::size_t chars, std::size_t& rest) {
  // i counts bytes and n characters: for "héllo" and 2 characters, i ends at 3 and rest is 3. A
  // length of 0 from the decoder still moves on one byte, counted as a character, so the loop ends
  // on malformed text too.
  std::size_t i = 0, n = 0;
  while (i < text.size() && n < chars) {
    char32_t cp = 0;
    std::size_t len = hv::decode_utf8(text, i, cp);
    i += len ? len : 1;
    ++n;
  }
  rest = hv::count_chars(text.substr(i));
  return text.substr(0, i);
}

// The note comes on top of the limit: a text of 60000 characters keeps 59800 and then says that
// 200 more were cut.
std::string cut_long_text(std::string text) {
  std::size_t rest = 0;
  std::string_view kept = cut_to_chars(text, kResultTextChars, rest);
  if (rest == 0) return text;
  std::string out(kept);
  out += "\n[cut: " + std::to_string(rest) +
         " more characters. Ask for less: list takes name, mesh, tag and limit; events takes since, kinds and "
         "limit.]";
  return out;
}

}  // namespace

json::Value text_tool_result(std::string_view text, bool is_error) {
  json::Value result = json::Value::object();
  result.set("content", json::Value::array({text_block(text)}));
  result.set("isError", is_error);
  return result;
}

json::Value value_tool_result(const json::Value& value) {
  if (value.is_string()) return text_tool_result(value.as_string(), false);
  return text_tool_result(json::to_text(value), false);
}

json::Value picture_tool_result(std::string_view png_bytes, std::string_view note) {
  json::Value image = json::Value::object();
  image.set("type", "image");
  image.set("data", base64_encode(png_bytes));
  image.set("mimeType", "image/png");
  json::Value result = json::Value::object();
  result.set("content", json::Value::array({std::move(image), text_block(note)}));
  result.set("isError", false);
  return result;
}

std::expected<std::optional<std::uint32_t>, json::Value> take_picture_size(const engine::CommandRow* row,
                                                                           json::Value& args) {
  if (!row || row->picture.kind == engine::PictureReply::None) return std::optional<std::uint32_t>{};
  json::Value value;
  // Copied before the erase, which removes the value that found points to. The argument is erased
  // even when it turns out to be wrong.
  if (const json::Value* found = args.find("max_size")) value = *found;
  args.erase("max_size");
  // An explicit null counts as not given.
  if (value.is_null()) return std::optional<std::uint32_t>{row->picture.default_size};
  if (value.kind() == json::Kind::PosInt) {
    std::uint64_t n = value.number().u;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    // Too large a number is clamped, not refused or wrapped: 5000000000 becomes 4294967295.
    return std::optional<std::uint32_t>{static_cast<std::uint32_t>(n > kMax ? kMax : n)};
  }
  return std::unexpected(text_tool_result("max_size must be a whole number of pixels", true));
}

// Only an "ok" that is the boolean true counts as success; a reply that is no object, or has no
// "ok", ends as an error. A picture row whose result lacks the expected frames array or path
// string falls through to plain text, so the answer still reaches the client.
json::Value reply_to_tool_result(const engine::CommandRow* row, const json::Value& reply, std::uint32_t picture_size) {
  const json::Value* ok = reply.is_object() ? reply.find("ok") : nullptr;
  if (ok && ok->is_bool() && ok->as_bool()) {
    const json::Value* found = reply.find("result");
    json::Value result = found ? *found : json::Value();
    const engine::PictureReply picture = row ? row->picture.kind : engine::PictureReply::None;
    if (picture == engine::PictureReply::ContactSheet && result.is_object()) {
      if (const json::Value* frames = result.find("frames"); frames && frames->is_array())
        return contact_sheet_result(result, picture_size);
    }
    if (picture == engine::PictureReply::Screenshot && result.is_object()) {
      if (const json::Value* path = result.find("path"); path && path->is_string())
        return screenshot_result(path->as_string(), picture_size);
    }
    // A string is used as it is, since to_text would put it in quotes and escape it.
    std::string text = result.is_string() ? std::string(result.as_string()) : json::to_text(result);
    return text_tool_result(cut_long_text(std::move(text)), false);
  }
  std::string text = "the game refused the command";
  if (const json::Value* error = reply.is_object() ? reply.find("error") : nullptr; error && error->is_string())
    text = error->as_string();
  // Added to the refusal because a game held at a breakpoint needs a continue before it runs
  // again.
  if (const json::Value* paused = reply.is_object() ? reply.find("paused") : nullptr;
      paused && paused->is_bool() && paused->as_bool())
    text += "\nThe game is stopped at a script breakpoint. Send debug {\"action\": \"continue\"} to run it again.";
  return text_tool_result(text, true);
}

ChatToolResult chat_error(std::string text) { return {std::move(text), std::nullopt, true}; }

// Text blocks are joined with line breaks and the first image is kept, still in base64; later
// images and malformed blocks are skipped. A missing isError reads as false.
ChatToolResult chat_tool_result(const json::Value& result) {
  ChatToolResult chat;
  const json::Value* is_error = result.find("isError");
  chat.is_error = is_error && is_error->is_bool() && is_error->as_bool();
  const json::Value* content = result.find("content");
  if (!content || !content->is_array()) return chat;
  for (const json::Value& block : content->items()) {
    const json::Value* type = block.find("type");
    if (!type || !type->is_string()) continue;
    if (type->as_string() == "text") {
      const json::Value* text = block.find("text");
      if (!text || !text->is_string()) continue;
      if (!chat.text.empty()) chat.text += '\n';
      chat.text += text->as_string();
    } else if (type->as_string() == "image" && !chat.image) {
      if (const json::Value* data = block.find("data"); data && data->is_string())
        chat.image = std::string(data->as_string());
    }
  }
  return chat;
}

}  // namespace hv::play

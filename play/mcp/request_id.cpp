/*
 * Recovers a numeric id's exact characters by walking the request text a second time, and puts
 * them back into the reply in reply_text. The server calls it after the text has parsed.
 */
#include "play/mcp/request_id.h"

#include "json/text/json_quote.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::play {
namespace {

// The reader stands before an object; reads it whole.
std::optional<std::string> object_id_text(json::TextReader& in) {
  std::optional<std::string> found;
  in.read_object([&](std::string_view key) {
    // Skipping whole values keeps an id nested inside params from being taken for the request's
    // own.
    if (key != "id") return in.skip_value();
    const int first = in.peek();
    const std::size_t start = in.index();
    if (!in.skip_value()) return false;
    if (first == '-' || (first >= '0' && first <= '9'))
      found = std::string(in.text().substr(start, in.index() - start));
    else
      found.reset();
    return true;
  });
  return found;
}

}  // namespace

bool id_needs_its_text(const json::Value* id) { return id && id->kind() == json::Kind::Float; }

std::optional<std::string> number_id_text(std::string_view text) {
  json::Failure failure;
  json::TextReader in(text, failure);
  if (in.peek() != '{') return std::nullopt;
  return object_id_text(in);
}

std::vector<std::optional<std::string>> batch_number_id_texts(std::string_view text) {
  std::vector<std::optional<std::string>> texts;
  json::Failure failure;
  json::TextReader in(text, failure);
  if (!in.begin_array()) return texts;
  bool first = true;
  for (;;) {
    bool more = false;
    if (!in.next_element(first, more) || !more) break;
    if (in.peek() == '{') {
      texts.push_back(object_id_text(in));
    } else {
      // An empty entry keeps the positions in step with the parsed array.
      texts.emplace_back();
      if (!in.skip_value()) break;
    }
  }
  return texts;
}

std::string reply_text(const json::Value& reply, const std::optional<std::string>& id_text) {
  if (!id_text || !reply.is_object()) return json::to_text(reply);
  std::string out = "{";
  for (const json::Member& member : reply.members()) {
    // More than the opening brace means that a member has been written, so a comma is due.
    if (out.size() > 1) out += ',';
    json::append_json_string(out, member.name());
    out += ':';
    if (member.name() == "id") out += *id_text;
    else json::append_text(out, member.value);
  }
  out += '}';
  return out;
}

}  // namespace hv::play

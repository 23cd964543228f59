/*
 * Builds outgoing messages in two layers: the envelope functions make JSON-RPC objects, and the
 * frame functions put a length header before the compact text. lsp_frame joins both in one string,
 * while lsp_out_frame keeps header and body apart so that the body can be moved.
 */
#include "code/lsp/wire.h"

#include "json/text/json_quote.h"
#include "json/text/writer.h"

namespace hv::code {

// The length counts bytes, not characters, and leaves out the header itself; the empty line marks
// where the body starts. A two-byte body gives "Content-Length: 2".
std::string lsp_frame_header(std::size_t body_bytes) {
  return "Content-Length: " + std::to_string(body_bytes) + "\r\n\r\n";
}

LspOutFrame lsp_out_frame(std::string body) {
  // The header comes first because the next line moves the body away, after which its size is no
  // longer known.
  std::string header = lsp_frame_header(body.size());
  return {std::move(header), std::move(body)};
}

std::string lsp_frame_body(std::string_view body) {
  std::string frame = lsp_frame_header(body.size());
  frame.reserve(frame.size() + body.size());
  frame += body;
  return frame;
}

std::string lsp_frame(const json::Value& message) { return lsp_frame_body(json::to_text(message, json::Style::Compact)); }

std::string lsp_notification_start(std::string_view method) {
  std::string out = R"({"jsonrpc":"2.0","method":)";
  // The method goes through the JSON quoting, while the text around it is fixed and already
  // compact.
  json::append_json_string(out, method);
  out += R"(,"params":)";
  return out;
}

json::Value lsp_request(uint64_t id, std::string_view method, std::optional<json::Value> params) {
  json::Value m = json::Value::object();
  m.set("id", id);
  m.set("jsonrpc", "2.0");
  m.set("method", method);
  // An absent optional leaves the member out; a JSON null that is passed in is still written as
  // "params".
  if (params) m.set("params", std::move(*params));
  return m;
}

json::Value lsp_notification(std::string_view method, std::optional<json::Value> params) {
  json::Value m = json::Value::object();
  m.set("jsonrpc", "2.0");
  m.set("method", method);
  if (params) m.set("params", std::move(*params));
  return m;
}

json::Value lsp_reply(const json::Value& id, LspOutcome outcome) {
  json::Value m = json::Value::object();
  m.set("id", id);
  m.set("jsonrpc", "2.0");
  // The variant holds one alternative, so a reply carries a result or an error but not both.
  // `outcome` is taken by value, so its content can be moved out.
  if (auto* r = std::get_if<LspResult>(&outcome))
    m.set("result", std::move(r->value));
  else
    m.set("error", std::move(std::get<LspError>(outcome).error));
  return m;
}

}  // namespace hv::code

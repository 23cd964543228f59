/*
 * Packs and unpacks invite codes, and reads and builds the JSON lines that carry collaboration
 * messages. An invite is base64url text over a version byte, 32 pin bytes, 16 secret bytes and the
 * address, which takes the rest. A message's data travels as raw JSON text: it is cut out of the
 * incoming line and pasted into the outgoing one without being rebuilt. The line builders
 * therefore rely on getting valid JSON without line breaks.
 */
#include "net/wire/collab_wire.h"

#include <cctype>
#include <span>

#include "json/text/json_quote.h"
#include "json/text/reader.h"
#include "platform/text/base64.h"
#include "platform/text/hex.h"

namespace hv::net {

namespace {

constexpr char kInviteVersion = 1;
constexpr std::size_t kPinBytes = 32;
constexpr std::size_t kSecretBytes = 16;

// Accepts exactly two lower-case digits for each byte; upper case or another length gives nullopt.
std::optional<std::string> bytes_of_hex(std::string_view hex, std::size_t bytes) {
  if (hex.size() != bytes * 2) return std::nullopt;
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    int v = 0;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return std::nullopt;
    // Each digit pushes the earlier one up by four bits: for "a7" the byte becomes 0x0a, then
    // 0xa7.
    out[i / 2] = static_cast<char>((static_cast<unsigned char>(out[i / 2]) << 4) | v);
  }
  return out;
}

std::string hex_of(std::string_view bytes) { return lower_hex(std::as_bytes(std::span(bytes.data(), bytes.size()))); }

}  // namespace

std::string invite_code_text(const InviteCode& code) {
  std::string bytes(1, kInviteVersion);
  bytes += bytes_of_hex(code.pin, kPinBytes).value_or(std::string(kPinBytes, '\0'));
  bytes += bytes_of_hex(code.secret, kSecretBytes).value_or(std::string(kSecretBytes, '\0'));
  bytes += code.address;
  return base64url_encode(bytes);
}

std::optional<InviteCode> read_invite_code(std::string_view text) {
  auto bytes = base64url_decode(text);
  // The fixed part takes 1 + 32 + 16 = 49 bytes, so at least 50 are needed for an address that is
  // not empty. This check also keeps the substr calls below within range.
  if (!bytes || bytes->size() <= 1 + kPinBytes + kSecretBytes || (*bytes)[0] != kInviteVersion) return std::nullopt;
  InviteCode code;
  code.pin = hex_of(std::string_view(*bytes).substr(1, kPinBytes));
  code.secret = hex_of(std::string_view(*bytes).substr(1 + kPinBytes, kSecretBytes));
  code.address = bytes->substr(1 + kPinBytes + kSecretBytes);
  // An address is printable ASCII with a port after its last ":".
  for (char c : code.address)
    if (!std::isprint(static_cast<unsigned char>(c)) || c == ' ') return std::nullopt;
  // The search runs from the end because an IPv6 host has colons of its own: in "[::1]:7000" the
  // last one stands before the port.
  const auto colon = code.address.rfind(':');
  if (colon == std::string::npos || colon + 1 == code.address.size()) return std::nullopt;
  return code;
}

json::Value collab_peer(std::uint64_t id, std::string_view name, std::string_view member, std::string_view role) {
  json::Value peer = json::Value::object();
  peer.set("id", id);
  peer.set("member", member);
  peer.set("name", name);
  peer.set("role", role);
  return peer;
}

// Reads the keys in whatever order they come and skips over unknown ones, provided their values
// parse. `tag` names the key that must hold "send".
std::optional<SendLine> read_send_line(std::string_view line, std::string_view tag) {
  json::Failure failure;
  json::TextReader in(line, failure);
  SendLine out;
  // to_ok starts true because "to" may be left out; when present it has to be a PosInt number.
  bool is_send = false, has_data = false, to_ok = true;
  const bool read = in.read_object([&](std::string_view key) {
    if (key == "data") {
      if (in.peek() != '{') return false;
      // The two positions mark the object's own text. In {"data":{"x":1},"to":7} it runs from 8 up
      // to 15, which gives {"x":1} byte for byte.
      const std::size_t start = in.index();
      if (!in.skip_value()) return false;
      out.data = line.substr(start, in.index() - start);
      has_data = true;
      return true;
    }
    // The key is gone once its value is read.
    const bool type = key == tag, to = key == "to";
    json::Value v;
    if (!in.parse_value(v)) return false;
    if (type) {
      is_send = v.is_string() && v.as_string() == "send";
    } else if (to) {
      to_ok = v.kind() == json::Kind::PosInt;
      if (to_ok) out.to = v.number().u;
    }
    return true;
  });
  // The verdict waits until the whole line is read, since the key that names the type may come
  // after the data.
  if (!read || !in.finish() || !is_send || !has_data || !to_ok) return std::nullopt;
  return out;
}

// Leaves "to" out altogether when it is not set, which read_send_line accepts.
std::string collab_send_line(const SendLine& send) {
  std::string line;
  line.reserve(send.data.size() + 48);
  line += "{\"data\":";
  line += send.data;
  if (send.to) {
    line += ",\"to\":";
    line += std::to_string(*send.to);
  }
  line += ",\"type\":\"send\"}";
  return line;
}

// `role` is quoted and escaped here, while `data` goes in as it stands. From 7, role "editor" and
// data {"x":1} come out as {"data":{"x":1},"from":7,"role":"editor","type":"msg"}.
std::string collab_msg_line(std::uint64_t from, std::string_view role, std::string_view data) {
  std::string line;
  line.reserve(data.size() + 64);
  line += "{\"data\":";
  line += data;
  line += ",\"from\":";
  line += std::to_string(from);
  line += ",\"role\":";
  json::append_json_string(line, role);
  line += ",\"type\":\"msg\"}";
  return line;
}

}  // namespace hv::net

#include "net/wire/relay_messages.h"

#include "json/text/numbers.h"
#include "json/text/json_quote.h"
#include "platform/text/quote.h"
#include "json/text/writer.h"

namespace hv::net {

namespace {

std::string id_message(uint64_t id, std::string_view type) {
  return "{\"id\":" + std::to_string(id) + ",\"type\":\"" + std::string(type) + "\"}";
}

}  // namespace

std::string welcome_line(uint64_t id, std::span<const uint64_t> peers) {
  std::string out = "{\"id\":" + std::to_string(id) + ",\"peers\":[";
  for (size_t i = 0; i < peers.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(peers[i]);
  }
  out += "],\"type\":\"welcome\"}";
  return out;
}

std::string join_line(uint64_t id) { return id_message(id, "join"); }

std::string leave_line(uint64_t id) { return id_message(id, "leave"); }

std::string msg_line(uint64_t from, const json::Value& data) {
  std::string out = "{\"data\":";
  json::append_text(out, data);
  out += ",\"from\":";
  out += std::to_string(from);
  out += ",\"type\":\"msg\"}";
  return out;
}

std::string pong_line(const json::Value& t) {
  std::string out = "{\"t\":";
  json::append_text(out, t);
  out += ",\"type\":\"pong\"}";
  return out;
}

std::string error_line(std::string_view message) {
  std::string out = "{\"message\":";
  json::append_json_string(out, message);
  out += ",\"type\":\"error\"}";
  return out;
}

std::string ping_line(double ms) {
  std::string out = "{\"t\":";
  json::append_json_number(out, ms);
  out += ",\"type\":\"ping\"}";
  return out;
}

std::string send_line(const json::Value& data, const json::Value* to) {
  std::string out = "{\"data\":";
  json::append_text(out, data);
  if (to) {
    out += ",\"to\":";
    json::append_text(out, *to);
  }
  out += ",\"type\":\"send\"}";
  return out;
}

}  // namespace hv::net

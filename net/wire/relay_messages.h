#pragma once
// The relay's messages as compact JSON texts without their LF, keys in
// ascending byte order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/value/value.h"

namespace hv::net {

// {"id":<id>,"peers":[...],"type":"welcome"}
std::string welcome_line(uint64_t id, std::span<const uint64_t> peers);
// {"id":<id>,"type":"join"} and its "leave" twin.
std::string join_line(uint64_t id);
std::string leave_line(uint64_t id);
// {"data":<data>,"from":<from>,"type":"msg"}
std::string msg_line(uint64_t from, const json::Value& data);
// {"t":<t>,"type":"pong"}
std::string pong_line(const json::Value& t);
// {"message":<text>,"type":"error"}
std::string error_line(std::string_view message);
// {"t":<ms>,"type":"ping"}
std::string ping_line(double ms);
// {"data":<data>,"to":<to>,"type":"send"}, without "to" when absent.
// The server judges `to`; the client passes on what the game gave.
std::string send_line(const json::Value& data, const json::Value* to = nullptr);

}  // namespace hv::net

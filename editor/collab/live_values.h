#pragma once
// Small readers of live-room message members shared by the session's parts.

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/value/value.h"

namespace hv::editor {

inline std::optional<std::uint64_t> live_unsigned(const json::Value* value) {
  if (!value || value->kind() != json::Kind::PosInt) return std::nullopt;
  return value->number().u;
}

inline const json::Value* live_member(const json::Value& object, std::string_view key) {
  return object.is_object() ? object.find(key) : nullptr;
}

inline std::optional<std::uint64_t> live_unsigned_member(const json::Value& object, std::string_view key) {
  return live_unsigned(live_member(object, key));
}

// A stroke number kept apart per author: the engine merges a stroke's
// dabs by their number, and two peers both count from 1.
inline std::uint64_t peer_stroke(std::uint64_t from, std::uint64_t stroke) {
  return (1ull << 50) + (from % 4'096) * 1'000'000 + (stroke % 1'000'000);
}

}  // namespace hv::editor

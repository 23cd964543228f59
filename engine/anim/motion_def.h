#pragma once
// A motion clip as a project writes it in motions/<name>.json: channels that
// key an entity's position offset, rotation or scale over time, without a
// skeleton. The reader refuses a bad file whole with one message, so the
// loader can keep the clip's previous version.

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

enum class MotionPath : uint8_t { Position, Rotation, Scale };

struct ChannelDef {
  MotionPath path = MotionPath::Position;
  std::vector<json::Value> keys;  // validated [time, value] pairs, kept as read
  bool operator==(const ChannelDef&) const = default;
};

struct MotionDef {
  bool loop = true;
  float duration = 0;  // 0 or less: the latest key's time
  std::vector<ChannelDef> channels;
  bool operator==(const MotionDef&) const = default;
};

// One key's value: a uniform scale, or three numbers (a position offset in
// metres, [pitch, yaw, roll] degrees, or a scale per axis).
using MotionValue = std::variant<float, std::array<float, 3>>;

json::Form<MotionPath> json_form(json::Tag<MotionPath>);
json::Form<ChannelDef> json_form(json::Tag<ChannelDef>);
json::Form<MotionDef> json_form(json::Tag<MotionDef>);

// "Position", "Rotation" or "Scale", as messages name a channel.
std::string_view motion_path_word(MotionPath path);

Result<MotionValue> parse_motion_value(MotionPath path, const json::Value& value);

// The clip file `text`, read and checked; a failure reads
// "<file_name>: <message>".
Result<MotionDef> parse_motion_def(std::string_view file_name, std::string_view text);

}  // namespace hv::engine

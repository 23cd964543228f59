#include "engine/anim/motion_def.h"

#include <cmath>
#include <limits>

#include "json/read/read.h"

namespace hv::engine {
namespace {

bool finite_number(const json::Value& v) { return v.is_number() && std::isfinite(static_cast<float>(v.as_double())); }

std::array<float, 3> triple(const json::Value& v) {
  auto items = v.items();
  return {static_cast<float>(items[0].as_double()), static_cast<float>(items[1].as_double()),
          static_cast<float>(items[2].as_double())};
}

Status check_channel(const ChannelDef& channel) {
  const std::string p(motion_path_word(channel.path));
  if (channel.keys.empty()) return fail(p + ": need at least one key");
  float previous = -std::numeric_limits<float>::infinity();
  for (const json::Value& key : channel.keys) {
    if (!key.is_array() || key.items().size() != 2) return fail(p + " keys must be [time, value] pairs");
    const json::Value& time = key.items()[0];
    if (!time.is_number()) return fail(p + ": key time must be a number");
    const auto t = static_cast<float>(time.as_double());
    if (!(std::isfinite(t) && t >= 0)) return fail(p + ": key time must be 0 or more");
    if (t < previous) return fail(p + ": key times must not decrease");
    previous = t;
    if (Result<MotionValue> v = parse_motion_value(channel.path, key.items()[1]); !v) return std::unexpected(v.error());
  }
  return {};
}

}  // namespace

json::Form<MotionPath> json_form(json::Tag<MotionPath>) {
  static const auto form = json::unit_enum<MotionPath>(
      "ChannelPath",
      {{"position", MotionPath::Position}, {"rotation", MotionPath::Rotation}, {"scale", MotionPath::Scale}});
  return form;
}

json::Form<ChannelDef> json_form(json::Tag<ChannelDef>) {
  static const auto form = json::record<ChannelDef>("ChannelDef", {
      {"path", &ChannelDef::path, json::required},
      {"keys", &ChannelDef::keys, json::required},
  });
  return form;
}

json::Form<MotionDef> json_form(json::Tag<MotionDef>) {
  static const auto form = json::record<MotionDef>("MotionDef", {
      {"loop", &MotionDef::loop},
      {"duration", &MotionDef::duration},
      {"channels", &MotionDef::channels, json::required},
  });
  return form;
}

std::string_view motion_path_word(MotionPath path) {
  switch (path) {
    case MotionPath::Position: return "Position";
    case MotionPath::Rotation: return "Rotation";
    case MotionPath::Scale: return "Scale";
  }
  return "Position";
}

Result<MotionValue> parse_motion_value(MotionPath path, const json::Value& value) {
  if (path == MotionPath::Scale) {
    if (value.is_number()) {
      if (!finite_number(value)) return fail("scale must be a finite number");
      return MotionValue(static_cast<float>(value.as_double()));
    }
    if (value.is_array()) {
      if (value.items().size() != 3) return fail("scale must be [x, y, z]");
      for (const json::Value& c : value.items())
        if (!finite_number(c)) return fail("scale must be numbers");
      return MotionValue(triple(value));
    }
    return fail("scale must be a number or [x, y, z]");
  }
  if (!value.is_array() || value.items().size() != 3) return fail("value must be [x, y, z]");
  for (const json::Value& c : value.items())
    if (!finite_number(c)) return fail("value must be numbers");
  return MotionValue(triple(value));
}

Result<MotionDef> parse_motion_def(std::string_view file_name, std::string_view text) {
  auto failed = [&](const std::string& message) { return fail(std::string(file_name) + ": " + message); };
  Result<MotionDef> def = json::read_text<MotionDef>(text);
  if (!def) return failed(def.error().message);
  if (def->channels.empty()) return failed("channels: need at least one");
  for (const ChannelDef& channel : def->channels) {
    if (Status s = check_channel(channel); !s) return failed(s.error().message);
  }
  return def;
}

}  // namespace hv::engine

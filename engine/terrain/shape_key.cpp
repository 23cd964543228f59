#include "engine/terrain/shape_key.h"

#include <cmath>

#include "json/read/read.h"
#include "json/text/numbers.h"
#include "json/text/json_quote.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

std::string key_number(float v) {
  if (v == 0 && std::signbit(v)) return "-0";
  return json::format_plain(v);
}

// A record's JSON text, with every number in key form so that -0 stays
// apart from 0.
std::string key_json(const json::Value& v) {
  if (v.is_number() && !v.is_integer()) return key_number(static_cast<float>(v.as_double()));
  if (v.is_array()) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + key_json(v[i]);
    return out + "]";
  }
  if (v.is_object()) {
    std::string out = "{";
    bool first = true;
    for (const auto& member : v.members()) {
      out += (first ? "" : ",") + json::json_quote(member.name()) + ":" + key_json(member.value);
      first = false;
    }
    return out + "}";
  }
  return json::to_text(v);
}

}  // namespace

std::string terrain_shape_key(const TerrainDesc& d) {
  std::string key;
  auto add = [&](std::string text) {
    key += text;
    key += ';';
  };
  for (float v : {d.size, d.height, d.spacing}) add(key_number(v));
  add(std::to_string(d.seed));
  add(key_number(d.feature));
  add(key_number(d.ruggedness));
  add(key_number(d.mountains));
  add(d.island ? "true" : "false");
  add(key_number(d.erosion));
  add(key_number(d.hills));
  add(key_json(json::to_value(d.features, json::sequence(feature_form()))));
  add(d.rivers ? key_json(json::to_value(*d.rivers)) : "none");
  add(d.water && d.rivers ? key_number(d.water->level) : "none");
  add(d.heightmap ? json::json_quote(*d.heightmap) : "none");
  add(std::to_string(d.overview));
  add(key_json(json::to_value(d.splat)));
  add(key_json(json::to_value(d.points)));  // file, species, radius and sink
  return key;
}

}  // namespace hv::engine

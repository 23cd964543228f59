/*
 * Turns the text of audio.json into an AudioConfig or into one error message. The json_form
 * functions tell the JSON reader which keys belong to which member and which of them are required.
 * read_audio_config parses with those forms first, then passes each ducking rule to check_rule and
 * each zone to check_zone for the limits the forms do not state. Every check stops at its first
 * failure and names the place by list and index, as in "ducking[2].volume". The only state kept
 * between calls is the forms, each built on first use.
 */
#include "audio/engine/audio_config.h"

#include <cmath>

#include "json/read/read.h"
#include "json/text/numbers.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"

namespace hv::audio {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// True when the text holds nothing but Unicode white space.
bool is_blank(std::string_view text) {
  // Empty text counts as blank, since the loop never runs. A decoded length of 0 has to end the
  // loop, because the index would otherwise never move; such text is treated as not blank.
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = hv::decode_utf8(text, i, cp);
    if (len == 0) return false;
    if (!is_white_space(cp)) return false;
    i += len;
  }
  return true;
}

// A volume of 1.5 in the first rule reads "ducking[0].volume is 1.5; use 0 to 1". Pass the same
// upper limit here as to in_range, or the message will state a range that was not the one tested.
std::string range_error(const std::string& path, float value, float high) {
  return path + " is " + json::format_plain(value) + "; use 0 to " + json::format_plain(high);
}

// Both ends are allowed. NaN and the infinities are refused.
bool in_range(float value, float high) { return std::isfinite(value) && value >= 0 && value <= high; }

std::string at(std::string_view list, std::size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

Status check_rule(const Duck& d, std::size_t i) {
  if (d.bus == d.under) {
    return fail(at("ducking", i) + ": bus and under are both " + bus_name(d.bus) + "; a bus cannot duck itself");
  }
  if (!in_range(d.volume, 1)) return fail(range_error(at("ducking", i) + ".volume", d.volume, 1));
  if (!in_range(d.attack, 10)) return fail(range_error(at("ducking", i) + ".attack", d.attack, 10));
  if (!in_range(d.release, 10)) return fail(range_error(at("ducking", i) + ".release", d.release, 10));
  return {};
}

Status check_zone(const std::vector<ReverbZone>& zones, std::size_t i) {
  const ReverbZone& z = zones[i];
  const std::string here = at("reverb_zones", i);
  if (is_blank(z.name)) return fail(here + ".name is empty");
  // Only earlier zones are compared, so of two equal names the later one is reported. The match is
  // exact: "Hall" and "hall" are two different zones. This is why the function takes the whole
  // list and not one zone.
  for (std::size_t j = 0; j < i; ++j) {
    if (zones[j].name == z.name) return fail(here + ": a zone named " + quote(z.name) + " comes earlier");
  }
  for (float c : z.center) {
    if (!std::isfinite(c)) return fail(here + ".center is not a point");
  }
  static constexpr const char* kAxes[] = {"x", "y", "z"};
  for (std::size_t a = 0; a < 3; ++a) {
    // An extent of 0 is refused along with negative, infinite and NaN ones, as a box flat on one
    // axis has no inside.
    if (!(std::isfinite(z.size[a]) && z.size[a] > 0)) {
      return fail(here + ".size " + kAxes[a] + " is " + json::format_plain(z.size[a]) + "; sizes are above 0");
    }
  }
  // The room value is the reverb's feedback, so its limit stays below 1: a loop that returns its
  // full level would never die away.
  if (!in_range(z.room, 0.99f)) return fail(range_error(here + ".room", z.room, 0.99f));
  if (!in_range(z.damping, 1)) return fail(range_error(here + ".damping", z.damping, 1));
  if (!in_range(z.mix, 1)) return fail(range_error(here + ".mix", z.mix, 1));
  if (!in_range(z.fade, 1000)) return fail(range_error(here + ".fade", z.fade, 1000));
  return {};
}

}  // namespace

// Keys marked required must be present; the other three may be left out. The quoted names are the
// file's keys, so changing one changes the format of audio.json.
json::Form<Duck> json_form(json::Tag<Duck>) {
  static const auto form = json::record<Duck>("Duck", {
                                                          {"bus", &Duck::bus, json::required},
                                                          {"under", &Duck::under, json::required},
                                                          {"volume", &Duck::volume},
                                                          {"attack", &Duck::attack},
                                                          {"release", &Duck::release},
                                                      });
  return form;
}

json::Form<ReverbZone> json_form(json::Tag<ReverbZone>) {
  static const auto form = json::record<ReverbZone>("ReverbZone", {
                                                                      {"name", &ReverbZone::name, json::required},
                                                                      {"center", &ReverbZone::center, json::required},
                                                                      {"size", &ReverbZone::size, json::required},
                                                                      {"room", &ReverbZone::room},
                                                                      {"damping", &ReverbZone::damping},
                                                                      {"mix", &ReverbZone::mix},
                                                                      {"fade", &ReverbZone::fade},
                                                                  });
  return form;
}

// Neither list is required, so a file may hold only ducking rules or only zones.
json::Form<AudioConfig> json_form(json::Tag<AudioConfig>) {
  static const auto form = json::record<AudioConfig>("AudioConfig", {
                                                                        {"ducking", &AudioConfig::ducking},
                                                                        {"reverb_zones", &AudioConfig::reverb_zones},
                                                                    });
  return form;
}

Result<AudioConfig> read_audio_config(std::string_view text) {
  Result<AudioConfig> config = json::read_text<AudioConfig>(text);
  // Faults found by the reader end here, so the checks below only see values that already have the
  // right shape.
  if (!config) return config;
  for (std::size_t i = 0; i < config->ducking.size(); ++i) {
    // Status and Result<AudioConfig> are different types, so the error is wrapped again to be
    // returned. The index goes along because the message names the entry by its place in the list.
    if (Status s = check_rule(config->ducking[i], i); !s) return std::unexpected(s.error());
  }
  for (std::size_t i = 0; i < config->reverb_zones.size(); ++i) {
    if (Status s = check_zone(config->reverb_zones, i); !s) return std::unexpected(s.error());
  }
  return config;
}

}  // namespace hv::audio

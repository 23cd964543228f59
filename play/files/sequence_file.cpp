#include "play/files/sequence_file.h"

#include <algorithm>

#include "engine/desc/number_forms.h"
#include "engine/text/text_forms.h"
#include "engine/world/json_numbers.h"
#include "json/read/read.h"
#include "json/text/numbers.h"
#include "json/text/reader.h"

namespace hv::play {
namespace {

using engine::num;

bool is_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Keys start at 0 and never go back in time; equal times pass. A time
// below 0 is named as such wherever it stands; the first key has no key
// ahead of it to be compared with.
Status check_times(std::string_view prefix, const auto& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const float t = keys[i].t;
    const std::string where = std::string(prefix) + "[" + std::to_string(i) + "].t is " + num(t);
    if (t < 0) return fail(where + "; times start at 0");
    if (i > 0 && t < keys[i - 1].t)
      return fail(where + ", before the key ahead of it (" + num(keys[i - 1].t) + "); keys go in time order");
  }
  return {};
}

Status check(const SequenceDef& s) {
  if (s.camera.empty() && s.tracks.empty() && s.events.empty())
    return fail("a sequence needs camera keys, tracks or events");
  if (Status times = check_times("camera", s.camera); !times) return times;
  const bool looks = std::ranges::any_of(s.camera, [](const CamKey& k) { return k.look_at.has_value(); });
  const bool turns = std::ranges::any_of(s.camera, [](const CamKey& k) { return k.yaw || k.pitch; });
  if (looks && turns) return fail("camera keys aim with look_at or with yaw and pitch, not both");
  for (size_t i = 0; i < s.camera.size(); ++i) {
    const auto& fov = s.camera[i].fov;
    if (fov && !(*fov >= 1 && *fov <= 179))
      return fail("camera[" + std::to_string(i) + "].fov is " + num(*fov) + "; use 1 to 179 degrees");
  }
  for (size_t i = 0; i < s.tracks.size(); ++i) {
    const Track& track = s.tracks[i];
    const std::string at = "tracks[" + std::to_string(i) + "]";
    if (is_blank(track.entity)) return fail(at + ".entity is empty; give an entity name");
    if (track.keys.empty()) return fail(at + " (" + track.entity + ") has no keys");
    if (Status times = check_times(at + ".keys", track.keys); !times) return times;
  }
  for (size_t i = 0; i < s.events.size(); ++i) {
    const Event& e = s.events[i];
    const std::string at = "events[" + std::to_string(i) + "]";
    if (e.t < 0) return fail(at + ".t is " + num(e.t) + "; times start at 0");
    if (e.sound.has_value() == e.cue.has_value()) return fail(at + ": give one of sound or cue");
    if (e.cue && (e.volume || e.bus)) return fail(at + ": volume and bus go with sound");
  }
  if (s.length) {
    float last = 0;
    for (const CamKey& k : s.camera) last = std::max(last, k.t);
    for (const Track& track : s.tracks)
      for (const EntKey& k : track.keys) last = std::max(last, k.t);
    for (const Event& e : s.events) last = std::max(last, e.t);
    if (last > *s.length)
      return fail("length is " + num(*s.length) + ", shorter than the last key or event at " + num(last));
  }
  return {};
}

json::Form<engine::ScaleDesc> sequence_scale_form() {
  static const auto form =
      json::untagged<engine::ScaleDesc>("Scale", {engine::f32_form().base(), engine::triple_form().base()});
  return form;
}

}  // namespace

json::Form<Ease> json_form(json::Tag<Ease>) {
  static const auto form =
      json::unit_enum<Ease>("Ease", {{"linear", Ease::Linear}, {"smooth", Ease::Smooth}, {"step", Ease::Step}});
  return form;
}

json::Form<CamKey> json_form(json::Tag<CamKey>) {
  static const auto form = json::record<CamKey>("CamKey", {
                                                              {"t", &CamKey::t, json::required},
                                                              {"position", &CamKey::position, engine::triple_form()},
                                                              {"look_at", &CamKey::look_at, engine::triple_form()},
                                                              {"yaw", &CamKey::yaw},
                                                              {"pitch", &CamKey::pitch},
                                                              {"fov", &CamKey::fov},
                                                              {"ease", &CamKey::ease},
                                                          });
  return form;
}

json::Form<EntKey> json_form(json::Tag<EntKey>) {
  static const auto form = json::record<EntKey>("EntKey", {
                                                              {"t", &EntKey::t, json::required},
                                                              {"position", &EntKey::position, engine::triple_form()},
                                                              {"rotation", &EntKey::rotation, engine::triple_form()},
                                                              {"scale", &EntKey::scale, sequence_scale_form()},
                                                              {"ease", &EntKey::ease},
                                                          });
  return form;
}

json::Form<Track> json_form(json::Tag<Track>) {
  static const auto form = json::record<Track>("Track", {
                                                            {"entity", &Track::entity, json::required},
                                                            {"keys", &Track::keys, json::required},
                                                        });
  return form;
}

json::Form<Event> json_form(json::Tag<Event>) {
  static const auto form = json::record<Event>("Event", {
                                                            {"t", &Event::t, json::required},
                                                            {"sound", &Event::sound},
                                                            {"volume", &Event::volume},
                                                            {"bus", &Event::bus},
                                                            {"cue", &Event::cue},
                                                        });
  return form;
}

json::Form<SequenceDef> json_form(json::Tag<SequenceDef>) {
  static const auto form = json::record<SequenceDef>("SequenceDef",
                                                     {
                                                         {"camera", &SequenceDef::camera},
                                                         {"tracks", &SequenceDef::tracks},
                                                         {"events", &SequenceDef::events},
                                                         {"length", &SequenceDef::length},
                                                         {"restore_camera", &SequenceDef::restore_camera},
                                                     },
                                                     {.positional = false});
  return form;
}

Result<SequenceDef> SequenceDef::from_text(std::string_view label, std::string_view text) {
  auto failed = [&](std::string_view reason) { return fail(std::string(label) + ": " + std::string(reason)); };
  Result<json::Value> value = json::parse(text);
  if (!value) return failed(value.error().message);
  if (Status fits = engine::check_json_numbers_fit(*value); !fits) return failed(fits.error().message);
  Result<SequenceDef> def = json::read<SequenceDef>(*value);
  if (!def) return failed(def.error().message);
  if (Status problem = check(*def); !problem) return failed(problem.error().message);
  std::stable_sort(def->events.begin(), def->events.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
  return def;
}

}  // namespace hv::play

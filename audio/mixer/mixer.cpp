/*
 * Mixes a tree of tracks down to stereo frames while another thread edits that tree. Owner calls
 * change the owning lists, publish a fresh list of plain pointers and retire what was replaced, or
 * leave a value in a node's pending slot. Rendering runs in short steps: take the pending values,
 * render the main tree depth first, run the send tracks on what that tree sent them, then apply
 * the main volume. The epoch counter links the two sides, since its parity tells the owner whether
 * a replaced object may still be in use.
 */
#include "audio/mixer/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/mixer/nodes.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace hv::audio {

using mix::ListenerNode;
using mix::Members;
using mix::Retired;
using mix::SoundNode;
using mix::TrackNode;

namespace {

// Tracks nest at most this deep below the main track: one scratch buffer each.
constexpr uint32_t kMaxDepth = 8;
// No call removes a listener, so these places last for the mixer's lifetime.
constexpr std::size_t kMaxListeners = 8;

// Positive infinity also becomes silence, not a huge gain.
float finite_db(float db) { return std::isfinite(db) ? db : kSilenceDb; }

// Rounding very small values to zero keeps the reverb's fading tail from
// slowing the renderer down; the thread's previous mode comes back after.
class FlushDenormals {
 public:
#if defined(__SSE__)
  FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
  ~FlushDenormals() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#endif
};

// The defaults leave a track without a position at full level on both sides.
struct Pan {
  float left = 1, right = 1;
};

// The gains of a positioned track `ahead` frames into the step: quieter from
// the near distance to the far one (falling linearly in decibels to silence),
// and placed between the sides by the direction from the listener.
Pan spatial_gains(const TrackNode& t, uint64_t ahead) {
  const ListenerNode& l = *t.listener;
  float lx = l.x.at(ahead), ly = l.y.at(ahead), lz = l.z.at(ahead);
  float qx = l.qx.at(ahead), qy = l.qy.at(ahead), qz = l.qz.at(ahead), qw = l.qw.at(ahead);
  // The four components ramp separately, so a rotation between two others is shorter than unit
  // length and must be normalised. Halfway between opposite quaternions the length is zero, and
  // the identity stands in to avoid dividing by it.
  float qn = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  if (qn > 1e-6f) {
    qx /= qn, qy /= qn, qz /= qn, qw /= qn;
  } else {
    qx = qy = qz = 0, qw = 1;
  }
  float dx = t.px.at(ahead) - lx, dy = t.py.at(ahead) - ly, dz = t.pz.at(ahead) - lz;
  float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  float gain;
  // Testing both limits first also means equal distances never reach the division below. With
  // limits 1 and 30, a source 15.5 away is halfway, so it gets -30 dB, a gain of about 0.032.
  if (dist <= t.min_distance) {
    gain = 1;
  } else if (dist >= t.max_distance) {
    gain = 0;
  } else {
    gain = mix::amplitude(kSilenceDb * (dist - t.min_distance) / (t.max_distance - t.min_distance));
  }
  // The listener's right: its rotation applied to +x.
  float rx = 1 - 2 * (qy * qy + qz * qz);
  float ry = 2 * (qx * qy + qw * qz);
  float rz = 2 * (qx * qz - qw * qy);
  // The cosine of the angle to the listener's right: -1 is fully left, 1 fully right. A source on
  // top of the listener has no direction and stays centred.
  float p = dist > 1e-6f ? (dx * rx + dy * ry + dz * rz) / dist : 0.0f;
  p = std::clamp(p, -1.0f, 1.0f);
  // Only the far side is turned down: p = 0.5 gives left 0.5 and right 1, and p = 0 leaves both at
  // full gain.
  return {gain * std::min(1.0f, 1 - p), gain * std::min(1.0f, 1 + p)};
}

void zero(Frame* f, std::size_t n) { std::memset(static_cast<void*>(f), 0, n * sizeof(Frame)); }

// Moves ownership to the caller, so the node outlives its removal from the list until it is
// retired. A node that is not in the list gives null.
template <class Node>
std::unique_ptr<Node> take_out(std::vector<std::unique_ptr<Node>>& list, const Node* node) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == node; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<Node> out = std::move(*it);
  list.erase(it);
  return out;
}

// Declared ahead because tracks and their members render each other recursively.
void render_track(TrackNode& t, Frame* into, std::size_t n, std::vector<std::vector<Frame>>& scratch,
                  uint32_t rate);

void render_sound(SoundNode& s, Frame* buf, std::size_t n, uint32_t rate) {
  PlaybackState state = s.state.load(std::memory_order_relaxed);
  if (state == PlaybackState::Stopped) return;
  std::array<float, 2> v2;
  if (s.volume.take(v2)) s.volume_db.start(finite_db(v2[0]), mix::tween_frames(v2[1], rate));
  std::array<float, 1> v1;
  // A second stop during a fade starts from the level reached so far, with the new length.
  if (s.stop.take(v1)) {
    s.stopping = true;
    s.fade_db.start(kSilenceDb, mix::tween_frames(v1[0], rate));
    s.state.store(PlaybackState::Stopping, std::memory_order_release);
  }
  // The fade ramp counts as finished before any stop, having no length, so the stopping flag must
  // be tested with it. Leaving on an empty sound also protects the frame reads and the fmod by its
  // length below.
  if ((s.stopping && s.fade_db.finished()) || s.count == 0) {
    s.state.store(PlaybackState::Stopped, std::memory_order_release);
    return;
  }
  const auto [a0, a1] = mix::amplitudes(s.volume_db, n);
  const auto [f0, f1] = mix::amplitudes(s.fade_db, n);
  // Multiplying the amplitudes adds the two levels in decibels, so a fade keeps the sound's own
  // volume setting.
  const float g0 = a0 * f0, g1 = a1 * f1;
  s.volume_db.advance(n);
  s.fade_db.advance(n);
  const float dg = (g1 - g0) / static_cast<float>(n);
  const Frame* d = s.data;
  const std::size_t count = s.count;
  const double step = s.step;
  const double end = static_cast<double>(count);
  double pos = s.pos;
  bool ended = false;
  if (g0 == 0 && g1 == 0) {
    // Silent for the whole step: only the place moves on.
    pos += step * static_cast<double>(n);
    if (pos >= end) {
      if (s.loop) {
        pos = std::fmod(pos, end);
      } else {
        ended = true;
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      // The position is below the end at the top of each pass, which keeps this index inside the
      // data. The fraction blends towards the next frame: position 2.25 takes three quarters of
      // frame 2 and a quarter of frame 3.
      std::size_t k = static_cast<std::size_t>(pos);
      const float f = static_cast<float>(pos - static_cast<double>(k));
      const Frame a = d[k];
      // After the last frame a loop blends into its first one, so the seam is smooth; a sound
      // played once holds its last frame.
      const Frame b = k + 1 < count ? d[k + 1] : (s.loop ? d[0] : a);
      const float g = g0 + dg * static_cast<float>(i);
      buf[i].left += (a.left + (b.left - a.left) * f) * g;
      buf[i].right += (a.right + (b.right - a.right) * f) * g;
      pos += step;
      if (pos >= end) {
        if (!s.loop) {
          ended = true;
          break;
        }
        // The remainder keeps the loop in time: with 4 frames and a step of 1.5, position 3 moves
        // to 4.5 and wraps to 0.5. It also copes with a step longer than the whole sound.
        pos = std::fmod(pos, end);
      }
    }
  }
  s.pos = pos;
  // Checked after the ramps have advanced, so a fade that ends with this step is reported now and
  // not one step later.
  if (ended || (s.stopping && s.fade_db.finished())) s.state.store(PlaybackState::Stopped, std::memory_order_release);
}

void render_members(TrackNode& t, Frame* buf, std::size_t n, std::vector<std::vector<Frame>>& scratch,
                    uint32_t rate) {
  // Loaded once, so both loops see the same list even if the owner publishes another meanwhile.
  // The old list stays alive until this render has ended.
  const Members* m = t.published.load();
  for (SoundNode* s : m->sounds) render_sound(*s, buf, n, rate);
  for (TrackNode* c : m->tracks) render_track(*c, buf, n, scratch, rate);
}

void take_track_commands(TrackNode& t, uint32_t rate) {
  std::array<float, 2> v;
  if (t.volume.take(v)) t.volume_db.start(finite_db(v[0]), mix::tween_frames(v[1], rate));
  std::array<float, 4> p;
  if (t.position.take(p)) {
    uint64_t frames = mix::tween_frames(p[3], rate);
    t.px.start(p[0], frames);
    t.py.start(p[1], frames);
    t.pz.start(p[2], frames);
  }
}

// Applies the track's volume (and place) to `buf`, feeds its sends and adds
// it to `into`.
void finish_track(TrackNode& t, Frame* buf, Frame* into, std::size_t n) {
  const auto [g0, g1] = mix::amplitudes(t.volume_db, n);
  Pan p0, p1;
  if (t.spatial) {
    p1 = spatial_gains(t, n);
    // Starting from the gains the last step ended on turns a sudden jump of the track or listener
    // into a glide over one step. The first step has no such gains and computes its own start.
    p0 = t.placed ? Pan{t.pan_left, t.pan_right} : spatial_gains(t, 0);
    t.placed = true;
    t.pan_left = p1.left;
    t.pan_right = p1.right;
    t.px.advance(n);
    t.py.advance(n);
    t.pz.advance(n);
  }
  t.volume_db.advance(n);
  const float inv = 1.0f / static_cast<float>(n);
  const float l0 = g0 * p0.left, r0 = g0 * p0.right;
  // The gain moves in equal parts and the next step picks up where it ends: from 1 to 0.36 over 64
  // frames it falls by 0.01 a frame, and the last frame gets 0.37.
  const float dl = (g1 * p1.left - l0) * inv, dr = (g1 * p1.right - r0) * inv;
  for (std::size_t i = 0; i < n; ++i) {
    buf[i].left *= l0 + dl * static_cast<float>(i);
    buf[i].right *= r0 + dr * static_cast<float>(i);
  }
  // Sends take the signal after volume and placing, so a track that is faded out or far away also
  // feeds the reverb less.
  for (const TrackNode::SendTo& s : t.sends) {
    Frame* in = s.track->send_input.data();
    for (std::size_t i = 0; i < n; ++i) {
      in[i].left += buf[i].left * s.amplitude;
      in[i].right += buf[i].right * s.amplitude;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    into[i].left += buf[i].left;
    into[i].right += buf[i].right;
  }
}

void render_track(TrackNode& t, Frame* into, std::size_t n, std::vector<std::vector<Frame>>& scratch,
                  uint32_t rate) {
  // A parent is still adding up its own buffer while its children render, so a child needs the one
  // for its depth. Siblings share a buffer one after another, which is why it is cleared first.
  Frame* buf = scratch[t.depth].data();
  zero(buf, n);
  take_track_commands(t, rate);
  render_members(t, buf, n, scratch, rate);
  finish_track(t, buf, into, n);
}

}  // namespace

// The frames are constant and shared, so many playing sounds can read one buffer without copying
// it.
SoundData make_sound_data(uint32_t sample_rate, std::vector<Frame> frames) {
  SoundData d;
  d.sample_rate = sample_rate;
  d.frames = std::make_shared<const std::vector<Frame>>(std::move(frames));
  return d;
}

bool is_finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Also refuses a rotation too short to have a direction, and one whose squared length overflows a
// float.
bool is_finite(Quat q) {
  if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))) return false;
  float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return std::isfinite(n) && n > 1e-12f;
}

// A rate of 0 becomes 48,000. The step buffers are allocated here so that rendering need not, and
// both roots publish empty lists so that a render before any track is added finds valid pointers.
Mixer::Mixer(uint32_t sample_rate)
    : sample_rate_(sample_rate > 0 ? sample_rate : 48000),
      main_(std::make_unique<TrackNode>()),
      sends_(std::make_unique<TrackNode>()),
      listeners_(kMaxListeners),
      scratch_(kMaxDepth + 1, std::vector<Frame>(kStepFrames)) {
  publish(*main_);
  publish(*sends_);
}

// Defined here because the header only declares the node types, and deleting them needs their full
// definitions.
Mixer::~Mixer() = default;

TrackHandle Mixer::main_track() const { return {main_.get()}; }

// Call this only after publishing a list without the object. The default sequentially consistent
// order matters: either the owner sees the odd epoch here, or a render that is just starting sees
// the new list. Weaker orders would allow neither.
void Mixer::retire(std::unique_ptr<Retired> object) {
  if (!object) return;
  // An even epoch frees the object on return. An object kept at epoch 7 waits until the render has
  // ended and the counter reads 8 or more.
  uint64_t e = epoch_.load();
  // Between renders: the next one starts after this and sees the new graph.
  if ((e & 1u) == 0) return;
  garbage_.push_back({e, std::move(object)});
}

void Mixer::collect() {
  if (garbage_.empty()) return;
  uint64_t e = epoch_.load();
  std::erase_if(garbage_, [&](const Garbage& g) { return g.epoch != e; });
}

void Mixer::publish(TrackNode& t) {
  auto m = std::make_unique<Members>();
  m->sounds.reserve(t.sounds.size());
  for (const auto& s : t.sounds) m->sounds.push_back(s.get());
  m->tracks.reserve(t.tracks.size());
  for (const auto& c : t.tracks) m->tracks.push_back(c.get());
  // The new list must be visible before the old one is retired, or a render starting in between
  // could pick up a freed list.
  t.published.store(m.get());
  std::unique_ptr<Members> old = std::move(t.published_owner);
  t.published_owner = std::move(m);
  retire(std::move(old));
}

Result<ListenerHandle> Mixer::add_listener(Vec3 position, Quat orientation) {
  std::size_t count = listener_count_.load(std::memory_order_relaxed);
  if (count >= kMaxListeners) return fail(kCapacityReached);
  auto l = std::make_unique<ListenerNode>();
  if (!is_finite(position)) position = {};
  if (!is_finite(orientation)) orientation = {};
  l->x = mix::Ramp(position.x), l->y = mix::Ramp(position.y), l->z = mix::Ramp(position.z);
  l->qx = mix::Ramp(orientation.x), l->qy = mix::Ramp(orientation.y);
  l->qz = mix::Ramp(orientation.z), l->qw = mix::Ramp(orientation.w);
  // Ids run from 1 to 8, leaving 0 for an empty handle.
  ListenerHandle h{l.get(), static_cast<uint32_t>(count + 1)};
  listeners_[count] = std::move(l);
  // Raising the count last, with release order, means the renderer finds a filled slot behind any
  // count it reads. The vector has its full size from the start, so it does not move.
  listener_count_.store(count + 1, std::memory_order_release);
  return h;
}

Result<Mixer::SendTrack> Mixer::add_send_track(float volume_db, const ReverbSettings& reverb) {
  collect();
  if (sends_->tracks.size() >= sends_->sub_track_capacity) return fail(kCapacityReached);
  auto t = std::make_unique<TrackNode>();
  t->parent = sends_.get();
  t->depth = 1;
  t->volume_db = mix::Ramp(finite_db(volume_db));
  t->reverb = std::make_unique<mix::ReverbNode>(sample_rate_, reverb);
  // Sized to a full step before the track is published, because the renderer writes here and may
  // not allocate.
  t->send_input.assign(kStepFrames, Frame{});
  publish(*t);
  SendTrack out{{t.get()}, {t->reverb.get()}};
  sends_->tracks.push_back(std::move(t));
  publish(*sends_);
  return out;
}

Result<TrackHandle> Mixer::add_sub_track(TrackHandle parent, const TrackSettings& settings) {
  collect();
  TrackNode& p = *parent.node;
  // The main track has depth 0, so a parent at depth 8 is refused: its child would need a tenth
  // buffer, and there are nine.
  if (p.tracks.size() >= p.sub_track_capacity || p.depth + 1 > kMaxDepth) return fail(kCapacityReached);
  auto t = std::make_unique<TrackNode>();
  t->parent = &p;
  t->depth = p.depth + 1;
  t->sound_capacity = settings.sound_capacity;
  t->sub_track_capacity = settings.sub_track_capacity;
  t->volume_db = mix::Ramp(finite_db(settings.volume_db));
  for (const Send& s : settings.sends) {
    // Only tracks with a reverb have an input buffer to add to, so other targets are dropped
    // without an error. The send level is fixed from here on.
    if (s.track && s.track.node->reverb) t->sends.push_back({s.track.node, mix::amplitude(finite_db(s.volume_db))});
  }
  if (settings.spatial && settings.spatial->listener) {
    const Spatial& sp = *settings.spatial;
    t->spatial = true;
    t->listener = sp.listener.node;
    float far = std::isfinite(sp.max_distance) && sp.max_distance > 0 ? sp.max_distance : 30.0f;
    // The near distance is held between 0 and the far one: a minimum of 50 with a maximum of 30
    // becomes 30, giving full level up to 30 and silence beyond.
    float near = std::isfinite(sp.min_distance) ? std::clamp(sp.min_distance, 0.0f, far) : 0.0f;
    t->min_distance = near;
    t->max_distance = far;
    Vec3 at = is_finite(sp.position) ? sp.position : Vec3{};
    t->px = mix::Ramp(at.x), t->py = mix::Ramp(at.y), t->pz = mix::Ramp(at.z);
  }
  // Publishing the new track's empty list before its parent's means the renderer cannot reach a
  // track with a null list.
  publish(*t);
  TrackHandle h{t.get()};
  p.tracks.push_back(std::move(t));
  publish(p);
  return h;
}

Result<SoundHandle> Mixer::play(TrackHandle track, const SoundData& sound) {
  collect();
  TrackNode& t = *track.node;
  // Sounds that have stopped still count here until they are released.
  if (t.sounds.size() >= t.sound_capacity) return fail(kSoundLimitReached);
  auto s = std::make_unique<SoundNode>();
  s->frames = sound.frames;
  // Without frames the count stays 0, and the sound reports Stopped at its first step.
  if (sound.frames) {
    s->data = sound.frames->data();
    s->count = sound.frames->size();
  }
  double rate = sound.settings.rate;
  if (!std::isfinite(rate) || rate <= 0) rate = 1;
  // A 44,100 Hz sound at rate 1 in a 48,000 Hz mixer moves 0.91875 source frames per output frame.
  s->step = static_cast<double>(sound.sample_rate) * rate / static_cast<double>(sample_rate_);
  if (!(s->step > 0) || !std::isfinite(s->step)) s->step = 1;
  s->loop = sound.settings.loop;
  s->track = &t;
  s->volume_db = mix::Ramp(finite_db(sound.settings.volume_db));
  SoundHandle h{s.get()};
  t.sounds.push_back(std::move(s));
  publish(t);
  return h;
}

void Mixer::release(TrackHandle track) {
  // The main track has no parent, so releasing it does nothing.
  if (!track || !track.node->parent) return;
  TrackNode& p = *track.node->parent;
  std::unique_ptr<TrackNode> owned = take_out(p.tracks, track.node);
  if (!owned) return;
  publish(p);
  retire(std::move(owned));
}

// A sound that is still playing drops out without a fade; for a soft end, stop it and wait for
// Stopped first.
void Mixer::release(SoundHandle sound) {
  if (!sound) return;
  TrackNode& t = *sound.node->track;
  std::unique_ptr<SoundNode> owned = take_out(t.sounds, sound.node);
  if (!owned) return;
  publish(t);
  retire(std::move(owned));
}

void Mixer::set_volume(TrackHandle track, float db, Tween tween) {
  if (track) track.node->volume.put({finite_db(db), tween.seconds});
}

void Mixer::set_position(TrackHandle positioned, Vec3 position, Tween tween) {
  // One bad coordinate drops the whole point, so the position does not become a mix of old and new
  // values.
  if (positioned && is_finite(position)) positioned.node->position.put({position.x, position.y, position.z, tween.seconds});
}

void Mixer::set_position(ListenerHandle listener, Vec3 position, Tween tween) {
  if (listener && is_finite(position)) listener.node->position.put({position.x, position.y, position.z, tween.seconds});
}

void Mixer::set_orientation(ListenerHandle listener, Quat q, Tween tween) {
  if (listener && is_finite(q)) listener.node->orientation.put({q.x, q.y, q.z, q.w, tween.seconds});
}

void Mixer::set_volume(SoundHandle sound, float db, Tween tween) {
  if (sound) sound.node->volume.put({finite_db(db), tween.seconds});
}

// The state changes only when the renderer takes the command, so it can still read Playing right
// after this call.
void Mixer::stop(SoundHandle sound, Tween tween) {
  if (sound) sound.node->stop.put({tween.seconds});
}

void Mixer::set_feedback(EffectHandle reverb, float feedback, Tween tween) {
  if (reverb && std::isfinite(feedback)) reverb.node->feedback.put({feedback, tween.seconds});
}

void Mixer::set_damping(EffectHandle reverb, float damping, Tween tween) {
  if (reverb && std::isfinite(damping)) reverb.node->damping.put({damping, tween.seconds});
}

PlaybackState Mixer::state(SoundHandle sound) const {
  return sound ? sound.node->state.load(std::memory_order_acquire) : PlaybackState::Stopped;
}

void Mixer::render(Frame* out, std::size_t frames) {
  // Raised once for the whole call and not per step, so an object retired during one step is kept
  // through the remaining ones.
  epoch_.fetch_add(1);
  {
    FlushDenormals flush;
    while (frames > 0) {
      // The buffers hold one step, so 150 frames are rendered as 64, 64 and 22.
      std::size_t n = std::min(frames, kStepFrames);
      render_step(out, n);
      out += n;
      frames -= n;
    }
  }
  epoch_.fetch_add(1);
}

void Mixer::render_step(Frame* out, std::size_t n) {
  const std::size_t listeners = listener_count_.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < listeners; ++i) {
    ListenerNode& l = *listeners_[i];
    std::array<float, 4> p;
    if (l.position.take(p)) {
      uint64_t f = mix::tween_frames(p[3], sample_rate_);
      l.x.start(p[0], f), l.y.start(p[1], f), l.z.start(p[2], f);
    }
    std::array<float, 5> q;
    if (l.orientation.take(q)) {
      uint64_t f = mix::tween_frames(q[4], sample_rate_);
      l.qx.start(q[0], f), l.qy.start(q[1], f), l.qz.start(q[2], f), l.qw.start(q[3], f);
    }
  }

  // One list serves both the clearing here and the reverbs below, whatever the owner publishes in
  // between.
  const Members* sends = sends_->published.load();
  for (TrackNode* s : sends->tracks) zero(s->send_input.data(), n);

  Frame* acc = scratch_[0].data();
  zero(acc, n);
  take_track_commands(*main_, sample_rate_);
  render_members(*main_, acc, n, scratch_, sample_rate_);

  // This must follow the main tree, whose tracks have only now finished filling the send inputs.
  for (TrackNode* s : sends->tracks) {
    Frame* buf = scratch_[1].data();
    take_track_commands(*s, sample_rate_);
    mix::ReverbNode& r = *s->reverb;
    std::array<float, 2> v;
    if (r.feedback.take(v)) r.feedback_v.start(v[0], mix::tween_frames(v[1], sample_rate_));
    if (r.damping.take(v)) r.damping_v.start(v[0], mix::tween_frames(v[1], sample_rate_));
    r.process(s->send_input.data(), buf, n, r.feedback_v.at(0), r.feedback_v.at(n), r.damping_v.at(0),
              r.damping_v.at(n));
    r.feedback_v.advance(n);
    r.damping_v.advance(n);
    finish_track(*s, buf, acc, n);
  }

  // Applied after the send tracks are added, so the main volume turns the reverb down along with
  // the rest.
  const auto [g0, g1] = mix::amplitudes(main_->volume_db, n);
  main_->volume_db.advance(n);
  const float dg = (g1 - g0) / static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float g = g0 + dg * static_cast<float>(i);
    out[i] = {acc[i].left * g, acc[i].right * g};
  }

  // Listeners advance last because the tracks above read their ramps at the start and end of this
  // step; moving them earlier would place the sources one step ahead.
  for (std::size_t i = 0; i < listeners; ++i) {
    ListenerNode& l = *listeners_[i];
    l.x.advance(n), l.y.advance(n), l.z.advance(n);
    l.qx.advance(n), l.qy.advance(n), l.qz.advance(n), l.qw.advance(n);
  }
}

}  // namespace hv::audio

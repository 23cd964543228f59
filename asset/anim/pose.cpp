#include "asset/anim/pose.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace hv::asset {

namespace {

float dot4(const Vec4& a, const Vec4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

Vec4 scaled4(const Vec4& v, float s) { return {v[0] * s, v[1] * s, v[2] * s, v[3] * s}; }

Vec4 add4(const Vec4& a, const Vec4& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }

// v divided by its length, or none when that has no finite positive reciprocal.
std::optional<Vec4> normalized4(const Vec4& v) {
  const float r = 1.0f / std::sqrt(dot4(v, v));
  if (!std::isfinite(r) || !(r > 0)) return std::nullopt;
  return scaled4(v, r);
}

// arccos by a polynomial, for x >= 0.
float arccos(float x) {
  const float root = std::sqrt(std::max(1.0f - x, 0.0f));
  return root * (1.5707963f + x * (-0.2145988f + x * (0.08897899f + x * (-0.050174303f + x * (0.03089188f +
                 x * (-0.017088126f + x * (0.00667009f + x * -0.0012624911f)))))));
}

Vec3 lerp3(const Vec3& a, const Vec3& b, float s) {
  return {a[0] * (1 - s) + b[0] * s, a[1] * (1 - s) + b[1] * s, a[2] * (1 - s) + b[2] * s};
}

NodeTransform rest_of(const ImportedNode& n) { return {n.translation, n.rotation, n.scale}; }

// The value of a channel at time t.
Vec4 channel_value(const AnimChannel& ch, float t) {
  const std::size_t k = ch.times.size();
  const bool cubic = ch.interpolation == Interpolation::CubicSpline;
  const std::size_t stride = cubic ? 3 : 1;
  const std::size_t offset = cubic ? 1 : 0;
  auto key = [&](std::size_t i) -> const Vec4& { return ch.values[i * stride + offset]; };
  const std::vector<float>& times = ch.times;
  if (times[0] >= t) return key(0);
  if (t >= times[k - 1]) return key(k - 1);
  // The first key later than t, for keys in ascending order.
  std::size_t base = 0, size = k;
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (times[mid] <= t) base = mid;
    size -= half;
  }
  const std::size_t i = times[base] <= t ? base + 1 : base;
  // A time or first key that is not a number compares false everywhere and
  // leaves no earlier key: the first key stands.
  if (i == 0) return key(0);
  const float dt = times[i] - times[i - 1];
  float s = (t - times[i - 1]) / dt;
  // Infinite key times leave no fraction (inf / inf): the earlier key stands.
  if (!(s >= 0)) s = 0;
  if (s > 1) s = 1;
  switch (ch.interpolation) {
    case Interpolation::Step: return key(i - 1);
    case Interpolation::Linear: {
      const Vec4& a = key(i - 1);
      const Vec4& b = key(i);
      if (ch.path == ChannelPath::Rotation) return slerp(a, b, s);
      return add4(scaled4(a, 1 - s), scaled4(b, s));
    }
    case Interpolation::CubicSpline: {
      const Vec4& p0 = ch.values[3 * (i - 1) + 1];
      const Vec4& m0 = ch.values[3 * (i - 1) + 2];
      const Vec4& m1 = ch.values[3 * i];
      const Vec4& p1 = ch.values[3 * i + 1];
      const float s2 = s * s, s3 = s2 * s;
      Vec4 v = add4(add4(scaled4(p0, 2 * s3 - 3 * s2 + 1), scaled4(m0, (s3 - 2 * s2 + s) * dt)),
                    add4(scaled4(p1, 3 * s2 - 2 * s3), scaled4(m1, (s3 - s2) * dt)));
      if (ch.path == ChannelPath::Rotation) v = normalized4(v).value_or(Vec4{0, 0, 0, 0});
      return v;
    }
  }
  return key(i - 1);
}

}  // namespace

Vec4 slerp(const Vec4& a, const Vec4& b_in, float s) {
  Vec4 b = b_in;
  float d = dot4(a, b);
  if (d < 0) {
    b = scaled4(b, -1);
    d = -d;
  }
  if (d > 0.99999988f) {
    const Vec4 v = add4(scaled4(a, 1 - s), scaled4(b, s));
    return scaled4(v, 1.0f / std::sqrt(dot4(v, v)));
  }
  const float theta = arccos(d);
  const float sin_theta = std::sin(theta);
  return scaled4(add4(scaled4(a, std::sin(theta * (1 - s))), scaled4(b, std::sin(theta * s))), 1.0f / sin_theta);
}

Pose rest_pose(const ImportedModel& model) {
  Pose pose;
  pose.reserve(model.nodes.size());
  for (const ImportedNode& n : model.nodes) pose.push_back(rest_of(n));
  return pose;
}

Pose sample_clip(const ImportedModel& model, std::size_t clip_index, float time, bool looping) {
  Pose pose = rest_pose(model);
  if (clip_index >= model.clips.size()) return pose;
  const AnimClip& clip = model.clips[clip_index];
  const float d = clip.duration;
  float t = time;
  if (looping && d > 0) {
    t = std::fmod(time, d);
    if (t < 0) t += d;
  }
  for (const AnimChannel& ch : clip.channels) {
    const std::size_t per_key = ch.interpolation == Interpolation::CubicSpline ? 3 : 1;
    if (ch.node >= pose.size() || ch.times.empty() || ch.values.size() < per_key * ch.times.size()) continue;
    const Vec4 v = channel_value(ch, t);
    NodeTransform& entry = pose[ch.node];
    switch (ch.path) {
      case ChannelPath::Translation: entry.translation = {v[0], v[1], v[2]}; break;
      case ChannelPath::Scale: entry.scale = {v[0], v[1], v[2]}; break;
      case ChannelPath::Rotation:
        // A rotation of no length has no direction: the node keeps its rest rotation.
        entry.rotation = normalized4(v).value_or(model.nodes[ch.node].rotation);
        break;
    }
  }
  return pose;
}

Pose lerp_poses(const Pose& a, const Pose& b, float weight) {
  const float c = std::clamp(weight, 0.0f, 1.0f);
  const std::size_t n = std::min(a.size(), b.size());
  Pose out(n);
  for (std::size_t j = 0; j < n; ++j) {
    out[j].translation = lerp3(a[j].translation, b[j].translation, c);
    out[j].scale = lerp3(a[j].scale, b[j].scale, c);
    out[j].rotation = slerp(a[j].rotation, b[j].rotation, c);
  }
  return out;
}

std::vector<Mat4> node_matrices(const std::vector<ImportedNode>& nodes, const Pose& pose) {
  const std::size_t n = nodes.size();
  std::vector<Mat4> matrices(n);
  std::vector<bool> filled(n, false);
  std::vector<std::size_t> chain;
  for (std::size_t j = 0; j < n; ++j) {
    if (filled[j]) continue;
    // Up from j over the nodes not yet done, to a done node or a root.
    chain.clear();
    Mat4 start = kIdentity4;
    std::size_t at = j;
    while (true) {
      if (filled[at]) {
        start = matrices[at];
        break;
      }
      chain.push_back(at);
      // More nodes than there are: the parent links run in a cycle. The walk
      // stops and starts from the identity.
      if (chain.size() > n) break;
      const std::optional<std::uint32_t> parent = nodes[at].parent;
      if (!parent || *parent >= n) break;
      at = *parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const std::size_t node = *it;
      const NodeTransform local = node < pose.size() ? pose[node] : rest_of(nodes[node]);
      start = multiply(start, trs_matrix(local.translation, local.rotation, local.scale));
      matrices[node] = start;
      filled[node] = true;
    }
  }
  return matrices;
}

}  // namespace hv::asset

// Creating particles: SplitMix64 draws, the shapes, and the particle's
// starting values. Each particle uses a fixed number of draws, so a run is
// the same every time.

#include <algorithm>
#include <cmath>

#include "engine/math/rotation.h"
#include "engine/math/scalar.h"
#include "engine/particles/particles.h"
#include "engine/particles/turn.h"

namespace hv::engine {
namespace {

using particle_math::turn;

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

float between(float u, const Range& r) { return u * (r.max - r.min) + r.min; }

// Where the particle starts and which way it flies, in the emitter's frame.
struct Placed {
  Vec3 offset;
  Vec3 flight;
  uint64_t draws = 0;
};

Placed place(const Shape& shape, Vec3 d, uint64_t s) {
  auto u = [s](uint64_t k) { return splitmix_draw(s, k); };
  if (const auto* sphere = std::get_if<SphereShape>(&shape)) {
    const float y = 2.0f * u(1) - 1.0f;
    const float phi = kTau * u(2);
    const float s2 = std::sqrt(1.0f - y * y);
    const Vec3 unit{std::cos(phi) * s2, y, std::sin(phi) * s2};
    return {unit * sphere->radius * std::cbrt(u(3)), sphere->radial ? unit : d, 3};
  }
  if (const auto* box = std::get_if<BoxShape>(&shape)) {
    return {{(u(1) - 0.5f) * box->size[0], (u(2) - 0.5f) * box->size[1], (u(3) - 0.5f) * box->size[2]}, d, 3};
  }
  if (const auto* cone = std::get_if<ConeShape>(&shape)) {
    // The shortest turn of +Y onto the axis.
    Quat q;
    const float c = d.y;
    if (c < -0.99999976f) {
      q = {0, 0, -1, -4.371139e-8f};
    } else if (!(c > 0.99999976f)) {
      const float x = d.z, z = -d.x, w = 1.0f + c;
      const float len = std::sqrt(x * x + z * z + w * w);
      q = {x / len, 0, z / len, w / len};
    }
    const float cos_t = u(1) * (std::cos(cone->angle * kDegToRad) - 1.0f) + 1.0f;
    const float sin_t = std::sqrt(std::max(1.0f - cos_t * cos_t, 0.0f));
    const float phi = kTau * u(2);
    const float rd = cone->radius * std::sqrt(u(3));
    const float psi = kTau * u(4);
    return {turn(q, {std::cos(psi) * rd, 0, std::sin(psi) * rd}),
            turn(q, {std::cos(phi) * sin_t, cos_t, std::sin(phi) * sin_t}), 4};
  }
  return {{}, d, 0};
}

}  // namespace

float splitmix_draw(uint64_t s, uint64_t k) {
  uint64_t z = s + k * kGolden;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

void Emitter::spawn_particles(uint32_t n, uint64_t& live, uint64_t budget, uint64_t& dropped) {
  const EmitterDef& d = *def;
  const Vec3 raw{d.direction[0], d.direction[1], d.direction[2]};
  const float inv = 1.0f / std::sqrt(dot(raw, raw));
  const Vec3 axis = (inv > 0 && std::isfinite(inv)) ? raw * inv : Vec3{0, 1, 0};
  for (uint32_t i = 0; i < n; ++i) {
    // Once one is refused the rest of the call are too: counts only grow.
    if (!(live < budget && particles.size() < d.max)) {
      dropped += n - i;
      return;
    }
    const Placed at = place(d.shape, axis, rng);
    const uint64_t m = rng + at.draws * kGolden;
    auto u = [m](uint64_t k) { return splitmix_draw(m, k); };
    Particle p;
    p.position = at.offset;
    p.velocity = at.flight * between(u(1), d.speed);
    if (d.space == Space::World) {
      p.position = turn(rotation, p.position) + position;
      p.velocity = turn(rotation, p.velocity);
    }
    p.life = between(u(2), d.lifetime);
    p.rotation = between(u(3), d.rotation) * kDegToRad;
    p.spin = between(u(4), d.spin) * kDegToRad;
    rng = m + 4 * kGolden;
    particles.push_back(p);
    ++live;
  }
}

}  // namespace hv::engine

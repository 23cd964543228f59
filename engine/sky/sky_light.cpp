/*
 * Turns the clock, date and latitude into sun and moon directions, then those and the weather into
 * light. sky_light makes the stronger body the main light, works out the day, night and cloud
 * factors, and passes some of them to sky_radiance, which it samples overhead and at four points
 * near the horizon for the two sky colours.
 */
#include "engine/sky/sky_light.h"

#include <algorithm>
#include <cmath>

#include "engine/math/scalar.h"

namespace hv::engine {
namespace {

constexpr float kObliquitySine = 0.39769202f;  // sin 23.44 degrees

float smoothstep(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

// Relative air mass along a path `h` above the horizon (its sine).
float air_mass(float h) {
  // Anything below the horizon counts as on it, which caps the mass at 1 / 0.025 = 40; straight up
  // it is about 1.
  h = std::max(h, 0.0f);
  return 1.0f / (0.025f * std::exp(-11.0f * h) + h);
}

// A body with declination `dec` at hour angle `h`, seen from latitude `phi`.
Vec3 body_direction(float phi, float dec, float h) {
  // `h` is negative before noon, so the minus puts a rising body in the east. At latitude 45,
  // declination 0 and `h` 0, up is 0.707 and north -0.707: due south, halfway up.
  const float east = -std::cos(dec) * std::sin(h);
  const float up = std::cos(phi) * std::cos(dec) * std::cos(h) + std::sin(phi) * std::sin(dec);
  const float north = std::cos(phi) * std::sin(dec) - std::sin(phi) * std::cos(dec) * std::cos(h);
  const Vec3 v{east, up, -north};
  const float inv = 1.0f / std::sqrt(dot(v, v));
  if (!(inv > 0 && std::isfinite(inv))) return {0, 1, 0};
  return v * inv;
}

// Clouds grey and darken a sky colour.
Vec3 clouded(Vec3 c, float cloud) {
  const float l = luminance(c);
  // Full cloud moves the colour 80% of the way to a grey of equal luminance, then keeps 65% of its
  // brightness.
  return (c + (Vec3{l, l, l} - c) * (0.8f * cloud)) * (1.0f - 0.35f * cloud);
}

}  // namespace

SunMoon sun_and_moon(float hour, float latitude, uint32_t day_of_year) {
  const float phi = std::clamp(latitude, -90.0f, 90.0f) * 0.017453292f;
  const float d = static_cast<float>(day_of_year) + hour / 24.0f;
  // The declination crosses zero at day 80 and peaks at 23.44 degrees a quarter of a year later,
  // near day 171.
  const float lambda = (d - 80.0f) * kTau / 365.25f;
  const float sun_dec = std::asin(std::sin(lambda) * kObliquitySine);
  // The moon's cycle starts at day 7; floor keeps the phase in 0 to 1 for earlier days too. Half a
  // cycle on, `e` is pi, so the moon is fully lit and stands twelve hours behind the sun.
  const float age = (d - 7.0f) / 29.53f;
  const float e = kTau * (age - std::floor(age));
  const float moon_dec = std::asin(std::sin(lambda + e) * kObliquitySine);
  const float h = (hour - 12.0f) * kPi / 12.0f;
  return {body_direction(phi, sun_dec, h), body_direction(phi, moon_dec, h - e), (1.0f - std::cos(e)) / 2.0f};
}

Vec3 sky_radiance(Vec3 v, Vec3 sun, float day, float turbidity, Vec3 night_color) {
  const float y = std::max(v.y, 0.0f);
  // The path levels off below 5: about 0.9 overhead and 5 at the horizon, where the air mass is
  // 40.
  const float path = 5.0f * (1.0f - std::exp(-air_mass(y) / 5.0f));
  const float sun_mass = air_mass(sun.y);
  const float c = dot(v, sun);
  const float rayleigh = 0.0596831f * (1.0f + c * c);
  // `v` and `sun` must be unit vectors: at c = 1 the base is 0.09, but above about 1.064 it turns
  // negative and pow gives NaN.
  const float mie = 0.51f / (12.566371f * std::pow(1.49f - 1.4f * c, 1.5f));
  const float k = 0.014f * turbidity;
  const float haze = 0.012f * turbidity;
  const float night = 1.0f + 1.5f * (1.0f - y) * (1.0f - y);
  const float beta[3] = {0.05f, 0.097f, 0.22f};
  const float absorb[3] = {0.04f, 0.03f, 0.003f};
  const float nights[3] = {night_color.x, night_color.y, night_color.z};
  float out[3];
  for (int i = 0; i < 3; ++i) {
    const float ext = beta[i] + k;
    const float scatter = (beta[i] * rayleigh + haze * mie) / ext * (1.0f - std::exp(-ext * path));
    const float sunlight = std::exp(-0.5f * (ext + absorb[i]) * sun_mass);
    out[i] = 9.0f * day * sunlight * scatter + nights[i] * night;
  }
  return {out[0], out[1], out[2]};
}

SkyLight sky_light(const SunMoon& sm, const WeatherValues& w) {
  SkyLight out;
  out.sun = sm.sun;
  out.moon = sm.moon;
  out.moon_lit = sm.moon_lit;
  const float s = sm.sun.y;
  const float m = sm.moon.y;
  const float turbidity = 40.0f * w.fog + 1.0f;
  const float k = 0.014f * turbidity;
  const float mass = air_mass(s);
  // These repeat the extinction and absorption numbers of sky_radiance; change both together, or
  // the sunlight's colour stops matching the sky's.
  const Vec3 t{std::exp(-(0.05f + 0.04f + k) * mass), std::exp(-(0.097f + 0.03f + k) * mass),
               std::exp(-(0.22f + 0.003f + k) * mass)};
  // The floor keeps the division by tmax finite when almost no light gets through.
  const float tmax = std::max({t.x, t.y, t.z, 1e-6f});
  const float sun_up = smoothstep((s + 0.02f) / 0.06f);
  const float clear = 1.0f - w.sun_dim;
  const float sun_strength = 3.2f * clear * tmax * sun_up;
  const float moon_up = smoothstep(m / 0.12f);
  const float moon_strength = 0.07f * sm.moon_lit * moon_up * (1.0f - sun_up) * (1.0f - 0.7f * w.sun_dim);

  Vec3 direction;
  // A tie goes to the sun, including when both strengths are 0.
  if (sun_strength >= moon_strength) {
    out.light_color = t * (1.0f / tmax);
    out.light_intensity = sun_strength;
    direction = sm.sun;
  } else {
    out.light_color = {0.6f, 0.7f, 1.0f};
    out.light_intensity = moon_strength;
    direction = sm.moon;
  }
  if (direction.y < 0.03f) {
    // Kept just above the horizon, its heading unchanged.
    const Vec3 raised{direction.x, 0.03f, direction.z};
    const float inv = 1.0f / std::sqrt(dot(raised, raised));
    direction = (inv > 0 && std::isfinite(inv)) ? raised * inv : Vec3{0, 1, 0};
  }
  out.light_direction = direction;

  const float moonlight = sm.moon_lit * moon_up;
  out.night_color = {0.0024f * moonlight + 0.0015f, 0.0028f * moonlight + 0.0025f, 0.004f * moonlight + 0.006f};
  out.sun_radiance = t * (3.2f * clear);
  // Daylight starts at s = -0.12 and is full at 0, so the sky brightens before sun_up begins at
  // -0.02.
  out.day = 3.2f * clear * smoothstep((s + 0.12f) / 0.12f);
  out.cloud = std::clamp(w.cloud_coverage * w.cloud_density, 0.0f, 1.0f);
  out.night = (1.0f - out.cloud) * (1.0f - smoothstep((s + 0.2f) / 0.18f));
  out.turbidity = turbidity;

  const Vec3 zenith = sky_radiance({0, 1, 0}, sm.sun, out.day, turbidity, out.night_color);
  float hx = 1, hz = 0;
  const float flat = std::sqrt(sm.sun.x * sm.sun.x + sm.sun.z * sm.sun.z);
  // A sun straight overhead has no heading, so the samples start from east instead.
  if (flat > 0 && std::isfinite(1.0f / flat)) {
    hx = sm.sun.x / flat;
    hz = sm.sun.z / flat;
  }
  Vec3 horizon;
  for (Vec3 v : {Vec3{hx, 0.12f, hz}, Vec3{-hx, 0.12f, -hz}, Vec3{-hz, 0.12f, hx}, Vec3{hz, 0.12f, -hx}}) {
    horizon = horizon + sky_radiance(normalize(v), sm.sun, out.day, turbidity, out.night_color);
  }
  horizon = horizon * 0.25f;

  out.sky_top = clouded(zenith, out.cloud);
  // The tint reaches full weight at fog 0.02. With fog 0.01 and a tint channel of 0.5, the factor
  // is 1 - 0.5 + 0.5 x 0.5 = 0.75.
  const float f = std::clamp(w.fog / 0.02f, 0.0f, 1.0f);
  const Vec3 tint{1.0f - f + f * w.fog_tint[0], 1.0f - f + f * w.fog_tint[1], 1.0f - f + f * w.fog_tint[2]};
  out.sky_horizon = mul(clouded(horizon, out.cloud), tint);
  return out;
}

}  // namespace hv::engine

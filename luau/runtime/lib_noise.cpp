// math.noise: Perlin's improved gradient noise in three dimensions, zero at
// every whole-number point, in [-1, 1].

#include <cmath>

#include "luau/runtime/library.h"

namespace hv::luau {
namespace {

// The permutation of Perlin's reference description of improved noise.
constexpr unsigned char kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// The mask wraps the index, so callers may pass sums such as p(a) + zi + 1, which reaches 511 at
// most, without leaving the table; p(256) reads the same entry as p(0).
int p(int i) { return kPerm[i & 255]; }
// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so neighbouring cells join
// without a visible crease.
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float lerp(float t, float a, float b) { return a + t * (b - a); }
// The dot product of (x, y, z) with one of twelve cube-edge directions, chosen by the low four
// bits. Hash 14 takes u = y and v = x and negates v, giving y - x; 12 to 15 repeat directions that
// lower hashes already give.
float grad(int hash, float x, float y, float z) {
  int h = hash & 15;
  float u = h < 8 ? x : y;
  float v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
  return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

// The low eight bits of a whole number, for any size: a float beyond the
// int range is a multiple of 256.
int low_byte(float whole) {
  // Tested before the cast, since converting a float outside the int range is undefined; written
  // negated so that NaN also ends here.
  if (!(std::fabs(whole) < 2147483648.0f)) return 0;
  return int(whole) & 255;
}

float perlin(float x, float y, float z) {
  // Floor rather than truncation keeps the fractions from going negative: -0.25 lies in cell -1 at
  // 0.75, and low_byte turns that -1 into 255.
  float xflr = std::floor(x), yflr = std::floor(y), zflr = std::floor(z);
  int xi = low_byte(xflr), yi = low_byte(yflr), zi = low_byte(zflr);
  float xf = x - xflr, yf = y - yflr, zf = z - zflr;
  float u = fade(xf), v = fade(yf), w = fade(zf);
  // Hashes x, then y, then z, so each corner's value depends on all three coordinates, and the
  // pattern repeats every 256 units along each axis.
  int a = p(xi) + yi, aa = p(a) + zi, ab = p(a + 1) + zi;
  int b = p(xi + 1) + yi, ba = p(b) + zi, bb = p(b + 1) + zi;
  // Each corner's gradient takes the offset from that corner, hence the - 1 on the far sides. At a
  // whole-number point the weights and the near corner's offsets are all 0, so the result is 0.
  float la = lerp(u, grad(p(aa), xf, yf, zf), grad(p(ba), xf - 1, yf, zf));
  float lb = lerp(u, grad(p(ab), xf, yf - 1, zf), grad(p(bb), xf - 1, yf - 1, zf));
  float la1 = lerp(u, grad(p(aa + 1), xf, yf, zf - 1), grad(p(ba + 1), xf - 1, yf, zf - 1));
  float lb1 = lerp(u, grad(p(ab + 1), xf, yf - 1, zf - 1), grad(p(bb + 1), xf - 1, yf - 1, zf - 1));
  return lerp(w, lerp(v, la, lb), lerp(v, la1, lb1));
}

}  // namespace

int lib_noise(lua_State* L) {
  double x = luaL_checknumber(L, 1);
  double y = luaL_optnumber(L, 2, 0);
  double z = luaL_optnumber(L, 3, 0);
  // As floats, as in Luau; beyond the float range, or NaN, the answer is NaN.
  auto as_float = [](double d) -> float {
    if (std::isnan(d)) return NAN;
    // Range checks come before the cast because a double too large for a float has no defined
    // conversion.
    if (d > 3.4028234663852886e38) return INFINITY;
    if (d < -3.4028234663852886e38) return -INFINITY;
    return float(d);
  };
  float fx = as_float(x), fy = as_float(y), fz = as_float(z);
  if (!std::isfinite(fx) || !std::isfinite(fy) || !std::isfinite(fz)) {
    lua_pushnumber(L, NAN);
    return 1;
  }
  lua_pushnumber(L, double(perlin(fx, fy, fz)));
  return 1;
}

}  // namespace hv::luau

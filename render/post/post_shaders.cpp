/*
 * Holds the GLSL of the post passes as string constants and assembles them into complete shader
 * texts. The texts form a chain: the bloom downsample and upsample build a pyramid of blurred
 * levels, the composite turns the HDR image and that glow into display colours, and three SMAA
 * passes find edges, turn them into blend weights and blend. They share a source texture and
 * sampler at bindings 1 and 2, and C++ macros paste common GLSL helpers into them. A stage is
 * chosen by defining vs_main, fs_main or cs_main when a text is compiled, so one text can serve
 * several stages.
 */
#include "render/post/post_shaders.h"

namespace hv::render {

// The first source and its sampler, as every pass has them.
#define HV_POST_SOURCE                                     \
  "#version 450\n"                                        \
  "layout(set = 0, binding = 1) uniform texture2D src;\n" \
  "layout(set = 0, binding = 2) uniform sampler src_sampler;\n"

// Goes before a pass's own source, because #version has to open the text. The vertex stage needs
// no vertex buffer: indices 0, 1 and 2 give xy of (-1, -1), (3, -1) and (-1, 3), one triangle that
// covers the whole viewport without the diagonal seam of two. After the flip, index 0 sits at the
// bottom left with uv (0, 1), index 1 has uv (2, 1) and index 2 has (0, -1), so uv runs from 0 to
// 1 over the visible part. Under cs_main neither block is compiled, and the source has to declare
// its own output.
const char* const kPostPrelude = HV_POST_SOURCE R"(layout(set = 0, binding = 0) uniform Params { vec4 a; vec4 b; } params;

#ifdef vs_main
layout(location = 0) out vec2 uv;
void main() {
  int i = gl_VertexIndex;
  vec2 xy = vec2(float((i << 1) & 2), float(i & 2)) * 2.0 - 1.0;
  // Written with y up; Vulkan's clip space has y down. uv.y grows downward.
  gl_Position = vec4(xy.x, -xy.y, 0.0, 1.0);
  uv = vec2(xy.x * 0.5 + 0.5, 0.5 - xy.y * 0.5);
}
#endif

#ifdef fs_main
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_color;
#endif
)";

namespace {

// Post shaders that test colours for infinity and not-a-number do it on the
// bits: clamp, min and max are undefined for not-a-number, and a
// self-comparison may be optimised away.
#define HV_POST_FINITE3                                                  \
  "vec3 finite3(vec3 c) {\n"                                             \
  "  uvec3 e = floatBitsToUint(c) & uvec3(0x7f800000u);\n"              \
  "  return any(equal(e, uvec3(0x7f800000u))) ? vec3(0.0) : c;\n"       \
  "}\n"                                                                  \
  "float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }\n"

// Pixels of a 2 x 2 quad share what they read: `across` gives what the
// pixel beside this one holds of a value, `along` what the one above or
// below holds, through fine derivatives (the right or lower pixel's value
// less the other's), which read only within the quad. Whole numbers below
// 2^24 come back exactly; other values within their last bit.
#define HV_POST_QUAD                                                        \
  "ivec2 quad_place() { return ivec2(gl_FragCoord.xy) & 1; }\n"            \
  "vec4 across(vec4 v) {\n"                                                \
  "  vec4 d = dFdxFine(v);\n"                                              \
  "  return quad_place().x == 0 ? v + d : v - d;\n"                        \
  "}\n"                                                                    \
  "vec4 along(vec4 v) {\n"                                                 \
  "  vec4 d = dFdyFine(v);\n"                                              \
  "  return quad_place().y == 0 ? v + d : v - d;\n"                        \
  "}\n"

// A level computed rather than drawn: one invocation per pixel, in groups
// of 8 x 8, writing the level as a storage image.
#define HV_POST_LEVEL_OUT                                                     \
  "layout(local_size_x = 8, local_size_y = 8) in;\n"                          \
  "layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D level_out;\n" \
  "void write_level(vec3 c) {\n"                                              \
  "  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"                            \
  "  if (all(lessThan(p, imageSize(level_out)))) imageStore(level_out, p, vec4(c, 1.0));\n" \
  "}\n"                                                                       \
  "vec2 level_uv() { return (vec2(gl_GlobalInvocationID.xy) + 0.5) / vec2(imageSize(level_out)); }\n"

// The weighing of a later level's thirteen taps (see the downsample), and
// the upsample's tent over nine filtered reads of the smaller level.
#define HV_BLOOM_WEIGHING                                                                                       \
  "vec3 plain_weighed(vec3 a, vec3 b, vec3 c, vec3 d, vec3 e, vec3 f, vec3 g, vec3 h, vec3 i, vec3 j, vec3 k,\n" \
  "                   vec3 l, vec3 m) {\n"                                                                       \
  "  return e * 0.125 + (a + c + g + i) * 0.03125 + (b + d + f + h) * 0.0625 + (j + k + l + m) * 0.125;\n"     \
  "}\n"
// The tent is one line, so that a shader's own macro can hold it.
#define HV_BLOOM_TENT(AT)                                                                                   \
  " vec3 sum = " AT "(uv) * 4.0;"                                                                          \
  " sum += (" AT "(uv + vec2(r.x, 0)) + " AT "(uv - vec2(r.x, 0)) + " AT "(uv + vec2(0, r.y)) + " AT        \
  "(uv - vec2(0, r.y))) * 2.0;"                                                                            \
  " sum += " AT "(uv + r) + " AT "(uv - r) + " AT "(uv + vec2(r.x, -r.y)) + " AT "(uv + vec2(-r.x, r.y));"

// Both weighings sum to 1, so a flat colour passes through unchanged: the plain one adds 0.125 for
// the centre, 0.125 for the corners, 0.25 for the sides and 0.5 for the inner four. The first
// level divides each group's share by 1 + luma and then by the sum of the shares. With tap a at
// grey 396 and the other twelve black, g0 is 99 and w0 0.00125, and the result is about 0.14 where
// the plain groups would give 12.4. finite3 has to run before clamp, which cannot be relied on to
// remove a not-a-number.
const char* const kBloomDown = R"(#if defined(fs_main) || defined(cs_main)
const float BLOOM_MAX = 8192.0;
// Made 1 where the source's sides are twice this level's (both even): every
// tap then falls on the corner four source texels share, and the thirteen
// taps are means of the 6 x 6 texels around this pixel's four.
layout(constant_id = 0) const bool DOUBLES = false;
// Made 1 for the first level, which reads the HDR image and weighs its
// groups by brightness (params.a.z says the same). Every later level reads
// one this shader wrote, finite and from 0 to BLOOM_MAX already, so its taps
// are taken as they are, and only its own weighing is computed.
layout(constant_id = 1) const bool FIRST = false;
)" HV_POST_FINITE3 HV_BLOOM_WEIGHING R"(
vec3 tap(vec2 at) {
  vec3 c = textureLod(sampler2D(src, src_sampler), at, 0.0).rgb;
  return FIRST ? max(finite3(c), vec3(0.0)) : c;
}

// The level's pixel from its thirteen taps: a to i the 3 x 3 two texels
// apart, j to m the four one texel off the centre.
vec3 weighed(vec3 a, vec3 b, vec3 c, vec3 d, vec3 e, vec3 f, vec3 g, vec3 h, vec3 i, vec3 j, vec3 k, vec3 l,
             vec3 m) {
  vec3 result;
  if (FIRST) {
    // The first level weighs each group by its brightness, so that a single
    // very bright pixel does not flicker.
    vec3 g0 = (a + b + d + e) * 0.25, g1 = (b + c + e + f) * 0.25;
    vec3 g2 = (d + e + g + h) * 0.25, g3 = (e + f + h + i) * 0.25, g4 = (j + k + l + m) * 0.25;
    float w0 = 0.125 / (1.0 + luma(g0)), w1 = 0.125 / (1.0 + luma(g1));
    float w2 = 0.125 / (1.0 + luma(g2)), w3 = 0.125 / (1.0 + luma(g3)), w4 = 0.5 / (1.0 + luma(g4));
    result = (g0 * w0 + g1 * w1 + g2 * w2 + g3 * w3 + g4 * w4) / (w0 + w1 + w2 + w3 + w4);
  } else {
    result = plain_weighed(a, b, c, d, e, f, g, h, i, j, k, l, m);
  }
  return clamp(finite3(result), vec3(0.0), vec3(BLOOM_MAX));
}

// The thirteen taps as filtered reads around `uv`.
vec3 filtered_down(vec2 uv) {
  vec2 t = params.a.xy;
  return weighed(tap(uv + t * vec2(-2, -2)), tap(uv + t * vec2(0, -2)), tap(uv + t * vec2(2, -2)),
                 tap(uv + t * vec2(-2, 0)), tap(uv), tap(uv + t * vec2(2, 0)), tap(uv + t * vec2(-2, 2)),
                 tap(uv + t * vec2(0, 2)), tap(uv + t * vec2(2, 2)), tap(uv + t * vec2(-1, -1)),
                 tap(uv + t * vec2(1, -1)), tap(uv + t * vec2(-1, 1)), tap(uv + t * vec2(1, 1)));
}
#endif

#ifdef cs_main
)" HV_POST_LEVEL_OUT R"(
void main() { write_level(filtered_down(level_uv())); }
#endif

#ifdef fs_main
)" HV_POST_QUAD R"(

// Where the source is twice the level, the pixels of each 2 x 2 quad share
// their reads: the quad's four 6 x 6 blocks make one 8 x 8, each pixel reads
// the 4 x 4 of it on its side and takes what else it needs from the pixel
// beside it and the one above or below. A texel is carried as its colour
// and, in w, a count of texels that were not finite: a filtered read over
// one of those is not finite either, and such a tap is black. Only the
// first level's source can hold them.
vec4 texel_at(ivec2 p, ivec2 last) {
  vec3 c = texelFetch(sampler2D(src, src_sampler), clamp(p, ivec2(0), last), 0).rgb;
  if (!FIRST) return vec4(c, 0.0);
  uvec3 e = floatBitsToUint(c) & uvec3(0x7f800000u);
  return any(equal(e, uvec3(0x7f800000u))) ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(c, 0.0);
}
// The tap of the sum of its four texels.
vec3 tap_of(vec4 sum) { return FIRST ? (sum.w > 0.5 ? vec3(0.0) : max(sum.rgb * 0.25, vec3(0.0))) : sum.rgb * 0.25; }
// One row of this pixel's 4 x 4 read from `at`, summed in the block's
// column pairs 0-1, 2-3, 4-5 (`pair`) and 1-2, 3-4 (`odd`).
struct Sums {
  vec4 pair[3], odd[2];
};
Sums row_sums(ivec2 at, ivec2 last) {
  vec4 t[4];
  for (int x = 0; x < 4; ++x) t[x] = texel_at(at + ivec2(x, 0), last);
  // The left pixel reads block columns 0-3, the right one 2-5: each hands
  // the other its middle pair and its nearest column.
  bool left = quad_place().x == 0;
  vec4 pair = across(left ? t[2] + t[3] : t[0] + t[1]);
  vec4 one = across(left ? t[3] : t[0]);
  Sums r;
  r.pair[0] = left ? t[0] + t[1] : pair;
  r.pair[1] = left ? t[2] + t[3] : t[0] + t[1];
  r.pair[2] = left ? pair : t[2] + t[3];
  r.odd[0] = left ? t[1] + t[2] : one + t[0];
  r.odd[1] = left ? t[3] + one : t[1] + t[2];
  return r;
}

void main() {
  if (!DOUBLES) {
    out_color = vec4(filtered_down(uv), 1.0);
    return;
  }
  vec3 a, b, c, d, e, f, g, h, i, j, k, l, m;
  ivec2 last = textureSize(sampler2D(src, src_sampler), 0) - 1;
  ivec2 place = quad_place();
  ivec2 first = ivec2(gl_FragCoord.xy) * 2 - 2 + place * 2;
  Sums r0 = row_sums(first, last), r1 = row_sums(first + ivec2(0, 1), last);
  Sums r2 = row_sums(first + ivec2(0, 2), last), r3 = row_sums(first + ivec2(0, 3), last);
  // The upper pixel reads block rows 0-3, the lower one 2-5; each hands
  // the other its sums over rows 2-3 and the row nearest to it.
  bool upper = place.y == 0;
  vec3 taps[3][3], odd_taps[2][2];
  for (int x = 0; x < 3; ++x) {
    vec4 own_first = r0.pair[x] + r1.pair[x], own_second = r2.pair[x] + r3.pair[x];
    vec4 middle = upper ? own_second : own_first;
    vec4 other = along(middle);
    taps[0][x] = tap_of(upper ? own_first : other);
    taps[1][x] = tap_of(middle);
    taps[2][x] = tap_of(upper ? other : own_second);
  }
  for (int x = 0; x < 2; ++x) {
    vec4 other = along(upper ? r3.odd[x] : r0.odd[x]);
    odd_taps[0][x] = tap_of(upper ? r1.odd[x] + r2.odd[x] : other + r0.odd[x]);
    odd_taps[1][x] = tap_of(upper ? r3.odd[x] + other : r1.odd[x] + r2.odd[x]);
  }
  a = taps[0][0], b = taps[0][1], c = taps[0][2];
  d = taps[1][0], e = taps[1][1], f = taps[1][2];
  g = taps[2][0], h = taps[2][1], i = taps[2][2];
  j = odd_taps[0][0], k = odd_taps[0][1], l = odd_taps[1][0], m = odd_taps[1][1];
  out_color = vec4(weighed(a, b, c, d, e, f, g, h, i, j, k, l, m), 1.0);
}
#endif
)";

// The source here is the smaller level, and with_level is the one of this pass's own size. The
// tent's weights are 4 for the centre, 2 for each side and 1 for each corner, 16 in all, hence the
// division. params.b.y is the tent's radius in source texels and acts only on the filtered path;
// the DOUBLES path has a radius of one built into its weights, so it must stay off for another
// radius. The sum's cap lies below 65504, the largest finite half float: eight levels at the
// downsample's cap of 8192 would add up to 65536 and overflow one.
const char* const kBloomUp = R"(#if defined(fs_main) || defined(cs_main)
const float BLOOM_SUM_MAX = 60000.0;
layout(set = 0, binding = 3) uniform texture2D with_level;
)" HV_POST_FINITE3 R"(
vec3 at(vec2 p) { return textureLod(sampler2D(src, src_sampler), p, 0.0).rgb; }
vec3 bounded(vec3 sum) { return clamp(finite3(sum), vec3(0.0), vec3(BLOOM_SUM_MAX)); }
// The smaller level's tent of nine filtered reads around `uv`, added to this level's own pixel there.
vec3 filtered_up(vec2 uv) {
  vec2 r = params.a.xy * params.b.y;
)" HV_BLOOM_TENT("at") R"(
  return bounded(sum / 16.0 + textureLod(sampler2D(with_level, src_sampler), uv, 0.0).rgb);
}
#endif

#ifdef cs_main
)" HV_POST_LEVEL_OUT R"(
void main() { write_level(filtered_up(level_uv())); }
#endif

#ifdef fs_main
// Made 1 where this level's sides are twice the smaller level's (both
// even), with a filter radius of one texel: the nine filtered taps then
// fall a quarter of a texel off the smaller level's centres, and the tent
// is a fixed weighing of the 4 x 4 texels around them, each read once.
layout(constant_id = 0) const bool DOUBLES = false;
)" HV_POST_QUAD R"(
void main() {
  if (!DOUBLES) {
    out_color = vec4(filtered_up(uv), 1.0);
    return;
  }
  // Along each axis, from the first of the four texels: the tent's 1, 2, 1
  // over taps whose filters take a quarter and three quarters of a pair.
  // The two pixels of a quad's row share the smaller level's texels but
  // one: the even one reads the first three of its four, the odd one the
  // last three, and each takes its fourth from the other; rows are shared
  // the same way.
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 odd = p & 1;
  ivec2 first = (p >> 1) - 2 + odd;
  const vec4 even_weights = vec4(0.25, 1.25, 1.75, 0.75), odd_weights = vec4(0.75, 1.75, 1.25, 0.25);
  vec4 wx = odd.x == 1 ? odd_weights : even_weights, wy = odd.y == 1 ? odd_weights : even_weights;
  ivec2 last = textureSize(sampler2D(src, src_sampler), 0) - 1;
  ivec2 read = first + odd;  // the first of the three this pixel reads
  vec3 rows[3];
  for (int y = 0; y < 3; ++y) {
    vec3 t[3];
    for (int x = 0; x < 3; ++x)
      t[x] = texelFetch(sampler2D(src, src_sampler), clamp(read + ivec2(x, y), ivec2(0), last), 0).rgb;
    // Texel 1 of each pixel's three is the one the other lacks.
    vec3 other = across(vec4(t[1], 0.0)).rgb;
    rows[y] = odd.x == 0 ? t[0] * wx[0] + t[1] * wx[1] + t[2] * wx[2] + other * wx[3]
                         : other * wx[0] + t[0] * wx[1] + t[1] * wx[2] + t[2] * wx[3];
  }
  vec3 other = along(vec4(rows[1], 0.0)).rgb;
  vec3 sum = odd.y == 0 ? rows[0] * wy[0] + rows[1] * wy[1] + rows[2] * wy[2] + other * wy[3]
                         : other * wy[0] + rows[0] * wy[1] + rows[1] * wy[2] + rows[2] * wy[3];
  sum = sum / 16.0 + texelFetch(sampler2D(with_level, src_sampler), p, 0).rgb;
  out_color = vec4(bounded(sum), 1.0);
}
#endif
)";

// The HDR pixel is fetched by position, while the bloom, whose size may differ, is filtered at uv.
// params.a.w is the share of glow in the mix and params.b.x scales the result before the tone
// curve. The clamp in aces matters even for black: its numerator is then slightly negative and
// gives about -0.0004, and to_srgb raises its input to a fractional power, which is undefined
// below zero. The spec constant has to match the view the pass writes through: with it false, the
// target must encode linear values to sRGB itself, or the picture comes out too dark.
const char* const kComposite = R"(#ifdef fs_main
layout(set = 0, binding = 3) uniform texture2D bloom;
// Made 1 where the target is an sRGB image written as its plain bytes: the
// display-space value is written as it is, rather than its linear value for
// the target to encode back.
layout(constant_id = 0) const bool WRITES_BYTES = false;
)" HV_POST_FINITE3 R"(
vec3 aces(vec3 v) {
  vec3 w = vec3(dot(vec3(0.59719, 0.35458, 0.04823), v), dot(vec3(0.07600, 0.90834, 0.01566), v),
                dot(vec3(0.02840, 0.13383, 0.83777), v));
  vec3 n = w * (w + 0.0245786) - 0.000090537;
  vec3 d = w * (0.983729 * w + 0.4329510) + 0.238081;
  vec3 q = n / d;
  vec3 o = vec3(dot(vec3(1.60475, -0.53108, -0.07367), q), dot(vec3(-0.10208, 1.10813, -0.00605), q),
                dot(vec3(-0.00327, -0.07276, 1.07602), q));
  return clamp(o, vec3(0.0), vec3(1.0));
}
vec3 to_srgb(vec3 c) {
  return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, 12.92 * c, lessThanEqual(c, vec3(0.0031308)));
}
vec3 to_linear(vec3 c) {
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThanEqual(c, vec3(0.04045)));
}
void main() {
  // a.xy: where the HDR image's first pixel lies in the target; b.yz: where
  // it lies in the whole picture (both 0 unless only a part is drawn).
  vec2 here = gl_FragCoord.xy - params.a.xy;
  // The HDR image's pixel here, as a filtered read at the centre gives.
  vec3 hdr = max(finite3(texelFetch(sampler2D(src, src_sampler), ivec2(here), 0).rgb), vec3(0.0));
  vec3 glow = max(finite3(textureLod(sampler2D(bloom, src_sampler), uv, 0.0).rgb), vec3(0.0));
  vec3 c = mix(hdr, glow, params.a.w) * params.b.x;
  vec3 s = to_srgb(aces(2.0 * c));
  // Interleaved gradient noise in display space, so smooth skies do not band in 8 bits.
  float ign = fract(52.9829189 * fract(dot(here + params.b.yz, vec2(0.06711056, 0.00583715))));
  s += (ign - 0.5) / 255.0;
  s = clamp(s, vec3(0.0), vec3(1.0));
  out_color = vec4(WRITES_BYTES ? s : to_linear(s), 1.0);
}
#endif
)";

// Writes red for an edge toward the left neighbour and green for one toward the upper, and a mark
// in the depth output that sorts pixels for depth testing. The second round drops an edge that a
// much stronger one nearby outweighs: it stays only if twice its contrast reaches the largest
// contrast around. With 0.12 to the left and 0.3 to the right, 0.24 falls short of 0.3 and the
// left edge goes. params.a.zw has to be the source's size in pixels, as luma_at clamps its fetches
// to it.
const char* const kSmaaEdges = R"(#ifdef fs_main
const float SMAA_THRESHOLD = 0.1;
const float SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR = 2.0;
)" HV_POST_FINITE3 HV_POST_QUAD R"(
// The composite reads back as linear; the square root brings its luma close
// to the gamma-encoded luma SMAA's thresholds are tuned for. Every read is
// of a whole pixel (a filtered read at its centre is that pixel), clamped to
// the edge as the sampler would.
float luma_at(ivec2 offset) {
  ivec2 p = clamp(ivec2(gl_FragCoord.xy) + offset, ivec2(0), ivec2(params.a.zw) - 1);
  return sqrt(max(luma(texelFetch(sampler2D(src, src_sampler), p, 0).rgb), 0.0));
}
// The pixels of each 2 x 2 quad share their lumas, each as its bits in two
// halves, whole numbers that come back exactly: the edges are the ones of
// lumas read one by one.
vec4 halves(float v) {
  uint bits = floatBitsToUint(v);
  return vec4(float(bits >> 16), float(bits & 0xffffu), 0.0, 0.0);
}
float joined(vec4 h) { return uintBitsToFloat((uint(h.x) << 16) | uint(h.y)); }
float luma_across(float v) { return joined(across(halves(v))); }
float luma_along(float v) { return joined(along(halves(v))); }
// The mask's marks (see the chain): an edge here, or one the right or lower
// neighbour may find toward this pixel (whose blend reads its weights); the
// neighbours' test is the threshold alone, a little below it, so that it
// never misses one of their edges.
const float MARK_EDGE = 1.0, MARK_NEIGHBOUR = 0.5;
const float NEIGHBOUR_THRESHOLD = SMAA_THRESHOLD * 0.99;
void main() {
  ivec2 place = quad_place();
  ivec2 outward = place * 2 - 1;
  float L = luma_at(ivec2(0));
  float beside = luma_across(L), upright = luma_along(L);
  float l_left, l_top, beside_outer, upright_outer;
  vec4 delta;
  bool neighbour;
  vec2 edges;
  // Two rounds of the same two reads. The first reads the lumas on this
  // pixel's outer sides of the quad, across and along; the quad's other
  // pixels give the rest. The second, only where an edge was found, reads
  // the lumas two pixels left and up that the quad does not hold. It is a
  // loop rather than a branch: a device that runs a group of pixels in
  // step takes a branch's reads for all of them, but leaves the loop when
  // none has an edge.
  int round = 0;
  do {
    float read_x = luma_at(round == 0 ? ivec2(outward.x, 0) : ivec2(-2, 0));
    float read_y = luma_at(round == 0 ? ivec2(0, outward.y) : ivec2(0, -2));
    if (round == 0) {
      // The left pixel's outer luma is the right one's second to the left.
      beside_outer = luma_across(read_x);
      upright_outer = luma_along(read_y);
      l_left = place.x == 0 ? read_x : beside;
      l_top = place.y == 0 ? read_y : upright;
      float l_right = place.x == 0 ? beside : read_x, l_bottom = place.y == 0 ? upright : read_y;
      delta.xy = abs(L - vec2(l_left, l_top));
      delta.zw = abs(L - vec2(l_right, l_bottom));
      neighbour = any(greaterThanEqual(delta.zw, vec2(NEIGHBOUR_THRESHOLD)));
      edges = step(vec2(SMAA_THRESHOLD), delta.xy);
    } else {
      vec2 max_delta = max(delta.xy, delta.zw);
      float l_left_left = place.x == 0 ? read_x : beside_outer;
      float l_top_top = place.y == 0 ? read_y : upright_outer;
      vec2 far_delta = abs(vec2(l_left, l_top) - vec2(l_left_left, l_top_top));
      max_delta = max(max_delta.xy, far_delta);
      float final_delta = max(max_delta.x, max_delta.y);
      edges.xy *= step(final_delta, SMAA_LOCAL_CONTRAST_ADAPTATION_FACTOR * delta.xy);
    }
    ++round;
  } while (round == 1 && dot(edges, vec2(1.0)) != 0.0);
  // No edge writes black rather than being discarded, so the target never needs clearing.
  out_color = vec4(edges, 0.0, 1.0);
  gl_FragDepth = dot(edges, vec2(1.0)) != 0.0 ? MARK_EDGE : (neighbour ? MARK_NEIGHBOUR : 0.0);
}
#endif
)";

// For pixels with an edge, computes how far to blend across it: red and green for the upper edge,
// blue and alpha for the left one. Each branch walks along the edge to both ends, reads which
// crossing edges close it there, and looks up the covered area from the two distances and that
// pattern. The area table is indexed by the square root of the distance, and its columns come in
// blocks of 16, one for each pattern. A diagonal found under the upper edge replaces both straight
// searches, which is why e.r is cleared. Pixels without an edge write zero.
const char* const kSmaaWeights = R"(#ifdef fs_main
layout(set = 0, binding = 3) uniform texture2D area_tex;
layout(set = 0, binding = 4) uniform texture2D search_tex;
const int SMAA_MAX_SEARCH_STEPS = 16;
const int SMAA_MAX_SEARCH_STEPS_DIAG = 8;
const float SMAA_CORNER_ROUNDING_NORM = 0.25;
const float SMAA_AREATEX_MAX_DISTANCE = 16.0;
const float SMAA_AREATEX_MAX_DISTANCE_DIAG = 20.0;
const vec2 SMAA_AREATEX_PIXEL_SIZE = vec2(1.0 / 160.0, 1.0 / 560.0);
const float SMAA_AREATEX_SUBTEX_SIZE = 1.0 / 7.0;

vec4 metrics() { return params.a; }  // 1/W, 1/H, W, H
vec4 edge_at(vec2 p) { return textureLod(sampler2D(src, src_sampler), p, 0.0); }
vec4 edge_at(vec2 p, ivec2 o) { return textureLod(sampler2D(src, src_sampler), p + vec2(o) * metrics().xy, 0.0); }

vec2 decode_diag(vec2 e) {
  e.r = e.r * abs(5.0 * e.r - 5.0 * 0.75);
  return round(e);
}
vec4 decode_diag(vec4 e) {
  e.rb = e.rb * abs(5.0 * e.rb - 5.0 * 0.75);
  return round(e);
}

vec2 search_diag1(vec2 texcoord, vec2 dir, out vec2 e) {
  e = vec2(0.0);
  vec4 coord = vec4(texcoord, -1.0, 1.0);
  while (coord.z < float(SMAA_MAX_SEARCH_STEPS_DIAG - 1) && coord.w > 0.9) {
    coord.xyz = vec3(metrics().xy, 1.0) * vec3(dir, 1.0) + coord.xyz;
    e = edge_at(coord.xy).rg;
    coord.w = dot(e, vec2(0.5));
  }
  return coord.zw;
}

vec2 search_diag2(vec2 texcoord, vec2 dir, out vec2 e) {
  e = vec2(0.0);
  vec4 coord = vec4(texcoord, -1.0, 1.0);
  coord.x += 0.25 * metrics().x;  // both edges in one bilinear fetch
  while (coord.z < float(SMAA_MAX_SEARCH_STEPS_DIAG - 1) && coord.w > 0.9) {
    coord.xyz = vec3(metrics().xy, 1.0) * vec3(dir, 1.0) + coord.xyz;
    e = decode_diag(edge_at(coord.xy).rg);
    coord.w = dot(e, vec2(0.5));
  }
  return coord.zw;
}

vec2 area_diag(vec2 dist, vec2 e, float offset) {
  vec2 texcoord = SMAA_AREATEX_MAX_DISTANCE_DIAG * e + dist;
  texcoord = SMAA_AREATEX_PIXEL_SIZE * texcoord + 0.5 * SMAA_AREATEX_PIXEL_SIZE;
  texcoord.x += 0.5;  // diagonal areas fill the right half
  texcoord.y += SMAA_AREATEX_SUBTEX_SIZE * offset;
  return textureLod(sampler2D(area_tex, src_sampler), texcoord, 0.0).rg;
}

vec2 diag_weights(vec2 texcoord, vec2 e) {
  vec2 weights = vec2(0.0);
  vec4 d;
  vec2 end;
  if (e.r > 0.0) {
    d.xz = search_diag1(texcoord, vec2(-1.0, 1.0), end);
    d.x += float(end.y > 0.9);
  } else {
    d.xz = vec2(0.0);
  }
  // d.z stays from the first search.
  d.yw = search_diag1(texcoord, vec2(1.0, -1.0), end);
  if (d.x + d.y > 2.0) {
    vec4 coords = vec4(-d.x + 0.25, d.x, d.y, -d.y - 0.25) * metrics().xyxy + texcoord.xyxy;
    vec4 c;
    c.xy = edge_at(coords.xy, ivec2(-1, 0)).rg;
    c.zw = edge_at(coords.zw, ivec2(1, 0)).rg;
    c.yxwz = decode_diag(c.xyzw);
    vec2 cc = 2.0 * c.xz + c.yw;
    // A crossing edge counts only where the search found the line's end.
    vec2 open_end = step(0.9, d.zw);
    if (open_end.x > 0.0) cc.x = 0.0;
    if (open_end.y > 0.0) cc.y = 0.0;
    weights += area_diag(d.xy, cc, 0.0);
  }
  d.xz = search_diag2(texcoord, vec2(-1.0, -1.0), end);
  if (edge_at(texcoord, ivec2(1, 0)).r > 0.0) {
    d.yw = search_diag2(texcoord, vec2(1.0, 1.0), end);
    d.y += float(end.y > 0.9);
  } else {
    d.yw = vec2(0.0);
  }
  if (d.x + d.y > 2.0) {
    vec4 coords = vec4(-d.x, -d.x, d.y, d.y) * metrics().xyxy + texcoord.xyxy;
    vec4 c;
    c.x = edge_at(coords.xy, ivec2(-1, 0)).g;
    c.y = edge_at(coords.xy, ivec2(0, -1)).r;
    c.zw = edge_at(coords.zw, ivec2(1, 0)).gr;
    vec2 cc = 2.0 * c.xz + c.yw;
    // A crossing edge counts only where the search found the line's end.
    vec2 open_end = step(0.9, d.zw);
    if (open_end.x > 0.0) cc.x = 0.0;
    if (open_end.y > 0.0) cc.y = 0.0;
    weights += area_diag(d.xy, cc, 0.0).gr;
  }
  return weights;
}

// The search table is 66 x 33 texels kept cropped to 64 x 16 and upside
// down: column 32 e.x (+ 33 for searches to the right), row 32 - 32 e.y, as
// every fetch is a whole number of 32nds. The centre of that texel is
// (32 e.x + 66 offset + 0.5, 32.5 - 32 e.y); taking the texel it falls in
// reads the table as the nearest texel, whatever the sampler filters, and
// keeps e.x = 1 (all four crossing edges) on column 32, the last of the
// left-hand half. Every fetch whose texel was cropped away holds 0 in the
// whole table, and so do the edge texels a clamped read lands on.
float search_length(vec2 e, float offset) {
  vec2 p = vec2(32.0, -32.0) * e + vec2(66.0 * offset + 0.5, 32.5);
  ivec2 texel = clamp(ivec2(floor(p)), ivec2(0), ivec2(63, 15));
  return texelFetch(sampler2D(search_tex, src_sampler), texel, 0).r;
}

float search_x_left(vec2 texcoord, float end) {
  vec2 e = vec2(0.0, 1.0);
  while (texcoord.x > end && e.g > 0.8281 && e.r == 0.0) {
    e = edge_at(texcoord).rg;
    texcoord = -vec2(2.0, 0.0) * metrics().xy + texcoord;
  }
  float offset = -(255.0 / 127.0) * search_length(e, 0.0) + 3.25;
  return metrics().x * offset + texcoord.x;
}

float search_x_right(vec2 texcoord, float end) {
  vec2 e = vec2(0.0, 1.0);
  while (texcoord.x < end && e.g > 0.8281 && e.r == 0.0) {
    e = edge_at(texcoord).rg;
    texcoord = vec2(2.0, 0.0) * metrics().xy + texcoord;
  }
  float offset = -(255.0 / 127.0) * search_length(e, 0.5) + 3.25;
  return -metrics().x * offset + texcoord.x;
}

float search_y_up(vec2 texcoord, float end) {
  vec2 e = vec2(1.0, 0.0);
  while (texcoord.y > end && e.r > 0.8281 && e.g == 0.0) {
    e = edge_at(texcoord).rg;
    texcoord = -vec2(0.0, 2.0) * metrics().xy + texcoord;
  }
  float offset = -(255.0 / 127.0) * search_length(e.gr, 0.0) + 3.25;
  return metrics().y * offset + texcoord.y;
}

float search_y_down(vec2 texcoord, float end) {
  vec2 e = vec2(1.0, 0.0);
  while (texcoord.y < end && e.r > 0.8281 && e.g == 0.0) {
    e = edge_at(texcoord).rg;
    texcoord = vec2(0.0, 2.0) * metrics().xy + texcoord;
  }
  float offset = -(255.0 / 127.0) * search_length(e.gr, 0.5) + 3.25;
  return -metrics().y * offset + texcoord.y;
}

vec2 area(vec2 dist, float e1, float e2, float offset) {
  // Rounding keeps bilinear filtering from blurring the crossing-edge pattern.
  vec2 texcoord = SMAA_AREATEX_MAX_DISTANCE * round(4.0 * vec2(e1, e2)) + dist;
  texcoord = SMAA_AREATEX_PIXEL_SIZE * texcoord + 0.5 * SMAA_AREATEX_PIXEL_SIZE;
  texcoord.y = SMAA_AREATEX_SUBTEX_SIZE * offset + texcoord.y;
  return textureLod(sampler2D(area_tex, src_sampler), texcoord, 0.0).rg;
}

// coords: the left end's centre and the right end's, on this pixel's row;
// d: the whole distances to them. At a line's middle both ends count alike.
void corner_horizontal(inout vec2 weights, vec4 coords, vec2 d) {
  vec2 left_right = step(d.xy, d.yx);
  vec2 rounding = (1.0 - SMAA_CORNER_ROUNDING_NORM) * left_right;
  rounding /= left_right.x + left_right.y;
  vec2 factor = vec2(1.0);
  factor.x -= rounding.x * edge_at(coords.xy, ivec2(0, 1)).r;
  factor.x -= rounding.y * edge_at(coords.zw, ivec2(1, 1)).r;
  factor.y -= rounding.x * edge_at(coords.xy, ivec2(0, -2)).r;
  factor.y -= rounding.y * edge_at(coords.zw, ivec2(1, -2)).r;
  weights *= clamp(factor, 0.0, 1.0);
}

// coords: the top end's centre and the bottom end's, on this pixel's column.
void corner_vertical(inout vec2 weights, vec4 coords, vec2 d) {
  vec2 left_right = step(d.xy, d.yx);
  vec2 rounding = (1.0 - SMAA_CORNER_ROUNDING_NORM) * left_right;
  rounding /= left_right.x + left_right.y;
  vec2 factor = vec2(1.0);
  factor.x -= rounding.x * edge_at(coords.xy, ivec2(1, 0)).g;
  factor.x -= rounding.y * edge_at(coords.zw, ivec2(1, 1)).g;
  factor.y -= rounding.x * edge_at(coords.xy, ivec2(-2, 0)).g;
  factor.y -= rounding.y * edge_at(coords.zw, ivec2(-2, 1)).g;
  weights *= clamp(factor, 0.0, 1.0);
}

void main() {
  vec2 texcoord = uv;
  vec2 pixcoord = texcoord * metrics().zw;
  vec4 offset[3];
  offset[0] = metrics().xyxy * vec4(-0.25, -0.125, 1.25, -0.125) + texcoord.xyxy;
  offset[1] = metrics().xyxy * vec4(-0.125, -0.25, -0.125, 1.25) + texcoord.xyxy;
  offset[2] = metrics().xxyy * (vec4(-2.0, 2.0, -2.0, 2.0) * float(SMAA_MAX_SEARCH_STEPS)) +
              vec4(offset[0].xz, offset[1].yw);

  vec4 weights = vec4(0.0);
  vec2 e = edge_at(texcoord).rg;
  if (e.g > 0.0) {  // an edge at the top
    weights.rg = diag_weights(texcoord, e);
    // Diagonals come first: one found skips the horizontal and vertical work.
    if (weights.r == -weights.g) {
      // x: the left end, y: the row the crossing edges are read on, z: the right end.
      vec3 coords;
      coords.x = search_x_left(offset[0].xy, offset[2].x);
      coords.y = offset[1].y;
      float e1 = edge_at(coords.xy).r;
      coords.z = search_x_right(offset[0].zw, offset[2].y);
      // The ends lie on pixel centres: rounding to whole pixels keeps float
      // noise out of the area lookup and out of the corners' comparison of
      // the two sides, which at a line's middle must find them equal.
      vec2 d = abs(round(metrics().z * coords.xz - pixcoord.x));
      vec2 sqrt_d = sqrt(d);
      float e2 = edge_at(coords.zy, ivec2(1, 0)).r;
      weights.rg = area(sqrt_d, e1, e2, 0.0);
      coords.y = texcoord.y;
      vec2 w = weights.rg;
      corner_horizontal(w, coords.xyzy, d);
      weights.rg = w;
    } else {
      e.r = 0.0;
    }
  }
  if (e.r > 0.0) {  // an edge at the left
    // x: the column the crossing edges are read on, y: the top end, z: the bottom end.
    vec3 coords;
    coords.y = search_y_up(offset[1].xy, offset[2].z);
    coords.x = offset[0].x;
    float e1 = edge_at(coords.xy).g;
    coords.z = search_y_down(offset[1].zw, offset[2].w);
    vec2 d = abs(round(metrics().w * coords.yz - pixcoord.y));
    vec2 sqrt_d = sqrt(d);
    float e2 = edge_at(coords.xz, ivec2(0, 1)).g;
    weights.ba = area(sqrt_d, e1, e2, 0.0);
    coords.x = texcoord.x;
    vec2 w = weights.ba;
    corner_vertical(w, coords.xyxz, d);
    weights.ba = w;
  }
  out_color = weights;
}
#endif
)";

// An edge is stored with the pixel to its right or below it, so this pixel's other two sides come
// from the right neighbour's alpha and the lower one's green. Those neighbours' weights must
// therefore be valid, zero where they have no edge. Only the axis with the larger weight is
// blended. With 0.3 to the right and 0.1 to the left, k is 0.75 and 0.25, and the two filtered
// reads add up to 0.75 of this pixel, 0.225 of the right one and 0.025 of the left. The early
// return and the choice of axis keep both divisors above zero.
const char* const kSmaaBlend = R"(#ifdef fs_main
layout(set = 0, binding = 3) uniform texture2D blend_tex;
vec4 colour_at(vec2 p) { return textureLod(sampler2D(src, src_sampler), p, 0.0); }
void main() {
  vec4 m = params.a;  // 1/W, 1/H, W, H
  vec4 w;
  w.x = textureLod(sampler2D(blend_tex, src_sampler), uv + vec2(m.x, 0.0), 0.0).a;  // right
  w.y = textureLod(sampler2D(blend_tex, src_sampler), uv + vec2(0.0, m.y), 0.0).g;  // below
  w.wz = textureLod(sampler2D(blend_tex, src_sampler), uv, 0.0).xz;                 // this pixel
  if (dot(w, vec4(1.0)) < 1e-5) {
    out_color = colour_at(uv);
    return;
  }
  // Reads between pixel centres mix in linear light, as the sRGB image reads back.
  if (max(w.x, w.z) > max(w.y, w.w)) {
    vec2 k = w.xz / (w.x + w.z);
    out_color = k.x * colour_at(uv + vec2(w.x * m.x, 0.0)) + k.y * colour_at(uv - vec2(w.z * m.x, 0.0));
  } else {
    vec2 k = w.yw / (w.y + w.w);
    out_color = k.x * colour_at(uv + vec2(0.0, w.y * m.y)) + k.y * colour_at(uv - vec2(0.0, w.w * m.y));
  }
}
#endif
)";

// Must be dispatched as exactly one group: the invocations split the pixels by local index, and
// barrier orders only the invocations of one group, so further groups would repeat the work and
// race on the images. In a level of 20 x 10, invocation 5 writes pixels 5, 69, 133 and 197, the
// last at (17, 9), and a level with fewer than 64 pixels leaves some invocations idle. They still
// reach the barrier, because it lies outside the loops and behind conditions on DOWNS alone, which
// are the same for the whole group.
const char* const kBloomTailText = HV_POST_SOURCE R"(
#ifdef cs_main
// The smallest levels of the pyramid, down and then up, in one dispatch of
// one group: on a CPU device each dispatch costs a fixed time that levels
// of a few hundred pixels never earn back. Each level is written whole
// before the next one reads it; the group's invocations share the pixels.
const float BLOOM_MAX = 8192.0, BLOOM_SUM_MAX = 60000.0;
// How many levels the dispatch makes down from the source (2 to 5); it
// makes one fewer up, the last of them the level the next pass reads.
layout(constant_id = 0) const int DOWNS = 2;
const int GROUP = 64;
layout(local_size_x = 64) in;
layout(set = 0, binding = 4, rgba16f) coherent uniform image2D down1;
layout(set = 0, binding = 5, rgba16f) coherent uniform image2D down2;
layout(set = 0, binding = 6, rgba16f) coherent uniform image2D down3;
layout(set = 0, binding = 7, rgba16f) coherent uniform image2D down4;
layout(set = 0, binding = 8, rgba16f) coherent uniform image2D down5;
layout(set = 0, binding = 9, rgba16f) coherent uniform image2D up1;
layout(set = 0, binding = 10, rgba16f) coherent uniform image2D up2;
layout(set = 0, binding = 11, rgba16f) coherent uniform image2D up3;
layout(set = 0, binding = 12, rgba16f) coherent uniform image2D up4;
)" HV_POST_FINITE3 HV_BLOOM_WEIGHING R"(
// The source, the level before the first one made here, drawn already.
vec3 source_at(vec2 uv) { return textureLod(sampler2D(src, src_sampler), uv, 0.0).rgb; }
ivec2 source_size() { return textureSize(sampler2D(src, src_sampler), 0); }

// A level written here: its texel clamped to the edge, and a read between
// texels as the linear clamp-to-edge sampler gives it.
#define LEVEL_READS(L) \
  ivec2 L##_size() { return imageSize(L); } \
  vec3 L##_texel(ivec2 p) { return imageLoad(L, clamp(p, ivec2(0), imageSize(L) - 1)).rgb; } \
  vec3 L##_at(vec2 uv) { \
    vec2 t = uv * vec2(imageSize(L)) - 0.5; \
    ivec2 i = ivec2(floor(t)); \
    vec2 f = t - floor(t); \
    return mix(mix(L##_texel(i), L##_texel(i + ivec2(1, 0)), f.x), \
               mix(L##_texel(i + ivec2(0, 1)), L##_texel(i + ivec2(1, 1)), f.x), f.y); \
  }
LEVEL_READS(down1)
LEVEL_READS(down2)
LEVEL_READS(down3)
LEVEL_READS(down4)
LEVEL_READS(down5)
LEVEL_READS(up2)
LEVEL_READS(up3)
LEVEL_READS(up4)

// Level TO from FROM, as the downsample makes a later level.
#define DOWN_STAGE(FROM, TO) \
  void make_##TO() { \
    ivec2 size = imageSize(TO); \
    vec2 t = 1.0 / vec2(FROM##_size()); \
    for (int n = int(gl_LocalInvocationIndex); n < size.x * size.y; n += GROUP) { \
      ivec2 p = ivec2(n % size.x, n / size.x); \
      vec2 uv = (vec2(p) + 0.5) / vec2(size); \
      vec3 c = plain_weighed(FROM##_at(uv + t * vec2(-2, -2)), FROM##_at(uv + t * vec2(0, -2)), \
                             FROM##_at(uv + t * vec2(2, -2)), FROM##_at(uv + t * vec2(-2, 0)), FROM##_at(uv), \
                             FROM##_at(uv + t * vec2(2, 0)), FROM##_at(uv + t * vec2(-2, 2)), \
                             FROM##_at(uv + t * vec2(0, 2)), FROM##_at(uv + t * vec2(2, 2)), \
                             FROM##_at(uv + t * vec2(-1, -1)), FROM##_at(uv + t * vec2(1, -1)), \
                             FROM##_at(uv + t * vec2(-1, 1)), FROM##_at(uv + t * vec2(1, 1))); \
      imageStore(TO, p, vec4(clamp(finite3(c), vec3(0.0), vec3(BLOOM_MAX)), 1.0)); \
    } \
  }
DOWN_STAGE(source, down1)
DOWN_STAGE(down1, down2)
DOWN_STAGE(down2, down3)
DOWN_STAGE(down3, down4)
DOWN_STAGE(down4, down5)

// Level TO as the upsample makes it: SMALLER's tent added to OWN.
#define UP_STAGE(SMALLER, OWN, TO) \
  void make_##TO##_from_##SMALLER() { \
    ivec2 size = imageSize(TO); \
    vec2 r = 1.0 / vec2(SMALLER##_size()); \
    for (int n = int(gl_LocalInvocationIndex); n < size.x * size.y; n += GROUP) { \
      ivec2 p = ivec2(n % size.x, n / size.x); \
      vec2 uv = (vec2(p) + 0.5) / vec2(size); \
      )" HV_BLOOM_TENT("SMALLER##_at") R"( \
      imageStore(TO, p, vec4(clamp(finite3(sum / 16.0 + OWN##_texel(p)), vec3(0.0), vec3(BLOOM_SUM_MAX)), 1.0)); \
    } \
  }
UP_STAGE(down5, down4, up4)
UP_STAGE(down4, down3, up3)
UP_STAGE(up4, down3, up3)
UP_STAGE(down3, down2, up2)
UP_STAGE(up3, down2, up2)
UP_STAGE(down2, down1, up1)
UP_STAGE(up2, down1, up1)

// Every level written is seen whole by the group before the next is made.
void level_done() {
  memoryBarrierImage();
  barrier();
}

void main() {
  make_down1();
  level_done();
  if (DOWNS >= 2) { make_down2(); level_done(); }
  if (DOWNS >= 3) { make_down3(); level_done(); }
  if (DOWNS >= 4) { make_down4(); level_done(); }
  if (DOWNS >= 5) { make_down5(); level_done(); make_up4_from_down5(); level_done(); }
  if (DOWNS == 4) { make_up3_from_down4(); level_done(); }
  if (DOWNS >= 5) { make_up3_from_up4(); level_done(); }
  if (DOWNS == 3) { make_up2_from_down3(); level_done(); }
  if (DOWNS >= 4) { make_up2_from_up3(); level_done(); }
  if (DOWNS == 2) make_up1_from_down2();
  if (DOWNS >= 3) make_up1_from_up2();
}
#endif
)";

#undef HV_POST_FINITE3
#undef HV_POST_QUAD
#undef HV_POST_LEVEL_OUT
#undef HV_BLOOM_WEIGHING
#undef HV_BLOOM_TENT
#undef HV_POST_SOURCE

}  // namespace

// Name and source of the shaders that need the prelude; a source here is not complete alone,
// having neither #version nor the params block. All six have a fragment stage, and only the two
// bloom ones also have a compute stage. The array's size is part of its type, so a new pass has to
// raise the 6 as well as add its entry.
const std::array<PostShaderText, 6> kPostShaders{{
    {"bloom_down.glsl", kBloomDown},
    {"bloom_up.glsl", kBloomUp},
    {"composite.glsl", kComposite},
    {"smaa_edges.glsl", kSmaaEdges},
    {"smaa_weights.glsl", kSmaaWeights},
    {"smaa_blend.glsl", kSmaaBlend},
}};

// Kept out of the array because its text already opens with #version and the source bindings. The
// array's loop would put the prelude before it, and a second #version further down would not
// compile.
const PostShaderText kBloomTail{"bloom_tail.glsl", kBloomTailText};

// Builds the seven complete texts anew on each call, the array's six in order and then the tail.
// The stage blocks are left in, so whoever compiles a text has to define the one it wants: vs_main
// gives the same triangle for the first six and nothing for the tail, while cs_main gives a main
// only for the two bloom shaders and the tail. With none defined there is no main at all.
std::vector<ShaderText> post_shader_texts() {
  std::vector<ShaderText> texts;
  for (const PostShaderText& shader : kPostShaders) {
    // A fresh copy of the prelude for each shader, since the append changes it and the finished
    // string is moved away.
    std::string text(kPostPrelude);
    // The sources open with a preprocessor directive, which must begin a line, so the newline
    // keeps them valid however the prelude ends.
    text.append("\n").append(shader.source);
    texts.push_back({shader.name, std::move(text)});
  }
  // The tail is a compute shader alone, with the source but not the prelude's stages.
  texts.push_back({kBloomTail.name, kBloomTail.source});
  return texts;
}

}  // namespace hv::render

/*
 * Tests a terrain description value by value and turns the first broken rule into a message that
 * names the key. check_terrain_block drives the rest: plain numbers first, then features through a
 * variant visitor, then rules that tie keys together, then file paths. A failed Status goes
 * straight up the chain, with a list index put in front for scatter rules. Nothing here changes
 * the description or keeps state, so the order of the tests decides which message wins, and some
 * later tests rely on ranges that already passed.
 */
#include "engine/terrain/terrain_checks.h"

#include <cmath>
#include <string>
#include <tuple>
#include <variant>

#include "engine/terrain/layers.h"
#include "engine/text/text_forms.h"
#include "platform/fs/inside.h"

namespace hv::engine {
namespace {

bool finite_pair(const Pair& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

// Puts the list position in front of a failure from a check that names bare keys, so "density must
// be ..." becomes "scatter[2] density must be ...". A success passes through untouched.
Status prefixed(std::string prefix, Status s) {
  if (!s) s.error().message.insert(0, prefix);
  return s;
}

Status check_point(const std::string& name, const Pair& at) {
  if (!finite_pair(at)) return fail(name + " at must be [x, z]");
  return {};
}

// The count is tested before the points, so an overlong path is refused without a walk over it.
Status check_path(const std::string& name, const std::vector<Pair>& path) {
  if (path.size() < 2) return fail(name + " needs a path of at least 2 points [x, z]");
  if (path.size() > 512) return fail(name + " path has " + std::to_string(path.size()) + " points; the most is 512");
  for (const Pair& p : path) {
    if (!finite_pair(p)) return fail(name + " path has a point that is not a number");
  }
  return {};
}

// Each step returns at the first failure.
struct FeatureCheck {
  // Start of each message, such as "features[3] (hill)"; check_terrain_feature builds it once and
  // the steps append their key.
  std::string name;
  Status field(const char* key, float v, float min, float max) const {
    return require_in_range(name + " " + key, v, min, max);
  }
  // std::visit picks the overload for the kind held; a kind added to FeatureDesc without an
  // overload here does not compile.
  Status operator()(const feature::Range& f) const {
    if (Status s = check_path(name, f.path); !s) return s;
    if (Status s = field("height", f.height, 0, 10000); !s) return s;
    if (Status s = field("width", f.width, 1, 100000); !s) return s;
    // An absent roughness is tested as 0.6, which is in range, so leaving it out passes.
    return field("roughness", f.roughness.value_or(0.6f), 0, 1);
  }
  template <class Raised>
  Status raised(const Raised& f) const {
    // Unlike a range's height, this one may be negative, down to -10000.
    if (Status s = check_point(name, f.at); !s) return s;
    if (Status s = field("radius", f.radius, 1, 100000); !s) return s;
    return field("height", f.height, -10000, 10000);
  }
  Status operator()(const feature::Hill& f) const { return raised(f); }
  Status operator()(const feature::Plateau& f) const { return raised(f); }
  template <class Dug>
  Status dug(const Dug& f) const {
    // A depth carries no sign: -5 is refused here, while a hill's height of -5 passes.
    if (Status s = check_point(name, f.at); !s) return s;
    if (Status s = field("radius", f.radius, 1, 100000); !s) return s;
    return field("depth", f.depth, 0, 10000);
  }
  Status operator()(const feature::Crater& f) const { return dug(f); }
  Status operator()(const feature::Lake& f) const { return dug(f); }
  template <class Channel>
  Status channel(const Channel& f) const {
    if (Status s = check_path(name, f.path); !s) return s;
    if (Status s = field("width", f.width, 0.5f, 10000); !s) return s;
    return field("depth", f.depth, 0, 10000);
  }
  Status operator()(const feature::Valley& f) const { return channel(f); }
  Status operator()(const feature::River& f) const { return channel(f); }
  Status operator()(const feature::Flat& f) const {
    if (Status s = check_point(name, f.at); !s) return s;
    if (Status s = field("radius", f.radius, 1, 100000); !s) return s;
    // An absent height has nothing to test and stays absent.
    if (f.height) return field("height", *f.height, -10000, 10000);
    return {};
  }
};

bool has_mesh(const EntityDesc& e) { return e.mesh.has_value(); }

// Failures name keys without the list index; check_terrain_block adds it through prefixed. Scatter
// that is not instanced leaves early, so the cell limit and the component rule apply to instanced
// scatter alone.
Status check_scatter(const ScatterDesc& s) {
  if (Status r = require_in_range("density", s.density, 0, 1000); !r) return r;
  if (Status r = require_in_range("radius", s.radius, 1, 10000); !r) return r;
  if (Status r = require_in_range("scale[0]", s.scale[0], 0.001f, 1000); !r) return r;
  // The low end is the minimum for the high end, which keeps the pair in order: [0.8, 0.5] fails
  // because 0.5 is below 0.8. scale[0] is tested first so that this bound is a finite number.
  if (Status r = require_in_range("scale[1]", s.scale[1], s.scale[0], 1000); !r) return r;
  if (!has_mesh(s.entity)) return fail("entity needs a mesh");
  if (!s.instanced) {
    if (s.fade) return fail("fade needs instanced: true");
    return {};
  }
  // Density counts copies per 100 square metres and a cell covers 32 x 32 = 1024, so density 1
  // gives 10.24, rounded up to 11. Density 400 gives exactly 4096 and passes; 401 gives 4106.24,
  // so 4107, and is refused.
  const float per_cell = std::ceil(s.density * 32.0f * 32.0f / 100.0f);
  if (per_cell > 4096) {
    return fail("density " + num(s.density) + " gives " + num(per_cell) +
                " instances per 32 m cell; instanced scatter holds at most 4096");
  }
  const EntityDesc& e = s.entity;
  if (e.body || e.shape || e.light || e.script) {
    return fail("instanced copies are not entities; remove body, shape, light and script from entity");
  }
  if (s.fade) {
    const Pair& f = *s.fade;
    // The whole condition is negated so that NaN, which fails these comparisons, is refused too.
    // Testing the end for infinity is enough, since start <= end then bounds the start.
    if (!(f[0] >= 0 && f[0] <= f[1] && std::isfinite(f[1]))) {
      return fail("fade must be [start, end] with 0 <= start <= end");
    }
  }
  return {};
}

Status check_file(const std::filesystem::path& project, const std::string& label, std::string_view path) {
  // Only the verdict counts here: the resolved path is dropped and the error text is kept behind
  // the label.
  Result<std::filesystem::path> inside = project_path(project, path);
  if (!inside) return fail(label + ": " + inside.error().message);
  return {};
}

}  // namespace

Status require_in_range(std::string_view name, float value, float min, float max) {
  // Both ends count as in range. NaN and infinities fail, so code that runs after a pass can
  // divide or round the value without meeting them.
  if (std::isfinite(value) && value >= min && value <= max) return {};
  return fail(std::string(name) + " must be " + num(min) + " to " + num(max) + ", not " + num(value));
}

Status check_terrain_feature(const FeatureDesc& feature, std::size_t index) {
  FeatureCheck check{"features[" + std::to_string(index) + "] (" + feature_kind(feature) + ")"};
  return std::visit(check, feature);
}

Status check_rivers(const RiversDesc& rivers) {
  if (rivers.count > 64) return fail("rivers count is " + std::to_string(rivers.count) + "; the most is 64");
  if (Status s = require_in_range("rivers width", rivers.width, 0.5f, 1000); !s) return s;
  return require_in_range("rivers depth", rivers.depth, 0, 1000);
}

Status check_terrain_block(const TerrainDesc& t, const std::filesystem::path& project) {
  const std::tuple<const char*, float, float, float> ranges[] = {
      {"size", t.size, 16, 65536},          {"height", t.height, 0, 10000},
      {"base", t.base, -10000, 10000},      {"spacing", t.spacing, 0.25f, 256},
      {"feature", t.feature, 1, 100000},    {"ruggedness", t.ruggedness, 0, 1},
      {"mountains", t.mountains, 0, 1},     {"hills", t.hills, 0, 1},
  };
  // Size and spacing must pass here before the sample count further down divides one by the other:
  // spacing is then at least 0.25, never 0.
  for (const auto& [key, value, min, max] : ranges) {
    if (Status s = require_in_range(key, value, min, max); !s) return s;
  }
  if (t.features.size() > 256) return fail(std::to_string(t.features.size()) + " features; the most is 256");
  for (std::size_t i = 0; i < t.features.size(); ++i) {
    if (Status s = check_terrain_feature(t.features[i], i); !s) return s;
  }
  if (t.rivers) {
    if (Status s = check_rivers(*t.rivers); !s) return s;
  }
  const std::tuple<const char*, float, float, float> later[] = {
      {"erosion", t.erosion, 0, 1},   {"view", t.view, 16, 100000},         {"tile", t.tile, 4, 4096},
      {"detail", t.detail, 1, 8},     {"stream_radius", t.stream_radius, 32, 20000},
  };
  for (const auto& [key, value, min, max] : later) {
    if (Status s = require_in_range(key, value, min, max); !s) return s;
  }
  // A 64-bit integer, so it is compared directly instead of going through the float range check.
  if (t.overview < 65 || t.overview > 4097) {
    return fail("overview must be 65 to 4097 samples, not " + std::to_string(t.overview));
  }
  // A side has one more sample than it has steps: 2048 / 1 gives 2049, 65536 / 16 gives 4097 and
  // passes, 65536 / 8 gives 8193 and fails. With a heightmap this limit does not apply.
  if (!t.heightmap) {
    // Both values passed their ranges, so the quotient is small and exact.
    const double samples = std::ceil(double{t.size} / double{t.spacing}) + 1;
    if (samples > 4097) {
      return fail("size / spacing makes " + std::to_string(static_cast<long long>(samples)) +
                  " samples per side; the most is 4097. Raise spacing");
    }
  }
  // An RGBA file holds four weights per texel, hence 8 layers from two files.
  if (t.splat.size() > 2) return fail("splat takes at most 2 files (8 layers)");
  if (!t.splat.empty() && t.layers.empty()) return fail("splat needs layers: one color per weight, in order");
  for (std::size_t i = 0; i < t.points.size(); ++i) {
    const PointsDesc& p = t.points[i];
    const std::string name = "points[" + std::to_string(i) + "]";
    if (p.file.empty()) return fail(name + " needs a file");
    if (Status s = require_in_range(name + " radius", p.radius, 1, 10000); !s) return s;
    for (const auto& [species, entity] : p.species) {
      if (!has_mesh(entity)) return fail(name + " species " + species + " needs a mesh");
    }
  }
  if (t.water) {
    if (Status s = require_in_range("water level", t.water->level, -10000, 10000); !s) return s;
    if (t.water->color) {
      // The colour is resolved only to learn whether it can be; the result is dropped and the text
      // in the description stays as it was.
      if (Result<Vec3> c = resolve_color(*t.water->color); !c) return fail(water_color_error(c.error().message));
    }
  }
  for (std::size_t i = 0; i < t.layers.size(); ++i) {
    const LayerDesc& l = t.layers[i];
    if (Result<Vec3> c = resolve_color(l.color); !c) return fail(layer_color_error(i, c.error().message));
    if (Status s = require_in_range("layers[" + std::to_string(i) + "] blend", l.blend, 0, 1000); !s) return s;
  }
  for (std::size_t i = 0; i < t.scatter.size(); ++i) {
    if (Status s = prefixed("scatter[" + std::to_string(i) + "] ", check_scatter(t.scatter[i])); !s) return s;
  }
  // The builder opens these files: they must be project files.
  if (t.heightmap) {
    if (Status s = check_file(project, "heightmap", *t.heightmap); !s) return s;
  }
  for (std::size_t i = 0; i < t.splat.size(); ++i) {
    if (Status s = check_file(project, "splat[" + std::to_string(i) + "]", t.splat[i]); !s) return s;
  }
  for (std::size_t i = 0; i < t.points.size(); ++i) {
    if (Status s = check_file(project, "points[" + std::to_string(i) + "] file", t.points[i].file); !s) return s;
  }
  return {};
}

}  // namespace hv::engine

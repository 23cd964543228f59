#include "play/files/model_mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/asset_names.h"
#include "engine/math/color.h"
#include "engine/mesh/builtin_meshes.h"
#include "engine/mesh/globe.h"
#include "engine/mesh/hexsphere.h"
#include "engine/mesh/planet_meshes.h"
#include "engine/mesh/procedural.h"
#include "engine/text/text_forms.h"
#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::play {
namespace {

using engine::Mesh;
using engine::Vec3;

constexpr uint32_t kMostSides = 64;
constexpr uint32_t kMostProceduralDetail = 2048;

using engine::num;

bool in_unit(float v) { return v >= 0.0f && v <= 1.0f; }

// Row-major 3x3 rotation Ry(y) * Rx(x) * Rz(z), angles in degrees.
std::array<float, 9> rotation_matrix(const std::optional<std::array<float, 3>>& degrees) {
  if (!degrees) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  constexpr float to_rad = 3.14159265358979323846f / 180.0f;
  const float cx = std::cos((*degrees)[0] * to_rad), sx = std::sin((*degrees)[0] * to_rad);
  const float cy = std::cos((*degrees)[1] * to_rad), sy = std::sin((*degrees)[1] * to_rad);
  const float cz = std::cos((*degrees)[2] * to_rad), sz = std::sin((*degrees)[2] * to_rad);
  // Ry * Rx
  const float a[9] = {cy, sy * sx, sy * cx, 0, cx, -sx, -sy, cy * sx, cy * cx};
  const float rz[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
  std::array<float, 9> r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i * 3 + j] = a[i * 3] * rz[j] + a[i * 3 + 1] * rz[3 + j] + a[i * 3 + 2] * rz[6 + j];
  return r;
}

Vec3 scale_of(const Part& part) {
  if (!part.scale) return {1, 1, 1};
  if (const float* s = std::get_if<float>(&*part.scale)) return {*s, *s, *s};
  const auto& v = std::get<std::array<float, 3>>(*part.scale);
  return {v[0], v[1], v[2]};
}

Vec3 mul(const std::array<float, 9>& r, Vec3 v) {
  return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
          r[6] * v.x + r[7] * v.y + r[8] * v.z};
}

// Places a shape mesh: positions by T * R * S; normals by the inverse
// transpose of R * S, which for a rotation is R applied to n / s; mirrored
// parts get their triangles turned so front faces stay front faces.
void place(Mesh& mesh, const Part& part) {
  const auto r = rotation_matrix(part.rotation);
  const Vec3 s = scale_of(part);
  const Vec3 t = part.position ? Vec3{(*part.position)[0], (*part.position)[1], (*part.position)[2]} : Vec3{};
  for (engine::Vertex& v : mesh.vertices) {
    v.position = mul(r, {v.position.x * s.x, v.position.y * s.y, v.position.z * s.z}) + t;
    const Vec3 n = mul(r, {v.normal.x / s.x, v.normal.y / s.y, v.normal.z / s.z});
    const float inv = 1.0f / std::sqrt(engine::dot(n, n));
    v.normal = std::isfinite(inv) && inv > 0 ? n * inv : Vec3{};
  }
  if (s.x * s.y * s.z < 0)
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
}

std::unordered_map<std::string, Mesh> builtin_map() {
  std::unordered_map<std::string, Mesh> out;
  std::vector<Mesh> meshes = engine::builtin_meshes();
  for (size_t i = 0; i < meshes.size() && i < std::size(engine::kBuiltinMeshNames); ++i)
    out.emplace(engine::kBuiltinMeshNames[i], std::move(meshes[i]));
  return out;
}

// The shape mesh of one part, or its message (without the part prefix).
Result<Mesh> shape_mesh(const Part& part, const ModelMap& models, ModelBuildState& state,
                        const MaterialResolver& resolve) {
  const std::string& shape = part.shape;
  if (part.sides) {
    const uint32_t n = *part.sides;
    if (n < 3 || n > kMostSides)
      return fail("sides must be 3 to " + std::to_string(kMostSides) + ", not " + std::to_string(n));
    if (shape == "cone") return engine::cone_mesh(n);
    if (shape == "cylinder") return engine::cylinder_mesh(n);
    return fail("sides only applies to cylinder (a prism) and cone (a pyramid), not " + shape);
  }
  auto planet = planet_params(part);
  if (!planet) return std::unexpected(planet.error());
  if (*planet) {
    if ((*planet)->kind == engine::PlanetKind::Hex) return engine::hex_planet_mesh(engine::build_hexsphere(**planet));
    return engine::globe_mesh(engine::build_globe(**planet));
  }
  const std::pair<const char*, bool> planet_only[] = {
      {"sea", part.sea.has_value()},         {"ice", part.ice.has_value()},
      {"moisture", part.moisture.has_value()}, {"style", part.style.has_value()},
      {"mountains", part.mountains.has_value()}, {"relief", part.relief.has_value()},
      {"rivers", part.rivers.has_value()}};
  for (const auto& [key, given] : planet_only)
    if (given) return fail(std::string(key) + " only applies to planet and hex_planet");
  if (shape == "rock" || shape == "terrain") {
    engine::ProceduralParams p;
    p.detail = part.detail.value_or(256);
    if (p.detail < 2 || p.detail > kMostProceduralDetail)
      return fail("detail must be 2 to " + std::to_string(kMostProceduralDetail) + ", not " + std::to_string(p.detail));
    p.roughness = part.roughness.value_or(0.5f);
    if (!in_unit(p.roughness)) return fail("roughness must be 0 to 1, not " + num(p.roughness));
    p.seed = part.seed.value_or(1);
    return shape == "rock" ? engine::build_rock_mesh(p) : engine::build_terrain_mesh(p);
  }
  if (part.detail || part.seed) return fail("detail and seed only apply to terrain and rock and planet and hex_planet");
  if (auto it = state.builtins.find(shape); it != state.builtins.end()) return it->second;
  return mesh_model(shape, models, state, resolve);
}

Result<Mesh> part_mesh(const std::string& model, uint32_t i, const Part& part, const ModelMap& models,
                       ModelBuildState& state, const MaterialResolver& resolve) {
  const bool special = is_special_shape(part.shape);
  const std::string prefix = "part " + std::to_string(i) + ": ";
  if (!special) {
    if (part.metallic && !in_unit(*part.metallic))
      return fail(prefix + "metallic must be 0 to 1, not " + num(*part.metallic));
    if (part.roughness && !in_unit(*part.roughness))
      return fail(prefix + "roughness must be 0 to 1, not " + num(*part.roughness));
  }
  PartMaterialRequest request;
  if (!special) {
    request.roughness = part.roughness;
    request.metallic = part.metallic;
  }
  request.model = model;
  request.part = i;
  request.material = part.material;
  request.special = special;
  Result<uint32_t> material = resolve(request);
  if (!material) return fail(prefix + material.error().message);

  Result<Mesh> shape = shape_mesh(part, models, state, resolve);
  if (!shape) return fail(prefix + shape.error().message);
  Vec3 tint{1, 1, 1};
  if (part.color) {
    Result<Vec3> c = engine::resolve_color(*part.color);
    if (!c) return fail(prefix + c.error().message);
    tint = *c;
  }
  Mesh mesh = std::move(*shape);
  place(mesh, part);
  for (engine::Vertex& v : mesh.vertices) v.tint = {v.tint.x * tint.x, v.tint.y * tint.y, v.tint.z * tint.z};
  if (*material != 0) mesh.set_material(*material);
  return mesh;
}

// Saturating arithmetic for vertex estimates of deeply nested models.
uint64_t add_sat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The vertices of a part whose shape is not another model, or nothing when
// the part names a model (or a shape that is neither, which counts nothing).
std::optional<uint64_t> shape_vertices(const Part& part) {
  if (part.sides) {
    const uint64_t n = *part.sides;
    if (n < 3 || n > kMostSides) return 0;
    if (part.shape == "cylinder") return 6 * n + 4;
    if (part.shape == "cone") return 4 * n + 2;
    return 0;
  }
  auto planet = planet_params(part);
  if (!planet) return 0;
  if (*planet) {
    const uint64_t d = (*planet)->detail;
    switch ((*planet)->kind) {
      case engine::PlanetKind::Smooth: return 10 * (2 * d) * (2 * d) + 2;
      case engine::PlanetKind::LowPoly: return 60 * d * d;
      // Per corner a cap triangle and a bevel quad, and at most one wall quad
      // per edge between tiles.
      case engine::PlanetKind::Hex: return 540 * d * d + 84;
    }
  }
  if (part.shape == "rock" || part.shape == "terrain") {
    const uint64_t d = part.detail.value_or(256);
    if (d < 2 || d > kMostProceduralDetail) return 0;
    if (part.shape == "terrain") return (d + 1) * (d + 1);
    const uint64_t around = std::max<uint64_t>(d, 8);
    return (around + 1) * (around / 2 + 1);
  }
  static const std::unordered_map<std::string, Mesh> builtins = builtin_map();
  if (auto it = builtins.find(part.shape); it != builtins.end()) return it->second.vertices.size();
  return std::nullopt;
}

std::string chain_text(const std::vector<std::string>& chain) {
  std::string text;
  for (const std::string& link : chain) {
    if (!text.empty()) text += " -> ";
    text += link;
  }
  return text;
}

}  // namespace

bool is_special_shape(std::string_view shape) {
  return shape == "rock" || shape == "terrain" || shape == "planet" || shape == "hex_planet";
}

Result<std::optional<engine::PlanetParams>> planet_params(const Part& part) {
  engine::PlanetParams p;
  uint32_t largest = 0;
  if (part.shape == "hex_planet") {
    const std::pair<const char*, bool> globe_only[] = {{"style", part.style.has_value()},
                                                       {"mountains", part.mountains.has_value()},
                                                       {"relief", part.relief.has_value()},
                                                       {"rivers", part.rivers.has_value()}};
    for (const auto& [key, given] : globe_only)
      if (given) return fail(std::string(key) + " only applies to planet; hex_planet tiles are flat steps");
    p.kind = engine::PlanetKind::Hex;
    largest = 100;
  } else if (part.shape == "planet") {
    largest = 64;
    const std::string style = part.style.value_or("smooth");
    if (style == "smooth" || style == "realistic") p.kind = engine::PlanetKind::Smooth;
    else if (style == "low_poly" || style == "lowpoly" || style == "poly") p.kind = engine::PlanetKind::LowPoly;
    else return fail("style must be smooth or low_poly, not " + quote(style));
  } else {
    return std::optional<engine::PlanetParams>();
  }
  p.detail = part.detail.value_or(24);
  if (p.detail < 1 || p.detail > largest)
    return fail("a planet's detail must be 1 to " + std::to_string(largest) + ", not " + std::to_string(p.detail));
  p.seed = part.seed.value_or(1);
  p.roughness = part.roughness.value_or(0.5f);
  if (!in_unit(p.roughness)) return fail("roughness must be 0 to 1, not " + num(p.roughness));
  const std::pair<const char*, float*> unit_keys[] = {
      {"sea", &p.sea}, {"ice", &p.ice}, {"mountains", &p.mountains}, {"relief", &p.relief}};
  const std::optional<float>* given[] = {&part.sea, &part.ice, &part.mountains, &part.relief};
  for (size_t k = 0; k < std::size(unit_keys); ++k) {
    if (*given[k]) *unit_keys[k].second = **given[k];
    if (!in_unit(*unit_keys[k].second))
      return fail(std::string(unit_keys[k].first) + " must be 0 to 1, not " + num(*unit_keys[k].second));
  }
  p.moisture = part.moisture.value_or(0.0f);
  if (!(p.moisture >= -1.0f && p.moisture <= 1.0f)) return fail("moisture must be -1 to 1, not " + num(p.moisture));
  p.rivers = part.rivers.value_or(8);
  if (p.rivers > 64) return fail("rivers must be 0 to 64, not " + std::to_string(p.rivers));
  return std::optional<engine::PlanetParams>(p);
}

engine::Mat4 part_placement(const Part& part) {
  const auto r = rotation_matrix(part.rotation);
  const Vec3 s = scale_of(part);
  engine::Mat4 m;
  const float scale[3] = {s.x, s.y, s.z};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m.at(row, col) = r[row * 3 + col] * scale[col];
  if (part.position)
    for (int row = 0; row < 3; ++row) m.at(row, 3) = (*part.position)[row];
  return m;
}

std::string vertex_budget_message(std::string_view subject, uint64_t vertices) {
  return std::string(subject) + " would have about " + std::to_string(vertices) + " vertices; the most is " +
         std::to_string(kModelVertexBudget) + " (use fewer parts or less detail)";
}

// Walks the models with a stack of its own, so a chain of any length is
// counted without deep recursion.
uint64_t ModelVertexCounter::count(std::string_view name) {
  if (auto it = counted_.find(name); it != counted_.end()) return it->second;
  auto top = models_.find(name);
  if (top == models_.end()) return 0;
  struct Open {
    ModelMap::const_iterator model;
    std::size_t next_part = 0;
    uint64_t total = 0;
  };
  std::vector<Open> open{{top}};
  std::set<std::string_view> opened{top->first};
  while (!open.empty()) {
    Open& at = open.back();
    const std::vector<Part>& parts = at.model->second.parts;
    if (at.next_part == parts.size()) {
      const uint64_t total = at.total;
      counted_.emplace(at.model->first, total);
      opened.erase(at.model->first);
      open.pop_back();
      if (!open.empty()) open.back().total = add_sat(open.back().total, total);
      continue;
    }
    const Part& part = parts[at.next_part++];
    if (std::optional<uint64_t> n = shape_vertices(part)) {
      at.total = add_sat(at.total, *n);
      continue;
    }
    if (auto done = counted_.find(part.shape); done != counted_.end()) {
      at.total = add_sat(at.total, done->second);
      continue;
    }
    auto nested = models_.find(part.shape);
    if (nested == models_.end() || !opened.insert(nested->first).second) continue;
    open.push_back({nested});  // `at` is not used past this point
  }
  return counted_.find(name)->second;
}

namespace {

// "models nest more than 64 deep: a -> b -> ...", naming the chain up to the
// first model past the limit: the chain being built, then `name` and the
// deepest models below it as far as they are known.
std::string nesting_message(const ModelBuildState& state, std::string_view name) {
  std::vector<std::string> names = state.chain;
  std::string next(name);
  while (!next.empty() && names.size() <= kMostModelNesting) {
    names.push_back(next);
    auto below = state.nesting.find(next);
    next = below == state.nesting.end() ? std::string() : below->second.deepest;
  }
  return "models nest more than " + std::to_string(kMostModelNesting) + " deep: " + chain_text(names);
}

// Builds one model into the built map and points at it there, so a model
// that is not a part of another is never copied.
Result<const Mesh*> build_into_map(std::string_view name, const ModelMap& models, ModelBuildState& state,
                                   const MaterialResolver& resolve) {
  if (auto it = state.built.find(name); it != state.built.end()) {
    // A finished model counts its own depth wherever it is used.
    if (state.chain.size() + state.nesting.find(name)->second.depth > kMostModelNesting)
      return fail(nesting_message(state, name));
    return &it->second;
  }
  if (state.in_chain.contains(name)) {
    std::vector<std::string> loop = state.chain;
    loop.emplace_back(name);
    return fail("models use each other in a loop: " + chain_text(loop));
  }
  auto model = models.find(name);
  if (model == models.end()) return fail("unknown shape or model " + quote(name));
  if (model->second.parts.empty()) return fail("no parts");
  if (state.chain.size() == kMostModelNesting) return fail(nesting_message(state, name));
  if (const uint64_t vertices = state.vertices.count(name); vertices > kModelVertexBudget)
    return fail(vertex_budget_message("the model", vertices));

  state.chain.emplace_back(name);
  state.in_chain.emplace(name);
  Mesh accumulated;
  const std::vector<Part>& parts = model->second.parts;
  for (uint32_t i = 0; i < parts.size(); ++i) {
    Result<Mesh> mesh = part_mesh(model->first, i, parts[i], models, state, resolve);
    if (!mesh) {
      state.chain.pop_back();
      state.in_chain.erase(model->first);
      return std::unexpected(mesh.error());
    }
    accumulated.append(std::move(*mesh));
  }
  state.chain.pop_back();
  state.in_chain.erase(model->first);

  // Every part that names a model has just been built, so its depth is known.
  ModelNesting nesting;
  for (const Part& part : parts) {
    if (part.sides || is_special_shape(part.shape) || state.builtins.contains(part.shape)) continue;
    auto below = state.nesting.find(part.shape);
    if (below != state.nesting.end() && below->second.depth + 1 > nesting.depth)
      nesting = {below->second.depth + 1, part.shape};
  }
  state.nesting.emplace(std::string(name), std::move(nesting));
  return &state.built.emplace(std::string(name), std::move(accumulated)).first->second;
}

}  // namespace

Result<Mesh> mesh_model(std::string_view name, const ModelMap& models, ModelBuildState& state,
                        const MaterialResolver& resolve) {
  Result<const Mesh*> built = build_into_map(name, models, state, resolve);
  if (!built) return std::unexpected(built.error());
  return **built;
}

BuiltModels build_model_mesh(const ModelMap& models, const MaterialResolver& resolve) {
  ModelBuildState state(models);
  state.builtins = builtin_map();
  BuiltModels out;
  for (const auto& [name, model] : models) {
    if (is_special_shape(name)) {
      out.errors.push_back("models/" + name + ".json: " + name + " is a built-in shape; rename the file");
      continue;
    }
    Result<const Mesh*> mesh = build_into_map(name, models, state, resolve);
    if (!mesh) out.errors.push_back("models/" + name + ".json: " + mesh.error().message);
  }
  out.meshes = std::move(state.built);
  return out;
}

uint64_t estimate_model_vertices(std::string_view name, const ModelMap& models) {
  return ModelVertexCounter(models).count(name);
}

}  // namespace hv::play

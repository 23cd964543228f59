/*
 * Turns a recipe name or a caller's own part list into one request for make_game_model. The
 * recipes are constant tables of parts, and a lookup by kind converts the matching table into the
 * JSON objects the builder takes. The command then adds the caller's name and save, runs the
 * builder and passes its failure back unchanged.
 */
#include "play/commands/model_recipes.h"

#include <array>
#include <span>
#include <string>

#include "play/game/script_requests.h"

namespace hv::play {
namespace {

// The values index kShapeNames in part_object, so both must keep the same order: Cylinder is 1 and
// picks "cylinder".
enum class Shape : uint8_t { Cube, Cylinder, Sphere };

struct RecipePart {
  Shape shape;
  // Empty means the JSON part gets no "position" key at all, rather than one of zeros.
  std::optional<std::array<double, 3>> position;
  std::array<double, 3> scale;  // all three equal: one number in the part
  const char* color;
};

constexpr std::array<double, 3> uniform(double s) { return {s, s, s}; }

// The trunk's y position is half its y scale, 2.2 / 2 = 1.1; a change to one needs the other
// changed to keep that.
constexpr RecipePart kTree[] = {
    {Shape::Cylinder, {{0, 1.1, 0}}, {0.35, 2.2, 0.35}, "#6b4f3a"},
    {Shape::Sphere, {{0, 2.9, 0}}, uniform(2.4), "#4f7d45"},
    {Shape::Sphere, {{0.5, 3.6, 0.3}}, uniform(1.6), "#5b8c4f"},
    {Shape::Sphere, {{-0.5, 3.4, -0.4}}, uniform(1.5), "#467140"},
};
constexpr RecipePart kCrate[] = {
    // The box sits where the model format puts a part without a position.
    {Shape::Cube, std::nullopt, {0.75, 0.75, 0.75}, "#8b7355"},
    {Shape::Cube, {{0, 0.42, 0}}, {0.8, 0.08, 0.8}, "#6b4f3a"},
};
constexpr RecipePart kBarrel[] = {
    {Shape::Cylinder, {{0, 0.5, 0}}, {0.45, 1.0, 0.45}, "#6b4f3a"},
    {Shape::Cylinder, {{0, 0.88, 0}}, {0.48, 0.12, 0.48}, "#3b3631"},
    {Shape::Cylinder, {{0, 0.12, 0}}, {0.48, 0.12, 0.48}, "#3b3631"},
};
constexpr RecipePart kLamp[] = {
    {Shape::Cylinder, {{0, 0.9, 0}}, {0.12, 1.8, 0.12}, "#3b3631"},
    {Shape::Sphere, {{0, 1.95, 0}}, uniform(0.35), "#f8de73"},
};
constexpr RecipePart kBench[] = {
    {Shape::Cube, {{0, 0.45, 0}}, {2.0, 0.1, 0.5}, "#6b4f3a"},
    {Shape::Cube, {{0, 0.8, -0.22}}, {2.0, 0.5, 0.08}, "#6b4f3a"},
    {Shape::Cube, {{-0.85, 0.2, 0}}, {0.12, 0.4, 0.45}, "#3b3631"},
    {Shape::Cube, {{0.85, 0.2, 0}}, {0.12, 0.4, 0.45}, "#3b3631"},
};
constexpr RecipePart kFence[] = {
    {Shape::Cube, {{-0.9, 0.5, 0}}, {0.1, 1.0, 0.1}, "#6b4f3a"},
    {Shape::Cube, {{0, 0.35, 0}}, {2.0, 0.08, 0.08}, "#6b4f3a"},
    {Shape::Cube, {{0.9, 0.5, 0}}, {0.1, 1.0, 0.1}, "#6b4f3a"},
};
constexpr RecipePart kRock[] = {
    {Shape::Sphere, {{0, 0.25, 0}}, {0.55, 0.35, 0.5}, "#6b6e75"},
    {Shape::Sphere, {{0.2, 0.18, 0.15}}, {0.35, 0.25, 0.3}, "#72757b"},
    {Shape::Sphere, {{-0.15, 0.12, -0.1}}, {0.3, 0.22, 0.28}, "#5a5d63"},
};
constexpr RecipePart kTable[] = {
    {Shape::Cube, {{0, 0.72, 0}}, {1.2, 0.08, 0.8}, "#6b4f3a"},
    {Shape::Cube, {{-0.5, 0.36, -0.3}}, {0.1, 0.72, 0.1}, "#3b3631"},
    {Shape::Cube, {{0.5, 0.36, -0.3}}, {0.1, 0.72, 0.1}, "#3b3631"},
    {Shape::Cube, {{-0.5, 0.36, 0.3}}, {0.1, 0.72, 0.1}, "#3b3631"},
    {Shape::Cube, {{0.5, 0.36, 0.3}}, {0.1, 0.72, 0.1}, "#3b3631"},
};

// The span only views its table, which must therefore have static storage like the arrays above.
struct Recipe {
  std::string_view kind;
  std::span<const RecipePart> parts;
};

// A kind added here must also go into the error text of run_generate_procedural_model, which lists
// the names by hand.
constexpr Recipe kRecipes[] = {
    {"tree", kTree},   {"crate", kCrate}, {"barrel", kBarrel}, {"lamp", kLamp},
    {"bench", kBench}, {"fence", kFence}, {"rock", kRock},     {"table", kTable},
};

json::Value triple(const std::array<double, 3>& v) {
  return json::Value::array({json::Value(v[0]), json::Value(v[1]), json::Value(v[2])});
}

json::Value part_object(const RecipePart& p) {
  static constexpr const char* kShapeNames[] = {"cube", "cylinder", "sphere"};
  json::Value part = json::Value::object();
  part.set("shape", kShapeNames[static_cast<int>(p.shape)]);
  if (p.position) part.set("position", triple(*p.position));
  // Exact comparison is enough because equal scales come from equal literals. The crate's 0.75,
  // 0.75, 0.75 becomes the number 0.75, while its lid stays a list of three.
  const bool even = p.scale[0] == p.scale[1] && p.scale[1] == p.scale[2];
  part.set("scale", even ? json::Value(p.scale[0]) : triple(p.scale));
  part.set("color", p.color);
  return part;
}

}  // namespace

std::optional<json::Value> procedural_model_parts(std::string_view kind) {
  for (const Recipe& recipe : kRecipes) {
    if (recipe.kind != kind) continue;
    json::Value parts = json::Value::array();
    for (const RecipePart& p : recipe.parts) parts.push_back(part_object(p));
    return parts;
  }
  return std::nullopt;
}

Result<json::Value> run_generate_procedural_model(Game& game, engine::Engine& engine, const json::Value& args) {
  const json::Value* kind = args.find("kind");
  // A kind that is not a string counts as absent, so kind 5 without parts ends in the "give" error
  // below.
  if (kind && !kind->is_string()) kind = nullptr;
  const json::Value* given = args.find("parts");
  json::Value parts;
  // Given parts win over kind. The kind is then not checked against the recipes, but is still
  // added to the answer.
  if (kind && !given) {
    std::optional<json::Value> recipe = procedural_model_parts(kind->as_string());
    if (!recipe)
      return fail("unknown kind " + std::string(kind->as_string()) +
                  "; use tree, crate, barrel, lamp, bench, fence, rock, or table");
    parts = std::move(*recipe);
  } else {
    if (!given) return fail("give \"kind\" or \"parts\"");
    if (!given->is_array()) return fail("parts must be a list");
    if (given->empty()) return fail("parts must be a non-empty list");
    parts = *given;
  }
  json::Value request = json::Value::object();
  request.set("parts", std::move(parts));
  // Copied only when present and without a type check here, so the builder sees exactly what the
  // caller sent.
  for (std::string_view key : {"name", "save"})
    if (const json::Value* v = args.find(key)) request.set(key, *v);
  Result<json::Value> made = make_game_model(game, engine, request);
  if (!made) return made;
  if (kind && made->is_object()) made->set("kind", *kind);
  return made;
}

}  // namespace hv::play

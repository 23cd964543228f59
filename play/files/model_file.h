#pragma once
// Model files (models/<name>.json, or entries of models.json): a model is a
// list of parts, each naming a shape (a built-in mesh, a procedural shape
// or another model) with its placement, colour, material and shape
// options. The reader keeps which keys were given; meaning, defaults and
// ranges are applied when the model is built.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/world/entity_desc.h"
#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

struct Part {
  std::string shape;  // empty when left out
  std::optional<std::array<float, 3>> position;
  std::optional<std::array<float, 3>> rotation;  // degrees
  std::optional<engine::ScaleDesc> scale;
  std::optional<engine::Color> color;
  std::optional<std::string> material;
  std::optional<float> metallic;
  std::optional<float> roughness;
  std::optional<uint32_t> sides;
  std::optional<uint32_t> detail;
  std::optional<uint32_t> seed;
  std::optional<float> sea;
  std::optional<float> ice;
  std::optional<float> moisture;
  std::optional<std::string> style;
  std::optional<float> mountains;
  std::optional<float> relief;
  std::optional<uint32_t> rivers;
  bool operator==(const Part&) const = default;
};

struct ModelFile {
  std::vector<Part> parts;
  bool operator==(const ModelFile&) const = default;

  // An object whose only key is "parts"; a repeated key is refused; every
  // message ends " at line L column C".
  static Result<ModelFile> from_text(std::string_view text);
};

// The game's models by name (byte order), and the labels
// "models.json (<name>, line <n>)" of those that came from models.json.
using ModelMap = std::map<std::string, ModelFile, std::less<>>;
using ModelLabels = std::map<std::string, std::string, std::less<>>;

json::Form<Part> json_form(json::Tag<Part>);
json::Form<ModelFile> json_form(json::Tag<ModelFile>);

// The `parts` of a model read from an already parsed value (a command's or
// a script's request): the same keys and forms, messages without a place.
Result<std::vector<Part>> parts_from_value(const json::Value& value);

// The model as JSON, each part with exactly the keys it was given. Numbers
// are the shortest decimals that read back as the same 32-bit values.
// `declaration_order` keeps the keys in the order of the fields of `Part` (the
// model file); otherwise they come sorted (a models.json entry).
json::Value model_file_to_value(const ModelFile& model, bool declaration_order);
// The text of a model file: pretty, keys in record order, final line feed.
std::string model_file_text(const ModelFile& model);

// Points a build error "models/<name>.json: ..." about a model that came
// from models.json at that entry's label, without the reader's place;
// anything else comes back unchanged.
std::string locate_model_error(std::string_view message, const ModelLabels& labels);

}  // namespace hv::play

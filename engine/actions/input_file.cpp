/*
 * Reads a game's JSON input settings in two stages: the text becomes plain structs of names, then
 * those names are resolved into bound inputs laid over the default map. The map being built is a
 * local, so an error at any step leaves nothing half applied. Actions and axes share one bind-list
 * parser, and the word passed to it tells which kind is being read.
 */
#include "engine/actions/input_file.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/read/read.h"

namespace hv::engine {
namespace {

struct AxisFile {
  std::vector<std::string> negative;
  std::vector<std::string> positive;
  std::optional<std::string> stick;
};

struct InputFile {
  std::optional<float> deadzone;
  // Sorted by name, so the error given does not depend on the order in the file: if "jump" and
  // "fire" are both bad, "fire" is reported.
  std::map<std::string, std::vector<std::string>> actions;
  std::map<std::string, AxisFile> axes;
};

json::Form<InputFile> input_file_form() {
  // Both forms are built on the first call and reused; axis comes first because form is made from
  // it.
  static const auto axis = json::record<AxisFile>("AxisFile", {
                                                                  {"negative", &AxisFile::negative},
                                                                  {"positive", &AxisFile::positive},
                                                                  {"stick", &AxisFile::stick},
                                                              });
  static const auto form = json::record<InputFile>("InputFile", {
                                                                    {"deadzone", &InputFile::deadzone},
                                                                    {"actions", &InputFile::actions},
                                                                    {"axes", &InputFile::axes, json::map(axis)},
                                                                });
  return form;
}

}  // namespace

std::expected<ActionMap, ActionError> read_input_file(std::string_view label, std::string_view text) {
  const std::string context(label);
  Result<InputFile> file = json::read_text<InputFile>(text, input_file_form());
  if (!file) return std::unexpected(ActionError::file(context, std::move(file.error().message)));

  ActionMap map = default_input_map();
  if (file->deadzone) {
    // Checked as the map will hold it, so a value that rounds up to 1 is
    // refused too.
    const float d = *file->deadzone;
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(d >= 0.0f && d < 1.0f))
      return std::unexpected(ActionError::file(context, "deadzone must be at least 0 and below 1"));
    map.deadzone = d;
  }
  for (const auto& [name, names] : file->actions) {
    std::expected<std::vector<BoundInput>, ActionError> list = parse_bind_list(context, "action", name, names);
    if (!list) return std::unexpected(std::move(list.error()));
    // An empty list is an error, not a way to unbind a default action.
    if (list->empty()) return std::unexpected(ActionError::no_inputs(context, "action", name));
    // Replaces a default action of the same name whole; its old inputs are not merged in.
    map.actions.insert_or_assign(name, std::move(*list));
  }
  for (const auto& [name, axis_file] : file->axes) {
    // Starts fresh, so an entry that leaves out the stick does not take over the default axis's
    // stick.
    AxisBinding axis;
    std::expected<std::vector<BoundInput>, ActionError> negative =
        parse_bind_list(context, "axis", name, axis_file.negative);
    if (!negative) return std::unexpected(std::move(negative.error()));
    std::expected<std::vector<BoundInput>, ActionError> positive =
        parse_bind_list(context, "axis", name, axis_file.positive);
    if (!positive) return std::unexpected(std::move(positive.error()));
    axis.negative = std::move(*negative);
    axis.positive = std::move(*positive);
    // A stick is enough by itself, and without one a single filled side will do. A stick name that
    // is not known fails even when the lists hold inputs.
    if (axis_file.stick) {
      const std::optional<uint8_t> stick = pad_axis_from_name(*axis_file.stick);
      if (!stick) return std::unexpected(ActionError::unknown_input(context, "axis", name, *axis_file.stick));
      axis.stick = *stick;
    } else if (axis.negative.empty() && axis.positive.empty()) {
      return std::unexpected(ActionError::no_inputs(context, "axis", name));
    }
    map.axes.insert_or_assign(name, std::move(axis));
  }
  return map;
}

}  // namespace hv::engine
